// GUI benchmark under Wine: the real Hushcabinet.exe, driven from this
// process, with safes of 10,000 and 100,000 entries, each figure against a
// floor measured in the same run (a bare list view of this process, the
// core's own save, the program on a safe of 100 entries). Prints
// "name: value" lines; the repetitions are interleaved.
//   bench_gui [REPETITIONS] [--rows N[,N...]] [--check FACTOR]
// REPETITIONS defaults to 5, the sizes to 10000,100000. With --check, the
// run fails when a ratio is more than FACTOR times its goal.
//
// Each size is run twice: on 1.0 safes of three fields, and on strong safes
// (layout 2, UTF-8) whose entries have web addresses, notes and text beyond
// ASCII; the strong figures have "strong_" before their size tag
// (login_strong_10k_ms, login_vs_floor_strong_10k) and the same goals. The
// strong safes are written at cheap key costs (StrongBenchCosts) so that
// the key derivation does not swamp the figures; the program raises them to
// its own at its first save, with a new salt, which derives the key once
// then (in the first add of each log-in) and keeps it for the log-in.
//
// For a safe of N entries (tag 10k, 100k):
// login_N_ms         OK pressed in "Enter Password" (BM_CLICK sent, which
//                    returns once the dialog has handled it: safe loaded,
//                    list filled, sorted and masked)
// selectall_N_ms     the Select All command, sent, which returns once every
//                    row is selected and shows its password
// logout_N_ms        the Log Out command, sent: the safe written once more
//                    and the rows gone
// add_N_ms, edit_N_ms  OK in the entry editor until the list answers with
//                    the change made and saved
// rebase_N_ms        the same for an add while the safe was changed
//                    elsewhere, which the save must make its add on
// reload_N_ms        a look at a safe changed elsewhere (while the About box
//                    was open), sent as its timer would, until it returns
//                    with the change in the list
// listview_floor_N_ms         N rows put into a bare list view and painted
// listview_delete_floor_N_ms  those rows deleted and the list painted
// save_file_N_ms     the core saving one added entry on a copy of the safe,
//                    in this process: the file's own reading and writing
// add_100_ms, edit_100_ms  add and edit on a safe of 100 entries
// Each state is checked after it is timed: the rows there, sorted, masked or
// showing the real passwords, the change in the list.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/safewatch.h"
#include "bench/gui/benchentries.h"
#include "bench/gui/floorlist.h"
#include "bench/gui/remotelist.h"
#include "bench/gui/timer.h"
#include "res/resource.h"
#include "safe/backups.h"
#include "safe/entryfields.h"
#include "safe/fileio.h"
#include "safe/safechange.h"
#include "safe/safetext.h"
#include "safe/sharedsafe.h"
#include "safe/stringlist.h"
#include "safe/strongkey.h"
#include "safe/strongsafe.h"
#include "tests/e2e/driver.h"

