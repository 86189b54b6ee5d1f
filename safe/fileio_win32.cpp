// The file-system services of the safe codec on Windows: the ANSI Win32 calls
// for names, copies and moves, the C runtime's buffered files for the data.
#include "safe/fileio.h"

#include <windows.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct SafeFile {
    FILE* stream;
};

const char PathSeparator = '\\';

namespace {

bool Win32ExecutablePath(char* out, uint32_t capacity) {
    DWORD n = GetModuleFileNameA(nullptr, out, capacity);
    // A result that fills the buffer was cut short.
    return n != 0 && n < capacity;
}

bool Win32TempDirectory(char* out, uint32_t capacity) {
    DWORD n = GetTempPathA(capacity, out);
    return n != 0 && n < capacity;
}

bool Win32UniqueTempFile(const char* dir, const char* prefix, char* out, uint32_t capacity) {
    char name[MAX_PATH];
    if (GetTempFileNameA(dir, prefix, 0, name) == 0) return false;
    size_t n = strlen(name);
    if (n + 1 > capacity) {
        DeleteFileA(name);
        return false;
    }
    memcpy(out, name, n + 1);
    return true;
}

SafeFile* OpenStream(const char* path, const char* mode) {
    FILE* stream = fopen(path, mode);
    if (stream == nullptr) return nullptr;
    SafeFile* f = (SafeFile*)malloc(sizeof(SafeFile));
    if (f == nullptr) {
        fclose(stream);
        return nullptr;
    }
    f->stream = stream;
    return f;
}

SafeFile* Win32OpenRead(const char* path) { return OpenStream(path, "rb"); }
SafeFile* Win32OpenWrite(const char* path) { return OpenStream(path, "wb"); }

size_t Win32Read(SafeFile* f, void* p, size_t n) { return fread(p, 1, n, f->stream); }
size_t Win32Write(SafeFile* f, const void* p, size_t n) { return fwrite(p, 1, n, f->stream); }

bool Win32SeekFromEnd(SafeFile* f, int64_t offset) {
    if (offset > 0) return false;
    return _fseeki64(f->stream, offset, SEEK_END) == 0;
}

bool Win32Flush(SafeFile* f) {
    if (fflush(f->stream) != 0) return false;
    return _commit(_fileno(f->stream)) == 0;
}

bool Win32Close(SafeFile* f) {
    bool ok = fclose(f->stream) == 0;
    free(f);
    return ok;
}

// CopyFileA leaves the copy in the system's cache; it is pushed to the disk
// before this reports success.
bool Win32CopyFile(const char* from, const char* to) {
    if (!CopyFileA(from, to, FALSE)) return false;
    HANDLE h = CreateFileA(to, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = FlushFileBuffers(h) != 0;
    CloseHandle(h);
    return ok;
}

bool Win32RenameReplace(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Win32RemoveFile(const char* path) { return DeleteFileA(path) != 0; }

// A constant table, so that TheFileOps is ready before any other static
// initialiser could use it.
constexpr FileOps Win32FileOps = {
    Win32ExecutablePath, Win32TempDirectory, Win32UniqueTempFile, Win32OpenRead,
    Win32OpenWrite,      Win32Read,          Win32Write,          Win32SeekFromEnd,
    Win32Flush,          Win32Close,         Win32CopyFile,       Win32RenameReplace,
    Win32RemoveFile,
};

}  // namespace

const FileOps PlatformFileOps = Win32FileOps;
FileOps TheFileOps = Win32FileOps;
