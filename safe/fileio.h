// The few file-system services the safe codec needs. One Win32 form and one
// POSIX form exist; the table is a variable so that tests can make single
// calls fail. Paths are UTF-8, in buffers of PathBufferSize bytes; the Win32
// form turns them into UTF-16 for each call (safe/utf16.h).
#pragma once
#include <stdint.h>
#include <stddef.h>

// The longest path a Win32 call takes: MAX_PATH UTF-16 units, its NUL
// included.
const uint32_t WidePathCapacity = 260;
// Room for every path Windows gives within WidePathCapacity units: a unit is
// at most 3 bytes of UTF-8 (a character beyond U+FFFF is 4 bytes for 2
// units).
const uint32_t PathBufferSize = 3 * WidePathCapacity + 1;

struct SafeFile;  // opaque open file

typedef void (*FolderVisit)(const char* name, int64_t ageSeconds, void* context);

// The calls that another program can refuse for a moment (it holds the
// file: a sharing violation, access denied while a deletion is pending)
// say so through held, which they set to true, never back to false, when
// that is why they failed; trying again may help then. held may be null.
// POSIX systems hold no files, so their form never sets it.
struct FileOps {
    // Full path of the running executable; false when it cannot be had.
    bool (*executablePath)(char* out, uint32_t capacity);
    // Directory for temporary files, ending with the path separator.
    bool (*tempDirectory)(char* out, uint32_t capacity);
    // Creates a new empty file with a unique name from prefix in dir.
    bool (*uniqueTempFile)(const char* dir, const char* prefix, char* out, uint32_t capacity);
    SafeFile* (*openRead)(const char* path, bool* held);
    SafeFile* (*openWrite)(const char* path, bool* held);  // creates or truncates
    // Moves up to n bytes; returns how many were moved.
    size_t (*read)(SafeFile* f, void* p, size_t n);
    size_t (*write)(SafeFile* f, const void* p, size_t n);
    // Position relative to the end (offset <= 0); false before the start.
    bool (*seekFromEnd)(SafeFile* f, int64_t offset);
    bool (*flush)(SafeFile* f);  // to the disk, not only to the system
    bool (*close)(SafeFile* f);  // false when buffered data could not be written
    bool (*copyFile)(const char* from, const char* to, bool* held);  // replaces `to`
    // Replaces `to` by `from` in one step.
    bool (*renameReplace)(const char* from, const char* to, bool* held);
    bool (*removeFile)(const char* path, bool* held);
    // Creates path as a new empty file; false when it exists already or
    // cannot be created.
    bool (*createNew)(const char* path, bool* held);
    // Gives the file `to` the permissions of the file `from`: on Windows its
    // security descriptor's access list, on POSIX systems its mode.
    bool (*copyAccess)(const char* from, const char* to);
    // Calls visit once for each file (not folder) in the folder dir (a path
    // that ends with the separator) with its name and how many seconds ago
    // it was last written; false when the folder cannot be listed.
    bool (*listFolder)(const char* dir, FolderVisit visit, void* context);
};

// The platform's own table; the codec calls through TheFileOps.
extern const FileOps PlatformFileOps;
extern FileOps TheFileOps;

// The separator of path components on this platform ('\\' or '/').
extern const char PathSeparator;

// Marks held (when not null): the call failed because another program
// holds the file.
inline void NoteHeld(bool* held) {
    if (held != nullptr) *held = true;
}
