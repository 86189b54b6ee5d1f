// The files this program keeps beside a safe NAME.SAFE, and how they are
// named and kept:
//   NAME.1.bak to NAME.3.bak   the earlier versions, moved on at each save
//   NAME.dropped.bak, -2 ...   a version a load left entries out of, which
//                              no save replaces
//   NAME.replaced.bak, -2 ...  a version a rotation could not move on
//   NAME.conflict-N.bak        a conflict copy that was merged (the three
//                              newest stay)
//   NAME.kept-N.bak            entries of this desk's the user chose not to
//                              bring back, which no save removes
//   NAME.unsaved.bak, -2 ...   changes another master password kept out
// Everything is made through a sibling file ("~" and four hex digits) and
// put in place in one step, so that a backup is whole or not there.
#pragma once
#include <stdint.h>
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/stringlist.h"
#include "safe/strongsafe.h"

// The number of earlier versions kept.
const int SafeBackupCount = 3;

// ---- Names ---------------------------------------------------------------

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
// The backups this program keeps beside the safe, known by their names.
// fileName is a name alone, safeName the safe's (NAME.SAFE); letter case
// does not count, as on Windows.
bool IsKeptBackupName(const char* safeName, const char* fileName);

// ---- The earlier versions ------------------------------------------------

// The one of NAME.1.bak ... that holds exactly the bytes digest names, into
// held (PathBufferSize bytes); false, with held as it was, when none does.
bool FindBackupHolding(const char* path, const SafeDigest& digest, char* held);
// A copy of the safe at path about to be replaced, as a sibling of it, into
// backup; false (nothing left behind) when it could not be made. held says
// why, as in fileio.h.
bool CopyForBackup(const char* path, char* backup, bool* held);
// The copy newest becomes NAME.1.bak; the earlier ones from NAME.1.bak up
// to the first gap move on by one, and the oldest is dropped. A step that
// cannot be made even after retries (another program holds a backup) takes
// back the steps made before it, so that no backup is lost, and newest is
// kept under a free name of its own, NAME.replaced.bak and so on, which
// aside (PathBufferSize bytes) receives, empty when even that failed; false
// then. Nothing here can stop the save it follows.
bool RotateBackups(const char* path, const char* newest, char* aside);

// ---- A version kept aside ------------------------------------------------

// The file at path as it was loaded (loaded, its digest) is kept beside it,
// once: under the first of NAME.dropped.bak, NAME.dropped-2.bak ... that
// holds these very bytes already or is free. kept (PathBufferSize bytes)
// receives its path. False when it could not be kept (or the file no longer
// holds those bytes); held says why, as in fileio.h.
bool KeepDroppedBackup(const char* path, const SafeDigest& loaded, char* kept, bool* held = nullptr);
// Keeps entries, the version of the safe whose bytes had digest, as a
// backup: the one of NAME.1.bak ... that holds those bytes, or a new newest
// backup written from entries under password, the others moved on as by a
// save, under the safe's lock, in format (the 1.0 one when null). kept
// (PathBufferSize bytes) receives its path; backupsHeld says that the
// backups could not be moved on and kept is a name of its own. False when it
// could not be kept. withoutLock, when not null, is set when the lock file
// refused writing and this went on without it.
bool KeepVersionAsBackup(const char* path, const StringList& entries, const char* password,
                         const SafeDigest& digest, char* kept, bool* backupsHeld, bool* withoutLock = nullptr,
                         const SafeFormat* format = nullptr);

// ---- Copies in the format of the safe ------------------------------------

// Nothing beside a strong safe is in the 1.0 format: the file at copyPath,
// when it is a 1.0 file that opens with password and format is strong, is
// written again with a strong key (format's costs, a new salt) in one step
// through a verified copy. True when the file is in format's kind now (or
// is not the user's to write: it does not open with password).
bool BringCopyToFormat(const char* copyPath, const char* password, const SafeFormat& format);

// ---- Retiring an old master password -------------------------------------

// What retiring an old master password came to.
const uint32_t RetiredNamesCapacity = 512;
struct RetiredBackups {
    uint32_t rewritten = 0;  // written again under the new password
    uint32_t failed = 0;     // still under the old one: they could not be written
    bool withoutLock = false;  // the lock file refused writing: done without it
    // The names of those that failed, ", " between them, as many as fit.
    char failedNames[RetiredNamesCapacity] = "";
};
// After the safe at path was written under newPassword: every kept backup
// beside it that opens with oldPassword is written again under newPassword,
// byte for byte, each replaced in one step, under the safe's lock. Backups
// under any other password are left as they are. With a strong format, the
// 1.0 ones become strong too; when the two passwords are the same, only
// they are written (turning the strong key on).
void RetireOldPassword(const char* path, const char* oldPassword, const char* newPassword,
                       RetiredBackups* report, const SafeFormat* format = nullptr);
