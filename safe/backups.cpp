/*
 * Keeps copies of a safe beside it, and finds, rotates and rewrites them. Names are built from the
 * safe's path through SafeCompanionPath, while IsKeptBackupName goes the other way and recognises
 * them in a folder listing. A new copy is first made as a sibling and then renamed, so that a
 * half-written file does not stand under a backup's name. The rotation's renames and the rekeying
 * are retried for a limited time while another program holds a file. KeepVersionAsBackup and
 * RetireOldPassword take the safe's lock themselves; RotateBackups takes none.
 */
#include "safe/backups.h"

#include <stdio.h>
#include <string.h>

#include "safe/asciitext.h"
#include "safe/safelock.h"
#include "safe/sharedsafe.h"
#include "safe/strongsafe.h"

namespace {

const char DroppedStem[] = ".dropped";
const char ReplacedStem[] = ".replaced";
const uint32_t MaxNumberedCopies = 9999;

// One rename, tried again while another program holds one of its files,
// until the span of the step that began at start has run out.
bool MoveRetrying(const char* from, const char* to, uint32_t start) {
    // The rename is tried at least once, even when earlier steps have used up the span. held is
    // cleared on each turn, so a failure for any other reason ends the loop at once.
    for (;;) {
        bool held = false;
        if (TheFileOps.renameReplace(from, to, &held)) return true;
        if (!held || !WithinSpan(start, SafeBusyRetryMs)) return false;
        TheShareOps.pause(SafeRetryPauseMs);
    }
}

// The entries as they are kept in a backup of the version that digest
// names: that backup when one of NAME.1.bak ... holds exactly those bytes,
// else a new one written from entries and made the newest. kept receives
// its path.
bool KeepVersionLocked(const char* path, const StringList& entries, const char* password,
                       const SafeDigest& digest, char* kept, bool* backupsHeld, const SafeFormat* format) {
    if (FindBackupHolding(path, digest, kept)) return true;
    kept[0] = '\0';
    char temp[PathBufferSize], sibling[PathBufferSize];
    if (!WriteSafeTempFile(entries, password, temp, nullptr, format)) return false;
    bool ok = CreateSiblingFile(path, sibling);
    if (ok && !TheFileOps.copyFile(temp, sibling, nullptr)) {
        TheFileOps.removeFile(sibling, nullptr);
        ok = false;
    }
    TheFileOps.removeFile(temp, nullptr);
    if (!ok) return false;
    char aside[PathBufferSize];
    // RotateBackups moves or removes sibling in every outcome, so nothing is cleaned up here. It
    // also returns true when the backup names do not fit; ".1.bak" is as long as the suffixes it
    // tried, so building the path then fails too and the result is false.
    if (RotateBackups(path, sibling, aside)) return SafeCompanionPath(path, ".1.bak", kept);
    *backupsHeld = true;
    strcpy(kept, aside);
    // An empty aside means that the copy was not kept under any name.
    return aside[0] != '\0';
}

// The kept backups' names: NAME, then `before`, then one or more digits
// when numbered, then ".bak".
struct BackupNameRule {
    const char* before;
    bool numbered;
};
// RetireOldPassword finds its files through this table, so a kind of backup without a rule here
// would stay under the old password. A stem whose first copy has no number needs two rows, one for
// the plain name and one ending in "-".
const BackupNameRule KeptBackupNames[] = {
    {".", true},           // NAME.1.bak: the earlier versions
    {".dropped", false},   // NAME.dropped.bak
    {".dropped-", true},   // NAME.dropped-2.bak
    {".conflict-", true},  // NAME.conflict-1.bak
    {".kept-", true},      // NAME.kept-1.bak: entries the user chose not to bring back
    {".replaced", false},  // NAME.replaced.bak: a version a rotation could not move on
    {".replaced-", true},  // NAME.replaced-2.bak
    {".unsaved", false},   // NAME.unsaved.bak: the changes another password kept out
    {".unsaved-", true},   // NAME.unsaved-2.bak
};
const char BackupEnding[] = ".bak";

// Past a start of text that is prefix (n bytes of it), any letter case;
// null when text does not start so.
const char* PastPrefix(const char* text, const char* prefix, size_t n) {
    return SameAsciiLetters(text, prefix, n) ? text + n : nullptr;
}

// Takes what follows NAME in a file name and consumes it from left to right. The text must end
// right after ".bak": ".12.bak" matches the first rule, while ".1.bak.tmp" and "..bak" do not.
bool MatchesRule(const char* rest, const BackupNameRule& rule) {
    rest = PastPrefix(rest, rule.before, strlen(rule.before));
    if (rest == nullptr) return false;
    if (rule.numbered) {
        const char* digits = rest;
        while (*rest >= '0' && *rest <= '9') ++rest;
        if (rest == digits) return false;
    }
    rest = PastPrefix(rest, BackupEnding, sizeof BackupEnding - 1);
    return rest != nullptr && *rest == '\0';
}

struct BackupSearch {
    const char* safeName;
    StringList found;
    bool outOfMemory = false;
};

// Called for the entries of the folder. A name that cannot be stored only sets the flag, so the
// names already gathered are still worked on and the loss is reported at the end.
void NoteKeptBackup(const char* name, int64_t, void* context) {
    BackupSearch* search = static_cast<BackupSearch*>(context);
    if (IsKeptBackupName(search->safeName, name) && !search->found.Append(name)) search->outOfMemory = true;
}

// One backup under the new password, tried again while another program
// holds it, until the time for that has run out.
RekeyResult RekeyHeldBackup(const char* path, const char* oldPassword, const char* newPassword,
                            const StrongKeyParams* toStrong) {
    // The span starts afresh for each backup, so one that stays held does not use up the time of
    // the next.
    uint32_t start = TheShareOps.milliseconds();
    for (;;) {
        bool held = false;
        RekeyResult result = RekeySafeFile(path, oldPassword, newPassword, &held, toStrong);
        if (result != RekeyFailed || !held || !WithinSpan(start, SafeBusyRetryMs)) return result;
        TheShareOps.pause(SafeRetryPauseMs);
    }
}

}  // namespace

