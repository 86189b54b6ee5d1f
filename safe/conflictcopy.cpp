/*
 * Finds the conflict copies of a safe by listing its folder, and moves a copy that is done with to
 * a numbered backup name. Both searches cut the suffix off the safe's file name and hand
 * listFolder a callback with a context struct, through which the results come back. Retiring a
 * copy lists the folder again for the highest number and takes the next one. No state is kept
 * between calls: the file names themselves hold the numbering.
 */
#include "safe/conflictcopy.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "safe/asciitext.h"
#include "safe/backups.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/shareio.h"

namespace {

const char ConflictStem[] = ".conflict";

bool IsNameByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The callback returns nothing, so failed carries an Append that did not succeed back to
// FindConflictCopies.
struct Search {
    char user[PathBufferSize];
    StringList* names;
    bool failed;
};

void NoteConflictCopy(const char* name, int64_t, void* context) {
    Search* search = static_cast<Search*>(context);
    if (IsConflictCopyName(search->user, name) && !search->names->Append(name)) search->failed = true;
}

struct Highest {
    char prefix[PathBufferSize];  // "NAME.conflict-"
    uint32_t number = 0;
};

// NAME.conflict-N.bak, in any letter case: N noted when it is the highest.
void NoteMergedCopy(const char* name, int64_t, void* context) {
    Highest* highest = static_cast<Highest*>(context);
    size_t prefix = strlen(highest->prefix), n = strlen(name);
    // The length test asks for at least one character between prefix and ".bak", and keeps name +
    // n - 4 inside the name.
    if (n <= prefix + 4 || !SameAsciiLetters(name, highest->prefix, prefix) ||
        !SameAsciiLetters(name + n - 4, ".bak", 4))
        return;
    uint32_t number = 0;
    for (size_t i = prefix; i < n - 4; ++i) {
        // Testing number before it grows keeps it at 1000009 or less, so it cannot overflow; a
        // name with a longer number is ignored.
        if (name[i] < '0' || name[i] > '9' || number > 100000) return;
        number = number * 10 + (uint32_t)(name[i] - '0');
    }
    if (number > highest->number) highest->number = number;
}

// qsort passes pointers to the elements, which are themselves char pointers. The order is by
// bytes, so "-10" sorts before "-2".
int CompareNames(const void* a, const void* b) {
    return strcmp(*(const char* const*)a, *(const char* const*)b);
}

}  // namespace

// A letter or digit right after the name belongs to a longer user name: for "alice", "alice2.SAFE"
// is refused and "alice-2.SAFE" matches.
bool IsConflictCopyName(const char* userName, const char* fileName) {
    size_t user = strlen(userName), n = strlen(fileName);
    // The rest after the name is more than ".SAFE" alone, which is the safe.
    if (user == 0 || n <= user + SafeSuffixLength) return false;
    // The file system that holds the safes on Windows ignores letter case, and
    // so does the match.
    if (!SameAsciiLetters(userName, fileName, user) || IsNameByte((unsigned char)fileName[user])) return false;
    // A retired copy ends in ".bak", so it fails here and is not found again.
    return SameAsciiLetters(fileName + n - SafeSuffixLength, SafeSuffix, SafeSuffixLength);
}

bool BesideSafe(const char* path, const char* name, char* out) {
    size_t folder = (size_t)(LastPathComponent(path) - path);
    if (folder + strlen(name) + 1 > PathBufferSize) return false;
    // memmove allows out to be path itself; name must not lie in out.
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

bool MergedCopyPath(const char* path, uint32_t number, char* out) {
    return NumberedCompanionPath(path, ConflictStem, number, true, out);
}

uint32_t HighestMergedCopy(const char* path) {
    Highest highest;
    const char* file = LastPathComponent(path);
    size_t n = strlen(file);
    // sizeof ConflictStem counts its NUL and the 1 is for the dash, so the strcpy and strcat below
    // fit.
    if (n <= SafeSuffixLength || n - SafeSuffixLength >= sizeof highest.prefix - sizeof ConflictStem - 1) return 0;
    memcpy(highest.prefix, file, n - SafeSuffixLength);
    strcpy(highest.prefix + n - SafeSuffixLength, ConflictStem);
    strcat(highest.prefix, "-");
    char folder[PathBufferSize];
    FolderOf(path, folder);
    // A listing that fails at once leaves the number at 0, the same as no merged copy.
    TheFileOps.listFolder(folder, NoteMergedCopy, &highest);
    return highest.number;
}

bool RetireConflictCopy(const char* path, const char* copyPath, char* retired) {
    // The new name must be free before the rename, so a number already taken ends in false with
    // the copy left where it was.
    if (!MergedCopyPath(path, HighestMergedCopy(path) + 1, retired) || !TheShareOps.fileMissing(retired))
        return false;
    if (!TheFileOps.renameReplace(copyPath, retired, nullptr)) return false;
    // Done on the new path, after the move; its outcome does not change the result.
    TheFileOps.copyAccess(path, retired);
    return true;
}
