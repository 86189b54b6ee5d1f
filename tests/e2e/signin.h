// The sign-in window of the typing tests (signin_window.exe) as the tests
// see it: started under Wine beside the program with a title of its own,
// found on screen, and the record of what it received read back.
#pragma once
#include <gtest/gtest.h>
#include <string>

#include "tests/e2e/driver.h"
#include "tests/e2e/signin_window.h"

// What the window holds and what it took at OK, as UTF-8.
struct SignInRecord {
    std::string user;
    std::string password;
    int oks;
    std::string okUser;
    std::string okPassword;
    std::string hotkey;  // "held" when it took the global key asked for
    std::string popup;   // what the window it opened itself holds
    int flashes;         // times it took the front for a moment and gave it back
};

struct SignIn {
    Process process;
    DWORD pid;
    HWND dialog;
    std::string recordPath;
};

std::string SignInExe();

// Starts the window in dir with this title (UTF-8; recording to a file
// named after the title) and waits until it is shown and has written its
// first record. options as signin_window.exe takes them, space-separated:
// "hold-hotkey", "hold-password-hotkey", "topmost", "popup-after=N",
// "close-after=N".
::testing::AssertionResult StartSignIn(SignIn* window, const std::string& dir,
                                       const std::string& title,
                                       const std::string& options = std::string());
// The option that brings the window with this title to the front once N
// characters of the user name have arrived.
std::string FrontAfterOption(int characters, const std::string& title);
// The option that gives the window this title once N characters of the
// user name have arrived.
std::string RetitleAfterOption(int characters, const std::string& title);
// The person works in the window: it comes in front with the focus in field
// (one of its edits) and gets a key of the user's own (Shift, which types
// nothing).
::testing::AssertionResult WorkInSignIn(const SignIn& window, int field = SignInUserEdit);
// The window takes the front for 300 ms by itself, a moment after this,
// and gives it back; this waits until it has.
::testing::AssertionResult FlashSignIn(const SignIn& window);
// Closes it as its close box does and waits for it to end.
::testing::AssertionResult CloseSignIn(SignIn* window);

// The last whole record it wrote; false while there is none.
bool ReadSignIn(const SignIn& window, SignInRecord* record);
// Until the record satisfies cond (or the timeout); the last record read in
// *record.
template <class Condition>
bool WaitForSignIn(const SignIn& window, SignInRecord* record, Condition cond,
                   int timeoutMs = DefaultTimeoutMs) {
    return WaitFor([&] { return ReadSignIn(window, record) && cond(*record); }, timeoutMs);
}

// Empties one of its edits (as a paste would) and waits for the record to
// show it empty.
::testing::AssertionResult EmptySignInField(const SignIn& window, int field);

// Brings the window to the front, types the marker into its focused edit
// and waits until the record shows it there: every key sent to it before
// has then been handled. The record afterwards in *record.
::testing::AssertionResult SettleSignIn(const SignIn& window, SignInRecord* record);
extern const char SettleMarker[];  // "~"

// Text in the ANSI code page as UTF-8, the form the record keeps.
std::string AnsiToUtf8(const std::string& ansi);