bool SafeCompanionPath(const char* path, const char* suffix, char* out) {
    size_t n = strlen(path);
    size_t s = SafeSuffixLength;
    if (n >= s && strcmp(path + n - s, SafeSuffix) == 0) n -= s;
    size_t total = n + strlen(suffix);
    if (total + 1 > PathBufferSize) return false;
    // n was measured before anything is written, and memmove allows out to be the same buffer as
    // path.
    memmove(out, path, n);
    strcpy(out + n, suffix);
    return true;
}

bool NumberedCompanionPath(const char* path, const char* stem, uint32_t number, bool numberFirst,
                           char* out) {
    char suffix[48];
    // A stem of 32 characters, "-", ten digits, ".bak" and the terminator come to exactly 48
    // bytes, the size of suffix.
    if (strlen(stem) > 32) return false;
    if (number == 1 && !numberFirst)
        snprintf(suffix, sizeof suffix, "%s.bak", stem);
    else
        snprintf(suffix, sizeof suffix, "%s-%u.bak", stem, (unsigned)number);
    return SafeCompanionPath(path, suffix, out);
}

bool FreeCompanionPath(const char* path, const char* stem, bool numberFirst, char* out) {
    // On failure out still holds the last name tried, so callers must not take it for a free one.
    for (uint32_t n = 1; n <= MaxNumberedCopies; ++n) {
        if (!NumberedCompanionPath(path, stem, n, numberFirst, out)) return false;
        if (TheShareOps.fileMissing(out)) return true;
    }
    return false;
}

bool IsKeptBackupName(const char* safeName, const char* fileName) {
    size_t stem = strlen(safeName);
    size_t s = SafeSuffixLength;
    const char* suffix = stem >= s ? safeName + stem - s : nullptr;
    // The safe's own suffix is taken off first. For a stem "alice", "Alice.dropped-2.bak" leaves
    // ".dropped-2.bak", which fails the ".dropped" rule at "-" and matches the ".dropped-" one.
    if (suffix != nullptr && PastPrefix(suffix, SafeSuffix, s) != nullptr) stem -= s;
    const char* rest = PastPrefix(fileName, safeName, stem);
    if (rest == nullptr) return false;
    for (const BackupNameRule& rule : KeptBackupNames)
        if (MatchesRule(rest, rule)) return true;
    return false;
}

