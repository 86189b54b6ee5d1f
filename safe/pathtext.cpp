/*
 * Splits a path in one scan that remembers the place after the last separator; the folder is the
 * text before it. The two folder functions differ only in which characters they count as
 * separators.
 */
#include "safe/pathtext.h"

#include <string.h>

#include "safe/fileio.h"

namespace {

bool IsComponentSeparator(char c) {
    return c == ':' || c == '\\' || (PathSeparator == '/' && c == '/');
}

// With '\\' as PathSeparator, "a/b.txt" has the folder "a/" by this set, but ".\" by
// IsComponentSeparator.
bool IsFileSystemSeparator(char c) {
    return c == PathSeparator || (PathSeparator == '\\' && (c == '/' || c == ':'));
}

const char* AfterLastSeparator(const char* path, bool (*isSeparator)(char)) {
    const char* after = path;
    for (const char* p = path; *p != '\0'; p++) {
        if (isSeparator(*p)) after = p + 1;
    }
    return after;
}

// The text of path before name, or the current folder when that is none.
void CopyFolder(const char* path, const char* name, char* dir) {
    size_t n = (size_t)(name - path);
    if (n == 0) {
        dir[0] = '.';
        dir[1] = PathSeparator;
        dir[2] = '\0';
        return;
    }
    memcpy(dir, path, n);
    dir[n] = '\0';
}

}  // namespace

const char* LastPathComponent(const char* path) {
    return AfterLastSeparator(path, IsComponentSeparator);
}

void FolderOf(const char* path, char* dir) {
    CopyFolder(path, LastPathComponent(path), dir);
}

void DirectoryOf(const char* path, char* dir) {
    CopyFolder(path, AfterLastSeparator(path, IsFileSystemSeparator), dir);
}
