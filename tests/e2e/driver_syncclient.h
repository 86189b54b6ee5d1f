// A stand-in for a sync client that keeps one folder on two computers. Each
// computer has its own copy of the folder; the client carries a safe that
// changed in one copy to the other by writing it beside that copy's safe and
// renaming it over. When both changed before either was carried, folder A's
// wins: folder B's safe is renamed to a conflict copy, A's put in its place,
// and the same conflict copy written beside A's, named as the client names
// them. It can also put an older version back in both folders.
#pragma once
#include <windows.h>
#include <string>

enum ConflictNaming {
    ConflictedCopyNaming,  // "alice (conflicted copy 2026-12-21 1).SAFE"
    SyncConflictNaming,    // "alice.sync-conflict-20261221-143001-ABCDEFG.SAFE"
    MachineNaming,         // "alice-HOMEPC.SAFE", "alice-HOMEPC2.SAFE"
};
// The name of the client's serial-th conflict copy of user's safe.
std::string ConflictCopyName(const std::string& user, ConflictNaming naming, int serial);

class SyncClient {
public:
    SyncClient();
    ~SyncClient();
    // Starts carrying user's safe between the two folders, every 50 ms; a
    // safe only in folder A is carried to B first.
    bool Start(const std::string& folderA, const std::string& folderB, const std::string& user,
               ConflictNaming naming);
    void Stop();
    // While paused nothing is carried, as when a computer is offline.
    void Pause();
    void Resume();
    // Puts bytes in place of the safe in both folders, as a client's
    // restore of an earlier version does.
    bool PutBack(const std::string& bytes);
    int Conflicts();

private:
    static DWORD WINAPI Run(void* self);
    void Step();
    bool Carry(int to, const std::string& bytes, const std::string* expected);

    CRITICAL_SECTION guard;
    HANDLE thread = NULL;
    volatile LONG stopping = 0;
    bool paused = false;
    std::string folders[2];
    std::string user;
    ConflictNaming naming = ConflictedCopyNaming;
    std::string synced;  // the bytes both folders held when last alike
    bool syncedKnown = false;
    int conflicts = 0;
};
