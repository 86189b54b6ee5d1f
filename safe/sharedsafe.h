// A safe that others may change at any time: other copies of the program on
// this machine, in other Windows sessions or on other machines through a
// shared or synchronised folder, and programs that hold the file for a
// moment (a sync client, a virus scanner). This is its loading and its
// committing; the lock is safelock.h, the files kept beside it backups.h.
//
// Every load records the digest of the bytes it read, and every save the
// digest of the bytes it wrote. A save first looks whether the safe still
// holds exactly those bytes; if someone changed it, the safe is loaded as it
// is now and the user's unsaved changes are made again on its entries
// (safechange.h), so nothing either side did is written over. Reading,
// checking and replacing happen under the lock beside the safe that every
// copy of the program honours. Before a save replaces a safe, the replaced
// file is kept as NAME.1.bak, the earlier ones moving on. A load that leaves
// out entries keeps the file as it was as NAME.dropped.bak. Everything a
// save makes has the permissions of the safe.
#pragma once
#include <stdint.h>
#include "safe/fileio.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/safelock.h"
#include "safe/stringlist.h"
#include "safe/strongsafe.h"

// A safe that does not open with the password is taken as changed under
// another master password only when it holds the same bytes this much later
// (a file being written in place would fail to open as well).
const uint32_t SafeSettleMs = 250;

enum SafeFileState {
    SafeFilePresent,     // digest holds the digest of its bytes
    SafeFileMissing,
    SafeFileUnreadable,  // there, but it could not be read now
};
// held says, as in fileio.h, that it was unreadable because another
// program held it.
SafeFileState DigestSafeFile(const char* path, SafeDigest* digest, bool* held = nullptr);

// Whether a safe is there, looked at with the retries of a save: a file
// another program holds is tried again for SafeBusyRetryMs before it counts
// as held. Only SafePresenceMissing means that nothing is at path.
enum SafePresence {
    SafePresenceThere,
    SafePresenceMissing,
    SafePresenceHeld,        // held by another program for longer than the retries
    SafePresenceUnreadable,  // there, but it could not be read
};
SafePresence LookForSafe(const char* path);

// The torn-record rule. A file of size bytes holds one whole record when its
// last four bytes (totalLength) give its size and the record's first four
// (plainLength) fit the blocks between: anything else is a file cut short or
// being written, never a safe under another password.
bool SafeRecordFits(uint64_t size, uint32_t totalLength, uint32_t plainLength);
// The same rule on the file at path (the strong format's own for a strong
// safe); false when it cannot be read (held says why, as in fileio.h).
bool SafeRecordWhole(const char* path, bool* held = nullptr);

enum SharedLoadResult {
    SharedLoadDone,
    SharedLoadMissing,
    SharedLoadBusy,     // held by another program for longer than the retries
    SharedLoadRefused,  // it does not open with the password (or is damaged)
    SharedLoadUnreadable,  // there, but it could not be read (or stayed torn)
};
// Loads the safe at path into entries (untouched unless done), with the
// digest of exactly the bytes that were loaded and the number of entries
// left out for a field over the limit. A load that left some out keeps the
// file under the first of NAME.dropped.bak, NAME.dropped-2.bak ... that
// holds these bytes already or is free; droppedKept (PathBufferSize bytes,
// when not null) receives that path, or is empty when it could not be kept.
// seen, when not null, is the digest of the safe the caller took just
// before; it saves reading the file once more. format, when not null,
// receives the format it was in. Reading needs no lock to be safe: when the
// lock file refuses writing, the load goes on without it, at once, and
// withoutLock (when not null) is set.
SharedLoadResult LoadSharedSafe(const char* path, const char* password, StringList& entries,
                                SafeDigest* digest, uint32_t* dropped,
                                const SafeDigest* seen = nullptr, char* droppedKept = nullptr,
                                SafeFormat* format = nullptr, bool* withoutLock = nullptr);

enum CommitResult {
    CommitSaved,          // the safe holds the user's changes (or needed no write)
    CommitFailed,         // nothing written: the safe could not be read or written
    CommitOtherPassword,  // nothing written: it no longer opens with readPassword
};

struct SafeCommit {
    const char* path = nullptr;
    // Opens the safe as it is now, to make the pending changes on it when it
    // changed since *known. Null: the safe is replaced whatever it holds.
    const char* readPassword = nullptr;
    const char* writePassword = nullptr;
    // In: the user's entries, the safe as last known with the pending
    // changes made on it. Out, when rebased: the safe as it is now with the
    // pending changes made on it, which is what was written.
    StringList* entries = nullptr;
    const ChangeList* pending = nullptr;
    SafeDigest* known = nullptr;  // in and out
    // Descriptions of edited entries that were no longer there and were
    // added instead; may be null.
    StringList* lostEdits = nullptr;
    // When rebased, may be null: descriptions of entries Undo or Redo left
    // as they were found, and the part of each pending change that was made.
    StringList* leftAlone = nullptr;
    ChangeList* made = nullptr;
    bool rebased = false;  // out: entries now come from the safe as it was found
    bool rebasedOn10 = false;  // out, when rebased: the safe was found in the 1.0 format
    // When rebased and not null: receives the entries as they were before.
    StringList* previous = nullptr;
    // Out, with CommitOtherPassword: the digest of the safe that did not open.
    SafeDigest refused;
    // Out, when rebased: the entries of the safe as it was found that were
    // left out for a field over the limit, and the copy of that file that
    // holds them (a rebase that cannot keep one writes nothing).
    uint32_t dropped = 0;
    char droppedKept[PathBufferSize] = "";
    // Out: the earlier versions could not be moved on (another program held
    // one); the replaced version was kept as backupAside instead (empty when
    // it could not be kept).
    bool backupsHeld = false;
    char backupAside[PathBufferSize] = "";
    // Out: the lock file refused writing (a read-only share), and the save
    // went on without the lock, at once.
    bool withoutLock = false;
    // The format written; null for the 1.0 format. Unless formatChosen, a
    // safe found changed elsewhere is written in the format it was found in,
    // which is stored here.
    SafeFormat* format = nullptr;
    bool formatChosen = false;
    // With a strong format not chosen: a 1.0 file found is no format to
    // take, and is written over in this one even with nothing pending.
    bool keepStrong = false;
    // Out, when not null: each entry fitted to the format written, as it
    // was (fittedFrom) and as it was written (fittedTo, at the same place);
    // of an entry fitted on several tries, the last is the one written.
    StringList* fittedFrom = nullptr;
    StringList* fittedTo = nullptr;
};

// Writes the user's entries to the safe, made on the safe as it is now when
// it changed since it was last loaded or written; with nothing pending, a
// safe changed elsewhere is only read (entries become its content) and
// never written over. A safe that is gone is written anew. Under the lock,
// it removes the siblings ("~" and four hex digits) that saves cut short
// left beside the safe more than ten minutes ago.
CommitResult CommitSharedSafe(SafeCommit& commit);
