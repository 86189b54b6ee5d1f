#include "safe/sharedsafe.h"

#include <time.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "safe/backups.h"
#include "safe/fileio.h"
#include "safe/safetext.h"
#include "safe/sha256.h"
#include "safe/shareio.h"
#include "safe/strongsafe.h"

namespace {

const size_t DigestBufferSize = 64 * 1024;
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

// A failed try is tried again when a file was held by another program
// meanwhile (held), until the time for that has run out.
bool TryAgain(Attempt attempt, bool held, uint32_t start) {
    bool again = attempt == AttemptAgain || (attempt == AttemptFailed && held);
    if (!again || !WithinSpan(start, SafeBusyRetryMs)) return false;
    TheShareOps.pause(SafeRetryPauseMs);
    return true;
}

// ---- Loading -------------------------------------------------------------

// The safe at path into entries, with the digest of the very bytes read: the
// file is digested before (unless the caller just did: seen) and after, and
// a load it changed under is tried again.
Attempt TryLoad(const char* path, const char* password, const SafeDigest* seen, StringList& entries,
                SafeDigest* digest, uint32_t* dropped, SafeFormat* format, bool* held) {
    SafeDigest before, after;
    if (seen != nullptr && seen->known)
        before = *seen;
    else if (DigestSafeFile(path, &before, held) != SafeFilePresent)
        return AttemptFailed;
    StringList loaded;
    *dropped = 0;
    SafeFormat found;
    found.deleted = format != nullptr ? format->deleted : nullptr;  // the file's records join the caller's
    bool ok = LoadSafeFile(path, password, true, loaded, dropped, &found, held);
    if (DigestSafeFile(path, &after, held) != SafeFilePresent || !SameDigest(before, after)) return AttemptAgain;
    // A record cut short or being written says nothing about the password.
    if (!ok) return SafeRecordWhole(path, held) ? AttemptRefused : AttemptAgain;
    entries.Exchange(loaded);
    *digest = before;
    if (format != nullptr) *format = found;
    return AttemptDone;
}

// ---- Committing ----------------------------------------------------------

// Writes entries over the safe that holds `current` (when present), keeping
// the replaced file as the newest backup; a safe that already holds exactly
// these bytes is left alone. When the backups could not be moved on,
// c.backupsHeld is set and c.backupAside names where the replaced file went.
Attempt WriteOver(SafeCommit& c, const StringList& entries, bool present, const SafeDigest& current,
                  SafeDigest* written, bool* held) {
    const char* path = c.path;
    const char* password = c.writePassword;
    // A strong safe is never twice the same bytes (a new nonce each time):
    // it is left alone when it holds these entries under this key.
    if (present && c.format != nullptr && c.format->strong &&
        SafeFileHolds(path, password, *c.format, entries, held)) {
        *written = current;
        return AttemptDone;
    }
    char temp[PathBufferSize];
    if (!WriteSafeTempFile(entries, password, temp, written, c.format, held)) return AttemptFailed;
    if (present && SameDigest(*written, current)) {
        TheFileOps.removeFile(temp, held);
        return AttemptDone;
    }
    // Everything a save makes has the permissions of the safe it replaces.
    if (present) TheFileOps.copyAccess(path, temp);
    char backup[PathBufferSize];
    bool backupRefused = false;
    bool backedUp = present && CopyForBackup(path, backup, &backupRefused);
    if (backupRefused) NoteHeld(held);
    if (present && !backedUp && backupRefused) {
        // Held by another program: the replacement would be refused too.
        TheFileOps.removeFile(temp, held);
        return AttemptFailed;
    }
    // Beside a strong safe no copy stays in the 1.0 format: the version
    // replaced is written again with the strong key, or not kept.
    if (backedUp && c.format != nullptr &&
        !BringCopyToFormat(backup, c.readPassword ? c.readPassword : password, *c.format)) {
        TheFileOps.removeFile(backup, held);
        backedUp = false;
    }
    bool replaced = ReplaceSafeFrom(temp, path, password, held);
    TheFileOps.removeFile(temp, held);
    if (!replaced) {
        if (backedUp) TheFileOps.removeFile(backup, held);
        return AttemptFailed;
    }
    if (backedUp && !RotateBackups(path, backup, c.backupAside)) c.backupsHeld = true;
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
        if (n > 0 && (size_t)n < sizeof leftover) TheFileOps.removeFile(leftover, nullptr);
    }
}

