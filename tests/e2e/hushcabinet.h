// What the end-to-end tests know of Hushcabinet: its window names, captions
// and messages, where it keeps its safes, and the steps a person takes with
// it (start, log in, create a user...), built on the driver. The fixture
// gives every test a fresh directory with its own copy of the program, clean
// settings in both hives and no startup shortcut.
#pragma once
#include <gtest/gtest.h>
#include <deque>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/e2e/driver.h"

extern const char MainClass[];            // "Nimbrook Hushcabinet"
extern const char MainTitle[];            // "Nimbrook Hushcabinet 1.0"
extern const char LoginCaption[];         // "Enter Password"
extern const char NewUserCaption[];       // "Create new user"
extern const char SetPasswordCaption[];   // "Set New Password"
extern const char WeakPasswordCaption[];  // "Weak Master Password"
bool WeakMasterPassword(const std::string& password);
extern const char AboutCaption[];
extern const char AddEntryCaption[];
extern const char EditEntryCaption[];
extern const char FindCaption[];          // "Find", the dialog's and its message's
extern const char ErrorCaption[];         // "ERROR"
extern const char InvalidNameCaption[];
extern const char InvalidNameText[];
extern const char NoSuchUserText[];
extern const char WrongPasswordText[];
extern const char EmptyPasswordText[];
extern const char MismatchText[];
extern const char DeleteUserText[];
extern const char DeleteEntriesCaption[];
extern const char DeleteEntriesText[];
extern const char SaveFailedText[];
extern const char LogOutCaption[];        // "Log Out"
extern const char LogOutUnsavedText[];
extern const char BadFieldText[];
extern const char PasswordMask[];         // "******"
extern const char ShortcutName[];         // "Hushcabinet.lnk"
extern const char StartupArgument[];      // "/startup", the start at log-on
// The notification-area icon: the message it sends the main window, and its id.
const UINT TrayMessage = 1147;
const WPARAM TrayIconId = 12345;
// A safe that others change too.
extern const char OtherPasswordSaveText[];    // the last change was not saved
extern const char OtherPasswordLogOutText[];  // logged out
extern const char OtherPasswordCaption[];     // "Another master password"
extern const char OtherPasswordQuestion[];    // log in again with it?
extern const char HeldSafeText[];             // at log-in: held by another program
// The status bar's last part while a save waits, and when the lock cannot be had.
extern const char WaitingText[];              // "Waiting for the safe" and an ellipsis
extern const char LockUnwritableText[];
std::string LostEditText(const std::string& description);
// An Undo or Redo that found the entry changed or deleted elsewhere.
std::string LeftAloneText(const std::string& description);
std::string DroppedEntriesText(int count, const std::string& user);

std::string HushcabinetExe();   // the built program, as a Windows path
std::string SafetoolExe();

// One entry as the list and safetool show it: description, user, password.
typedef std::vector<std::string> Entry;
Entry MakeEntry(const std::string& description, const std::string& user,
                const std::string& password);

// safetool on a safe file: create it with the entries, or read them back
// (an entry of a strong safe may have five fields).
// DumpSafe returns safetool's exit code (0 read, 3 cannot be opened).
// With strongCosts ("KIB,PASSES,LANES", or "" for the program's own), the
// safe gets a strong key.
::testing::AssertionResult CreateSafe(const std::string& path, const std::string& password,
                                      const std::vector<Entry>& entries, const char* strongCosts = NULL);
// Whether the file begins as a safe with a strong key does.
bool IsStrongSafe(const std::string& path);
// A strong key of small costs, for safes the tests make quickly.
extern const char QuickStrongCosts[];  // "64,1,1"
int DumpSafe(const std::string& path, const std::string& password, std::vector<Entry>* entries);

// A running copy of the program.
struct App {
    Process process;
    DWORD pid;
    HWND main;
    HWND list;
};

class HushcabinetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A running copy is kept by the fixture, which ends it after the test
    // whatever happened.
    App* NewApp();
    // Starts the copy in the test's directory and waits for its main window
    // and its list. extraEnv and arguments as for StartProcess.
    ::testing::AssertionResult Start(App* app, const char* extraEnv = NULL,
                                     const char* arguments = NULL);
    // Exit from the File menu; waits for the process to end with code 0.
    ::testing::AssertionResult Exit(App* app);
    // Starts and waits for the log-in dialog that greets the user.
    ::testing::AssertionResult StartToLogin(App* app, HWND* login, const char* extraEnv = NULL);
    // Starts, logs in as an existing user, and waits for the list to fill.
    ::testing::AssertionResult StartLoggedIn(App* app, const std::string& user,
                                             const std::string& password, int rows,
                                             const char* extraEnv = NULL);

    // The safe of user beside this test's copy of the program.
    std::string SafePath(const std::string& user) const;
    // A screenshot kept as an artifact, named after the test and the state.
    void Snap(const std::string& state);

    std::string dir;       // this test's directory
    std::string exePath;   // the copy of the program in it
    std::deque<App> apps;
    int snapCount;
};

// Fills the log-in dialog and presses OK; waits until it has closed.
::testing::AssertionResult LogInThroughDialog(const App& app, HWND login, const std::string& user,
                                              const std::string& password);
