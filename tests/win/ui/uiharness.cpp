// The window and dialog harness of the user-interface tests.
#include "tests/win/ui/uiharness.h"

#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include "app/shell.h"
#include "res/resource.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "app/sessionui.h"
#include "safe/stringlist.h"
#include "ui/ui.h"
#include "ui/uihost.h"

// Runs the program's list pane in a test window and answers its modal dialogs from a timer, all on
// one thread. SetUp points the file operations at a directory named after the process and fills
// the window handles in app; the row, selection and click helpers work through those handles, so
// it must come first. TearDown destroys the window, empties the directory and puts the file
// operations back. A DialogScript queues steps, and its timer is dispatched by whatever message
// loop is running, a modal dialog's own included, to hand the topmost dialog to the next step.
std::ostream& operator<<(std::ostream& out, const RowTexts& r) {
    return out << "{" << r.description << " | " << r.user << " | " << r.password << "}";
}

namespace {

const char TestClass[] = "Hushcabinet UI Test";
char safeDirectory[MAX_PATH];

// Safes are kept beside a pretend executable in a private directory.
bool PrivateExecutablePath(char* out, uint32_t capacity) {
    // snprintf returns the length the whole path needs without its null, so a result equal to
    // capacity already means it was cut: with capacity 20, a path of 19 characters fits and one of
    // 20 does not.
    int n = snprintf(out, capacity, "%s\\ui_win_tests.exe", safeDirectory);
    return n > 0 && (uint32_t)n < capacity;
}

LRESULT CALLBACK TestMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterTestClass() {
    // A class name can be registered only once per process, while SetUp runs for each test. The
    // flag is set from the result, so a failed registration is tried again by the next test.
    static bool registered = false;
    if (registered) return;
    // The list view's class must exist before the pane's template is instantiated, or the dialog
    // cannot be created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TestMainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = TestClass;
    // SetUp passes no menu to CreateWindowExA, so the window takes this one from its class;
    // CommandEnabled reads it there.
    wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAINMENU);
    registered = RegisterClassA(&wc) != 0;
}

struct TopDialogSearch {
    HWND found;
};

BOOL CALLBACK FindTopDialog(HWND window, LPARAM param) {
    char cls[32];
    // A modal dialog disables its owner, so this test passes over a dialog that waits beneath
    // another. TRUE goes on to the next window, FALSE ends the search.
    if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
    if (!GetClassNameA(window, cls, sizeof cls) || strcmp(cls, "#32770") != 0) return TRUE;
    reinterpret_cast<TopDialogSearch*>(param)->found = window;
    return FALSE;
}

// The visible, enabled top-level dialog of this thread: the one a person
// could type into now.
HWND TopDialog() {
    TopDialogSearch search = {nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindTopDialog, (LPARAM)&search);
    return search.found;
}

// A timer callback gets no pointer of its own, so Tick finds its script here. The constructor
// overwrites it and the destructor clears it: only one script may live at a time.
DialogScript* currentScript = nullptr;
const DWORD StepTimeoutMs = 5000;

}  // namespace

// ---- Dialog script --------------------------------------------------------

DialogScript::DialogScript() : waitingSince(GetTickCount()) {
    currentScript = this;
    // Without a window the given id is ignored and a new one returned, which KillTimer needs
    // later.
    timer = SetTimer(nullptr, 0, 15, Tick);
}

DialogScript::~DialogScript() {
    KillTimer(nullptr, timer);
    // KillTimer does not remove a timer message already in the queue; with the pointer null, such
    // a late Tick does nothing.
    currentScript = nullptr;
    EXPECT_TRUE(steps.empty()) << steps.size() << " scripted dialog step(s) never ran";
}

DialogScript& DialogScript::Then(Step step) {
    steps.push_back(step);
    return *this;
}

