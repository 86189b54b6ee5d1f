/*
 * Plays a sync client between two folders on one background thread. Run calls Step under guard
 * unless paused, then sleeps outside it. Step compares both safes with synced, the bytes they last
 * had in common, to tell which side changed, and passes the change on through Carry and PlaceFile.
 * Start sets the shared fields without the lock because Stop has ended the old thread first; after
 * that, Pause, Resume, Conflicts and PutBack take guard to reach them.
 */
#include "tests/e2e/driver_syncclient.h"

#include <stdio.h>

#include "tests/e2e/driver.h"

namespace {

const DWORD StepMs = 50;

// The whole file, read as a sync client reads: sharing everything, so that
// the program's own renames over it are never refused.
bool ReadShared(const std::string& path, std::string* bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char buffer[65536];
    DWORD n = 0;
    // A successful read of zero bytes is the end of the file. A failed read also ends the loop but
    // leaves ok false, so a partial read is not taken for the whole file.
    bool ok = true;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &n, NULL) != 0) && n > 0) bytes->append(buffer, n);
    CloseHandle(file);
    return ok;
}

// Written whole beside it, then renamed over it.
bool PlaceFile(const std::string& path, const std::string& bytes) {
    // The temporary file lies in the same folder, so the rename stays on one volume and a reader
    // finds the old bytes or the new ones, not half a file.
    std::string temp = path + ".hcsync";
    return WriteWholeFile(temp, bytes) &&
           MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace

std::string ConflictCopyName(const std::string& user, ConflictNaming naming, int serial) {
    char name[160];
    switch (naming) {
    case ConflictedCopyNaming:
        snprintf(name, sizeof name, "%s (conflicted copy 2026-12-21 %d).SAFE", user.c_str(), serial);
        break;
    case SyncConflictNaming:
        // The serial fills the two seconds digits: 7 gives "143007", and 107 gives the same, as
        // the remainder keeps it to two digits.
        snprintf(name, sizeof name, "%s.sync-conflict-20261221-1430%02d-ABCDEFG.SAFE", user.c_str(), serial % 100);
        break;
    case MachineNaming:
        if (serial == 1)
            snprintf(name, sizeof name, "%s-HOMEPC.SAFE", user.c_str());
        else
            snprintf(name, sizeof name, "%s-HOMEPC%d.SAFE", user.c_str(), serial);
        break;
    }
    return name;
}

SyncClient::SyncClient() { InitializeCriticalSection(&guard); }

SyncClient::~SyncClient() {
    Stop();
    DeleteCriticalSection(&guard);
}

bool SyncClient::Start(const std::string& folderA, const std::string& folderB, const std::string& name,
                       ConflictNaming how) {
    Stop();
    folders[0] = folderA;
    folders[1] = folderB;
    user = name;
    naming = how;
    // With nothing known to be in common, the first steps can do no more than carry a safe from A
    // to an empty B.
    syncedKnown = false;
    conflicts = 0;
    paused = false;
    InterlockedExchange(&stopping, 0);
    thread = CreateThread(NULL, 0, Run, this, 0, NULL);
    return thread != NULL;
}

void SyncClient::Stop() {
    if (!thread) return;
    // The thread looks at this flag between steps, so a carry under way is finished, not cut off.
    InterlockedExchange(&stopping, 1);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    thread = NULL;
}

void SyncClient::Pause() {
    // Taking guard waits for a step in progress, so nothing is carried any more once Pause has
    // returned.
    EnterCriticalSection(&guard);
    paused = true;
    LeaveCriticalSection(&guard);
}

void SyncClient::Resume() {
    EnterCriticalSection(&guard);
    paused = false;
    LeaveCriticalSection(&guard);
}

int SyncClient::Conflicts() {
    EnterCriticalSection(&guard);
    int n = conflicts;
    LeaveCriticalSection(&guard);
    return n;
}

bool SyncClient::PutBack(const std::string& bytes) {
    EnterCriticalSection(&guard);
    std::string safe = user + ".SAFE";
    bool ok = PlaceFile(JoinPath(folders[0], safe), bytes) && PlaceFile(JoinPath(folders[1], safe), bytes);
    // Recorded under the same lock as the two writes, so the next step finds both folders
    // unchanged instead of taking the older version for an edit. If a write failed, syncedKnown
    // turns false and no comparison relies on these bytes.
    synced = bytes;
    syncedKnown = ok;
    LeaveCriticalSection(&guard);
    return ok;
}

DWORD WINAPI SyncClient::Run(void* self) {
    SyncClient* client = static_cast<SyncClient*>(self);
    while (!client->stopping) {
        EnterCriticalSection(&client->guard);
        if (!client->paused) client->Step();
        LeaveCriticalSection(&client->guard);
        Sleep(StepMs);
    }
    return 0;
}

// To folder `to`, unless its safe no longer holds expected (the program
// there changed it meanwhile: the next step sees that).
bool SyncClient::Carry(int to, const std::string& bytes, const std::string* expected) {
    std::string path = JoinPath(folders[to], user + ".SAFE");
    // expected is null for the first carry, when the other folder has no safe to compare. On false
    // the caller leaves synced alone, and the next step judges afresh.
    if (expected) {
        std::string now;
        if (!ReadShared(path, &now) || now != *expected) return false;
    }
    return PlaceFile(path, bytes);
}

void SyncClient::Step() {
    std::string safe = user + ".SAFE";
    std::string a, b;
    bool hasA = ReadShared(JoinPath(folders[0], safe), &a);
    bool hasB = ReadShared(JoinPath(folders[1], safe), &b);
    if (!syncedKnown) {
        if (hasA && !hasB && Carry(1, a, NULL)) {
            synced = a;
            syncedKnown = true;
        }
        return;
    }
    // A safe that is missing, or cannot be opened at this moment, postpones the step; a deletion
    // is not carried over.
    if (!hasA || !hasB) return;
    // The same bytes on both sides are no conflict, even if both differ from synced.
    if (a == b) {
        synced = a;
        return;
    }
    // With synced "v1", A "v2" and B "v1", A is carried to B and synced becomes "v2". Had B held
    // "v3", both would have changed and the conflict branch would run.
    bool aChanged = a != synced, bChanged = b != synced;
    if (aChanged && !bChanged) {
        if (Carry(1, a, &b)) synced = a;
    } else if (bChanged && !aChanged) {
        if (Carry(0, b, &a)) synced = b;
    } else {
        // Both changed: B's is moved aside in its folder, A's takes its
        // place, and A's folder gets the same copy of B's.
        std::string copy = ConflictCopyName(user, naming, ++conflicts);
        // Without the replace flag, an earlier conflict copy of that name is not overwritten: the
        // move fails, synced stays as it was, and the next step tries again with the next serial.
        if (!MoveFileExA(JoinPath(folders[1], safe).c_str(), JoinPath(folders[1], copy).c_str(), 0)) return;
        PlaceFile(JoinPath(folders[1], safe), a);
        PlaceFile(JoinPath(folders[0], copy), b);
        synced = a;
    }
}
