/*
 * Drives the program under test from outside, through its windows, menus, keys and messages, and
 * checks the safes it writes with the separate safetool program. The fixture gives a test an empty
 * folder with its own copy of the program, and ends the started copies afterwards. Start fills an
 * App with the process, its main window and its entry list; the steps further down take that App
 * and find dialogs by its process id. Because the program runs in another process, steps wait for
 * a visible result before they go on. Most of them return an AssertionResult that tells what was
 * seen instead.
 */
#include "tests/e2e/hushcabinet.h"

#include <algorithm>

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// The window class by which SetUp looks for a stray copy and Start finds the main window. The
// captions and texts that follow are compared whole with what the program shows, so a change of
// wording there, line breaks included, has to be made here too.
const char MainClass[] = "Nimbrook Hushcabinet";
const char MainTitle[] = "Nimbrook Hushcabinet 1.0";
const char LoginCaption[] = "Enter Password";
const char NewUserCaption[] = "Create new user";
const char SetPasswordCaption[] = "Set New Password";
const char AboutCaption[] = "About Nimbrook Hushcabinet 1.0 - www.nimbrook.example";
const char AddEntryCaption[] = "Add a new account and password to the safe";
const char EditEntryCaption[] = "Edit this account and password in your safe";
const char FindCaption[] = "Find";
const char ErrorCaption[] = "ERROR";
const char InvalidNameCaption[] = "Invalid User Name";
const char InvalidNameText[] = "Must use only a-z, A-Z and 0-9 for user name";
const char NoSuchUserText[] =
    "User name could not be found.\r\nPlease re-check user name or create a new user.";
const char WrongPasswordText[] = "User could not be logged on.\r\nPlease re-check password";
const char EmptyPasswordText[] = "You must enter a password";
const char MismatchText[] = "Passwords do not match";
const char DeleteUserText[] = "Are you sure you want to delete this user?";
const char DeleteEntriesCaption[] = "PERMANENT DELETE";
const char DeleteEntriesText[] = "Are you sure you want to delete the selected items?";
const char SaveFailedText[] = "The safe could not be saved.\r\nYour changes are kept only in memory.";
const char LogOutCaption[] = "Log Out";
const char LogOutUnsavedText[] =
    "The safe could not be saved. If you log out now, the changes made since it was last saved "
    "will be lost.\r\n\r\nLog out and lose these changes?";
const char BadFieldText[] = "An entry cannot contain tab characters or line breaks.";
// Shown in the password column for rows that are not selected. ShownEntries takes a cell with this
// text as one whose password has not appeared yet.
const char PasswordMask[] = "******";
const char ShortcutName[] = "Hushcabinet.lnk";
const char StartupArgument[] = "/startup";
const char OtherPasswordSaveText[] =
    "The safe was changed elsewhere with another master password.\r\nYour last change was not saved.";
const char OtherPasswordLogOutText[] =
    "The safe was changed elsewhere with another master password.\r\n"
    "You have been logged out; log in with the new master password.";
const char OtherPasswordCaption[] = "Another master password";
const char OtherPasswordQuestion[] =
    "The safe was changed elsewhere with another master password.\r\n"
    "Log in again with the new master password?";
const char HeldSafeText[] =
    "The safe of this user is held by another program.\r\nPlease try again in a moment.";
// The byte 0x85 is the ellipsis in code page 1252. The literal ends right after it, as a hex digit
// following there would be read as part of the escape.
const char WaitingText[] = "Waiting for the safe\x85";
const char LockUnwritableText[] = "The safe's folder cannot be written: no lock";

std::string LostEditText(const std::string& description) {
    return "\"" + description + "\" was changed or deleted elsewhere.\r\nYour edit was added as a new entry.";
}

std::string LeftAloneText(const std::string& description) {
    return "\"" + description + "\" was changed or deleted elsewhere since.\r\n"
           "It is left as it is there and not taken back.";
}

// An empty undo or redo means that there is nothing to take back or repeat: the item must then
// bear its plain name and be grayed. With undo "Undo edit" and redo empty, the labels wanted are
// "&Undo edit\bCtrl+Z", enabled, and "&Redo\bCtrl+Y", grayed.
AssertionResult ShowsUndoItems(const App& app, const std::string& undo, const std::string& redo) {
    struct Item {
        int command;
        std::string label;  // the label wanted, key hint included
        bool enabled;
    } items[] = {
        // The first letter is the item's access key.
        {CmdUndo, "&" + (undo.empty() ? "Undo" : undo) + "\bCtrl+Z", !undo.empty()},
        {CmdRedo, "&" + (redo.empty() ? "Redo" : redo) + "\bCtrl+Y", !redo.empty()},
    };
    // Kept outside the lambda, so that the failure message can quote what the last try read.
    std::string seen[2];
    bool shown = WaitFor([&] {
        for (int i = 0; i < 2; ++i) {
            int state = -1;
            if (!MenuItemText(app.main, items[i].command, &seen[i], &state)) return false;
            // The state is put into the text on both sides, so one comparison covers label and
            // state, and the failure message shows both. Both items must be right within the same
            // try.
            seen[i] += (state & MF_GRAYED) ? " (grayed)" : "";
            if (seen[i] != items[i].label + (items[i].enabled ? "" : " (grayed)")) return false;
        }
        return true;
    });
    if (shown) return AssertionSuccess();
    return AssertionFailure() << "the items read \"" << seen[0] << "\" and \"" << seen[1] << "\"";
}