namespace {

const uint32_t EntrySeed = 20240611;
// The strong safes' key costs (KiB, passes, lanes): those of the tests, far
// below the program's own, so that a log-in is the program's work on the
// entries rather than the key's derivation.
const uint32_t StrongBenchCosts[3] = {64, 1, 1};
// The change time of every entry of the strong safes.
const uint64_t BenchChangedSeconds = 1767225600;
const int DefaultRepetitions = 5;
const int SmallRows = 100;
const char BigUser[] = "bench";
const char SmallUser[] = "small";
// The strong safes have users of their own: the program remembers a user
// whose safe was strong and warns when a 1.0 safe stands in its place.
const char BigStrongUser[] = "benchstrong";
const char SmallStrongUser[] = "smallstrong";
const char FloorUser[] = "floor";
const char MasterPassword[] = "Correct horse 42 battery";
const char MainClass[] = "Nimbrook Hushcabinet";
const char LoginCaption[] = "Enter Password";
const char AddCaption[] = "Add a new account and password to the safe";
const char EditCaption[] = "Edit this account and password in your safe";
const char PasswordMask[] = "******";
// With no stored "Last_Sort" the list is sorted by user name, ascending.
const int UserColumn = 1;
// Sorts before every user name of the benchmark's entries.
const char EditedUser[] = "!edited";
// A command that runs longer than this counts as hung.
const UINT CommandTimeoutMs = 300000;
const int PaintTimeoutMs = 60000;
// A look the program made by itself before the benchmark's is made again.
const int ReloadAttempts = 3;

// The goals: each ratio at most this.
const double ListGoal = 1.5;     // log-in, Select All: the list view's fill
const double LogOutGoal = 1.5;   // log-out: the list view's deletion
const double RebaseGoal = 2.0;   // a save that rebases: a plain one (the add)
const double ReloadGoal = 2.0;   // a reload: a log-in
const double ChangeGoal = 2.0;   // add, edit: less the file's work, on 100 entries

struct Figures {
    std::vector<double> login, loginPainted, selectAll, logOut, add, edit, rebase, reload;
    std::vector<double> floor, floorPaint, floorDelete, saveFile;
};

// The safe of 100 entries, measured beside every size.
struct SmallFigures {
    std::vector<double> add, edit;
};

struct Program {
    Process process;
    DWORD pid;
    HWND main;
    HWND list;
    bool greeting;  // the greeting's log-in dialog is still to come
    bool strong;    // the safes of the size under way are strong (zeroed with the rest)
};

const char* BigUserOf(const Program& program) { return program.strong ? BigStrongUser : BigUser; }
const char* SmallUserOf(const Program& program) { return program.strong ? SmallStrongUser : SmallUser; }

double Median(std::vector<double> values) {
    if (values.empty()) return -1.0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

bool Fail(const std::string& what) {
    fprintf(stderr, "bench_gui: %s\n", what.c_str());
    return false;
}

std::string SizeTag(int rows) {
    char text[32];
    if (rows % 1000 == 0)
        snprintf(text, sizeof text, "%dk", rows / 1000);
    else
        snprintf(text, sizeof text, "%d", rows);
    return text;
}

// The list view sits in the pane, a child dialog filling the main window.
HWND FindEntryList(HWND main) {
    for (HWND pane = FindWindowExA(main, NULL, NULL, NULL); pane;
         pane = FindWindowExA(main, pane, NULL, NULL)) {
        HWND list = GetDlgItem(pane, IDC_ENTRYLIST);
        if (list) return list;
    }
    return NULL;
}

bool SendAndWait(HWND window, UINT message, WPARAM w, LPARAM l, LRESULT* result = NULL) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, message, w, l, SMTO_NORMAL, CommandTimeoutMs, &answer))
        return false;
    if (result) *result = (LRESULT)answer;
    return true;
}

// What the list answers; -1 when it does not. The program answers only
// between its commands, so an answer also says that it is free again.
int AskList(HWND list, UINT message, WPARAM w = 0, LPARAM l = 0) {
    LRESULT result = -1;
    if (!SendAndWait(list, message, w, l, &result)) return -1;
    return (int)result;
}

int RowCount(const Program* program) {
    return AskList(program->list, LVM_GETITEMCOUNT);
}

// Until the program has painted what the command invalidated in its list;
// negative when it never does.
double WaitUntilPainted(HWND list, double start) {
    double limit = start + PaintTimeoutMs;
    while (GetUpdateRect(list, NULL, FALSE)) {
        if (NowMs() > limit) return -1.0;
        Sleep(1);
    }
    return NowMs() - start;
}

std::string SafePath(const std::string& dir, const char* user) {
    return JoinPath(dir, std::string(user) + ".SAFE");
}

// A strong safe's entries have seven fields: the five shown (the notes
// escaped), an id and the time of the last change.
bool ToList(const std::vector<BenchEntry>& entries, bool strong, StringList* list) {
    static char notes[NotesTextSize];
    for (size_t i = 0; i < entries.size(); ++i) {
        const BenchEntry& entry = entries[i];
        std::string text = entry.description + "\t" + entry.user + "\t" + entry.password;
        if (strong) {
            if (!EscapeNotes(entry.notes.c_str(), notes, sizeof notes)) return false;
            char id[EntryIdSize], changed[EntryChangedSize];
            snprintf(id, sizeof id, "%016llx", (unsigned long long)(0x4843000000000000ull + i));
            EntryChangedText(BenchChangedSeconds, changed);
            text += "\t" + entry.webAddress + "\t" + notes + "\t" + id + "\t" + changed;
        }
        if (!list->Append(text.c_str())) return false;
    }
    return true;
}