// The step writes through the pointer when the box appears, long after this call returns, so the
// SeenBox must outlive the script's run.
DialogScript& DialogScript::AnswerBox(SeenBox* seen) {
    return Then([seen](HWND box) {
        seen->seen = true;
        seen->caption = WindowText(box);
        seen->text = ControlText(box, 0xFFFF);
        seen->owner = GetWindow(box, GW_OWNER);
        seen->onlyOk = GetDlgItem(box, IDOK) && !GetDlgItem(box, IDCANCEL) &&
                       !GetDlgItem(box, IDYES) && !GetDlgItem(box, IDNO);
        // The box's icon control (stc1) shows the system's error icon.
        HICON shown = (HICON)SendDlgItemMessageA(box, 0x0440, STM_GETICON, 0, 0);
        // System icons are shared, so loading the same one twice gives the same handle and
        // comparing handles is enough. A box without an icon gives null and counts as no error
        // icon.
        seen->errorIcon = shown != nullptr && shown == LoadIconA(nullptr, (LPCSTR)IDI_HAND);
        // Enter presses the focused default push button, else the dialog's
        // default id, as IsDialogMessage decides.
        HWND focus = GetFocus();
        LRESULT def = SendMessageA(box, DM_GETDEFID, 0, 0);
        if (focus && IsChild(box, focus) &&
            (SendMessageA(focus, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
            seen->defaultButton = GetDlgCtrlID(focus);
        else if (HIWORD(def) == DC_HASDEFID)
            seen->defaultButton = LOWORD(def);
        // Posted, so the step returns before the box closes. If no default button was found, IDOK
        // is posted instead of 0.
        PostMessageA(box, WM_COMMAND, seen->defaultButton ? seen->defaultButton : IDOK, 0);
    });
}

void CALLBACK DialogScript::Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (currentScript) currentScript->OnTick();
}

void DialogScript::OnTick() {
    HWND top = TopDialog();
    if (!top) return;
    // The previous step has already acted on this dialog, so it gets time to close. The unsigned
    // difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512 ms.
    if (top == lastActed) {
        if (GetTickCount() - waitingSince > StepTimeoutMs) {
            ADD_FAILURE() << "dialog \"" << WindowText(top) << "\" did not react; cancelled";
            PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
            // Restarting the wait spaces repeated failures and cancels by the full timeout instead
            // of one per tick.
            waitingSince = GetTickCount();
        }
        return;
    }
    // Noted before the step runs. A dialog that comes back to the top after another one was
    // answered differs from lastActed, and so needs a step of its own.
    lastActed = top;
    waitingSince = GetTickCount();
    if (steps.empty()) {
        ADD_FAILURE() << "unexpected dialog \"" << WindowText(top) << "\": "
                      << ControlText(top, 0xFFFF);
        PostMessageA(top, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    // The step is copied and taken off the queue before it runs: if it opens a modal dialog
    // itself, ticks re-enter here and must find the step after it.
    Step step = steps.front();
    steps.pop_front();
    step(top);
}

void Click(HWND dialog, int control) {
    // Were this sent, a command that opens another modal dialog would hold the calling step until
    // that dialog closed.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                 (LPARAM)GetDlgItem(dialog, control));
}

std::string ControlText(HWND dialog, int control) {
    char text[1024] = "";
    GetDlgItemTextA(dialog, control, text, sizeof text);
    return text;
}

std::string WindowText(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

// ---- Fixture ---------------------------------------------------------------

void UiTest::SetUp() {
    RegisterTestClass();
    app.settings.registry = nullptr;
    app.instance = GetModuleHandleA(nullptr);
    app.ui = &Win32SessionUi;
    SetUiHost(&ProgramUiHost);
    app.sortMode = 2;

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The temporary path ends in a backslash, so process 1234 gets a directory hcui1234 in it, and
    // test programs running at once do not share files.
    snprintf(safeDirectory, sizeof safeDirectory, "%shcui%lu", temp, GetCurrentProcessId());
    CreateDirectoryA(safeDirectory, nullptr);
    TheFileOps.executablePath = PrivateExecutablePath;

    main = CreateWindowExA(WS_EX_APPWINDOW, TestClass, "UI test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                           40, 40, 640, 420, nullptr, nullptr, app.instance, nullptr);
    ASSERT_NE(nullptr, main);
    app.mainWindow = main;
    app.listPane = CreateDialogParamA(app.instance, MAKEINTRESOURCEA(IDD_LISTPANE), main, ListPaneProc, 0);
    ASSERT_NE(nullptr, app.listPane);
    app.listView = GetDlgItem(app.listPane, IDC_ENTRYLIST);
    ASSERT_NE(nullptr, app.listView);
    RECT area;
    GetClientRect(main, &area);
    SetWindowPos(app.listPane, nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER);
    // Measured again, because the list must fill the pane's client area, not the main window's.
    GetClientRect(app.listPane, &area);
    SetWindowPos(app.listView, nullptr, 0, 0, area.right, area.bottom, SWP_NOZORDER);
    ASSERT_TRUE(InsertListColumn(app.listView, 0, "Description", 100));
    ASSERT_TRUE(InsertListColumn(app.listView, 1, "Username", 100));
    ASSERT_TRUE(InsertListColumn(app.listView, 2, "Password", 100));
    // A mask of 0 makes the call set the whole extended style, not just chosen bits.
    SendMessageA(app.listView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
}

void UiTest::TearDown() {
    // TearDown also runs after a failed assertion in SetUp, when main may still be null.
    // Destroying main takes the pane and the list with it.
    if (main) DestroyWindow(main);
    app.mainWindow = app.listPane = app.listView = nullptr;
    // Everything the test wrote goes with the directory.
    WIN32_FIND_DATAA found;
    std::string pattern = std::string(safeDirectory) + "\\*";
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((std::string(safeDirectory) + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        // The search holds the directory open, and RemoveDirectoryA needs it closed as well as
        // empty.
        FindClose(search);
    }
    RemoveDirectoryA(safeDirectory);
    TheFileOps = PlatformFileOps;
}

void UiTest::SetEntries(const std::vector<std::string>& entries) {
    // Changes only the entries in memory; the rows follow when the list is rebuilt, as by
    // app.RefreshList.
    app.entries.Truncate(0);
    for (const std::string& e : entries) ASSERT_TRUE(app.entries.Append(e.c_str()));
}

void UiTest::WriteSafe(const char* user, const char* pass, const std::vector<std::string>& entries) {
    StringList list;
    for (const std::string& e : entries) ASSERT_TRUE(list.Append(e.c_str()));
    char path[260];
    SafePathFor(user, path);
    ASSERT_TRUE(SaveSafeFile(path, list, pass));
}

// On failure the caller's vector keeps its old contents; it is cleared only once the safe has
// loaded.
bool UiTest::SafeOpens(const char* user, const char* pass, std::vector<std::string>* entries) {
    StringList list;
    char path[260];
    SafePathFor(user, path);
    if (!LoadSafeFile(path, pass, true, list)) return false;
    if (entries) {
        entries->clear();
        for (uint32_t i = 0; i < list.count; ++i) entries->push_back(list.GetAt(i));
    }
    return true;
}

bool UiTest::SafeFileExists(const char* user) {
    return SafeExists(user);
}

// The safe is written first, so that the log-in has a file to open with the same password.
void UiTest::LogInAs(const char* user, const char* pass, const std::vector<std::string>& entries) {
    WriteSafe(user, pass, entries);
    ASSERT_TRUE(app.LogIn(user, pass));
}

int UiTest::RowCount() {
    return (int)SendMessageA(app.listView, LVM_GETITEMCOUNT, 0, 0);
}

RowTexts UiTest::Row(int row) {
    std::string cells[3];
    for (int column = 0; column < 3; ++column) {
        // A cell is cut at 299 characters, and one that cannot be read stays "".
        char text[300] = "";
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        SendMessageA(app.listView, LVM_GETITEMTEXTA, row, (LPARAM)&item);
        cells[column] = text;
    }
    return {cells[0], cells[1], cells[2]};
}

std::vector<RowTexts> UiTest::Rows() {
    std::vector<RowTexts> rows;
    for (int r = 0; r < RowCount(); ++r) rows.push_back(Row(r));
    return rows;
}

uint32_t UiTest::RowEntry(int row) {
    // If the lookup fails, the test is marked as failed but goes on; the value returned is then no
    // usable index.
    uint32_t index = 0xFFFFFFFF;
    EXPECT_TRUE(Win32SessionUi.rowEntryIndex(row, &index));
    return index;
}

void UiTest::Select(int row, bool on) {
    LVITEMA item = {};
    // The mask limits the change to the selected bit: the focus stays, and so do other rows'
    // selections, so calls add up.
    item.stateMask = LVIS_SELECTED;
    item.state = on ? LVIS_SELECTED : 0;
    SendMessageA(app.listView, LVM_SETITEMSTATE, row, (LPARAM)&item);
}

bool UiTest::RowSelected(int row) {
    return Win32SessionUi.rowSelected(row);
}

int UiTest::SelectedCount() {
    return Win32SessionUi.selectedCount();
}

bool UiTest::CommandEnabled(int command) {
    UINT state = GetMenuState(GetMenu(main), command, MF_BYCOMMAND);
    // A command the menu does not have gives (UINT)-1 and counts as not enabled.
    return state != (UINT)-1 && !(state & (MF_GRAYED | MF_DISABLED));
}

// A real click on the column's header, as the mouse would make it.
void UiTest::ClickHeader(int column) {
    HWND header = (HWND)SendMessageA(app.listView, LVM_GETHEADER, 0, 0);
    ASSERT_NE(nullptr, header);
    RECT r;
    ASSERT_TRUE(SendMessageA(header, HDM_GETITEMRECT, column, (LPARAM)&r));
    // The middle of the header item keeps clear of the dividers, where a press would start a
    // resize: a column from 0 to 100 is clicked at 50.
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(header, WM_LBUTTONUP, 0, at);
}

void UiTest::DoubleClick(int x, int y) {
    LPARAM at = MAKELPARAM(x, y);
    // Windows delivers a double click as down, up, double-click, up, with the second press
    // replaced by the double-click message. The point is in the list's client coordinates.
    SendMessageA(app.listView, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(app.listView, WM_LBUTTONUP, 0, at);
    SendMessageA(app.listView, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageA(app.listView, WM_LBUTTONUP, 0, at);
}

// Reads app.entries itself, in its own order, whatever the rows show.
std::vector<std::string> UiTest::EntryTexts() {
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < app.entries.count; ++i) texts.push_back(app.entries.GetAt(i));
    return texts;
}
