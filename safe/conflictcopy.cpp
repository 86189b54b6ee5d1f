#include "safe/conflictcopy.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "safe/asciitext.h"
#include "safe/backups.h"
#include "safe/fileio.h"
#include "safe/safefile.h"

namespace {

const char ConflictStem[] = ".conflict";

bool IsNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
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

}  // namespace

bool IsConflictCopyName(const char* userName, const char* fileName) {
    size_t user = strlen(userName), n = strlen(fileName);
    // The rest after the name is more than ".SAFE" alone, which is the safe.
    if (user == 0 || n <= user + SafeSuffixLength) return false;
    // The file system that holds the safes on Windows ignores letter case, and
    // so does the match.
    if (!SameAsciiLetters(userName, fileName, user) || IsNameByte((unsigned char)fileName[user])) return false;
    return SameAsciiLetters(fileName + n - SafeSuffixLength, SafeSuffix, SafeSuffixLength);
}

bool BesideSafe(const char* path, const char* name, char* out) {
    size_t folder = (size_t)(LastPathComponent(path) - path);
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
