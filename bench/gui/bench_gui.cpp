// GUI benchmark under Wine: the real Hushcabinet.exe with a safe of 10,000
// entries, driven from this process, against the floor of a bare list view
// filled by this process. Prints "name: value" lines; every figure of one
// run is measured in that run, the repetitions interleaved.
//   bench_gui [REPETITIONS]        (default 5)
//
// login_10k_ms      OK pressed in "Enter Password" (BM_CLICK sent, which
//                   returns once the dialog has handled it: safe loaded,
//                   list filled, sorted and masked)
// selectall_10k_ms  the Select All command (what Ctrl+A produces), sent,
//                   which returns once every row is selected and shows its
//                   password
// listview_floor_10k_ms  10,000 rows of three cells put into a bare report
//                   list view with redraw off, then redraw on and painted
// Each state is checked after it is timed: all rows there, sorted, masked or
// showing the real passwords. Nothing here fails on time.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/gui/benchentries.h"
#include "bench/gui/floorlist.h"
#include "bench/gui/remotelist.h"
#include "bench/gui/timer.h"
#include "res/resource.h"
#include "tests/e2e/driver.h"

namespace {

const int RowCount = 10000;
const uint32_t EntrySeed = 20240611;
const int DefaultRepetitions = 5;
const char UserName[] = "bench";
const char MasterPassword[] = "Correct horse 42 battery";
const char MainClass[] = "Nimbrook Hushcabinet";
const char LoginCaption[] = "Enter Password";
const char PasswordMask[] = "******";
// With no stored "Last_Sort" the list is sorted by user name, ascending.
const int UserColumn = 1;
// A command that runs longer than this counts as hung.
const UINT CommandTimeoutMs = 120000;
const int PaintTimeoutMs = 20000;

struct Figures {
    std::vector<double> login, loginPainted, selectAll, selectAllPainted, logOut;
    std::vector<double> floor, floorPaint, floorTop;
};

struct Program {
    Process process;
    DWORD pid;
    HWND main;
    HWND list;
};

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

// The list view sits in the pane, a child dialog filling the main window.
HWND FindEntryList(HWND main) {
    for (HWND pane = FindWindowExA(main, NULL, NULL, NULL); pane;
         pane = FindWindowExA(main, pane, NULL, NULL)) {
        HWND list = GetDlgItem(pane, IDC_ENTRYLIST);
        if (list) return list;
    }
    return NULL;
}

bool SendAndWait(HWND window, UINT message, WPARAM w, LPARAM l) {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(window, message, w, l, SMTO_NORMAL, CommandTimeoutMs, &answer) != 0;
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

bool PrepareSafe(const std::string& dir, const std::vector<BenchEntry>& entries) {
    std::string safe = JoinPath(dir, std::string(UserName) + ".SAFE");
    std::string out, err;
    DWORD code = 99;
    if (!RunConsoleProgram(WindowsPath(HC_BENCH_SAFETOOL), "create \"" + safe + "\"",
                           SafetoolCreateInput(MasterPassword, entries), &out, &err, &code, 120000))
        return Fail("safetool create did not run");
    if (code != 0) return Fail("safetool create failed: " + err);
    return true;
}

bool StartProgram(Program* program, const std::string& dir) {
    if (FindWindowExA(NULL, NULL, MainClass, NULL)) return Fail("another copy of the program runs");
    // Default settings: no stored sort order, size or last user.
    DeleteSettingsKey();
    std::string exe = JoinPath(dir, "Hushcabinet.exe");
    if (!CopyFileTo(WindowsPath(HC_BENCH_EXE), exe)) return Fail("could not copy the program");
    if (!StartProcess(&program->process, exe, dir)) return Fail("could not start " + exe);
    program->pid = program->process.info.dwProcessId;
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

bool TimeLogIn(Program* program, HWND login, Figures* figures) {
    if (!SetControlText(login, IDC_USERNAME, UserName) ||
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
    if (SendMessageA(program->list, LVM_GETITEMCOUNT, 0, 0) != RowCount)
        return Fail("OK did not fill the list (a lost press, or a message box)");
    figures->login.push_back(end - start);
    figures->loginPainted.push_back(WaitUntilPainted(program->list, start));
    if (!WaitForWindowGone(login)) return Fail("the log-in dialog stayed open");
    return true;
}

bool TimeSelectAll(Program* program, Figures* figures) {
    double start = NowMs();
    bool answered = SendAndWait(program->main, WM_COMMAND, MAKEWPARAM(CmdSelectAll, 1), 0);
    double end = NowMs();
    if (!answered) return Fail("Select All did not return");
    figures->selectAll.push_back(end - start);
    figures->selectAllPainted.push_back(WaitUntilPainted(program->list, start));
    if (SendMessageA(program->list, LVM_GETSELECTEDCOUNT, 0, 0) != RowCount)
        return Fail("Select All left rows unselected");
    return true;
}

bool TimeLogOut(Program* program, Figures* figures) {
    double start = NowMs();
    bool answered = SendAndWait(program->main, WM_COMMAND, MAKEWPARAM(CmdLogOut, 0), 0);
    double end = NowMs();
    if (!answered) return Fail("Log Out did not return");
    if (SendMessageA(program->list, LVM_GETITEMCOUNT, 0, 0) != 0)
        return Fail("the list is not empty after Log Out (the save failed?)");
    figures->logOut.push_back(end - start);
    return true;
}

bool TimeFloor(FloorList* floor, const std::vector<BenchEntry>& entries, Figures* figures) {
    double paint = 0;
    double appended = TimeFloorFill(floor, entries, false, &paint);
    if (appended < 0) return Fail("the floor list refused a row");
    if (SendMessageA(floor->list, LVM_GETITEMCOUNT, 0, 0) != RowCount)
        return Fail("the floor list does not hold every row");
    figures->floor.push_back(appended);
    figures->floorPaint.push_back(paint);
    double topPaint = 0;
    double atTop = TimeFloorFill(floor, entries, true, &topPaint);
    if (atTop < 0) return Fail("the floor list refused a row");
    figures->floorTop.push_back(atTop);
    SendMessageA(floor->list, LVM_DELETEALLITEMS, 0, 0);
    PumpMessages();
    return true;
}

// The floor's frame has the program's size, beside it where the screen
// allows, so that neither covers the other.
RECT FloorFrame(HWND main) {
    RECT frame = WindowRect(main);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    int screen = GetSystemMetrics(SM_CXSCREEN);
    int left = frame.right + width <= screen ? frame.right : (screen - width > 0 ? screen - width : 0);
    RECT out = {left, frame.top, left + width, frame.top + height};
    return out;
}

bool RunRepetitions(Program* program, FloorList* floor, const std::vector<BenchEntry>& entries,
                    int repetitions, Figures* figures) {
    RemoteList remote;
    if (!OpenRemoteList(&remote, program->list)) return Fail("cannot read the program's list");
    bool ok = true;
    for (int rep = 0; ok && rep < repetitions; ++rep) {
        ok = TimeFloor(floor, entries, figures);
        // The greeting opens the first log-in; later ones come from Log In...
        if (ok && rep > 0) PostCommand(program->main, CmdLogIn);
        HWND login = ok ? WaitForDialog(program->pid, LoginCaption) : NULL;
        if (ok && !login) ok = Fail("no log-in dialog");
        ok = ok && TimeLogIn(program, login, figures);
        ok = ok && CheckRows(&remote, entries, false);
        ok = ok && TimeSelectAll(program, figures);
        ok = ok && CheckRows(&remote, entries, true);
        ok = ok && TimeLogOut(program, figures);
        if (ok) fprintf(stderr, "bench_gui: repetition %d of %d done\n", rep + 1, repetitions);
    }
    CloseRemoteList(&remote);
    return ok;
}

void Print(const char* name, double value) { printf("%s: %.1f\n", name, value); }
void PrintRatio(const char* name, double value) { printf("%s: %.2f\n", name, value); }

void Report(const Figures& figures, int repetitions) {
    double login = Median(figures.login), selectAll = Median(figures.selectAll);
    double floor = Median(figures.floor);
    Print("login_10k_ms", login);
    Print("selectall_10k_ms", selectAll);
    Print("listview_floor_10k_ms", floor);
    PrintRatio("login_vs_floor", login / floor);
    PrintRatio("selectall_vs_floor", selectAll / floor);
    // For context.
    printf("goal_vs_floor_max: 2\n");
    printf("rows: %d\n", RowCount);
    printf("repetitions: %d\n", repetitions);
    Print("login_painted_10k_ms", Median(figures.loginPainted));
    Print("selectall_painted_10k_ms", Median(figures.selectAllPainted));
    Print("logout_10k_ms", Median(figures.logOut));
    Print("listview_floor_paint_10k_ms", Median(figures.floorPaint));
    Print("listview_floor_top_10k_ms", Median(figures.floorTop));
    Print("login_10k_ms_min", *std::min_element(figures.login.begin(), figures.login.end()));
    Print("selectall_10k_ms_min",
          *std::min_element(figures.selectAll.begin(), figures.selectAll.end()));
    Print("listview_floor_10k_ms_min", *std::min_element(figures.floor.begin(), figures.floor.end()));
    fflush(stdout);
}

bool ExitProgram(Program* program) {
    PostCommand(program->main, CmdExit);
    DWORD code = 99;
    if (!WaitForExit(&program->process, &code, 30000)) return Fail("the program did not end");
    if (code != 0) return Fail("the program ended with code " + std::to_string(code));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? atoi(argv[1]) : DefaultRepetitions;
    if (repetitions < 1) {
        fprintf(stderr, "usage: bench_gui [REPETITIONS]\n");
        return 2;
    }
    std::vector<BenchEntry> entries = MakeBenchEntries(RowCount, EntrySeed);
    std::string dir = WindowsPath(HC_BENCH_RUN_DIR);
    if (!MakeEmptyDirectory(dir)) return Fail("cannot create " + dir), 1;
    if (!PrepareSafe(dir, entries)) return 1;

    Program program;
    memset(&program, 0, sizeof program);
    Figures figures;
    FloorList floor;
    memset(&floor, 0, sizeof floor);
    bool ok = StartProgram(&program, dir);
    if (ok && !CreateFloorList(&floor, FloorFrame(program.main))) ok = Fail("no floor list");
    ok = ok && RunRepetitions(&program, &floor, entries, repetitions, &figures);
    DestroyFloorList(&floor);
    if (ok) Report(figures, repetitions);
    if (program.process.running) ok = ExitProgram(&program) && ok;
    StopProcess(&program.process);
    return ok ? 0 : 1;
}