// The outputs of one try, as before anything was found.
void ClearCommitReport(SafeCommit& c, StringList& rebased) {
    rebased.Truncate(0);
    if (c.lostEdits) c.lostEdits->Truncate(0);
    if (c.leftAlone) c.leftAlone->Truncate(0);
    if (c.made) c.made->Clear();
    c.dropped = 0;
    c.droppedKept[0] = '\0';
    c.rebasedOn10 = false;
}

// Whether the safe, holding current, is another version than the one the
// pending changes were made on: they are made again on it then.
bool ChangedElsewhere(const SafeCommit& c, const SafeDigest& current) {
    return c.readPassword && c.known->known && !SameDigest(current, *c.known);
}

// A safe that refused the password is taken as another master password
// only once the whole file holds still (a torn one made the load try
// again); c.refused receives its digest.
Attempt ConfirmRefusal(SafeCommit& c, const SafeDigest& current) {
    TheShareOps.pause(SafeSettleMs);
    SafeDigest later;
    if (DigestSafeFile(c.path, &later) != SafeFilePresent || !SameDigest(later, current)) return AttemptAgain;
    c.refused = current;
    return AttemptRefused;
}

// The safe as it is now (holding current) into rebased, for the pending
// changes to be made on: its format is kept unless this save chooses one,
// and entries a load would leave out are kept in a copy of the file, or it
// is not written over.
Attempt LoadForRebase(SafeCommit& c, const SafeDigest& current, StringList& rebased, bool* held) {
    SafeDigest loaded;
    uint32_t dropped = 0;
    SafeFormat found;
    found.deleted = c.format != nullptr ? c.format->deleted : nullptr;
    Attempt load = TryLoad(c.path, c.readPassword, &current, rebased, &loaded, &dropped, &found, held);
    if (load == AttemptRefused) return ConfirmRefusal(c, current);
    // Gone, held or changed since it was digested: it is looked at again.
    if (load != AttemptDone) return AttemptAgain;
    if (dropped > 0 && !KeepDroppedBackup(c.path, current, c.droppedKept, held)) return AttemptFailed;
    c.dropped = dropped;
    c.rebasedOn10 = !found.strong;
    bool weakInPlace = c.keepStrong && !found.strong;
    if (c.format != nullptr && !c.formatChosen && !weakInPlace) *c.format = found;
    return AttemptDone;
}

// With no change pending, the same password and no format chosen, a safe
// changed elsewhere holds nothing of the user's to write: what is there is
// kept (but for a 1.0 file in the place of a strong safe).
bool NothingToWrite(const SafeCommit& c) {
    return c.pending->count == 0 && strcmp(c.readPassword, c.writePassword) == 0 && !c.formatChosen &&
           !(c.keepStrong && c.rebasedOn10);
}

// One try of a save: the safe as it is now is looked at; when another
// version is there it is loaded and the pending changes are made on it
// (rebased, and *useRebased); then what results is written over it.
Attempt TryCommit(SafeCommit& c, StringList& rebased, bool* useRebased, bool* held) {
    *useRebased = false;
    ClearCommitReport(c, rebased);
    SafeDigest current;
    SafeFileState state = DigestSafeFile(c.path, &current, held);
    if (state == SafeFileUnreadable) return AttemptFailed;
    bool present = state == SafeFilePresent;
    if (present && ChangedElsewhere(c, current)) {
        Attempt load = LoadForRebase(c, current, rebased, held);
        if (load != AttemptDone) return load;
        *useRebased = true;
        if (NothingToWrite(c)) {
            *c.known = current;
            return AttemptDone;
        }
        ChangeOutcome outcome;
        outcome.lostEdits = c.lostEdits;
        outcome.leftAlone = c.leftAlone;
        outcome.made = c.made;
        if (!MakeChanges(rebased, *c.pending, outcome)) return AttemptFailed;
    }
    // What is written is what the user holds: entries of the format's layout.
    StringList& entries = *useRebased ? rebased : *c.entries;
    bool strong = c.format != nullptr && c.format->strong;
    // Nothing is lost without a word: a version found elsewhere whose web
    // addresses or notes the 1.0 format cannot keep is not written in it.
    if (!strong && HoldsFieldsBeyondClassic(entries)) return AttemptFailed;
    if (!FitEntriesToFormat(entries, strong, (uint64_t)time(nullptr), c.fittedFrom, c.fittedTo))
        return AttemptFailed;
    SafeDigest written;
    Attempt write = WriteOver(c, entries, present, current, &written, held);
    if (write == AttemptDone) *c.known = written;
    return write;
}

