// How the program holds up with a large safe, measured from outside as a
// person would meet it, against the floor of the list view itself:
//   login_10k_ms           OK in the log-in dialog until the dialog has closed;
//                          the log-in fills, sorts and masks the list before
//                          that, so the list is then complete
//   selectall_10k_ms       Ctrl+A until every row is selected and the program
//                          answers again (each selection shows its password)
//   listview_floor_10k_ms  a bare report list view of three columns filled
//                          with the same 10,000 rows by its own process and
//                          drawn
// Each figure is the median of a few rounds of the same run; the ratios
// follow. The results are checked after each measured step.
//   e2e_bench_gui.exe [rounds]
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/e2e/driver.h"

namespace {

const int Rows = 10000;
const char User[] = "bench";
const char Password[] = "bench-password";
const char Mask[] = "******";

double NowMs() {
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * (double)now.QuadPart / (double)frequency.QuadPart;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool Fail(const char* what) {
    fprintf(stderr, "bench-gui: %s\n", what);
    return false;
}

// The entries: distinct descriptions in an order that the sort must change.
std::string EntryLine(int i) {
    char line[160];
    snprintf(line, sizeof line, "Account %05d\tuser%05d@example.org\tpw-%08x", (i * 7919) % Rows,
             i, (unsigned)(i * 2654435761u));
    return line;
}

bool CreateBenchSafe(const std::string& path) {
    std::string input = std::string(Password) + "\n";
    for (int i = 0; i < Rows; ++i) input += EntryLine(i) + "\n";
    std::string out, err;
    DWORD code = 99;
    if (!RunConsoleProgram(WindowsPath(HC_E2E_SAFETOOL), "create \"" + path + "\"", input, &out,
                           &err, &code, 120000) || code != 0)
        return Fail(("safetool create failed: " + err).c_str());
    return true;
}

HWND FindEntryList(HWND main) {
    for (HWND pane = FindWindowExA(main, NULL, NULL, NULL); pane;
         pane = FindWindowExA(main, pane, NULL, NULL)) {
        HWND list = GetDlgItem(pane, IDC_ENTRYLIST);
        if (list) return list;
    }
    return NULL;
}

// A sample of rows, read across the processes: sorted by user name (the
// first sort) and masked unless selected.
bool CheckRows(HWND list, bool selected) {
    if (ListRowCount(list) != Rows) return Fail("the list does not hold every entry");
    std::string previous;
    for (int row = 0; row < Rows; row += 997) {
        std::string user = ListCellText(list, row, 1), password = ListCellText(list, row, 2);
        if (user <= previous) return Fail("the rows are not sorted by user name");
        previous = user;
        if (!selected && password != Mask) return Fail("a password is not masked");
        if (selected && (password == Mask || password.compare(0, 3, "pw-") != 0))
            return Fail("a selected row does not show its password");
    }
    return true;
}

bool MeasureLogIn(DWORD pid, HWND main, HWND list, double* ms) {
    HWND login = WaitForDialog(pid, "Enter Password", 30000);
    if (!login) return Fail("no log-in dialog");
    if (!SetControlText(login, IDC_USERNAME, User) || !SetControlText(login, IDC_PASSWORD, Password))
        return Fail("could not fill the log-in dialog");
    // Nothing is sent to the program while it works: IsWindow asks the
    // window server only.
    double start = NowMs();
    ClickButton(login, IDOK);
    if (!WaitFor([&] { return !IsWindow(login); }, 120000)) return Fail("the log-in did not end");
    *ms = NowMs() - start;
    (void)main;
    return CheckRows(list, false);
}

bool MeasureSelectAll(HWND main, HWND list, double* ms) {
    if (!BringToForeground(main)) return Fail("the main window is not in front");
    double start = NowMs();
    PressKey('A', VK_CONTROL);
    // The program answers the count only once it is back in its loop.
    if (!WaitFor([&] { return ListSelectedCount(list) == Rows; }, 120000))
        return Fail("Ctrl+A did not select every row");
    *ms = NowMs() - start;
    return CheckRows(list, true);
}

// The floor: this process fills its own report list view, a child of a
// plain window as large as the program's, with its drawing paused during
// the fill as a careful filler does (under Wine a list view that redraws
// after every row takes some 20 ms a row), then draws it once.
double MeasureListViewFloor() {
    HWND frame = CreateWindowExA(0, "STATIC", "floor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 960,
                                 768, NULL, NULL, GetModuleHandleA(NULL), NULL);
    if (!frame) return -1;
    RECT client;
    GetClientRect(frame, &client);
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT,
                                0, 0, client.right, client.bottom, frame, NULL,
                                GetModuleHandleA(NULL), NULL);
    if (!list) {
        DestroyWindow(frame);
        return -1;
    }
    const char* headers[] = {"Description", "Username", "Password"};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = 100;
        column.pszText = (char*)headers[c];
        column.iSubItem = c;
        SendMessageA(list, LVM_INSERTCOLUMNA, c, (LPARAM)&column);
    }
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    UpdateWindow(frame);
    std::vector<std::string> fields;
    for (int i = 0; i < Rows; ++i) {
        std::string line = EntryLine(i);
        size_t a = line.find('\t'), b = line.find('\t', a + 1);
        fields.push_back(line.substr(0, a));
        fields.push_back(line.substr(a + 1, b - a - 1));
        fields.push_back(line.substr(b + 1));
    }
    double start = NowMs();
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < Rows; ++i) {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = i;
        item.lParam = i;
        item.pszText = (char*)fields[3 * i].c_str();
        int row = (int)SendMessageA(list, LVM_INSERTITEMA, 0, (LPARAM)&item);
        for (int c = 1; c < 3; ++c) {
            LVITEMA cell = {};
            cell.iSubItem = c;
            cell.pszText = (char*)fields[3 * i + c].c_str();
            SendMessageA(list, LVM_SETITEMTEXTA, row, (LPARAM)&cell);
        }
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, NULL, TRUE);
    UpdateWindow(list);
    double ms = NowMs() - start;
    bool full = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) == Rows;
    DestroyWindow(frame);
    return full ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? atoi(argv[1]) : 3;
    if (rounds < 1) rounds = 1;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    std::string dir = JoinPath(WindowsPath(HC_E2E_RUN_ROOT), "bench-gui");
    std::string exe = JoinPath(dir, "Hushcabinet.exe");
    if (FindWindowExA(NULL, NULL, "Nimbrook Hushcabinet", NULL))
        return Fail("another copy of the program is running"), 1;
    if (!MakeEmptyDirectory(dir) || !CopyFileTo(WindowsPath(HC_E2E_EXE), exe))
        return Fail("could not prepare the program's directory"), 1;
    DeleteSettingsKey();
    if (!CreateBenchSafe(JoinPath(dir, std::string(User) + ".SAFE"))) return 1;
    fprintf(stderr, "bench-gui: a safe of %d entries written\n", Rows);

    Process proc;
    if (!StartProcess(&proc, exe, dir)) return Fail("could not start the program"), 1;
    DWORD pid = proc.info.dwProcessId;
    HWND main = WaitForTopWindow(pid, "Nimbrook Hushcabinet", NULL, 30000);
    HWND list = NULL;
    WaitFor([&] { return (list = main ? FindEntryList(main) : NULL) != NULL; }, 30000);
    bool ok = main && list;
    if (!ok) Fail("no main window with its list");

    std::vector<double> login, selectAll, floor;
    for (int round = 0; ok && round < rounds; ++round) {
        double ms = 0;
        ok = MeasureLogIn(pid, main, list, &ms);
        if (ok) login.push_back(ms);
        if (ok) fprintf(stderr, "bench-gui: round %d: log-in %.1f ms\n", round + 1, ms);
        ok = ok && MeasureSelectAll(main, list, &ms);
        if (ok) selectAll.push_back(ms);
        if (ok) fprintf(stderr, "bench-gui: round %d: Select All %.1f ms\n", round + 1, ms);
        if (ok && round + 1 < rounds) {
            // Log out and open the log-in dialog for the next round.
            PostMessageA(main, WM_COMMAND, CmdLogOut, 0);
            ok = WaitFor([&] { return ListRowCount(list) == 0; }, 60000);
            if (ok) PostMessageA(main, WM_COMMAND, CmdLogIn, 0);
            if (!ok) Fail("the log-out did not empty the list");
        }
    }
    PostMessageA(main, WM_COMMAND, CmdExit, 0);
    DWORD code = 0;
    WaitForExit(&proc, &code, 60000);
    StopProcess(&proc);
    DeleteSettingsKey();
    if (!ok) return 1;

    for (int round = 0; round < rounds; ++round) {
        double ms = MeasureListViewFloor();
        if (ms < 0) return Fail("the floor's list view could not be filled"), 1;
        floor.push_back(ms);
    }
    double loginMs = Median(login), selectAllMs = Median(selectAll), floorMs = Median(floor);
    printf("login_10k_ms: %.1f\n", loginMs);
    printf("selectall_10k_ms: %.1f\n", selectAllMs);
    printf("listview_floor_10k_ms: %.1f\n", floorMs);
    printf("login_vs_floor: %.2f\n", loginMs / floorMs);
    printf("selectall_vs_floor: %.2f\n", selectAllMs / floorMs);
    return 0;
}