// The safe holds exactly these entries, and no backup of an earlier one;
// a strong one at StrongBenchCosts.
bool WriteSafe(const std::string& dir, const char* user, const std::vector<BenchEntry>& entries,
               bool strong) {
    std::string path = SafePath(dir, user);
    for (const char* suffix : {".1.bak", ".2.bak", ".3.bak", ".lck"}) {
        char companion[PathBufferSize];
        if (SafeCompanionPath(path.c_str(), suffix, companion)) DeleteFileA(companion);
    }
    StringList list;
    if (!ToList(entries, strong, &list)) return Fail("out of memory");
    SafeFormat format;
    format.strong = strong;
    format.layout = strong ? StrongLayoutCurrent : 0;
    if (strong && !NewStrongParams(StrongBenchCosts[0], StrongBenchCosts[1], StrongBenchCosts[2],
                                   &format.params))
        return Fail("no strong key parameters");
    if (!SaveSafeFile(path.c_str(), list, MasterPassword, strong ? &format : nullptr))
        return Fail("could not write " + path);
    return true;
}

// The safe as another copy of the program loads it.
struct ElsewhereSafe {
    StringList entries, deleted;
    SafeDigest known;
    SafeFormat format;
};

bool LoadElsewhere(const std::string& path, ElsewhereSafe* safe) {
    uint32_t dropped = 0;
    safe->format.deleted = &safe->deleted;
    if (LoadSharedSafe(path.c_str(), MasterPassword, safe->entries, &safe->known, &dropped, nullptr,
                       nullptr, &safe->format) != SharedLoadDone)
        return Fail("could not load " + path);
    return true;
}

// One entry added to the safe as another copy of the program would add it:
// loaded, changed and saved under the lock, in the format it was found in
// (entry, three fields, gets a web address, an id and a time in a strong
// safe). Its time when timeMs is set.
bool AddElsewhere(const std::string& path, const std::string& classicEntry, double* timeMs = NULL) {
    ElsewhereSafe safe;
    if (!LoadElsewhere(path, &safe)) return false;
    double start = NowMs();
    std::string entry = classicEntry;
    if (safe.format.strong) {
        char id[EntryIdSize], changed[EntryChangedSize];
        if (!NewEntryId(id)) return Fail("no entry id");
        EntryChangedText(BenchChangedSeconds, changed);
        entry += std::string("\thttps://other.example/elsewhere\t\t") + id + "\t" + changed;
    }
    ChangeList pending;
    SafeChange* change = NewAddChange(entry.c_str());
    if (!change || !pending.Push(change) || !safe.entries.Append(entry.c_str()))
        return Fail("out of memory");
    SafeCommit commit;
    commit.path = path.c_str();
    commit.readPassword = MasterPassword;
    commit.writePassword = MasterPassword;
    commit.entries = &safe.entries;
    commit.pending = &pending;
    commit.known = &safe.known;
    if (safe.format.strong) commit.format = &safe.format;
    if (CommitSharedSafe(commit) != CommitSaved) return Fail("could not save " + path);
    if (timeMs) *timeMs = NowMs() - start;
    return true;
}

// A strong safe's key, derived in this process once for each salt and kept,
// before a dialog opens: derived while it is open, it would hold the
// program in the dialog for so long that its own look at the safe could
// come first.
bool KeepElsewhereKey(const std::string& path) {
    ElsewhereSafe safe;
    return !IsStrongSafeFile(path.c_str()) || LoadElsewhere(path, &safe);
}

bool StartProgram(Program* program, const std::string& dir) {
    if (FindWindowExA(NULL, NULL, MainClass, NULL)) return Fail("another copy of the program runs");
    // Default settings: no stored sort order, size or last user.
    DeleteSettingsKey();
    std::string exe = JoinPath(dir, "Hushcabinet.exe");
    if (!CopyFileTo(WindowsPath(HC_BENCH_EXE), exe)) return Fail("could not copy the program");
    if (!StartProcess(&program->process, exe, dir)) return Fail("could not start " + exe);
    program->pid = program->process.info.dwProcessId;
    program->greeting = true;
    program->main = WaitForTopWindow(program->pid, MainClass);
    if (!program->main) return Fail("no main window");
    if (!WaitFor([&] { return (program->list = FindEntryList(program->main)) != NULL; }))
        return Fail("no entry list");
    return true;
}

