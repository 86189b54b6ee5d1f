// Copies of a safe that a sync client leaves beside it when the safe was
// changed on two computers before one change could be carried across: the
// user name, a character that no user name holds (a space, a dot, a dash, a
// bracket, an underscore...), anything, and ".SAFE" in any letter case, for
// example "alice (conflicted copy 2026-12-21).SAFE",
// "alice.sync-conflict-20261221-143000-ABCDEFG.SAFE" or "alice-HOMEPC.SAFE".
#pragma once
#include "safe/stringlist.h"

// Whether fileName (a name without its folder) is a conflict copy of the
// safe of userName.
bool IsConflictCopyName(const char* userName, const char* fileName);
// The names (without the folder) of the conflict copies beside the safe at
// path (its folder, the user name and ".SAFE"), sorted; false when the
// folder cannot be listed.
bool FindConflictCopies(const char* path, StringList& names);
// The path of the file named name in the folder of the safe at path, into
// out (PathBufferSize bytes); false when it would not fit.
bool BesideSafe(const char* path, const char* name, char* out);
// Moves the conflict copy at copyPath to NAME.conflict-N.bak beside the safe
// at path, N one above the highest there, so that it is merged once and the
// numbers tell the newest; it takes the permissions of the safe. retired
// (PathBufferSize bytes) receives the new path. False when it could not be
// moved (another desk of this folder moved it first, or it is held).
bool RetireConflictCopy(const char* path, const char* copyPath, char* retired);
// The merged copies kept beside a safe once the safe holds what came in.
const uint32_t MergedCopiesKept = 3;
// NAME.conflict-N.bak for the safe at path, into out (PathBufferSize bytes).
bool MergedCopyPath(const char* path, uint32_t number, char* out);
// The highest N of the NAME.conflict-N.bak beside the safe at path; 0 for none.
uint32_t HighestMergedCopy(const char* path);