// Only a count of 1 takes the singular: "1 entry", but "2 entries".
std::string DroppedEntriesText(int count, const std::string& user) {
    return std::to_string(count) + (count == 1 ? " entry" : " entries") +
           " of this safe cannot be shown and will not be kept: a field is longer than 260 "
           "characters.\r\nThe safe as it was is kept as " + user + ".dropped.bak.";
}

std::string HushcabinetExe() { return WindowsPath(HC_E2E_EXE); }
std::string SafetoolExe() { return WindowsPath(HC_E2E_SAFETOOL); }

// The order of the fields is a rule here: 0 is the description, 1 the user name, 2 the password.
// It is also the order of the list's columns and of the fields on safetool's lines, so entries
// from all three sources can be compared directly.
Entry MakeEntry(const std::string& description, const std::string& user,
                const std::string& password) {
    Entry entry;
    entry.push_back(description);
    entry.push_back(user);
    entry.push_back(password);
    return entry;
}

// ---- safetool --------------------------------------------------------------

const char QuickStrongCosts[] = "64,1,1";

// A strong safe is known by its first 12 bytes: four of 0xff and then the eight letters HCSTRONG.
// A file that cannot be opened or is shorter than that counts as not strong.
bool IsStrongSafe(const std::string& path) {
    // Sharing for reading, writing and deleting lets this open succeed while another program has
    // the file open for writing, and does not keep others from replacing it meanwhile.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return false;
    char start[12] = {};
    DWORD read = 0;
    bool ok = ReadFile(file, start, sizeof start, &read, NULL) && read == sizeof start;
    CloseHandle(file);
    return ok && memcmp(start, "\xff\xff\xff\xffHCSTRONG", 12) == 0;
}

// Text from one code page into another (CP_ACP, CP_UTF8), through UTF-16.
static std::string Recoded(const std::string& text, UINT from, UINT to) {
    // Both conversion calls fail on a length of 0, so empty text is returned as it is.
    if (text.empty()) return text;
    // One UTF-16 unit for each byte of input is enough: a UTF-8 sequence of four bytes becomes two
    // units, and shorter ones become one.
    std::wstring wide(text.size(), L'\0');
    int units = MultiByteToWideChar(from, 0, text.data(), (int)text.size(), &wide[0], (int)wide.size());
    // A UTF-16 unit takes at most three bytes in UTF-8, so four for each leave room to spare. The
    // extra byte keeps the buffer from being empty when the first conversion gave nothing; the
    // resize below then returns an empty string.
    std::string out(units * 4 + 1, '\0');
    int n = WideCharToMultiByte(to, 0, wide.data(), units, &out[0], (int)out.size(), NULL, NULL);
    out.resize(n > 0 ? n : 0);
    return out;
}

// The password is the first line of safetool's input, and each entry follows as a line of fields
// parted by tabs. An entry therefore needs at least three fields, and a tab or line break inside
// one would shift or split it. With strongCosts NULL the safe is an ordinary one.
AssertionResult CreateSafe(const std::string& path, const std::string& password,
                           const std::vector<Entry>& entries, const char* strongCosts) {
    std::string input = password + "\n";
    // A strong safe's lines are UTF-8; the tests' entries are in the code page.
    for (const Entry& entry : entries) {
        std::string line = entry[0] + "\t" + entry[1] + "\t" + entry[2];
        // A strong safe's entry may have its web address and notes too.
        if (strongCosts && entry.size() >= 5) line += "\t" + entry[3] + "\t" + entry[4];
        input += (strongCosts ? Recoded(line, CP_ACP, CP_UTF8) : line) + "\n";
    }
    std::string out, err;
    // Any value but 0 would do: an exit code that was not filled in must not pass for success.
    DWORD code = 99;
    std::string option;
    // An empty strongCosts asks for a strong safe with safetool's own costs, "--strong ". Given
    // "64,1,1", the option becomes "--strong=64,1,1 --test-costs ". The trailing space parts it
    // from the quoted path.
    if (strongCosts) option = *strongCosts ? std::string("--strong=") + strongCosts + " --test-costs " : "--strong ";
    if (!RunConsoleProgram(SafetoolExe(), "create " + option + "\"" + path + "\"", input, &out, &err, &code))
        return AssertionFailure() << "safetool create did not run";
    if (code != 0) return AssertionFailure() << "safetool create exit " << code << ": " << err;
    return AssertionSuccess();
}