std::string RowName(int row) {
    char text[32];
    snprintf(text, sizeof text, "row %d", row);
    return text;
}

// Every row shows its entry once, in the order of the user names; the
// password cells hold the mask, or the real passwords when showPasswords.
bool CheckRows(RemoteList* remote, const std::vector<BenchEntry>& entries, bool showPasswords) {
    std::vector<ListRowRead> rows;
    if (!ReadAllRows(remote, &rows)) return Fail("the rows could not be read");
    if (rows.size() != entries.size())
        return Fail("the list shows " + std::to_string(rows.size()) + " rows");
    std::vector<bool> seen(entries.size(), false);
    for (size_t r = 0; r < rows.size(); ++r) {
        const ListRowRead& row = rows[r];
        if (row.data < 0 || (size_t)row.data >= entries.size() || seen[(size_t)row.data])
            return Fail(RowName((int)r) + ": item data names no entry or one shown twice");
        seen[(size_t)row.data] = true;
        const BenchEntry& entry = entries[(size_t)row.data];
        if (row.cells[0] != entry.description || row.cells[1] != entry.user)
            return Fail(RowName((int)r) + ": shows another entry than its item data names");
        const std::string& expected = showPasswords ? entry.password : std::string(PasswordMask);
        if (row.cells[2] != expected)
            return Fail(RowName((int)r) + ": password cell \"" + row.cells[2] + "\"");
        if (r > 0 && CompareBytes(rows[r - 1].cells[UserColumn], row.cells[UserColumn]) > 0)
            return Fail(RowName((int)r) + ": not sorted by user name");
    }
    return true;
}

// The log-in dialog: the greeting's at first, later one opened by Log In...
HWND OpenLogIn(Program* program) {
    if (!program->greeting) PostCommand(program->main, CmdLogIn);
    program->greeting = false;
    return WaitForDialog(program->pid, LoginCaption);
}

// OK in the log-in dialog for user, timed into *ms when not null.
bool LogIn(Program* program, const char* user, int rows, double* ms, double* paintedMs) {
    HWND login = OpenLogIn(program);
    if (!login) return Fail("no log-in dialog");
    if (!SetControlText(login, IDC_USERNAME, user) ||
        !SetControlText(login, IDC_PASSWORD, MasterPassword))
        return Fail("could not fill the log-in dialog");
    HWND ok = GetDlgItem(login, IDOK);
    if (!ok) return Fail("the log-in dialog has no OK button");
    if (!WaitUntilActive(login)) return Fail("the log-in dialog does not become active");
    double start = NowMs();
    bool answered = SendAndWait(ok, BM_CLICK, 0, 0);
    double end = NowMs();
    if (!answered) return Fail("OK in the log-in dialog did not return");
    // The press counts only if it logged in; anything else leaves the list empty.
    if (RowCount(program) != rows)
        return Fail("OK did not fill the list (a lost press, or a message box)");
    if (ms) *ms = end - start;
    if (paintedMs) *paintedMs = WaitUntilPainted(program->list, start);
    if (!WaitForWindowGone(login)) return Fail("the log-in dialog stayed open");
    return true;
}

bool TimeSelectAll(Program* program, int rows, double* ms) {
    double start = NowMs();
    bool answered = SendAndWait(program->main, WM_COMMAND, MAKEWPARAM(CmdSelectAll, 1), 0);
    double end = NowMs();
    if (!answered) return Fail("Select All did not return");
    *ms = end - start;
    if (AskList(program->list, LVM_GETSELECTEDCOUNT) != rows)
        return Fail("Select All left rows unselected");
    return true;
}

bool TimeLogOut(Program* program, double* ms) {
    double start = NowMs();
    bool answered = SendAndWait(program->main, WM_COMMAND, MAKEWPARAM(CmdLogOut, 0), 0);
    double end = NowMs();
    if (!answered) return Fail("Log Out did not return");
    if (RowCount(program) != 0) return Fail("the list is not empty after Log Out (the save failed?)");
    *ms = end - start;
    return true;
}

HWND OpenEditor(Program* program, bool add) {
    PostCommand(program->main, add ? CmdAddEntry : CmdEditEntry);
    HWND editor = WaitForDialog(program->pid, add ? AddCaption : EditCaption);
    if (!editor) Fail(add ? "no editor for Add Entry" : "no editor for Edit Entry");
    return editor;
}

