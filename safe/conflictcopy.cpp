#include "safe/conflictcopy.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "safe/backups.h"
#include "safe/fileio.h"
#include "safe/safefile.h"

namespace {

const char SafeSuffix[] = ".SAFE";
const size_t SafeSuffixLength = sizeof SafeSuffix - 1;
const char ConflictStem[] = ".conflict";

bool IsNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// The file system that holds the safes on Windows ignores letter case, and
// so does the match.
bool SameLetters(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

struct Search {
    char user[PathBufferSize];
    StringList* names;
    bool failed;
};

void NoteConflictCopy(const char* name, int64_t, void* context) {
    Search* search = static_cast<Search*>(context);
    if (IsConflictCopyName(search->user, name) && !search->names->Append(name)) search->failed = true;
}

int CompareNames(const void* a, const void* b) {
    return strcmp(*(const char* const*)a, *(const char* const*)b);
}

// The folder of path with its separator, as a length of path.
size_t FolderLength(const char* path) {
    return (size_t)(LastPathComponent(path) - path);
}

}  // namespace

bool IsConflictCopyName(const char* userName, const char* fileName) {
    size_t user = strlen(userName), n = strlen(fileName);
    // The rest after the name is more than ".SAFE" alone, which is the safe.
    if (user == 0 || n <= user + SafeSuffixLength) return false;
    if (!SameLetters(userName, fileName, user) || IsNameByte((unsigned char)fileName[user])) return false;
    return SameLetters(fileName + n - SafeSuffixLength, SafeSuffix, SafeSuffixLength);
}

bool BesideSafe(const char* path, const char* name, char* out) {
    size_t folder = FolderLength(path);
    if (folder + strlen(name) + 1 > PathBufferSize) return false;
    memmove(out, path, folder);
    strcpy(out + folder, name);
    return true;
}

bool FindConflictCopies(const char* path, StringList& names) {
    Search search;
    const char* file = LastPathComponent(path);
    size_t n = strlen(file);
    if (n <= SafeSuffixLength || n - SafeSuffixLength >= sizeof search.user) return false;
    memcpy(search.user, file, n - SafeSuffixLength);
    search.user[n - SafeSuffixLength] = '\0';
    search.names = &names;
    search.failed = false;
    char folder[PathBufferSize];
    FolderOf(path, folder);
    names.Truncate(0);
    if (!TheFileOps.listFolder(folder, NoteConflictCopy, &search) || search.failed) return false;
    // Listings come in no promised order; merged in the order of their names.
    if (names.count > 1) qsort(names.items, names.count, sizeof(char*), CompareNames);
    return true;
}

bool RetireConflictCopy(const char* path, const char* copyPath, char* retired) {
    if (!FreeCompanionPath(path, ConflictStem, true, retired)) return false;
    return TheFileOps.renameReplace(copyPath, retired, nullptr);
}
