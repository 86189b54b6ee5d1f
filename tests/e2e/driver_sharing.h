// Driving two copies of the program on two "machines" at once: the same test
// runs on two desks, each its own Wine session (prefix, server and display)
// that reach the same folders, and the desks meet at named steps through
// files in a folder both reach. Also the ways of holding a safe that other
// programs have: holding its file open without sharing, holding the lock
// beside it, and telling whether the program is stuck in a save.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include <string>

enum Desk { DeskA, DeskB };

// This process's desk, from HC_DESK ("A" or "B"); A when it is not set.
Desk ThisDesk();
bool OnDesk(Desk desk);
const char* DeskName(Desk desk);

// How long a desk waits for the other at a step: the first step of a run
// also waits for the other desk's Wine session to come up.
const int MeetTimeoutMs = 60000;
const int FirstMeetTimeoutMs = 240000;

// The steps of one test on both desks. Each call of Meet is one step: both
// desks must reach their step of the same number and name before either
// goes on. A desk that failed says so (Fail), and the other's next Meet
// fails at once instead of waiting, as it does once the other desk's
// process has ended.
class DeskMeeting {
public:
    // The meeting folder of the current test, under HC_DESKS_DIR.
    void Begin();
    ::testing::AssertionResult Meet(const char* step, int timeoutMs = MeetTimeoutMs);
    void Fail();

private:
    std::string folder;
    std::string otherGone;
    int steps = 0;
};

// The process holds path open with no sharing at all until Release, as a
// sync client or a virus scanner may.
class FileHold {
public:
    bool Take(const std::string& path);
    void Release();
    ~FileHold() { Release(); }

private:
    HANDLE file = INVALID_HANDLE_VALUE;
};

// The lock beside a safe, taken by another program for as long as it runs:
// a helper process that takes it and then waits to be ended.
class LockHolder {
public:
    // Starts the helper and waits until it holds the lock of lockPath.
    ::testing::AssertionResult Start(const std::string& lockPath);
    // Ends it as a crash would (TerminateProcess).
    bool Kill();
    ~LockHolder() { Kill(); }

private:
    PROCESS_INFORMATION info = {};
    bool running = false;
};

// A file that refuses writing even to an administrator, as one on a
// read-only share does: the Linux immutable attribute, set and cleared with
// chattr (Wine starts Linux programs too). Reading it still works.
class UnwritableFile {
public:
    // Creates path if needed and makes it unwritable; fails naming why.
    ::testing::AssertionResult Make(const std::string& path);
    bool Undo();
    ~UnwritableFile() { Undo(); }

private:
    bool Chattr(const char* flag);
    std::string path;
    bool made = false;
};

// The program's main window does not answer a message within a moment: it
// is inside a long step, such as a save waiting for a file.
bool NotAnswering(HWND window);