// OK in the editor, timed until done() holds, which is asked through the
// program's list: its answer comes once the program is free again.
bool TimeEditorOk(HWND editor, const std::function<bool()>& done, double* ms) {
    HWND ok = GetDlgItem(editor, IDOK);
    if (!ok) return Fail("the editor has no OK button");
    if (!WaitUntilActive(editor)) return Fail("the editor does not become active");
    double start = NowMs();
    if (!SendAndWait(ok, BM_CLICK, 0, 0)) return Fail("OK in the editor did not return");
    double limit = start + CommandTimeoutMs;
    while (!done()) {
        if (NowMs() > limit) return Fail("the change never showed in the list");
    }
    *ms = NowMs() - start;
    if (!WaitForWindowGone(editor)) return Fail("the editor stayed open");
    return true;
}

bool FillEditor(HWND editor, const std::string& description, const std::string& user,
                const std::string& password) {
    if (!SetControlText(editor, IDC_DESCRIPTION, description) ||
        !SetControlText(editor, IDC_USERNAME, user) || !SetControlText(editor, IDC_PASSWORD, password))
        return Fail("could not fill the editor");
    return true;
}

// An add of one entry, timed; with elsewhere, the safe at path gets an
// entry of another copy's while the editor is open, so the add's save must
// be made on it.
bool TimeAdd(Program* program, const std::string& path, bool elsewhere, double* ms) {
    int before = RowCount(program);
    if (elsewhere && !KeepElsewhereKey(path)) return false;
    HWND editor = OpenEditor(program, true);
    if (!editor) return false;
    // Each add its own entry: an entry that is there already adds nothing.
    if (!FillEditor(editor, "Benchmark added", elsewhere ? "bench.rebased" : "bench.added",
                    "added-password 1"))
        return false;
    if (elsewhere && !AddElsewhere(path, "Elsewhere added\tother.desk\telsewhere-password"))
        return false;
    int expected = before + (elsewhere ? 2 : 1);
    return TimeEditorOk(editor, [&] { return RowCount(program) == expected; }, ms);
}

// An edit of the last row's entry, timed: its new user name sorts first,
// so its row moves to the top, focused and unselected.
bool TimeEdit(Program* program, RemoteList* remote, double* ms) {
    int rows = RowCount(program);
    if (rows < 2) return Fail("too few rows to edit");
    if (!SetRemoteRowState(remote, -1, 0, LVIS_SELECTED) ||
        !SetRemoteRowState(remote, rows - 1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED))
        return Fail("could not select the last row");
    HWND editor = OpenEditor(program, false);
    if (!editor) return false;
    if (!SetControlText(editor, IDC_USERNAME, EditedUser)) return Fail("could not fill the editor");
    bool timed = TimeEditorOk(editor, [&] {
        return AskList(program->list, LVM_GETSELECTEDCOUNT) == 0 &&
               AskList(program->list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED) == 0;
    }, ms);
    if (!timed) return false;
    if (RowCount(program) != rows) return Fail("the edit changed the number of rows");
    return true;
}

// The About box: a dialog that closes at once (the entry editor's closing
// wipes its fields, which for a strong safe's notes takes long enough for
// the program's own look to come first).
HWND OpenAboutBox(Program* program) {
    PostCommand(program->main, CmdAbout);
    HWND about = NULL;
    WaitFor([&] {
        for (HWND dialog : DialogsOf(program->pid))
            if (WindowText(dialog).compare(0, 6, "About ") == 0) about = dialog;
        return about != NULL;
    });
    if (!about) Fail("no About box");
    return about;
}

// A change elsewhere while the program waits in a dialog (it does not look
// at the safe then), and then the look its timer would make, timed.
bool TimeReload(Program* program, const std::string& path, double* ms) {
    for (int attempt = 1; attempt <= ReloadAttempts; ++attempt) {
        if (!KeepElsewhereKey(path)) return false;
        HWND about = OpenAboutBox(program);
        if (!about) return false;
        int before = RowCount(program);
        std::string entry = "Elsewhere reload " + std::to_string(attempt) + "\tother.desk\tpw";
        if (!AddElsewhere(path, entry)) return false;
        if (!SendAndWait(GetDlgItem(about, IDOK), BM_CLICK, 0, 0) || !WaitForWindowGone(about))
            return Fail("OK did not close the About box");
        // The program's own look may have come first.
        if (RowCount(program) != before) continue;
        double start = NowMs();
        bool answered = SendAndWait(program->main, WM_TIMER, SafeCheckTimerId, 0);
        double end = NowMs();
        if (!answered) return Fail("the look at the safe did not return");
        if (RowCount(program) != before + 1) return Fail("the look did not show the change");
        *ms = end - start;
        return true;
    }
    return Fail("the program kept looking at the safe by itself first");
}

