// The file-system services of the safe codec on POSIX systems.
#include "safe/fileio.h"
#include "safe/filestream.h"
#include "safe/pathtext.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <dirent.h>
#include <time.h>
#include <unistd.h>

const char PathSeparator = '/';

namespace {

bool CopyText(const char* text, char* out, uint32_t capacity) {
    size_t n = strlen(text);
    // The NUL is counted in, and out is left untouched when the text does not fit.
    if (n + 1 > capacity) return false;
    memcpy(out, text, n + 1);
    return true;
}

bool PosixExecutablePath(char* out, uint32_t capacity) {
    if (capacity < 2) return false;
    // readlink writes no NUL, so one byte is held back for it. The check above keeps this size
    // from being 0 or wrapping round.
    ssize_t n = readlink("/proc/self/exe", out, capacity - 1);
    // A result that fills the buffer may have been cut short.
    if (n <= 0 || (size_t)n >= capacity - 1) return false;
    out[n] = '\0';
    return true;
}

bool PosixTempDirectory(char* out, uint32_t capacity) {
    const char* dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0') dir = "/tmp/";
    size_t n = strlen(dir);
    bool slash = dir[n - 1] == '/';
    // Room for the NUL and, where it is missing, the separator: "/var/tmp" has 8 characters and
    // needs 10 bytes.
    if (n + (slash ? 1 : 2) > capacity) return false;
    memcpy(out, dir, n);
    if (!slash) out[n++] = '/';
    out[n] = '\0';
    return true;
}

bool PosixUniqueTempFile(const char* dir, const char* prefix, char* out, uint32_t capacity) {
    char name[PathBufferSize];
    int n = snprintf(name, sizeof name, "%s%sXXXXXX", dir, prefix);
    // The capacity is checked before mkstemp creates the file, so the copy at the end cannot fail
    // and leave a file whose name the caller never learns.
    if (n < 0 || (size_t)n >= sizeof name || (size_t)n + 1 > capacity) return false;
    // Puts the unique letters in place of the six X in name itself and creates the file.
    int fd = mkstemp(name);
    if (fd < 0) return false;
    close(fd);
    return CopyText(name, out, capacity);
}

bool PosixSeekFromEnd(SafeFile* f, int64_t offset) {
    // fseeko would accept a place past the end, so that is refused here; one before the start
    // fails in fseeko.
    if (offset > 0) return false;
    return fseeko(f->stream, (off_t)offset, SEEK_END) == 0;
}

bool PosixFlush(SafeFile* f) {
    // The stream's own buffer must reach the system first, as fsync knows nothing of bytes still
    // held in it.
    if (fflush(f->stream) != 0) return false;
    return fsync(fileno(f->stream)) == 0;
}

bool WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        // write may take only part of the bytes, so the loop goes on from where it stopped. A
        // result of 0 ends it as a failure, since repeating it might never end.
        ssize_t done = write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        n -= (size_t)done;
    }
    return true;
}

// The copy is on the disk when this returns true.
bool PosixCopyFile(const char* from, const char* to, bool*) {
    // Opened before the target, so that a missing source does not cost the target its contents.
    // The mode 0600 below applies only to a target that is newly created.
    int in = open(from, O_RDONLY);
    if (in < 0) return false;
    int out = open(to, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) {
        close(in);
        return false;
    }
    static const size_t BufferSize = 1 << 20;
    char* buffer = (char*)malloc(BufferSize);
    bool ok = buffer != nullptr;
    while (ok) {
        ssize_t n = read(in, buffer, BufferSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        // At the end of the file n is 0 and ok stays true; after an error ok is already false.
        if (n <= 0) break;
        ok = WriteAll(out, buffer, (size_t)n);
    }
    free(buffer);
    if (ok) ok = fsync(out) == 0;
    // A late write error may show only here, so it fails the copy; closing the source cannot lose
    // data.
    if (close(out) != 0) ok = false;
    close(in);
    return ok;
}

// After the rename, the directory entry itself is pushed to the disk; a
// failure there cannot undo the rename, so it is not reported.
bool PosixRenameReplace(const char* from, const char* to, bool*) {
    if (rename(from, to) != 0) return false;
    char dir[PathBufferSize];
    // The rename has already taken place, so a path too long for dir skips only the push to the
    // disk.
    if (strlen(to) >= sizeof dir) return true;
    DirectoryOf(to, dir);
    int fd = open(dir, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}

bool PosixRemoveFile(const char* path, bool*) {
    return unlink(path) == 0;
}

bool PosixCreateNew(const char* path, bool*) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool PosixCopyAccess(const char* from, const char* to) {
    struct stat info;
    if (stat(from, &info) != 0) return false;
    // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID
    // and sticky: 0100640 becomes 0640.
    return chmod(to, info.st_mode & 07777) == 0;
}

bool PosixListFolder(const char* dir, FolderVisit visit, void* context) {
    DIR* folder = opendir(dir);
    if (folder == nullptr) return false;
    time_t now = time(nullptr);
    char path[PathBufferSize];
    while (struct dirent* item = readdir(folder)) {
        // Nothing is put between the two parts, so dir must end with the separator.
        int n = snprintf(path, sizeof path, "%s%s", dir, item->d_name);
        struct stat info;
        // stat follows links, so a link to a regular file is visited. Folders, and entries that
        // have vanished since they were read, are passed over.
        if (n < 0 || (size_t)n >= sizeof path || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // The age is negative when the file was written after now was taken.
        visit(item->d_name, (int64_t)(now - info.st_mtime), context);
    }
    closedir(folder);
    return true;
}

SafeFile* PosixOpenRead(const char* path, bool*) { return StreamOpenRead(path); }
SafeFile* PosixOpenWrite(const char* path, bool*) { return StreamOpenWrite(path); }

// A constant table, so that TheFileOps is ready before any other static
// initialiser could use it.
constexpr FileOps PosixFileOps = {
    PosixExecutablePath, PosixTempDirectory, PosixUniqueTempFile, PosixOpenRead,  PosixOpenWrite,
    StreamRead,          StreamWrite,        PosixSeekFromEnd,    PosixFlush,     StreamClose,
    PosixCopyFile,       PosixRenameReplace, PosixRemoveFile,     PosixCreateNew,
    PosixCopyAccess,     PosixListFolder,
};

}  // namespace

const FileOps PlatformFileOps = PosixFileOps;
// A separate copy, so that replacing a call in it leaves PlatformFileOps whole to restore it from.
FileOps TheFileOps = PosixFileOps;