bool FindBackupHolding(const char* path, const SafeDigest& digest, char* held) {
    // An unknown digest matches nothing, so the caller goes on to make a new copy.
    if (!digest.known) return false;
    // All the numbers are tried, as a gap in them does not mean that the later ones are gone.
    for (int i = 1; i <= SafeBackupCount; ++i) {
        char suffix[16], backup[PathBufferSize];
        snprintf(suffix, sizeof suffix, ".%d.bak", i);
        SafeDigest found;
        if (SafeCompanionPath(path, suffix, backup) && DigestSafeFile(backup, &found) == SafeFilePresent &&
            SameDigest(found, digest)) {
            strcpy(held, backup);
            return true;
        }
    }
    return false;
}

bool CopyForBackup(const char* path, char* backup, bool* held) {
    if (!CreateSiblingFile(path, backup, held)) return false;
    if (TheFileOps.copyFile(path, backup, held)) return true;
    TheFileOps.removeFile(backup, held);
    return false;
}

bool RotateBackups(const char* path, const char* newest, char* aside) {
    aside[0] = '\0';
    char names[SafeBackupCount][PathBufferSize];
    for (int i = 0; i < SafeBackupCount; ++i) {
        char suffix[16];
        snprintf(suffix, sizeof suffix, ".%d.bak", i + 1);
        // All names are built before the first rename, so a path that is too long leaves the
        // existing backups as they were.
        if (!SafeCompanionPath(path, suffix, names[i])) {
            TheFileOps.removeFile(newest, nullptr);
            return true;
        }
    }
    // run counts the backups up to the first gap. With .1 and .3 present it is 1: .1 moves into
    // the gap at .2, and .3 stays where it is.
    int run = 0;
    while (run < SafeBackupCount && !TheShareOps.fileMissing(names[run])) ++run;
    const char* from[SafeBackupCount + 1];
    const char* to[SafeBackupCount + 1];
    int moves = 0;
    // The oldest is moved out of the way first and dropped only once every
    // step was made.
    char dropped[PathBufferSize] = "";
    bool ok = true;
    if (run == SafeBackupCount) {
        ok = CreateSiblingFile(path, dropped);
        if (ok) {
            from[moves] = names[run - 1];
            to[moves++] = dropped;
        }
    }
    // The moves are listed from the oldest down, so that each target has been vacated before it is
    // filled. With three backups the list is .3 to dropped, .2 to .3, .1 to .2, newest to .1.
    for (int i = run < SafeBackupCount ? run : SafeBackupCount - 1; i > 0; --i) {
        from[moves] = names[i - 1];
        to[moves++] = names[i];
    }
    from[moves] = newest;
    to[moves++] = names[0];
    // All forward steps share this one span, which limits how long a save can be kept waiting;
    // each step taken back gets a new one.
    uint32_t start = TheShareOps.milliseconds();
    int made = 0;
    while (ok && made < moves && MoveRetrying(from[made], to[made], start)) ++made;
    if (ok && made == moves) {
        if (dropped[0] != '\0') TheFileOps.removeFile(dropped, nullptr);
        return true;
    }
    // Undone in reverse, for the same reason: if .1 to .2 failed after two moves, .3 goes back to
    // .2 first and then dropped to .3.
    for (int i = made - 1; i >= 0; --i) MoveRetrying(to[i], from[i], TheShareOps.milliseconds());
    // Once a move was made, dropped held the oldest backup, and if it could not be moved back it
    // is still the only copy. It may be removed only when nothing was moved into it.
    if (made == 0 && dropped[0] != '\0') TheFileOps.removeFile(dropped, nullptr);
    if (FreeCompanionPath(path, ReplacedStem, false, aside) &&
        MoveRetrying(newest, aside, TheShareOps.milliseconds()))
        return false;
    aside[0] = '\0';
    TheFileOps.removeFile(newest, nullptr);
    return false;
}