bool TimeFloor(FloorList* floor, const std::vector<BenchEntry>& entries, bool strong, Figures* figures) {
    double paint = 0;
    double filled = TimeFloorFill(floor, entries, strong, &paint);
    if (filled < 0) return Fail("the floor list refused a row");
    if (SendMessageA(floor->list, LVM_GETITEMCOUNT, 0, 0) != (LRESULT)entries.size())
        return Fail("the floor list does not hold every row");
    figures->floor.push_back(filled);
    figures->floorPaint.push_back(paint);
    figures->floorDelete.push_back(TimeFloorDelete(floor));
    if (SendMessageA(floor->list, LVM_GETITEMCOUNT, 0, 0) != 0) return Fail("the floor list kept rows");
    return true;
}

// The core's save of one added entry on a copy of the safe.
bool TimeSaveFile(const std::string& dir, const std::vector<BenchEntry>& entries, bool strong,
                  Figures* figures) {
    if (!WriteSafe(dir, FloorUser, entries, strong)) return false;
    double ms = 0;
    if (!AddElsewhere(SafePath(dir, FloorUser), "Floor added\tfloor.added\tpw", &ms)) return false;
    figures->saveFile.push_back(ms);
    return true;
}

// The frame of the floor has the program's size, beside it where the screen
// allows, so that neither covers the other.
RECT FloorFrame(HWND main) {
    RECT frame = WindowRect(main);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int screen = GetSystemMetrics(SM_CXSCREEN);
    int left = frame.right + width <= screen ? frame.right : (screen - width > 0 ? screen - width : 0);
    RECT out = {left, frame.top, left + width, frame.top + height};
    return out;
}

// The big safe: log-in, Select All, add, edit, rebase, reload, log-out.
bool RunBigSafe(Program* program, RemoteList* remote, const std::string& dir,
                const std::vector<BenchEntry>& entries, bool checkAll, Figures* figures) {
    int rows = (int)entries.size();
    std::string path = SafePath(dir, BigUserOf(*program));
    double ms = 0, painted = 0;
    if (!LogIn(program, BigUserOf(*program), rows, &ms, &painted)) return false;
    figures->login.push_back(ms);
    figures->loginPainted.push_back(painted);
    if (checkAll && !CheckRows(remote, entries, false)) return false;
    if (!TimeSelectAll(program, rows, &ms)) return false;
    figures->selectAll.push_back(ms);
    if (checkAll && !CheckRows(remote, entries, true)) return false;
    // Unselected again, untimed, so that the changes start from no selection.
    if (!SetRemoteRowState(remote, -1, 0, LVIS_SELECTED)) return Fail("could not deselect the rows");
    if (!TimeAdd(program, path, false, &ms)) return false;
    figures->add.push_back(ms);
    if (!TimeEdit(program, remote, &ms)) return false;
    figures->edit.push_back(ms);
    if (!TimeAdd(program, path, true, &ms)) return false;
    figures->rebase.push_back(ms);
    if (!TimeReload(program, path, &ms)) return false;
    figures->reload.push_back(ms);
    if (!TimeLogOut(program, &ms)) return false;
    figures->logOut.push_back(ms);
    return true;
}

bool RunSmallSafe(Program* program, RemoteList* remote, SmallFigures* figures) {
    double ms = 0;
    if (!LogIn(program, SmallUserOf(*program), SmallRows, NULL, NULL)) return false;
    if (!TimeAdd(program, "", false, &ms)) return false;
    figures->add.push_back(ms);
    if (!TimeEdit(program, remote, &ms)) return false;
    figures->edit.push_back(ms);
    return TimeLogOut(program, &ms);
}