// Returns safetool's exit code, or -1 if it did not run, in which case the entries are left
// untouched. They may be NULL when only the code matters. They are filled from whatever was
// printed even if the code is not 0, so callers look at the code first.
int DumpSafe(const std::string& path, const std::string& password, std::vector<Entry>* entries) {
    std::string out, err;
    DWORD code = 99;
    if (!RunConsoleProgram(SafetoolExe(), "dump \"" + path + "\"", password + "\n", &out, &err,
                           &code))
        return -1;
    if (entries) {
        entries->clear();
        // A strong safe's five fields in UTF-8: in the code page, and
        // without a web address and notes that are empty.
        bool strong = IsStrongSafe(path);
        if (strong) out = Recoded(out, CP_UTF8, CP_ACP);
        size_t start = 0;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            // The last line may lack its line break; it then reaches to the end of the output, and
            // the step to end + 1 ends the loop.
            if (end == std::string::npos) end = out.size();
            std::string line = out.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Entry entry;
            size_t fieldStart = 0;
            for (;;) {
                size_t tab = line.find('\t', fieldStart);
                // Without a further tab the length is computed from npos and so is larger than the
                // line, and substr takes the rest. Empty fields are kept: "Bank", a tab, "alice01"
                // and a tab give three fields, the last one empty.
                entry.push_back(line.substr(fieldStart, tab - fieldStart));
                if (tab == std::string::npos) break;
                fieldStart = tab + 1;
            }
            // This lets an entry without the two extra fields equal one built by MakeEntry. If
            // either of them holds text, all five stay.
            if (strong && entry.size() == 5 && entry[3].empty() && entry[4].empty()) entry.resize(3);
            entries->push_back(entry);
            start = end + 1;
        }
    }
    return (int)code;
}

// ---- The fixture -----------------------------------------------------------