// Opens the log-in dialog with Log In... (posted) and waits for it.
HWND OpenLoginDialog(const App& app);
// From the log-in dialog: "I am a new user"; waits for the new-user dialog.
HWND OpenNewUserDialog(const App& app, HWND login);
// Fills the new-user or new-password dialog (the name only when user is not
// null) and presses OK. A password the program asks about as weak (shorter
// than 10 characters, or of one kind of character only) is taken with Yes.
::testing::AssertionResult FillPasswordDialog(HWND dialog, const std::string* user,
                                              const std::string& password,
                                              const std::string& confirm);
// Creates a user from the greeting log-in dialog and waits until logged in.
::testing::AssertionResult CreateUserFromLogin(const App& app, HWND login, const std::string& user,
                                               const std::string& password);
// Expects a message box of the program with this caption and text, one OK
// button and an icon, owned by owner; answers it with OK.
::testing::AssertionResult ExpectErrorBox(const App& app, HWND owner, const char* caption,
                                          const char* text);
// The same for a message that tells a fact: the box shows the information icon.
::testing::AssertionResult ExpectInfoBox(const App& app, HWND owner, const char* caption,
                                         const char* text);
// Waits for a Yes/No question with this caption and text owned by owner and
// answers it.
::testing::AssertionResult AnswerQuestion(const App& app, HWND owner, const char* caption,
                                          const char* text, int answer);

// The same, answered as most people would: with Enter, which presses the
// default button.
::testing::AssertionResult AnswerQuestionWithEnter(const App& app, HWND owner, const char* caption,
                                                   const char* text);

// The entry editor, in add or edit mode, once it is open.
HWND WaitForEditor(const App& app, bool add, int timeoutMs = DefaultTimeoutMs);
Entry EditorFields(HWND editor);
// Sets the three fields over what the editor holds (WM_SETTEXT, as a paste
// would) and presses OK; waits until the editor has closed.
::testing::AssertionResult FillEditorAndOk(HWND editor, const Entry& entry);

// Types the three fields as a person would: each field focused (which
// selects what it holds) and its text typed over it. Leaves the editor open.
::testing::AssertionResult TypeIntoEditor(HWND editor, const Entry& entry);
// The safe, read with safetool, holds exactly the entries the list shows.
::testing::AssertionResult SafeMatchesList(const App& app, const std::string& safePath,
                                           const std::string& password);

// Until the Passwords menu's Undo and Redo items read these labels ("Undo
// Delete of Bank"), enabled; an empty one: the bare item ("Undo"), grayed.
::testing::AssertionResult ShowsUndoItems(const App& app, const std::string& undo,
                                          const std::string& redo);

// Logged in: Log Out enabled and Log In grayed.
bool LoggedIn(const App& app);
bool WaitForLoggedIn(const App& app, bool loggedIn);
// The list's rows, as shown.
std::vector<Entry> Shown(const App& app);
bool WaitForRowCount(const App& app, int rows, int timeoutMs = DefaultTimeoutMs);
// The entries behind the rows (the real passwords), read by selecting each
// row in turn; leaves no row selected.
std::vector<Entry> ShownEntries(const App& app);
// No dialog of the program is open (only the main window).
bool NoDialogOpen(const App& app);

// Lets the program handle everything posted and typed to it so far, then
// checks that no dialog is open: opens the About box from the keyboard
// (Alt+H, A), which comes only after all earlier input and posted messages,
// and closes it again. Fails naming any other dialog that is open.
::testing::AssertionResult SettleWithNoDialog(const App& app);
// The same for posted messages alone, usable while the main window is
// minimized or hidden: toggles "Reside on Taskbar" twice by posted commands
// and waits for the check mark to follow each time, so that everything
// posted before, and what that posted in turn, has been handled.
::testing::AssertionResult SettlePostedWithNoDialog(const App& app);
// The same without the check, for use while a dialog is open: a modal
// dialog's loop handles the posted commands as the main loop does.
::testing::AssertionResult SettlePosted(const App& app);
// Minimizes or restores the main window as its title-bar buttons do.
bool MinimizeMain(const App& app);
bool RestoreMain(const App& app);

// Chooses the item with the command in the program's open popup menu, as a
// person does with the arrow keys and Enter; waits until the menu is gone.
::testing::AssertionResult ChooseFromPopupMenu(const App& app, HWND popup, int command);
// Opens the notification icon's menu as a right-click on the icon does and
// chooses the item with the command.
::testing::AssertionResult ChooseFromTrayMenu(const App& app, int command);

// Order-insensitive comparison of two lists of entries.
bool SameEntries(std::vector<Entry> a, std::vector<Entry> b);
// The earlier versions beside the safe of user in dir: USER.1.bak onwards
// hold newestFirst, each a whole safe under password, and none is kept
// beyond them.
::testing::AssertionResult KeepsEarlierVersions(const std::string& dir, const std::string& user,
                                                const std::string& password,
                                                const std::vector<std::vector<Entry>>& newestFirst);
std::string Describe(const std::vector<Entry>& entries);