std::vector<BenchEntry> SmallEntries(bool strong) {
    return strong ? MakeStrongBenchEntries(SmallRows, EntrySeed + 1) : MakeBenchEntries(SmallRows, EntrySeed + 1);
}

// With strong, on strong safes (the floor's rows and the small safe too).
bool RunSize(Program* program, FloorList* floor, const std::string& dir, int rows, bool strong,
             int repetitions, Figures* figures, SmallFigures* smallFigures) {
    std::vector<BenchEntry> entries =
        strong ? MakeStrongBenchEntries(rows, EntrySeed) : MakeBenchEntries(rows, EntrySeed);
    std::vector<BenchEntry> small = SmallEntries(strong);
    RemoteList remote;
    if (!OpenRemoteList(&remote, program->list)) return Fail("cannot reach the program's list");
    bool ok = true;
    program->strong = strong;
    for (int rep = 0; ok && rep < repetitions; ++rep) {
        // Every repetition starts from the same safes.
        ok = TimeFloor(floor, entries, strong, figures) && TimeSaveFile(dir, entries, strong, figures) &&
             WriteSafe(dir, BigUserOf(*program), entries, strong) &&
             WriteSafe(dir, SmallUserOf(*program), small, strong) &&
             RunBigSafe(program, &remote, dir, entries, rep == 0, figures) &&
             RunSmallSafe(program, &remote, smallFigures);
        if (ok)
            fprintf(stderr, "bench_gui: %s%s rows, repetition %d of %d done\n", strong ? "strong " : "",
                    SizeTag(rows).c_str(), rep + 1, repetitions);
    }
    CloseRemoteList(&remote);
    return ok;
}

struct Ratio {
    std::string name;
    double value;
    double goal;
};

void Print(const std::string& name, double value) {
    printf("%s: %.1f\n", name.c_str(), value);
}

// The figures of one size; the ratios are added to ratios.
void Report(const Figures& f, const SmallFigures& small, int rows, bool strong, std::vector<Ratio>* ratios) {
    std::string tag = (strong ? "strong_" : "") + SizeTag(rows);
    double login = Median(f.login), selectAll = Median(f.selectAll), logOut = Median(f.logOut);
    double add = Median(f.add), edit = Median(f.edit), rebase = Median(f.rebase);
    double reload = Median(f.reload), floor = Median(f.floor), floorDelete = Median(f.floorDelete);
    double saveFile = Median(f.saveFile), smallAdd = Median(small.add), smallEdit = Median(small.edit);
    Print("login_" + tag + "_ms", login);
    Print("selectall_" + tag + "_ms", selectAll);
    Print("logout_" + tag + "_ms", logOut);
    Print("add_" + tag + "_ms", add);
    Print("edit_" + tag + "_ms", edit);
    Print("rebase_" + tag + "_ms", rebase);
    Print("reload_" + tag + "_ms", reload);
    Print("listview_floor_" + tag + "_ms", floor);
    Print("listview_delete_floor_" + tag + "_ms", floorDelete);
    Print("save_file_" + tag + "_ms", saveFile);
    // For context.
    Print("login_painted_" + tag + "_ms", Median(f.loginPainted));
    Print("listview_floor_paint_" + tag + "_ms", Median(f.floorPaint));
    std::vector<Ratio> mine = {
        {"login_vs_floor_" + tag, login / floor, ListGoal},
        {"selectall_vs_floor_" + tag, selectAll / floor, ListGoal},
        {"logout_vs_floor_" + tag, logOut / floorDelete, LogOutGoal},
        {"rebase_vs_save_" + tag, rebase / add, RebaseGoal},
        {"reload_vs_login_" + tag, reload / login, ReloadGoal},
        // What an add or an edit costs beyond the file's work, against the
        // same on a safe of 100 entries.
        {"add_vs_100_" + tag, (add - saveFile) / smallAdd, ChangeGoal},
        {"edit_vs_100_" + tag, (edit - saveFile) / smallEdit, ChangeGoal},
    };
    for (const Ratio& r : mine) {
        printf("%s: %.2f\n", r.name.c_str(), r.value);
        ratios->push_back(r);
    }
    fflush(stdout);
}

