#include "safe/sharedsafe.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "safe/asciitext.h"
#include "safe/fileio.h"
#include "safe/sha256.h"
#include "safe/shareio.h"
#include "safe/strongsafe.h"

namespace {

const char LockSuffix[] = ".lck";
const size_t DigestBufferSize = 64 * 1024;
const char DroppedStem[] = ".dropped";
const char ReplacedStem[] = ".replaced";
const uint32_t MaxNumberedCopies = 9999;
// A file beside the safe named as the siblings of a save are ("~" and four
// hex digits) that has not been written for this long is what a save left
// when it was cut short: no save takes that long.
const int64_t LeftoverAgeSeconds = 600;

// One try of a save or a load.
enum Attempt {
    AttemptDone,
    AttemptFailed,
    AttemptRefused,  // the safe does not open with the password
    AttemptAgain,    // the safe changed or was held while it was read
};

bool TimeLeft(uint32_t start, uint32_t span) {
    return TheShareOps.milliseconds() - start < span;
}

// A failed try is tried again when a file was held by another program
// meanwhile, until the time for that has run out.
bool TryAgain(Attempt attempt, uint32_t busyBefore, uint32_t start) {
    bool again = attempt == AttemptAgain || (attempt == AttemptFailed && FileBusyRefusals != busyBefore);
    if (!again || !TimeLeft(start, SafeBusyRetryMs)) return false;
    TheShareOps.pause(SafeRetryPauseMs);
    return true;
}

// The lock beside the safe, held until ReleaseSafeLock. A lock file that
// cannot be had at all (a folder where nothing can be created) leaves the
// caller to go on without it; one that another copy holds is waited for.
enum LockResult { LockTaken, LockUnavailable, LockTimedOut };

LockResult TakeSafeLock(const char* path, SafeLock** lock) {
    *lock = nullptr;
    char lockPath[PathBufferSize];
    if (!SafeCompanionPath(path, LockSuffix, lockPath)) return LockUnavailable;
    uint32_t start = TheShareOps.milliseconds();
    for (;;) {
        uint32_t busyBefore = FileBusyRefusals;
        if (*lock == nullptr) *lock = TheShareOps.openLock(lockPath);
        if (*lock == nullptr && FileBusyRefusals == busyBefore) {
            // Refused for good (a read-only share): no wait can help.
            ++SafeLockRefusals;
            return LockUnavailable;
        }
        if (*lock != nullptr && TheShareOps.tryLock(*lock)) {
            // A lock on a file that was deleted or replaced meanwhile
            // excludes nobody: it is taken again on the file there now.
            if (TheShareOps.lockStillAt(*lock, lockPath)) return LockTaken;
            TheShareOps.closeLock(*lock);
            *lock = nullptr;
            if (TimeLeft(start, SafeLockWaitMs)) continue;
            break;
        }
        if (!TimeLeft(start, SafeLockWaitMs)) break;
        TheShareOps.pause(SafeRetryPauseMs);
    }
    TheShareOps.closeLock(*lock);
    *lock = nullptr;
    return LockTimedOut;
}

void ReleaseSafeLock(SafeLock* lock) {
    if (lock != nullptr) TheShareOps.closeLock(lock);
}

// A lock held while its file was deleted or replaced excludes nobody any
// more: before each try of a save it is taken again on the file there now.
bool KeepSafeLock(const char* path, SafeLock** lock) {
    char lockPath[PathBufferSize];
    if (*lock == nullptr || !SafeCompanionPath(path, LockSuffix, lockPath) ||
        TheShareOps.lockStillAt(*lock, lockPath))
        return true;
    ReleaseSafeLock(*lock);
    return TakeSafeLock(path, lock) != LockTimedOut;
}

// The safe at path into entries, with the digest of the very bytes read: the
// file is digested before (unless the caller just did: seen) and after, and
// a load it changed under is tried again.
Attempt TryLoad(const char* path, const char* password, const SafeDigest* seen, StringList& entries,
                SafeDigest* digest, uint32_t* dropped, SafeFormat* format) {
    SafeDigest before, after;
    if (seen != nullptr && seen->known)
        before = *seen;
    else if (DigestSafeFile(path, &before) != SafeFilePresent)
        return AttemptFailed;
    StringList loaded;
    *dropped = 0;
    SafeFormat found;
    bool ok = LoadSafeFile(path, password, true, loaded, dropped, &found);
    if (DigestSafeFile(path, &after) != SafeFilePresent || !SameDigest(before, after)) return AttemptAgain;
    // A record cut short or being written says nothing about the password.
    if (!ok) return SafeRecordWhole(path) ? AttemptRefused : AttemptAgain;
    entries.Exchange(loaded);
    *digest = before;
    if (format != nullptr) *format = found;
    return AttemptDone;
}

// One rename, tried again while another program holds one of its files,
// until the span of the step that began at start has run out.
bool MoveRetrying(const char* from, const char* to, uint32_t start) {
    for (;;) {
        uint32_t busyBefore = FileBusyRefusals;
        if (TheFileOps.renameReplace(from, to)) return true;
        if (FileBusyRefusals == busyBefore || !TimeLeft(start, SafeBusyRetryMs)) return false;
        TheShareOps.pause(SafeRetryPauseMs);
    }
}

// The file as it was loaded (digest) is kept beside it, once: under the
// first of NAME.dropped.bak, NAME.dropped-2.bak ... that holds these very
// bytes already or is free. kept receives its path. Made through a
// sibling, so that it is whole or not there. False when it could not be
// kept (or the file no longer holds those bytes).
bool KeepDroppedBackup(const char* path, const SafeDigest& loaded, char* kept) {
    kept[0] = '\0';
    char name[PathBufferSize], sibling[PathBufferSize];
    for (uint32_t n = 1; n <= MaxNumberedCopies; ++n) {
        if (!NumberedCompanionPath(path, DroppedStem, n, false, name)) return false;
        SafeDigest held;
        SafeFileState state = DigestSafeFile(name, &held);
        if (state == SafeFilePresent && SameDigest(held, loaded)) {
            strcpy(kept, name);
            return true;
        }
        if (state != SafeFileMissing) continue;
        if (!CreateSiblingFile(path, sibling)) return false;
        SafeDigest copied;
        bool ok = TheFileOps.copyFile(path, sibling) && DigestSafeFile(sibling, &copied) == SafeFilePresent &&
                  SameDigest(copied, loaded) && TheFileOps.renameReplace(sibling, name);
        if (!ok) {
            TheFileOps.removeFile(sibling);
            return false;
        }
        strcpy(kept, name);
        return true;
    }
    return false;
}

// The backup of the file about to be replaced, as a sibling of it; false
// (nothing left behind) when it could not be made.
bool CopyForBackup(const char* path, char* backup) {
    if (!CreateSiblingFile(path, backup)) return false;
    if (TheFileOps.copyFile(path, backup)) return true;
    TheFileOps.removeFile(backup);
    return false;
}

// The newest backup becomes NAME.1.bak; the earlier ones from NAME.1.bak
// up to the first gap move on by one, and the oldest is dropped. A step
// that cannot be made even after retries (another program holds a backup)
// takes back the steps made before it, so that no backup is lost, and the
// newest is kept under a free name of its own, NAME.replaced.bak and so
// on, which aside receives (empty when even that failed); false then.
// Nothing here can stop the save it follows.
bool RotateBackups(const char* path, const char* newest, char* aside) {
    aside[0] = '\0';
    char names[SafeBackupCount][PathBufferSize];
    for (int i = 0; i < SafeBackupCount; ++i) {
        char suffix[16];
        snprintf(suffix, sizeof suffix, ".%d.bak", i + 1);
        if (!SafeCompanionPath(path, suffix, names[i])) {
            TheFileOps.removeFile(newest);
            return true;
        }
    }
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
    for (int i = run < SafeBackupCount ? run : SafeBackupCount - 1; i > 0; --i) {
        from[moves] = names[i - 1];
        to[moves++] = names[i];
    }
    from[moves] = newest;
    to[moves++] = names[0];
    uint32_t start = TheShareOps.milliseconds();
    int made = 0;
    while (ok && made < moves && MoveRetrying(from[made], to[made], start)) ++made;
    if (ok && made == moves) {
        if (dropped[0] != '\0') TheFileOps.removeFile(dropped);
        return true;
    }
    for (int i = made - 1; i >= 0; --i) MoveRetrying(to[i], from[i], TheShareOps.milliseconds());
    if (made == 0 && dropped[0] != '\0') TheFileOps.removeFile(dropped);
    if (FreeCompanionPath(path, ReplacedStem, false, aside) &&
        MoveRetrying(newest, aside, TheShareOps.milliseconds()))
        return false;
    aside[0] = '\0';
    TheFileOps.removeFile(newest);
    return false;
}

// Writes entries over the safe that holds `current` (when present), keeping
// the replaced file as the newest backup; a safe that already holds exactly
// these bytes is left alone. When the backups could not be moved on,
// *backupsHeld is set and aside names where the replaced file went.
Attempt WriteOver(const char* path, const StringList& entries, const char* password, bool present,
                  const SafeDigest& current, SafeDigest* written, bool* backupsHeld, char* aside,
                  const SafeFormat* format) {
    // A strong safe is never twice the same bytes (a new nonce each time):
    // it is left alone when it holds these entries under this key.
    if (present && format != nullptr && format->strong && SafeFileHolds(path, password, *format, entries)) {
        *written = current;
        return AttemptDone;
    }
    char temp[PathBufferSize];
    if (!WriteSafeTempFile(entries, password, temp, written, format)) return AttemptFailed;
    if (present && SameDigest(*written, current)) {
        TheFileOps.removeFile(temp);
        return AttemptDone;
    }
    // Everything a save makes has the permissions of the safe it replaces.
    if (present) TheFileOps.copyAccess(path, temp);
    char backup[PathBufferSize];
    uint32_t busyBefore = FileBusyRefusals;
    bool backedUp = present && CopyForBackup(path, backup);
    if (present && !backedUp && FileBusyRefusals != busyBefore) {
        // Held by another program: the replacement would be refused too.
        TheFileOps.removeFile(temp);
        return AttemptFailed;
    }
    bool replaced = ReplaceSafeFrom(temp, path, password);
    TheFileOps.removeFile(temp);
    if (!replaced) {
        if (backedUp) TheFileOps.removeFile(backup);
        return AttemptFailed;
    }
    if (backedUp && !RotateBackups(path, backup, aside)) *backupsHeld = true;
    return AttemptDone;
}

bool IsSiblingName(const char* name) {
    if (name[0] != '~' || strlen(name) != 5) return false;
    for (int i = 1; i < 5; ++i)
        if (!isxdigit((unsigned char)name[i])) return false;
    return true;
}

void NoteLeftover(const char* name, int64_t ageSeconds, void* context) {
    if (ageSeconds > LeftoverAgeSeconds && IsSiblingName(name)) static_cast<StringList*>(context)->Append(name);
}

// Removes what saves cut short left beside the safe: whole or half copies
// of it. Called under the lock, so no save of this safe is under way.
void RemoveLeftovers(const char* path) {
    char dir[PathBufferSize];
    FolderOf(path, dir);
    StringList leftovers;
    if (!TheFileOps.listFolder(dir, NoteLeftover, &leftovers)) return;
    for (uint32_t i = 0; i < leftovers.count; ++i) {
        char leftover[PathBufferSize];
        int n = snprintf(leftover, sizeof leftover, "%s%s", dir, leftovers.items[i]);
        if (n > 0 && (size_t)n < sizeof leftover) TheFileOps.removeFile(leftover);
    }
}

// The entries as they are kept in a backup of the version that digest
// names: that backup when one of NAME.1.bak ... holds exactly those bytes,
// else a new one written from entries and made the newest. kept receives
// its path.
bool KeepVersionLocked(const char* path, const StringList& entries, const char* password,
                       const SafeDigest& digest, char* kept, bool* backupsHeld) {
    if (FindBackupHolding(path, digest, kept)) return true;
    kept[0] = '\0';
    char temp[PathBufferSize], sibling[PathBufferSize];
    if (!WriteSafeTempFile(entries, password, temp, nullptr)) return false;
    bool ok = CreateSiblingFile(path, sibling);
    if (ok && !TheFileOps.copyFile(temp, sibling)) {
        TheFileOps.removeFile(sibling);
        ok = false;
    }
    TheFileOps.removeFile(temp);
    if (!ok) return false;
    char aside[PathBufferSize];
    if (RotateBackups(path, sibling, aside)) return SafeCompanionPath(path, ".1.bak", kept);
    *backupsHeld = true;
    strcpy(kept, aside);
    return aside[0] != '\0';
}

Attempt TryCommit(SafeCommit& c, StringList& rebased, bool* useRebased) {
    *useRebased = false;
    rebased.Truncate(0);
    if (c.lostEdits) c.lostEdits->Truncate(0);
    if (c.leftAlone) c.leftAlone->Truncate(0);
    if (c.made) c.made->Clear();
    c.dropped = 0;
    c.droppedKept[0] = '\0';
    SafeDigest current;
    SafeFileState state = DigestSafeFile(c.path, &current);
    if (state == SafeFileUnreadable) return AttemptFailed;
    bool present = state == SafeFilePresent;
    if (present && c.readPassword && c.known->known && !SameDigest(current, *c.known)) {
        SafeDigest loaded;
        uint32_t dropped = 0;
        SafeFormat found;
        Attempt load = TryLoad(c.path, c.readPassword, &current, rebased, &loaded, &dropped, &found);
        if (load == AttemptRefused) {
            // Taken as another master password only once the whole file
            // holds still (a torn one made the load try again).
            TheShareOps.pause(SafeSettleMs);
            SafeDigest later;
            if (DigestSafeFile(c.path, &later) != SafeFilePresent || !SameDigest(later, current))
                return AttemptAgain;
            c.refused = current;
            return AttemptRefused;
        }
        // Gone, held or changed since it was digested: it is looked at again.
        if (load != AttemptDone) return AttemptAgain;
        // Entries that cannot be held are kept in a copy of the file, or the
        // file is not written over.
        if (dropped > 0 && !KeepDroppedBackup(c.path, current, c.droppedKept)) return AttemptFailed;
        c.dropped = dropped;
        *useRebased = true;
        // The format chosen elsewhere is kept, unless this save chooses one.
        if (c.format != nullptr && !c.formatChosen) *c.format = found;
        if (c.pending->count == 0 && strcmp(c.readPassword, c.writePassword) == 0 && !c.formatChosen) {
            // Nothing of the user's to write: what is there is kept.
            *c.known = current;
            return AttemptDone;
        }
        ChangeOutcome outcome;
        outcome.lostEdits = c.lostEdits;
        outcome.leftAlone = c.leftAlone;
        outcome.made = c.made;
        if (!MakeChanges(rebased, *c.pending, outcome)) return AttemptFailed;
    }
    SafeDigest written;
    Attempt write = WriteOver(c.path, *useRebased ? rebased : *c.entries, c.writePassword, present,
                              current, &written, &c.backupsHeld, c.backupAside, c.format);
    if (write == AttemptDone) *c.known = written;
    return write;
}

// The kept backups' names: NAME, then `before`, then one or more digits
// when numbered, then ".bak".
struct BackupNameRule {
    const char* before;
    bool numbered;
};
const BackupNameRule KeptBackupNames[] = {
    {".", true},           // NAME.1.bak: the earlier versions
    {".dropped", false},   // NAME.dropped.bak
    {".dropped-", true},   // NAME.dropped-2.bak
    {".conflict-", true},  // NAME.conflict-1.bak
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

void NoteKeptBackup(const char* name, int64_t, void* context) {
    BackupSearch* search = static_cast<BackupSearch*>(context);
    if (IsKeptBackupName(search->safeName, name) && !search->found.Append(name)) search->outOfMemory = true;
}

// One backup under the new password, tried again while another program
// holds it, until the time for that has run out.
RekeyResult RekeyHeldBackup(const char* path, const char* oldPassword, const char* newPassword) {
    uint32_t start = TheShareOps.milliseconds();
    for (;;) {
        uint32_t busyBefore = FileBusyRefusals;
        RekeyResult result = RekeySafeFile(path, oldPassword, newPassword);
        if (result != RekeyFailed || FileBusyRefusals == busyBefore || !TimeLeft(start, SafeBusyRetryMs))
            return result;
        TheShareOps.pause(SafeRetryPauseMs);
    }
}

}  // namespace

uint32_t SafeLockRefusals = 0;
bool NumberedCompanionPath(const char* path, const char* stem, uint32_t number, bool numberFirst,
                           char* out) {
    char suffix[48];
    if (strlen(stem) > 32) return false;
    if (number == 1 && !numberFirst)
        snprintf(suffix, sizeof suffix, "%s.bak", stem);
    else
        snprintf(suffix, sizeof suffix, "%s-%u.bak", stem, (unsigned)number);
    return SafeCompanionPath(path, suffix, out);
}

bool FindBackupHolding(const char* path, const SafeDigest& digest, char* held) {
    if (!digest.known) return false;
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

bool FreeCompanionPath(const char* path, const char* stem, bool numberFirst, char* out) {
    for (uint32_t n = 1; n <= MaxNumberedCopies; ++n) {
        if (!NumberedCompanionPath(path, stem, n, numberFirst, out)) return false;
        if (TheShareOps.fileMissing(out)) return true;
    }
    return false;
}

bool IsKeptBackupName(const char* safeName, const char* fileName) {
    size_t stem = strlen(safeName);
    size_t s = sizeof SafeSuffix - 1;
    const char* suffix = stem >= s ? safeName + stem - s : nullptr;
    if (suffix != nullptr && PastPrefix(suffix, SafeSuffix, s) != nullptr) stem -= s;
    const char* rest = PastPrefix(fileName, safeName, stem);
    if (rest == nullptr) return false;
    for (const BackupNameRule& rule : KeptBackupNames)
        if (MatchesRule(rest, rule)) return true;
    return false;
}

void RetireOldPassword(const char* path, const char* oldPassword, const char* newPassword,
                       RetiredBackups* report) {
    *report = RetiredBackups();
    const char* safeName = LastPathComponent(path);
    char folder[PathBufferSize];
    FolderOf(path, folder);
    size_t folderLength = strlen(folder);
    SafeLock* lock = nullptr;
    // Like a load, this needs no lock to be safe; it keeps other copies'
    // rotations from moving the files meanwhile.
    TakeSafeLock(path, &lock);
    BackupSearch search;
    search.safeName = safeName;
    bool listed = TheFileOps.listFolder(folder, NoteKeptBackup, &search);
    for (uint32_t i = 0; listed && i < search.found.count; ++i) {
        char backup[PathBufferSize];
        const char* name = search.found.items[i];
        if (folderLength + strlen(name) + 1 > PathBufferSize) continue;
        snprintf(backup, sizeof backup, "%s%s", folder, name);
        RekeyResult result = RekeyHeldBackup(backup, oldPassword, newPassword);
        if (result == RekeyDone) {
            ++report->rewritten;
        } else if (result == RekeyFailed && !TheShareOps.fileMissing(backup)) {
            ++report->failed;
        }
    }
    // Backups that could not even be found out count as one left behind.
    if (!listed || search.outOfMemory) ++report->failed;
    ReleaseSafeLock(lock);
}

bool SafeCompanionPath(const char* path, const char* suffix, char* out) {
    size_t n = strlen(path);
    size_t s = sizeof SafeSuffix - 1;
    if (n >= s && strcmp(path + n - s, SafeSuffix) == 0) n -= s;
    size_t total = n + strlen(suffix);
    if (total + 1 > PathBufferSize) return false;
    memmove(out, path, n);
    strcpy(out + n, suffix);
    return true;
}

SafeFileState DigestSafeFile(const char* path, SafeDigest* digest) {
    digest->known = false;
    SafeFile* f = TheFileOps.openRead(path);
    if (f == nullptr) return TheShareOps.fileMissing(path) ? SafeFileMissing : SafeFileUnreadable;
    uint8_t* buffer = (uint8_t*)malloc(DigestBufferSize);
    if (buffer == nullptr) {
        TheFileOps.close(f);
        return SafeFileUnreadable;
    }
    Sha256 hash;
    hash.Start();
    size_t n;
    while ((n = TheFileOps.read(f, buffer, DigestBufferSize)) > 0) hash.Feed(buffer, n);
    TheFileOps.close(f);
    free(buffer);
    digest->length = hash.length;
    hash.Finish(digest->sha);
    digest->known = true;
    return SafeFilePresent;
}

SafePresence LookForSafe(const char* path) {
    uint32_t start = TheShareOps.milliseconds();
    uint32_t busyFirst = FileBusyRefusals;
    for (;;) {
        uint32_t busyBefore = FileBusyRefusals;
        SafeFile* f = TheFileOps.openRead(path);
        if (f != nullptr) {
            TheFileOps.close(f);
            return SafePresenceThere;
        }
        if (TheShareOps.fileMissing(path)) return SafePresenceMissing;
        if (FileBusyRefusals == busyBefore) break;
        if (!TimeLeft(start, SafeBusyRetryMs)) break;
        TheShareOps.pause(SafeRetryPauseMs);
    }
    return FileBusyRefusals != busyFirst ? SafePresenceHeld : SafePresenceUnreadable;
}

bool SafeRecordFits(uint64_t size, uint32_t totalLength, uint32_t plainLength) {
    const uint32_t overhead = 12;  // plainLength, checksum, totalLength
    if (totalLength != size || totalLength < overhead + 16) return false;
    uint64_t blocks = ((uint64_t)plainLength + 15) / 16 * 16;
    return plainLength > 0 && blocks + overhead == totalLength;
}

namespace {

uint32_t ReadLittleU32(SafeFile* f, bool* ok) {
    uint8_t b[4] = {};
    *ok = *ok && TheFileOps.read(f, b, 4) == 4;
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

}  // namespace

bool SafeRecordWhole(const char* path) {
    if (IsStrongSafeFile(path)) return StrongRecordWhole(path);
    SafeFile* f = TheFileOps.openRead(path);
    if (f == nullptr) return false;
    bool ok = TheFileOps.seekFromEnd(f, -4);
    uint32_t total = ReadLittleU32(f, &ok);
    ok = ok && total >= 4 && TheFileOps.seekFromEnd(f, -(int64_t)total);
    // The file is exactly total bytes long when no byte comes before it.
    bool sized = ok && !TheFileOps.seekFromEnd(f, -(int64_t)total - 1);
    ok = ok && TheFileOps.seekFromEnd(f, -(int64_t)total);
    uint32_t plain = ReadLittleU32(f, &ok);
    TheFileOps.close(f);
    return ok && sized && SafeRecordFits(total, total, plain);
}

RefusalVerdict JudgeRefusal(bool whole, uint32_t unchangedMs) {
    if (!whole || unchangedMs < SafeOtherPasswordSettleMs) return RefusalLookAgain;
    return RefusalOtherPassword;
}

SharedLoadResult LoadSharedSafe(const char* path, const char* password, StringList& entries,
                                SafeDigest* digest, uint32_t* dropped, const SafeDigest* seen,
                                char* droppedKept, SafeFormat* format) {
    *dropped = 0;
    char kept[PathBufferSize] = "";
    // Reading needs no lock to be safe (a safe is replaced in one step), so a
    // lock that cannot be had only makes the load go on without it.
    SafeLock* lock = nullptr;
    TakeSafeLock(path, &lock);
    uint32_t start = TheShareOps.milliseconds();
    uint32_t busyFirst = FileBusyRefusals;
    Attempt attempt;
    for (;;) {
        uint32_t busyBefore = FileBusyRefusals;
        attempt = TryLoad(path, password, seen, entries, digest, dropped, format);
        if (!TryAgain(attempt, busyBefore, start)) break;
        seen = nullptr;  // what the caller saw is no longer there
    }
    SharedLoadResult result = SharedLoadBusy;
    if (attempt == AttemptDone) {
        result = SharedLoadDone;
        if (*dropped > 0) KeepDroppedBackup(path, *digest, kept);
    } else if (attempt == AttemptRefused) {
        result = SharedLoadRefused;
    } else if (attempt == AttemptFailed && TheShareOps.fileMissing(path)) {
        result = SharedLoadMissing;
    } else if (FileBusyRefusals == busyFirst) {
        result = SharedLoadUnreadable;
    }
    ReleaseSafeLock(lock);
    if (droppedKept) strcpy(droppedKept, kept);
    return result;
}

CommitResult CommitSharedSafe(SafeCommit& c) {
    c.rebased = false;
    c.refused = SafeDigest();
    c.backupsHeld = false;
    c.backupAside[0] = '\0';
    SafeLock* lock = nullptr;
    LockResult locked = TakeSafeLock(c.path, &lock);
    if (locked == LockTimedOut) return CommitFailed;
    if (locked == LockTaken) RemoveLeftovers(c.path);
    uint32_t start = TheShareOps.milliseconds();
    StringList rebased;
    bool useRebased = false;
    Attempt attempt;
    for (;;) {
        if (!KeepSafeLock(c.path, &lock)) return CommitFailed;
        uint32_t busyBefore = FileBusyRefusals;
        attempt = TryCommit(c, rebased, &useRebased);
        if (!TryAgain(attempt, busyBefore, start)) break;
    }
    ReleaseSafeLock(lock);
    if (attempt == AttemptRefused) return CommitOtherPassword;
    if (attempt != AttemptDone) return CommitFailed;
    if (useRebased) {
        c.entries->Exchange(rebased);
        if (c.previous) c.previous->Exchange(rebased);
        c.rebased = true;
    }
    return CommitSaved;
}

bool KeepVersionAsBackup(const char* path, const StringList& entries, const char* password,
                         const SafeDigest& digest, char* kept, bool* backupsHeld) {
    kept[0] = '\0';
    *backupsHeld = false;
    SafeLock* lock = nullptr;
    if (TakeSafeLock(path, &lock) == LockTimedOut) return false;
    bool ok = KeepVersionLocked(path, entries, password, digest, kept, backupsHeld);
    ReleaseSafeLock(lock);
    return ok;
}