static std::string CurrentTestName() {
    // There is a current test only while one runs, its SetUp and TearDown included, so this must
    // not be called from static initialisation.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Also a read-only one, or a folder of that name, that a test left behind.
static void RemoveStartupShortcut() {
    std::string folder = StartupFolder();
    if (folder.empty()) return;
    std::string link = JoinPath(folder, ShortcutName);
    // DeleteFileA refuses a read-only file, so the attribute is cleared first.
    SetFileAttributesA(link.c_str(), FILE_ATTRIBUTE_NORMAL);
    // DeleteFileA also fails on a folder. RemoveDirectoryA then takes it away, provided it is
    // empty.
    if (!DeleteFileA(link.c_str())) RemoveDirectoryA(link.c_str());
}

// Screenshots of an earlier run of the same test would mix with this run's.
static void DeleteOldSnaps() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = JoinPath(WindowsPath(HC_E2E_ARTIFACTS), info->test_suite_name());
    WIN32_FIND_DATAA found;
    // The hyphen after the name keeps the pattern from matching the pictures of a test whose name
    // merely begins with this one's.
    HANDLE search = FindFirstFileA(JoinPath(folder, std::string(info->name()) + "-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        DeleteFileA(JoinPath(folder, found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

void HushcabinetTest::SetUp() {
    snapCount = 0;
    DeleteOldSnaps();
    // A copy left running by an earlier test that was cut short would answer
    // this test's start as the running instance.
    HWND stray = FindWindowExA(NULL, NULL, MainClass, NULL);
    // A fatal failure: the test's body is then skipped, and the settings below are not deleted
    // under the running copy.
    ASSERT_EQ(NULL, stray) << "another copy of the program is running";
    // Settings and the startup shortcut lie outside the test's folder, so they would carry over
    // from one test to the next.
    DeleteSettingsKey();
    RemoveStartupShortcut();
    // The folder is named after suite and test, as in "Find.NothingToFindWhileNobodyIsLoggedIn",
    // so the safes of different tests do not mix. It is emptied before the program is copied in.
    dir = JoinPath(WindowsPath(HC_E2E_RUN_ROOT), CurrentTestName());
    ASSERT_TRUE(MakeEmptyDirectory(dir)) << dir;
    exePath = JoinPath(dir, "Hushcabinet.exe");
    ASSERT_TRUE(CopyFileTo(HushcabinetExe(), exePath)) << HushcabinetExe();
}

void HushcabinetTest::TearDown() {
    // Taken before the copies are stopped, while the windows that show the failure are still on
    // the screen.
    if (HasFailure()) Snap("failure");
    // A copy that outlives its test would answer the next test's start as
    // the running instance.
    for (App& app : apps) {
        // Read before StopProcess gets the structure to work on, so that the message can still
        // name the process.
        DWORD pid = app.process.info.dwProcessId;
        // ADD_FAILURE does not leave the function, so the remaining copies are stopped even if one
        // will not end.
        if (!StopProcess(&app.process)) ADD_FAILURE() << "the copy with pid " << pid << " did not end";
    }
    apps.clear();
    // Done once the copies have been stopped, so that a running one cannot put the shortcut back.
    RemoveStartupShortcut();
}

std::string HushcabinetTest::SafePath(const std::string& user) const {
    return JoinPath(dir, user + ".SAFE");
}

// The running number keeps the pictures in the order they were taken. The first one of a test,
// with state "find-dialog", ends in "-01-find-dialog.bmp", in a folder named after the suite.
void HushcabinetTest::Snap(const std::string& state) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char number[8];
    snprintf(number, sizeof number, "%02d", ++snapCount);
    std::string path = JoinPath(JoinPath(WindowsPath(HC_E2E_ARTIFACTS), info->test_suite_name()),
                                std::string(info->name()) + "-" + number + "-" + state + ".bmp");
    SaveScreenshot(path);
}

// The list view sits in the pane, a child dialog filling the main window.
static HWND FindEntryList(HWND main) {
    // Goes through the direct children of the main window, each search starting after the last one
    // found, until one holds the list's control id. NULL is an ordinary answer while the window is
    // still being built, which is why Start asks repeatedly.
    for (HWND pane = FindWindowExA(main, NULL, NULL, NULL); pane;
         pane = FindWindowExA(main, pane, NULL, NULL)) {
        HWND list = GetDlgItem(pane, IDC_ENTRYLIST);
        if (list) return list;
    }
    return NULL;
}

// The App is kept in apps so that TearDown stops its process even if the test breaks off. Tests
// hold on to the returned address, so adding another App must not move those already there.
App* HushcabinetTest::NewApp() {
    apps.push_back(App());
    App* app = &apps.back();
    memset(app, 0, sizeof *app);
    return app;
}

AssertionResult HushcabinetTest::Start(App* app, const char* extraEnv, const char* arguments) {
    // Clearing the App allows it to be started again, but it also forgets the earlier process,
    // which TearDown then no longer knows. That process must have ended before. The memset needs
    // App to stay plain data.
    memset(app, 0, sizeof *app);
    if (!StartProcess(&app->process, exePath, dir, extraEnv, arguments))
        return AssertionFailure() << "could not start " << exePath << ", error " << GetLastError();
    app->pid = app->process.info.dwProcessId;
    app->main = WaitForTopWindow(app->pid, MainClass);
    if (!app->main) return AssertionFailure() << "no main window";
    // The main window can be found before its list exists, so the list is waited for separately.
    // The handle is stored by the condition itself.
    if (!WaitFor([&] { return (app->list = FindEntryList(app->main)) != NULL; }))
        return AssertionFailure() << "no entry list in the main window";
    return AssertionSuccess();
}

// A test that ends well calls this to check that the program closes by its own Exit command with
// code 0; TearDown would only stop it.
AssertionResult HushcabinetTest::Exit(App* app) {
    if (!PostCommand(app->main, CmdExit)) return AssertionFailure() << "Exit not posted";
    DWORD code = 99;
    if (!WaitForExit(&app->process, &code)) return AssertionFailure() << "the program did not end";
    if (code != 0) return AssertionFailure() << "exit code " << code;
    return AssertionSuccess();
}

AssertionResult HushcabinetTest::StartToLogin(App* app, HWND* login, const char* extraEnv) {
    AssertionResult started = Start(app, extraEnv);
    if (!started) return started;
    *login = WaitForDialog(app->pid, LoginCaption);
    // A failure here leaves *login NULL, whereas one in Start leaves it as the caller set it.
    if (!*login) return AssertionFailure() << "no log-in dialog at start";
    return AssertionSuccess();
}

AssertionResult HushcabinetTest::StartLoggedIn(App* app, const std::string& user,
                                               const std::string& password, int rows,
                                               const char* extraEnv) {
    HWND login = NULL;
    AssertionResult ok = StartToLogin(app, &login, extraEnv);
    if (!ok) return ok;
    ok = LogInThroughDialog(*app, login, user, password);
    if (!ok) return ok;
    // Waiting for the full number of rows lets callers read cells at once. The number has to be
    // exactly that of the entries in the safe.
    if (!WaitForRowCount(*app, rows))
        return AssertionFailure() << "the list shows " << ListRowCount(app->list) << " rows, not "
                                  << rows;
    return AssertionSuccess();
}

// ---- Steps -----------------------------------------------------------------

AssertionResult LogInThroughDialog(const App& app, HWND login, const std::string& user,
                                   const std::string& password) {
    if (!SetControlText(login, IDC_USERNAME, user) ||
        !SetControlText(login, IDC_PASSWORD, password))
        return AssertionFailure() << "could not fill the log-in dialog";
    if (!ClickButton(login, IDOK)) return AssertionFailure() << "no OK button";
    if (!WaitForWindowGone(login)) {
        // With a timeout of 0 this only looks whether a box is there already, so that its text can
        // explain why the dialog stayed.
        HWND box = WaitForMessageBox(app.pid, NULL, 0);
        return AssertionFailure() << "the log-in dialog stayed open"
                                  << (box ? ", showing: " + ReadMessageBox(box).text : "");
    }
    // The dialog is gone before the log-in is over, so the menu and status bar are waited for as
    // well.
    if (!WaitForLoggedIn(app, true)) return AssertionFailure() << "not logged in after OK";
    return AssertionSuccess();
}

HWND OpenLoginDialog(const App& app) {
    // If the command does not get through, no dialog appears and the caller receives NULL from the
    // wait.
    PostCommand(app.main, CmdLogIn);
    return WaitForDialog(app.pid, LoginCaption);
}

HWND OpenNewUserDialog(const App& app, HWND login) {
    ClickButton(login, IDC_NEWUSER);
    return WaitForDialog(app.pid, NewUserCaption);
}

const char WeakPasswordCaption[] = "Weak Master Password";

// Shorter than 10 characters, or all of one of the kinds lower-case,
// upper-case, digit and other.
bool WeakMasterPassword(const std::string& password) {
    // This must agree with the program's own rule: FillPasswordDialog relies on it to know whether
    // a question will come. "abcdefghij" is weak, having ten characters of one kind; "abcdefghi1"
    // is not. An empty password ends here, before password[0] is looked at.
    if (password.size() < 10) return true;
    auto kind = [](unsigned char c) {
        return c >= 'a' && c <= 'z' ? 0 : c >= 'A' && c <= 'Z' ? 1 : c >= '0' && c <= '9' ? 2 : 3;
    };
    for (unsigned char c : password)
        if (kind(c) != kind((unsigned char)password[0])) return false;
    return true;
}

// Pass NULL as user for a dialog that has no field for the name. Success means that OK was pressed
// and any question about weakness answered with Yes, not that the dialog accepted the password;
// callers check that themselves.
AssertionResult FillPasswordDialog(HWND dialog, const std::string* user,
                                   const std::string& password, const std::string& confirm) {
    if ((user && !SetControlText(dialog, IDC_USERNAME, *user)) ||
        !SetControlText(dialog, IDC_PASSWORD, password) ||
        !SetControlText(dialog, IDC_CONFIRM, confirm))
        return AssertionFailure() << "could not fill the password dialog";
    if (!ClickButton(dialog, IDOK)) return AssertionFailure() << "no OK button";
    // An empty password or two that differ are expected to bring an error message instead of the
    // question, and the caller deals with that message. The password "pw" given twice goes on to
    // the question, being shorter than 10 characters.
    if (password.empty() || password != confirm || !WeakMasterPassword(password)) return AssertionSuccess();
    // No App is passed in, so the process whose message box is awaited is found from the dialog
    // itself.
    DWORD pid = 0;
    GetWindowThreadProcessId(dialog, &pid);
    HWND box = WaitForMessageBox(pid, WeakPasswordCaption);
    if (!box) return AssertionFailure() << "no question about the weak master password";
    if (!AnswerMessageBox(box, IDYES)) return AssertionFailure() << "the weak-password question stayed";
    return AssertionSuccess();
}

AssertionResult CreateUserFromLogin(const App& app, HWND login, const std::string& user,
                                    const std::string& password) {
    HWND dialog = OpenNewUserDialog(app, login);
    if (!dialog) return AssertionFailure() << "no \"" << NewUserCaption << "\" dialog";
    AssertionResult filled = FillPasswordDialog(dialog, &user, password, password);
    if (!filled) return filled;
    // Creating a user also logs that user in, so both the new dialog and the log-in dialog behind
    // it have to go.
    if (!WaitForWindowGone(dialog) || !WaitForWindowGone(login))
        return AssertionFailure() << "the dialogs stayed open after creating the user";
    if (!WaitForLoggedIn(app, true)) return AssertionFailure() << "the new user is not logged in";
    return AssertionSuccess();
}

// icon: the one the box must show, or BoxIconUnknown for any icon.
static AssertionResult ExpectMessageBox(const App& app, HWND owner, const char* caption,
                                        const char* text, BoxIcon icon) {
    HWND box = WaitForMessageBox(app.pid, caption);
    if (!box) return AssertionFailure() << "no message box \"" << caption << "\"";
    MessageBoxInfo info = ReadMessageBox(box);
    // The first thing found wrong is kept rather than returned at once, because the box has to be
    // closed in either case: left open, it would block the steps that follow.
    AssertionResult result = AssertionSuccess();
    if (info.text != text)
        result = AssertionFailure() << "message \"" << info.text << "\", expected \"" << text << "\"";
    else if (info.buttons != std::vector<int>(1, IDOK))
        result = AssertionFailure() << "the message box has not exactly one OK button";
    else if (!info.hasIcon)
        result = AssertionFailure() << "the message box shows no icon";
    else if (owner && info.owner != owner)
        result = AssertionFailure() << "the message box has another owner";
    else if (icon != BoxIconUnknown) {
        BoxIcon shown = BoxIconUnknown;
        // Drawn by the box after it shows: read until it is the one expected.
        WaitFor([&] { return (shown = ReadMessageBoxIcon(info)) == icon; }, 5000);
        if (shown != icon)
            result = AssertionFailure() << "the message box shows the " << BoxIconName(shown)
                                        << " icon, not the " << BoxIconName(icon) << " icon";
    }
    if (!AnswerMessageBox(box, IDOK)) return AssertionFailure() << "the message box did not close";
    return result;
}

AssertionResult ExpectErrorBox(const App& app, HWND owner, const char* caption, const char* text) {
    return ExpectMessageBox(app, owner, caption, text, BoxIconUnknown);
}

AssertionResult ExpectInfoBox(const App& app, HWND owner, const char* caption, const char* text) {
    return ExpectMessageBox(app, owner, caption, text, BoxIconInformation);
}

static AssertionResult CheckQuestion(HWND box, HWND owner, const char* text) {
    // Needs exactly Yes and No, in that order. A NULL owner means that the owner is not checked.
    // The box is left open for the caller to answer.
    MessageBoxInfo info = ReadMessageBox(box);
    std::vector<int> yesNo;
    yesNo.push_back(IDYES);
    yesNo.push_back(IDNO);
    if (info.text != text)
        return AssertionFailure() << "question \"" << info.text << "\", expected \"" << text << "\"";
    if (info.buttons != yesNo)
        return AssertionFailure() << "the question has not exactly the buttons Yes and No";
    if (!info.hasIcon) return AssertionFailure() << "the question shows no icon";
    if (owner && info.owner != owner) return AssertionFailure() << "the question has another owner";
    return AssertionSuccess();
}

AssertionResult AnswerQuestion(const App& app, HWND owner, const char* caption, const char* text,
                               int answer) {
    HWND box = WaitForMessageBox(app.pid, caption);
    if (!box) return AssertionFailure() << "no question \"" << caption << "\"";
    // As in ExpectMessageBox, the verdict is returned only after the box has been answered, so a
    // wrong text does not leave the program waiting.
    AssertionResult result = CheckQuestion(box, owner, text);
    if (!AnswerMessageBox(box, answer)) return AssertionFailure() << "the question did not close";
    return result;
}

AssertionResult AnswerQuestionWithEnter(const App& app, HWND owner, const char* caption,
                                        const char* text) {
    HWND box = WaitForMessageBox(app.pid, caption);
    if (!box) return AssertionFailure() << "no question \"" << caption << "\"";
    AssertionResult result = CheckQuestion(box, owner, text);
    // The key goes to whatever window is in front, so the box must be there first. Enter presses
    // its default button; which one that was shows only in what the program does next.
    if (!BringToForeground(box)) return AssertionFailure() << "the question is not in front";
    PressKey(VK_RETURN);
    if (!WaitForWindowGone(box)) return AssertionFailure() << "Enter did not close the question";
    return result;
}

HWND WaitForEditor(const App& app, bool add, int timeoutMs) {
    return WaitForDialog(app.pid, add ? AddEntryCaption : EditEntryCaption, timeoutMs);
}

Entry EditorFields(HWND editor) {
    return MakeEntry(ControlText(editor, IDC_DESCRIPTION), ControlText(editor, IDC_USERNAME),
                     ControlText(editor, IDC_PASSWORD));
}

AssertionResult FillEditorAndOk(HWND editor, const Entry& entry) {
    // Sets the texts directly instead of typing them, and uses only the first three fields of the
    // entry. TypeIntoEditor is for tests that need real keystrokes; it leaves the editor open.
    if (!SetControlText(editor, IDC_DESCRIPTION, entry[0]) ||
        !SetControlText(editor, IDC_USERNAME, entry[1]) ||
        !SetControlText(editor, IDC_PASSWORD, entry[2]))
        return AssertionFailure() << "could not fill the entry editor";
    if (!ClickButton(editor, IDOK)) return AssertionFailure() << "no OK button";
    if (!WaitForWindowGone(editor)) return AssertionFailure() << "the editor stayed open";
    return AssertionSuccess();
}

AssertionResult TypeIntoEditor(HWND editor, const Entry& entry) {
    const int fields[] = {IDC_DESCRIPTION, IDC_USERNAME, IDC_PASSWORD};
    for (int i = 0; i < 3; ++i) {
        if (!TypeIntoControl(editor, fields[i], entry[i]))
            return AssertionFailure() << "field " << i << " holds \"" << ControlText(editor, fields[i])
                                      << "\" after typing";
    }
    return AssertionSuccess();
}

AssertionResult SafeMatchesList(const App& app, const std::string& safePath,
                                const std::string& password) {
    // The order of the entries does not matter, but their fields do: the list yields three for
    // each row, so a stored entry that has a web address or notes cannot match. Reading the list
    // also clears its selection, through ShownEntries.
    std::vector<Entry> stored;
    int code = DumpSafe(safePath, password, &stored);
    if (code != 0) return AssertionFailure() << "safetool dump exit " << code;
    std::vector<Entry> shown = ShownEntries(app);
    if (!SameEntries(stored, shown))
        return AssertionFailure() << "the safe holds\n" << Describe(stored) << "the list shows\n"
                                  << Describe(shown);
    return AssertionSuccess();
}

bool LoggedIn(const App& app) {
    // Looks once and does not wait. After an action that logs in or out, use WaitForLoggedIn.
    return !MenuItemGrayed(app.main, CmdLogOut) && MenuItemGrayed(app.main, CmdLogIn);
}

// Each read of the menu runs a thread of the driver's inside the program.
// The status bar names the user once a log-in is over, so waiting for that
// first keeps those threads out of the log-in itself, which changes the menu
// they read. A log-out's texts can wait behind its clearing of the
// clipboard: there the menu alone is read.
bool WaitForLoggedIn(const App& app, bool loggedIn) {
    HWND bar = FindStatusBar(app.main);
    // rfind with position 0 tests whether the text begins with these words. The result is not
    // used: if the text does not come in time, the menu below still decides.
    if (bar && loggedIn) WaitFor([&] { return StatusPartText(bar, 0).rfind("Logged in as ", 0) == 0; });
    return WaitFor([&] {
        int logOut = MenuItemState(app.main, CmdLogOut), logIn = MenuItemState(app.main, CmdLogIn);
        // The state -1 has all its bits set and would pass for grayed, so an unreadable item has
        // to be sorted out first.
        if (logOut == -1 || logIn == -1) return false;
        // Both items must have changed. A menu caught halfway, with both grayed or both enabled,
        // counts as neither state and is read again.
        bool in = !(logOut & MF_GRAYED) && (logIn & MF_GRAYED);
        bool out = (logOut & MF_GRAYED) && !(logIn & MF_GRAYED);
        return loggedIn ? in : out;
    });
}

std::vector<Entry> Shown(const App& app) { return ListRows(app.list, 3); }

bool WaitForRowCount(const App& app, int rows, int timeoutMs) {
    return WaitFor([&] { return ListRowCount(app.list) == rows; }, timeoutMs);
}

std::vector<Entry> ShownEntries(const App& app) {
    // Passwords show only in selected rows, so all rows, meant by -1, are selected for the reading
    // and none is afterwards. A test that cares about the selection has to check it before calling
    // this.
    SetListRowSelected(app.list, -1, true);
    int count = ListRowCount(app.list);
    WaitFor([&] {
        for (int r = 0; r < count; ++r)
            if (ListCellText(app.list, r, 2) == PasswordMask) return false;
        return true;
    }, 2000);   // an entry whose password is the mask itself keeps it
    std::vector<Entry> rows = Shown(app);
    SetListRowSelected(app.list, -1, false);
    return rows;
}

bool NoDialogOpen(const App& app) {
    // A single look: a dialog about to open is missed. SettleWithNoDialog and
    // SettlePostedWithNoDialog first make sure that earlier input has been dealt with.
    for (HWND dialog : DialogsOf(app.pid))
        if (IsWindowVisible(dialog)) return false;
    return true;
}

static std::string VisibleDialogCaptions(const App& app, HWND except) {
    std::string captions;
    for (HWND dialog : DialogsOf(app.pid))
        if (dialog != except && IsWindowVisible(dialog))
            captions += " \"" + WindowText(dialog) + "\"";
    return captions;
}

AssertionResult SettleWithNoDialog(const App& app) {
    // A dialog that is open already is reported before any key is pressed, as the keys would go to
    // it.
    std::string open = VisibleDialogCaptions(app, NULL);
    if (!open.empty()) return AssertionFailure() << "dialogs open:" << open;
    if (!BringToForeground(app.main)) return AssertionFailure() << "the main window is not in front";
    // Keys are handled in the order they were pressed, so once Alt+H, A has opened the About box,
    // the test's earlier keys have been dealt with too, and a dialog opened by them would show by
    // now.
    PressKey('H', VK_MENU);
    PressKey('A');
    HWND about = WaitForDialog(app.pid, AboutCaption);
    // Read while the About box is still open and reported only after it has closed, so that a
    // failure does not leave that box behind.
    open = VisibleDialogCaptions(app, about);
    if (!about) return AssertionFailure() << "Alt+H, A opened no About box; open:" << open;
    ClickButton(about, IDOK);
    if (!WaitForWindowGone(about)) return AssertionFailure() << "the About box did not close";
    if (!open.empty()) return AssertionFailure() << "dialogs open:" << open;
    return AssertionSuccess();
}

AssertionResult SettlePosted(const App& app) {
    // Posted messages are taken in order, so when the check mark changes, commands posted earlier
    // have been taken too. The second round puts the setting back as it was.
    for (int round = 0; round < 2; ++round) {
        bool checked = MenuItemChecked(app.main, CmdResideOnTaskbar);
        PostCommand(app.main, CmdResideOnTaskbar);
        if (!WaitFor([&] { return MenuItemChecked(app.main, CmdResideOnTaskbar) != checked; }))
            return AssertionFailure() << "the program does not answer posted commands";
    }
    return AssertionSuccess();
}

AssertionResult SettlePostedWithNoDialog(const App& app) {
    // Unlike SettleWithNoDialog this needs no keystrokes, so the main window need not be in front
    // or even shown.
    AssertionResult settled = SettlePosted(app);
    if (!settled) return settled;
    std::string open = VisibleDialogCaptions(app, NULL);
    if (!open.empty()) return AssertionFailure() << "dialogs open:" << open;
    return AssertionSuccess();
}

bool MinimizeMain(const App& app) {
    PostMessageA(app.main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    // Either outcome counts, since the program can also hide its window instead of leaving it
    // minimized. RestoreMain accordingly waits until it is both shown and not minimized.
    return WaitFor([&] { return IsMinimized(app.main) || !IsShown(app.main); });
}

bool RestoreMain(const App& app) {
    PostMessageA(app.main, WM_SYSCOMMAND, SC_RESTORE, 0);
    return WaitFor([&] { return !IsMinimized(app.main) && IsShown(app.main); });
}

AssertionResult ChooseFromPopupMenu(const App& app, HWND popup, int command) {
    std::vector<PopupMenuItem> items;
    if (!ReadPopupMenu(popup, &items)) return AssertionFailure() << "the menu is unreadable";
    // Counts the presses of Down needed. In a menu with the ids 10, 0, 20 and 30, where 0 is a
    // separator, command 30 takes three presses. This holds only if no item is selected yet when
    // the keys are sent.
    int downs = 0;
    bool found = false;
    // The first Down selects the first item; separators are skipped.
    for (const PopupMenuItem& item : items) {
        if (item.id == 0) continue;
        ++downs;
        if ((int)item.id == command) {
            found = true;
            break;
        }
    }
    // No key has been pressed at this point, so the menu is still open when this failure is
    // returned.
    if (!found) return AssertionFailure() << "the menu has no item " << command;
    for (int i = 0; i < downs; ++i) PressKey(VK_DOWN);
    PressKey(VK_RETURN);
    if (!WaitFor([&] { return !PopupMenuOpen(app.pid); })) return AssertionFailure() << "the menu stayed open";
    return AssertionSuccess();
}

AssertionResult ChooseFromTrayMenu(const App& app, int command) {
    const UINT trayMessage = 1147;
    const WPARAM trayIcon = 12345;
    // Posts what the notification area sends for a right click on the icon: its id, and the mouse
    // message, pressed and then released. Both numbers above must be the ones with which the
    // program registered its icon, or no menu opens.
    PostMessageA(app.main, trayMessage, trayIcon, WM_RBUTTONDOWN);
    PostMessageA(app.main, trayMessage, trayIcon, WM_RBUTTONUP);
    HWND popup = WaitForPopupMenu(app.pid);
    if (!popup) return AssertionFailure() << "no menu at the icon";
    return ChooseFromPopupMenu(app, popup, command);
}

AssertionResult KeepsEarlierVersions(const std::string& dir, const std::string& user, const std::string& password,
                                     const std::vector<std::vector<Entry>>& newestFirst) {
    // The file numbers start at 1 and the vector at 0, so newestFirst[0] is compared with the file
    // ending in ".1.bak". With two versions for alice, alice.1.bak and alice.2.bak are read, and
    // alice.3.bak must not exist.
    for (size_t b = 1; b <= newestFirst.size(); ++b) {
        std::string backup = JoinPath(dir, user + "." + std::to_string(b) + ".bak");
        std::vector<Entry> held;
        int code = DumpSafe(backup, password, &held);
        if (code != 0) return AssertionFailure() << backup << ": safetool dump exit " << code;
        if (!SameEntries(newestFirst[b - 1], held)) return AssertionFailure() << backup << " holds " << Describe(held);
    }
    // With an empty vector this is the only check: there must be no first backup.
    std::string beyond = JoinPath(dir, user + "." + std::to_string(newestFirst.size() + 1) + ".bak");
    if (FileExists(beyond)) return AssertionFailure() << beyond << " is kept too";
    return AssertionSuccess();
}

bool SameEntries(std::vector<Entry> a, std::vector<Entry> b) {
    // The parameters are copies, so sorting them leaves the caller's vectors as they were.
    // Repeated entries count: two of one and one of another do not equal one and two.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

std::string Describe(const std::vector<Entry>& entries) {
    std::string out;
    for (const Entry& entry : entries) {
        out += "  [";
        // Gives lines such as "  [Bank | alice01 | b4nk!]", whatever the number of fields.
        for (size_t i = 0; i < entry.size(); ++i) out += (i ? " | " : "") + entry[i];
        out += "]\n";
    }
    return out.empty() ? "  (none)\n" : out;
}