void PrintGoals() {
    printf("goal_login_vs_floor: %.1f\n", ListGoal);
    printf("goal_selectall_vs_floor: %.1f\n", ListGoal);
    printf("goal_logout_vs_floor: %.1f\n", LogOutGoal);
    printf("goal_rebase_vs_save: %.1f\n", RebaseGoal);
    printf("goal_reload_vs_login: %.1f\n", ReloadGoal);
    printf("goal_add_vs_100: %.1f\n", ChangeGoal);
    printf("goal_edit_vs_100: %.1f\n", ChangeGoal);
}

// Every ratio within factor times its goal; each one over is named.
bool WithinGoals(const std::vector<Ratio>& ratios, double factor) {
    bool ok = true;
    for (const Ratio& r : ratios) {
        if (r.value <= r.goal * factor) continue;
        char text[200];
        snprintf(text, sizeof text, "%s is %.2f, more than %.1f times its goal of %.1f", r.name.c_str(),
                 r.value, factor, r.goal);
        ok = Fail(text);
    }
    return ok;
}

bool ExitProgram(Program* program) {
    PostCommand(program->main, CmdExit);
    DWORD code = 99;
    if (!WaitForExit(&program->process, &code, 60000)) return Fail("the program did not end");
    if (code != 0) return Fail("the program ended with code " + std::to_string(code));
    return true;
}

struct Options {
    int repetitions = DefaultRepetitions;
    std::vector<int> sizes = {10000, 100000};
    double checkFactor = 0;  // 0: no check
};

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--rows" && i + 1 < argc) {
            options->sizes.clear();
            for (const char* p = argv[++i]; *p;) {
                char* end = NULL;
                long n = strtol(p, &end, 10);
                if (end == p || n < 2 || n > 1000000) return false;
                options->sizes.push_back((int)n);
                p = *end == ',' ? end + 1 : end;
                if (*end != ',' && *end != '\0') return false;
            }
        } else if (arg == "--check" && i + 1 < argc) {
            options->checkFactor = atof(argv[++i]);
            if (options->checkFactor <= 0) return false;
        } else {
            options->repetitions = atoi(arg.c_str());
            if (options->repetitions < 1) return false;
        }
    }
    return !options->sizes.empty();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        fprintf(stderr, "usage: bench_gui [REPETITIONS] [--rows N[,N...]] [--check FACTOR]\n");
        return 2;
    }
    std::string dir = WindowsPath(HC_BENCH_RUN_DIR);
    if (!MakeEmptyDirectory(dir)) return Fail("cannot create " + dir), 1;

    Program program;
    memset(&program, 0, sizeof program);
    FloorList floor;
    memset(&floor, 0, sizeof floor);
    // With safes in the folder, the program greets with its log-in dialog.
    bool ok = WriteSafe(dir, BigUser, MakeBenchEntries(SmallRows, EntrySeed), false) &&
              WriteSafe(dir, SmallUser, SmallEntries(false), false) && StartProgram(&program, dir);
    if (ok && !CreateFloorList(&floor, FloorFrame(program.main))) ok = Fail("no floor list");
    std::vector<Figures> figures(options.sizes.size()), strongFigures(options.sizes.size());
    SmallFigures small, strongSmall;
    for (size_t i = 0; ok && i < options.sizes.size(); ++i)
        ok = RunSize(&program, &floor, dir, options.sizes[i], false, options.repetitions, &figures[i],
                     &small) &&
             RunSize(&program, &floor, dir, options.sizes[i], true, options.repetitions,
                     &strongFigures[i], &strongSmall);
    DestroyFloorList(&floor);
    std::vector<Ratio> ratios;
    if (ok) {
        for (size_t i = 0; i < options.sizes.size(); ++i)
            Report(figures[i], small, options.sizes[i], false, &ratios);
        Print("add_100_ms", Median(small.add));
        Print("edit_100_ms", Median(small.edit));
        for (size_t i = 0; i < options.sizes.size(); ++i)
            Report(strongFigures[i], strongSmall, options.sizes[i], true, &ratios);
        Print("add_100_strong_ms", Median(strongSmall.add));
        Print("edit_100_strong_ms", Median(strongSmall.edit));
        printf("repetitions: %d\n", options.repetitions);
        PrintGoals();
        fflush(stdout);
        if (options.checkFactor > 0) ok = WithinGoals(ratios, options.checkFactor);
    }
    if (program.process.running) ok = ExitProgram(&program) && ok;
    StopProcess(&program.process);
    return ok ? 0 : 1;
}
