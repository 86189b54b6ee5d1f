// A safe that others may change at any time: other copies of the program on
// this machine, in other Windows sessions or on other machines through a
// shared or synchronised folder, and programs that hold the file for a
// moment (a sync client, a virus scanner).
//
// Every load records the digest of the bytes it read, and every save the
// digest of the bytes it wrote. A save first looks whether the safe still
// holds exactly those bytes; if someone changed it, the safe is loaded as it
// is now and the user's unsaved changes are made again on its entries
// (safechange.h), so nothing either side did is written over. Reading,
// checking and replacing happen under a lock beside the safe that every copy
// of the program honours. Before a save replaces a safe, the replaced file
// is kept as NAME.1.bak, the earlier ones moving on to NAME.2.bak and
// NAME.3.bak. A load that leaves out entries keeps the file as it was as
// NAME.dropped.bak (then NAME.dropped-2.bak and so on), which no save
// replaces. Everything a save makes has the permissions of the safe.
#pragma once
#include <stdint.h>
#include "safe/fileio.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/stringlist.h"
#include "safe/strongsafe.h"

// How long a save or a load waits for another copy's lock (which is held
// for the length of one save, its retries included), and how long it keeps
// trying while another program holds the safe, before it gives up.
const uint32_t SafeLockWaitMs = 15000;
const uint32_t SafeBusyRetryMs = 10000;
const uint32_t SafeRetryPauseMs = 50;
// A safe that does not open with the password is taken as changed under
// another master password only when it holds the same bytes this much later
// (a file being written in place would fail to open as well).
const uint32_t SafeSettleMs = 250;
// A look at the safe takes a whole record that does not open with the
// master password for another master password only once it has held the
// same bytes this long: a sync client may write a file in place, in several
// steps.
const uint32_t SafeOtherPasswordSettleMs = 10000;
// The number of earlier versions kept.
const int SafeBackupCount = 3;

// The file beside the safe at path (NAME.SAFE): NAME followed by suffix
// (".lck", ".1.bak", ".dropped.bak"), into out (PathBufferSize bytes). False
// when that path would not fit.
bool SafeCompanionPath(const char* path, const char* suffix, char* out);
// NAME followed by stem and ".bak" ("alice.dropped.bak"), or with number n
// above 1, or with numberFirst, NAME, stem, "-n.bak" ("alice.dropped-2.bak").
bool NumberedCompanionPath(const char* path, const char* stem, uint32_t number, bool numberFirst,
                           char* out);
// The first of those names at which nothing exists.
bool FreeCompanionPath(const char* path, const char* stem, bool numberFirst, char* out);
// The one of NAME.1.bak ... that holds exactly the bytes digest names, into
// held (PathBufferSize bytes); false, with held as it was, when none does.
bool FindBackupHolding(const char* path, const SafeDigest& digest, char* held);

enum SafeFileState {
    SafeFilePresent,     // digest holds the digest of its bytes
    SafeFileMissing,
    SafeFileUnreadable,  // there, but it could not be read now
};
SafeFileState DigestSafeFile(const char* path, SafeDigest* digest);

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
// safe); false when it cannot be read.
bool SafeRecordWhole(const char* path);
// A safe that did not open with the master password, whole or torn, that
// has held the same bytes for unchangedMs: another master password, or a
// file to look at again shortly.
enum RefusalVerdict { RefusalLookAgain, RefusalOtherPassword };
RefusalVerdict JudgeRefusal(bool whole, uint32_t unchangedMs);

// How many times the lock beside a safe could not be had because its file
// or its folder refuses writing (a read-only share); a load or a save goes
// on without the lock then, at once. A caller compares the count before and
// after a step.
extern uint32_t SafeLockRefusals;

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
// receives the format it was in.
SharedLoadResult LoadSharedSafe(const char* path, const char* password, StringList& entries,
                                SafeDigest* digest, uint32_t* dropped,
                                const SafeDigest* seen = nullptr, char* droppedKept = nullptr,
                                SafeFormat* format = nullptr);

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
    // The format written; null for the 1.0 format. Unless formatChosen, a
    // safe found changed elsewhere is written in the format it was found in,
    // which is stored here.
    SafeFormat* format = nullptr;
    bool formatChosen = false;
};

// The backups this program keeps beside the safe NAME.SAFE, known by their
// names: NAME.1.bak to NAME.3.bak (the earlier versions), NAME.dropped.bak
// and NAME.dropped-N.bak (what a load left out), NAME.conflict-N.bak (the
// copies a sync client made). fileName is a name alone, safeName the
// safe's (NAME.SAFE); letter case does not count, as on Windows.
bool IsKeptBackupName(const char* safeName, const char* fileName);

// What retiring an old master password came to.
struct RetiredBackups {
    uint32_t rewritten = 0;  // written again under the new password
    uint32_t failed = 0;     // still under the old one: they could not be written
};
// After the safe at path was written under newPassword: every kept backup
// beside it that opens with oldPassword is written again under newPassword,
// byte for byte, each replaced in one step, under the safe's lock. Backups
// under any other password are left as they are.
void RetireOldPassword(const char* path, const char* oldPassword, const char* newPassword,
                       RetiredBackups* report);

// Writes the user's entries to the safe, made on the safe as it is now when
// it changed since it was last loaded or written; with nothing pending, a
// safe changed elsewhere is only read (entries become its content) and
// never written over. A safe that is gone is written anew. Under the lock,
// it removes the siblings ("~" and four hex digits) that saves cut short
// left beside the safe more than ten minutes ago.
CommitResult CommitSharedSafe(SafeCommit& commit);

// Keeps entries, the version of the safe whose bytes had digest, as a
// backup: the one of NAME.1.bak ... that holds those bytes, or a new newest
// backup written from entries under password, the others moved on as by a
// save. kept (PathBufferSize bytes) receives its path; backupsHeld says that
// the backups could not be moved on and kept is a name of its own. False
// when it could not be kept.
bool KeepVersionAsBackup(const char* path, const StringList& entries, const char* password,
                         const SafeDigest& digest, char* kept, bool* backupsHeld);