uint32_t ReadLittleU32(SafeFile* f, bool* ok) {
    uint8_t b[4] = {};
    *ok = *ok && TheFileOps.read(f, b, 4) == 4;
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

}  // namespace

SafeFileState DigestSafeFile(const char* path, SafeDigest* digest, bool* held) {
    digest->known = false;
    SafeFile* f = TheFileOps.openRead(path, held);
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
    bool heldEver = false;
    for (;;) {
        bool held = false;
        SafeFile* f = TheFileOps.openRead(path, &held);
        if (f != nullptr) {
            TheFileOps.close(f);
            return SafePresenceThere;
        }
        heldEver = heldEver || held;
        if (TheShareOps.fileMissing(path)) return SafePresenceMissing;
        if (!held) break;
        if (!WithinSpan(start, SafeBusyRetryMs)) break;
        TheShareOps.pause(SafeRetryPauseMs);
    }
    return heldEver ? SafePresenceHeld : SafePresenceUnreadable;
}

bool SafeRecordFits(uint64_t size, uint32_t totalLength, uint32_t plainLength) {
    const uint32_t overhead = 12;  // plainLength, checksum, totalLength
    if (totalLength != size || totalLength < overhead + 16) return false;
    uint64_t blocks = ((uint64_t)plainLength + 15) / 16 * 16;
    return plainLength > 0 && blocks + overhead == totalLength;
}

bool SafeRecordWhole(const char* path, bool* held) {
    if (IsStrongSafeFile(path, held)) return StrongRecordWhole(path, held);
    SafeFile* f = TheFileOps.openRead(path, held);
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

SharedLoadResult LoadSharedSafe(const char* path, const char* password, StringList& entries,
                                SafeDigest* digest, uint32_t* dropped, const SafeDigest* seen,
                                char* droppedKept, SafeFormat* format, bool* withoutLock) {
    *dropped = 0;
    char kept[PathBufferSize] = "";
    // Reading needs no lock to be safe (a safe is replaced in one step), so a
    // lock that cannot be had only makes the load go on without it.
    SafeLock* lock = nullptr;
    if (TakeSafeLock(path, &lock) == LockRefused && withoutLock != nullptr) *withoutLock = true;
    uint32_t start = TheShareOps.milliseconds();
    bool heldEver = false;
    Attempt attempt;
    for (;;) {
        bool held = false;
        attempt = TryLoad(path, password, seen, entries, digest, dropped, format, &held);
        heldEver = heldEver || held;
        if (!TryAgain(attempt, held, start)) break;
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
    } else if (!heldEver) {
        result = SharedLoadUnreadable;
    }
    ReleaseSafeLock(lock);
    if (droppedKept) strcpy(droppedKept, kept);
    return result;
}

CommitResult CommitSharedSafe(SafeCommit& c) {
    c.rebased = false;
    c.refused = SafeDigest();
    if (c.fittedFrom) c.fittedFrom->Truncate(0);
    if (c.fittedTo) c.fittedTo->Truncate(0);
    c.backupsHeld = false;
    c.backupAside[0] = '\0';
    c.withoutLock = false;
    SafeLock* lock = nullptr;
    LockResult locked = TakeSafeLock(c.path, &lock);
    if (locked == LockTimedOut) return CommitFailed;
    if (locked == LockRefused) c.withoutLock = true;
    if (locked == LockTaken) RemoveLeftovers(c.path);
    uint32_t start = TheShareOps.milliseconds();
    StringList rebased;
    bool useRebased = false;
    Attempt attempt;
    for (;;) {
        LockResult kept = KeepSafeLock(c.path, &lock);
        if (kept == LockTimedOut) return CommitFailed;
        if (kept == LockRefused) c.withoutLock = true;
        bool held = false;
        attempt = TryCommit(c, rebased, &useRebased, &held);
        if (!TryAgain(attempt, held, start)) break;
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
