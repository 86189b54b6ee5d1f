// The file-system services of the safe codec on Windows: the wide Win32 calls
// for names, copies and moves, with each UTF-8 path turned into UTF-16 just
// before the call, and the C runtime's buffered files for the data.
#include "safe/fileio.h"
#include "safe/fileio_win32.h"
#include "safe/filestream.h"
#include "safe/utf16.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char PathSeparator = '\\';
void NoteFileFailure(bool* held) {
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION)
        NoteHeld(held);
}

bool WidePathOf(const char* path, wchar_t* out) {
    if (WideFromUtf8(path, out, WidePathCapacity)) return true;
    SetLastError(ERROR_INVALID_NAME);
    return false;
}

namespace {

// The handle as a buffered stream of the C runtime, in mode ("rb", "wb").
SafeFile* StreamOfHandle(HANDLE h, int flags, const char* mode) {
    int fd = _open_osfhandle((intptr_t)h, flags | _O_BINARY);
    if (fd == -1) {
        CloseHandle(h);
        return nullptr;
    }
    FILE* stream = _fdopen(fd, mode);
    if (stream == nullptr) _close(fd);
    return WrapStream(stream);
}

// Reading shares everything, deletion and renaming included, so that a copy
// of the program checking a safe never makes another copy's save of it
// fail.
SafeFile* Win32OpenRead(const char* path, bool* held) {
    wchar_t wide[WidePathCapacity];
    if (!WidePathOf(path, wide)) return nullptr;
    HANDLE h = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NoteFileFailure(held);
        return nullptr;
    }
    return StreamOfHandle(h, _O_RDONLY, "rb");
}

// Shares reading and writing, as the C runtime's "wb" does.
SafeFile* Win32OpenWrite(const char* path, bool* held) {
    wchar_t wide[WidePathCapacity];
    if (!WidePathOf(path, wide)) return nullptr;
    HANDLE h = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NoteFileFailure(held);
        return nullptr;
    }
    return StreamOfHandle(h, _O_WRONLY, "wb");
}

bool Win32ExecutablePath(char* out, uint32_t capacity) {
    wchar_t wide[WidePathCapacity];
    DWORD n = GetModuleFileNameW(nullptr, wide, WidePathCapacity);
    // A result that fills the buffer was cut short.
    return n != 0 && n < WidePathCapacity && Utf8FromWide(wide, out, capacity);
}

bool Win32TempDirectory(char* out, uint32_t capacity) {
    wchar_t wide[WidePathCapacity];
    DWORD n = GetTempPathW(WidePathCapacity, wide);
    return n != 0 && n < WidePathCapacity && Utf8FromWide(wide, out, capacity);
}

bool Win32UniqueTempFile(const char* dir, const char* prefix, char* out, uint32_t capacity) {
    wchar_t wideDir[WidePathCapacity], widePrefix[WidePathCapacity], name[MAX_PATH];
    if (!WidePathOf(dir, wideDir) || !WidePathOf(prefix, widePrefix)) return false;
    if (GetTempFileNameW(wideDir, widePrefix, 0, name) == 0) return false;
    if (!Utf8FromWide(name, out, capacity)) {
        DeleteFileW(name);
        return false;
    }
    return true;
}

bool Win32SeekFromEnd(SafeFile* f, int64_t offset) {
    if (offset > 0) return false;
    return _fseeki64(f->stream, offset, SEEK_END) == 0;
}

bool Win32Flush(SafeFile* f) {
    if (fflush(f->stream) != 0) return false;
    return _commit(_fileno(f->stream)) == 0;
}

// CopyFileW leaves the copy in the system's cache; it is pushed to the disk
// before this reports success.
bool Win32CopyFile(const char* from, const char* to, bool* held) {
    wchar_t wideFrom[WidePathCapacity], wideTo[WidePathCapacity];
    if (!WidePathOf(from, wideFrom) || !WidePathOf(to, wideTo)) return false;
    if (!CopyFileW(wideFrom, wideTo, FALSE)) {
        NoteFileFailure(held);
        return false;
    }
    HANDLE h =
        CreateFileW(wideTo, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NoteFileFailure(held);
        return false;
    }
    bool ok = FlushFileBuffers(h) != 0;
    CloseHandle(h);
    return ok;
}

bool Win32RenameReplace(const char* from, const char* to, bool* held) {
    wchar_t wideFrom[WidePathCapacity], wideTo[WidePathCapacity];
    if (!WidePathOf(from, wideFrom) || !WidePathOf(to, wideTo)) return false;
    if (MoveFileExW(wideFrom, wideTo, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    NoteFileFailure(held);
    return false;
}

bool Win32RemoveFile(const char* path, bool* held) {
    wchar_t wide[WidePathCapacity];
    if (!WidePathOf(path, wide)) return false;
    if (DeleteFileW(wide)) return true;
    NoteFileFailure(held);
    return false;
}

bool Win32CreateNew(const char* path, bool* held) {
    wchar_t wide[WidePathCapacity];
    if (!WidePathOf(path, wide)) return false;
    HANDLE h = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        NoteFileFailure(held);
        return false;
    }
    CloseHandle(h);
    return true;
}

// The access list alone: the owner of a file this program made is the
// user already, and setting another owner needs rights a user lacks.
bool Win32CopyAccess(const char* from, const char* to) {
    wchar_t wideFrom[WidePathCapacity], wideTo[WidePathCapacity];
    if (!WidePathOf(from, wideFrom) || !WidePathOf(to, wideTo)) return false;
    DWORD needed = 0;
    GetFileSecurityW(wideFrom, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0) return false;
    void* descriptor = malloc(needed);
    if (descriptor == nullptr) return false;
    bool ok = GetFileSecurityW(wideFrom, DACL_SECURITY_INFORMATION, descriptor, needed, &needed) &&
              SetFileSecurityW(wideTo, DACL_SECURITY_INFORMATION, descriptor);
    free(descriptor);
    return ok;
}

bool Win32ListFolder(const char* dir, FolderVisit visit, void* context) {
    char pattern[PathBufferSize];
    int n = snprintf(pattern, sizeof pattern, "%s*", dir);
    if (n < 0 || (size_t)n >= sizeof pattern) return false;
    wchar_t widePattern[WidePathCapacity];
    if (!WidePathOf(pattern, widePattern)) return false;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widePattern, &found);
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER current = {{now.dwLowDateTime, now.dwHighDateTime}};
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        ULARGE_INTEGER written = {{found.ftLastWriteTime.dwLowDateTime, found.ftLastWriteTime.dwHighDateTime}};
        // File times count in units of 100 ns.
        int64_t age = ((int64_t)current.QuadPart - (int64_t)written.QuadPart) / 10000000;
        // A name is at most MAX_PATH units, so it always fits.
        char name[PathBufferSize];
        if (Utf8FromWide(found.cFileName, name, sizeof name)) visit(name, age, context);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

// A constant table, so that TheFileOps is ready before any other static
// initialiser could use it.
constexpr FileOps Win32FileOps = {
    Win32ExecutablePath, Win32TempDirectory, Win32UniqueTempFile, Win32OpenRead,  Win32OpenWrite,
    StreamRead,          StreamWrite,        Win32SeekFromEnd,    Win32Flush,     StreamClose,
    Win32CopyFile,       Win32RenameReplace, Win32RemoveFile,     Win32CreateNew,
    Win32CopyAccess,     Win32ListFolder,
};

}  // namespace

const FileOps PlatformFileOps = Win32FileOps;
FileOps TheFileOps = Win32FileOps;