bool KeepDroppedBackup(const char* path, const SafeDigest& loaded, char* kept, bool* held) {
    kept[0] = '\0';
    char name[PathBufferSize], sibling[PathBufferSize];
    for (uint32_t n = 1; n <= MaxNumberedCopies; ++n) {
        if (!NumberedCompanionPath(path, DroppedStem, n, false, name)) return false;
        SafeDigest there;
        SafeFileState state = DigestSafeFile(name, &there, held);
        if (state == SafeFilePresent && SameDigest(there, loaded)) {
            strcpy(kept, name);
            return true;
        }
        // A name that is taken by other bytes, or whose file could not be read, is passed over and
        // never replaced.
        if (state != SafeFileMissing) continue;
        if (!CreateSiblingFile(path, sibling, held)) return false;
        SafeDigest copied;
        // The digest is taken from the copy, not from path, so a safe that changed since it was
        // loaded, or during the copying, is not kept as the loaded version.
        bool ok = TheFileOps.copyFile(path, sibling, held) &&
                  DigestSafeFile(sibling, &copied, held) == SafeFilePresent && SameDigest(copied, loaded) &&
                  TheFileOps.renameReplace(sibling, name, held);
        if (!ok) {
            TheFileOps.removeFile(sibling, held);
            return false;
        }
        strcpy(kept, name);
        return true;
    }
    return false;
}

bool KeepVersionAsBackup(const char* path, const StringList& entries, const char* password,
                         const SafeDigest& digest, char* kept, bool* backupsHeld, bool* withoutLock,
                         const SafeFormat* format) {
    kept[0] = '\0';
    *backupsHeld = false;
    SafeLock* lock = nullptr;
    LockResult locked = TakeSafeLock(path, &lock);
    // The flag is only ever set here, so the caller has to clear it beforehand. A refused lock
    // lets the work go on, while a timed out one ends it with nothing written.
    if (locked == LockRefused && withoutLock != nullptr) *withoutLock = true;
    if (locked == LockTimedOut) return false;
    bool ok = KeepVersionLocked(path, entries, password, digest, kept, backupsHeld, format);
    ReleaseSafeLock(lock);
    return ok;
}

bool BringCopyToFormat(const char* copyPath, const char* password, const SafeFormat& format) {
    if (!format.strong || IsStrongSafeFile(copyPath)) return true;
    // The same password is given as old and new, so only the format and key change. Any result but
    // RekeyFailed counts as success, which includes a copy that does not open with password.
    RekeyResult result = RekeyHeldBackup(copyPath, password, password, &format.params);
    return result != RekeyFailed;
}

void RetireOldPassword(const char* path, const char* oldPassword, const char* newPassword,
                       RetiredBackups* report, const SafeFormat* format) {
    *report = RetiredBackups();
    const char* safeName = LastPathComponent(path);
    char folder[PathBufferSize];
    FolderOf(path, folder);
    size_t folderLength = strlen(folder);
    SafeLock* lock = nullptr;
    // Like a load, this needs no lock to be safe; it keeps other copies'
    // rotations from moving the files meanwhile.
    if (TakeSafeLock(path, &lock) == LockRefused) report->withoutLock = true;
    const StrongKeyParams* toStrong = format != nullptr && format->strong ? &format->params : nullptr;
    bool samePassword = strcmp(oldPassword, newPassword) == 0;
    BackupSearch search;
    search.safeName = safeName;
    // The names are gathered in full before any backup is rewritten, so the files replaced below
    // do not disturb the listing.
    bool listed = TheFileOps.listFolder(folder, NoteKeptBackup, &search);
    for (uint32_t i = 0; listed && i < search.found.count; ++i) {
        char backup[PathBufferSize];
        const char* name = search.found.items[i];
        if (folderLength + strlen(name) + 1 > PathBufferSize) continue;
        snprintf(backup, sizeof backup, "%s%s", folder, name);
        // The same password: only what is not strong yet needs writing.
        if (samePassword && (toStrong == nullptr || IsStrongSafeFile(backup))) continue;
        RekeyResult result = RekeyHeldBackup(backup, oldPassword, newPassword, toStrong);
        if (result == RekeyDone) {
            // A result that is neither RekeyDone nor RekeyFailed is counted nowhere. A failed
            // backup that has vanished is not counted either, since nothing of it is left under
            // the old password.
            ++report->rewritten;
        } else if (result == RekeyFailed && !TheShareOps.fileMissing(backup)) {
            ++report->failed;
            size_t used = strlen(report->failedNames);
            // snprintf cuts the list at the buffer's end, so failed may count more backups than
            // failedNames shows.
            snprintf(report->failedNames + used, sizeof report->failedNames - used, "%s%s", used ? ", " : "",
                     name);
        }
    }
    // Backups that could not even be found out count as one left behind.
    if (!listed || search.outOfMemory) ++report->failed;
    ReleaseSafeLock(lock);
}
