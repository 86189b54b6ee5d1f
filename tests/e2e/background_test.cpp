// The program in the background: the main window and its columns come back
// as they were, the notification-area icon toggles the window, "Reside on
// Taskbar" hides it when minimized, and "Run at Startup" keeps a shortcut in
// the Startup folder and starts the program minimized.
#include <algorithm>

#include "tests/e2e/hushcabinet.h"

namespace {

// The order is left, top, width, height. ExpectStoredPlacement and
// StoredValuesRestoreWithinTheRules walk arrays of four in step with this one, so a change of
// order here has to be made there too.
const char* const PlacementNames[] = {"Main_Window_Dim_x", "Main_Window_Dim_y",
                                      "Main_Window_Dim_dx", "Main_Window_Dim_dy"};
// The index is the list column's index. ExpectStoredColumns uses the position in its widths vector
// as the index here, so that vector may hold at most three entries.
const char* const ColumnNames[] = {"Main_Listview_Dim_col0", "Main_Listview_Dim_col1",
                                   "Main_Listview_Dim_col2"};

// Holds what the three groups of tests share: a start that ends with the main window alone, and
// the path of the Startup shortcut.
class Background : public HushcabinetTest {
protected:
    // Starts and closes the greeting log-in dialog.
    void StartWithoutLogIn(App* app) {
        HWND login = NULL;
        // The ASSERT macros leave a function with a plain return, so a helper that uses them has
        // to return void.
        ASSERT_TRUE(StartToLogin(app, &login));
        ClickButton(login, IDCANCEL);
        // The dialog has to be gone before the test goes on, because many tests next check that no
        // dialog is open.
        ASSERT_TRUE(WaitForWindowGone(login));
    }
    std::string ShortcutPath() { return JoinPath(StartupFolder(), ShortcutName); }
};

// The empty subclasses only give the tests separate suite names, so a filter such as Tray.* runs
// one group, while all of them keep the helpers of Background.
class Geometry : public Background {};
class Tray : public Background {};
class Startup : public Background {};

// Formats a rectangle as position and size for failure messages: left 120, top 90, right 760,
// bottom 510 reads "(120, 90) 640 x 420".
std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " +
           std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top);
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The program stores position and size, not the right and bottom edges, so the rectangle is
// converted first: 120, 90, 760, 510 is expected as 120, 90, 640, 420. Both hives must hold the
// same four values.
void ExpectStoredPlacement(const RECT& rect) {
    const int32_t expected[] = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (int i = 0; i < 4; ++i) {
            // Starts at a value that no test expects, so a read that leaves it unset also fails
            // the comparison below.
            int32_t value = -99999;
            // REG_NONE is 0, so a start value of 0 would let an unset type pass the check below;
            // 99 does not.
            DWORD type = 99;
            EXPECT_TRUE(ReadSettingNumber(hive, PlacementNames[i], &value, &type)) << PlacementNames[i];
            EXPECT_EQ(expected[i], value) << PlacementNames[i];
            EXPECT_EQ((DWORD)REG_NONE, type) << PlacementNames[i];
        }
    }
}

// Checks the widths in both hives, as for the placement but without looking at the value type.
void ExpectStoredColumns(const std::vector<int>& widths) {
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        for (size_t i = 0; i < widths.size(); ++i) {
            int32_t value = -99999;
            EXPECT_TRUE(ReadSettingNumber(hive, ColumnNames[i], &value)) << ColumnNames[i];
            EXPECT_EQ(widths[i], value) << ColumnNames[i];
        }
    }
}

// Reads the widths in column order, so the result can go straight to ExpectStoredColumns or be
// compared with the widths of a later run.
std::vector<int> ColumnWidths(const App& app) {
    std::vector<int> widths;
    for (int i = 0; i < 3; ++i) widths.push_back(ListColumnWidth(app.list, i));
    return widths;
}

TEST_F(Geometry, MovedResizedAndNarrowedComeBackAfterARestart) {
    App& app = *NewApp();
    StartWithoutLogIn(&app);
    // Taken before the first drag; the expected results of both drags are worked out from it.
    const RECT start = WindowRect(app.main);

    // Dragged by its caption, then by its lower right corner.
    POINT grip;
    ASSERT_TRUE(FindHitPoint(app.main, HTCAPTION, &grip));
    ASSERT_TRUE(BringToForeground(app.main));
    // The window follows the pointer by the same distance, so 70 to the right and 45 down moves
    // its left edge to start.left + 70, wherever on the caption the press lands.
    ASSERT_TRUE(PressMouseAndMove(app.main, grip.x + 20, grip.y, grip.x + 20 + 70, grip.y + 45));
    bool moved = WaitWithMouseAt(grip.x + 20 + 70, grip.y + 45,
                                 [&] { return WindowRect(app.main).left == start.left + 70; });
    // The button is released before the result is asserted. A failed assertion leaves the test at
    // once, and the mouse button would otherwise stay down for whatever runs next.
    ReleaseMouse();
    ASSERT_TRUE(moved) << "the window was not moved: " << Text(WindowRect(app.main));
    ASSERT_TRUE(WaitForMouseReleased(app.main));
    // The grip point is looked up again because the window, and its corner with it, has moved
    // since the first drag.
    ASSERT_TRUE(FindHitPoint(app.main, HTBOTTOMRIGHT, &grip));
    ASSERT_TRUE(PressMouseAndMove(app.main, grip.x, grip.y, grip.x - 150, grip.y - 100));
    // The first drag changed the position but not the size, so the size at the start, less 150 and
    // 100, is still the right measure here.
    bool resized = WaitWithMouseAt(grip.x - 150, grip.y - 100, [&] {
        RECT r = WindowRect(app.main);
        return r.right - r.left == start.right - start.left - 150 &&
               r.bottom - r.top == start.bottom - start.top - 100;
    });
    ReleaseMouse();
    ASSERT_TRUE(resized) << "the window was not resized: " << Text(WindowRect(app.main));
    ASSERT_TRUE(WaitForMouseReleased(app.main));
    const RECT placed = WindowRect(app.main);
    // The wait during the first drag looked at the left edge only. Dragging the lower right corner
    // leaves the top alone, so the 45 down from the first drag can still be checked here.
    EXPECT_EQ(start.top + 45, placed.top);

    // The first column narrowed by its divider, the third set wider.
    RECT item;
    HWND header = ListHeader(app.list);
    ASSERT_TRUE(ListHeaderItemRect(app.list, 0, &item));
    // The right edge of a RECT lies just outside it, so right - 1 is the last pixel of column 0.
    // The point is in the header's client coordinates and must be converted, since the mouse is
    // moved in screen coordinates.
    POINT divider = {item.right - 1, (item.top + item.bottom) / 2};
    ClientToScreen(header, &divider);
    // Dragging the divider left by 37 takes 37 off the width: a column 120 wide should end at 83.
    const int narrowed = item.right - item.left - 37;
    ASSERT_TRUE(PressMouseAndMove(header, divider.x, divider.y, divider.x - 37, divider.y));
    bool dragged = WaitWithMouseAt(divider.x - 37, divider.y,
                                   [&] { return ListColumnWidth(app.list, 0) == narrowed; });
    ReleaseMouse();
    ASSERT_TRUE(dragged) << "column 0 is " << ListColumnWidth(app.list, 0) << " wide, not " << narrowed;
    // Checked a second time because the release is what ends the header's drag; the width has to
    // hold after it, not just while the button is down.
    ASSERT_TRUE(WaitFor([&] { return ListColumnWidth(app.list, 0) == narrowed; }))
        << "column 0 is " << ListColumnWidth(app.list, 0) << " wide after the release";
    ASSERT_TRUE(WaitForMouseReleased(app.main));
    ASSERT_TRUE(SetListColumnWidth(app.list, 2, 181));
    // Read back from the list rather than written out, so that column 1, which was not touched, is
    // compared as well.
    const std::vector<int> widths = ColumnWidths(app);
    Snap("moved-and-narrowed");
    // The program has to exit before the registry is read, as the values are expected there after
    // the exit.
    ASSERT_TRUE(Exit(&app));
    ExpectStoredPlacement(placed);
    ExpectStoredColumns(widths);

    // A second process has nothing but the stored values to go by, so a match shows that they are
    // read as well as written.
    App& again = *NewApp();
    StartWithoutLogIn(&again);
    EXPECT_TRUE(SameRect(placed, WindowRect(again.main)))
        << "back at " << Text(WindowRect(again.main)) << ", left at " << Text(placed);
    EXPECT_EQ(widths, ColumnWidths(again));
    ASSERT_TRUE(Exit(&again));
}

// The window manager keeps a captioned window between its minimum and maximum
// tracking sizes whatever size the program asks for, so a stored size below
// 20 or far beyond the screen shows only as far as those limits allow.
int Tracked(int size, int minimumMetric, int maximumMetric) {
    // Raises to the minimum first, then cuts to the maximum. With limits of, say, 136 and 1940, a
    // size of 20 gives 136, 5000 gives 1940 and 300 stays 300.
    return std::min(std::max(size, GetSystemMetrics(minimumMetric)), GetSystemMetrics(maximumMetric));
}

RECT Placed(int x, int y, int width, int height) {
    // Only the size is limited, and before the right and bottom edges are worked out from it; x
    // and y are taken as given.
    width = Tracked(width, SM_CXMINTRACK, SM_CXMAXTRACK);
    height = Tracked(height, SM_CYMINTRACK, SM_CYMAXTRACK);
    RECT rect = {x, y, x + width, y + height};
    return rect;
}

TEST_F(Geometry, StoredValuesRestoreWithinTheRules) {
    const RECT work = WorkArea();
    // Keeps positions such as right - 20 well away from 0, so a position that was kept cannot be
    // mistaken for one that was reset to 0.
    ASSERT_GT(work.right, 200);
    struct Case {
        const char* name;
        // The stored values, written to the registry before the start; expected and widths are
        // what the window should then show.
        int32_t x, y, dx, dy;
        int32_t col0, col1, col2;
        RECT expected;   // left, top, right, bottom
        std::vector<int> widths;
    };
    // A position up to 20 short of the work area's edge is kept, and one beyond that becomes 0,
    // each axis by itself: with a right edge of 1920, x = 1900 stays, while 1901 gives 0 and
    // leaves y at 33. Negative positions also become 0. Widths and heights below 20 count as 20,
    // and columns below 10 as 10, so 9 becomes 10 and 11 stays.
    const Case cases[] = {
        {"on the edges", work.right - 20, work.bottom - 20, 300, 200, 50, 60, 70,
         Placed(work.right - 20, work.bottom - 20, 300, 200), {50, 60, 70}},
        {"one past the right edge", work.right - 19, 33, 300, 200, 3, 0, -20,
         Placed(0, 33, 300, 200), {10, 10, 10}},
        {"one past the bottom edge", 44, work.bottom - 19, 300, 200, 100, 100, 100,
         Placed(44, 0, 300, 200), {100, 100, 100}},
        {"negative and too small", -50, -10, 5, 0, 11, 9, 12, Placed(0, 0, 20, 20), {11, 10, 12}},
        {"larger than the screen", 10, 20, 5000, 3000, 100, 100, 100, Placed(10, 20, 5000, 3000),
         {100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The run of the case before stored its own placement when it exited, so the settings are
        // cleared to leave just the values written below.
        DeleteSettingsKey();
        const int32_t placement[] = {c.x, c.y, c.dx, c.dy};
        // Written to HKEY_LOCAL_MACHINE alone, so the case also shows that values found only there
        // are used.
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(WriteSettingNumber(HKEY_LOCAL_MACHINE, PlacementNames[i], placement[i]));
        const int32_t columns[] = {c.col0, c.col1, c.col2};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(WriteSettingNumber(HKEY_LOCAL_MACHINE, ColumnNames[i], columns[i]));
        App& app = *NewApp();
        StartWithoutLogIn(&app);
        EXPECT_TRUE(SameRect(c.expected, WindowRect(app.main)))
            << "placed at " << Text(WindowRect(app.main)) << ", expected " << Text(c.expected);
        EXPECT_EQ(c.widths, ColumnWidths(app));
        ASSERT_TRUE(Exit(&app));
    }
}

TEST_F(Geometry, AColumnOfWidthZeroEndsTheSaving) {
    // The values 80, 81 and 82 differ from each other and from the widths set below, so the check
    // at the end can tell a value that was left alone from one that was written.
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(WriteSettingNumber(hive, ColumnNames[i], 80 + i));
    App& app = *NewApp();
    StartWithoutLogIn(&app);
    ASSERT_TRUE(SetListColumnWidth(app.list, 0, 140));
    // Columns are saved in order up to the first one of width 0. Column 0 is stored as 140, column
    // 1 stops the saving, and column 2 keeps its old 82 although it is now 150 wide.
    ASSERT_TRUE(SetListColumnWidth(app.list, 1, 0));
    ASSERT_TRUE(SetListColumnWidth(app.list, 2, 150));
    ASSERT_TRUE(Exit(&app));
    ExpectStoredColumns({140, 81, 82});
}

TEST_F(Geometry, ClosedMaximizedComesBackAtItsNormalPlace) {
    App& app = *NewApp();
    StartWithoutLogIn(&app);
    ASSERT_TRUE(SetWindowPos(app.main, NULL, 120, 90, 640, 420, SWP_NOZORDER | SWP_NOACTIVATE));
    ASSERT_TRUE(WaitFor([&] { return WindowRect(app.main).left == 120; }));
    // Taken before the window is maximized, as this is the rectangle that must be stored, not the
    // one that fills the screen.
    const RECT normal = WindowRect(app.main);
    ASSERT_TRUE(ClickTitleBarButton(app.main, HTMAXBUTTON));
    ASSERT_TRUE(WaitFor([&] { return IsZoomed(app.main) != 0; })) << "not maximized";
    Snap("maximized");
    ASSERT_TRUE(Exit(&app));
    ExpectStoredPlacement(normal);

    App& again = *NewApp();
    StartWithoutLogIn(&again);
    // The maximized state itself does not come back, just the normal position and size.
    EXPECT_FALSE(IsZoomed(again.main));
    EXPECT_TRUE(SameRect(normal, WindowRect(again.main)))
        << "back at " << Text(WindowRect(again.main)) << ", left at " << Text(normal);
    ASSERT_TRUE(Exit(&again));
}

// The icon's messages, as the shell sends them.
void PostIconMessage(const App& app, WPARAM id, LPARAM mouse) {
    // Posting returns before the window has handled the message, so callers must wait for the
    // effect, or let the posted messages settle when none is expected.
    PostMessageA(app.main, TrayMessage, id, mouse);
}

// Both parts are needed: a window minimized to the taskbar still counts as shown.
bool ShownNormally(const App& app) { return IsShown(app.main) && !IsMinimized(app.main); }

TEST_F(Tray, DoubleClickOnTheIconMinimizesAndRestores) {
    App& app = *NewApp();
    StartWithoutLogIn(&app);
    for (LPARAM button : {(LPARAM)WM_LBUTTONDBLCLK, (LPARAM)WM_RBUTTONDBLCLK}) {
        SCOPED_TRACE(button == WM_LBUTTONDBLCLK ? "left button" : "right button");
        PostIconMessage(app, TrayIconId, button);
        EXPECT_TRUE(WaitFor([&] { return IsMinimized(app.main); })) << "not minimized";
        // Hiding could follow shortly after minimizing. Letting the messages settle first keeps
        // the next check from passing just because it looked too early.
        ASSERT_TRUE(SettlePostedWithNoDialog(app));
        EXPECT_TRUE(IsShown(app.main)) << "hidden with Reside on Taskbar off";
        PostIconMessage(app, TrayIconId, button);
        EXPECT_TRUE(WaitFor([&] { return ShownNormally(app); })) << "not restored";
        EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.main; })) << "not in front";
    }
    // Left clicks, moves, other buttons and other icons do nothing (a right
    // click opens the icon's menu).
    const LPARAM ignored[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_MBUTTONDBLCLK};
    // Nothing visible is expected, so there is nothing to wait for: all the messages are posted,
    // then handled, and the window is looked at once.
    for (LPARAM mouse : ignored) PostIconMessage(app, TrayIconId, mouse);
    // The same double-click minimizes the window when it carries the right id, so here the id
    // alone must make it ignored.
    PostIconMessage(app, TrayIconId + 1, WM_LBUTTONDBLCLK);
    ASSERT_TRUE(SettlePostedWithNoDialog(app));
    EXPECT_TRUE(ShownNormally(app));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Tray, ResideOnTaskbarHidesTheMinimizedWindow) {
    App& app = *NewApp();
    StartWithoutLogIn(&app);
    EXPECT_FALSE(MenuItemChecked(app.main, CmdResideOnTaskbar));
    // The command toggles the option; the check mark is the sign that it has been handled, and
    // must show before the ways of minimizing are tried.
    PostCommand(app.main, CmdResideOnTaskbar);
    ASSERT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdResideOnTaskbar); }));

    enum Way { TitleBarButton, HideCommand, CtrlH, IconDoubleClick };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{TitleBarButton, "minimize button"}, {HideCommand, "Hide"},
                {CtrlH, "Ctrl+H"}, {IconDoubleClick, "icon"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        switch (way.way) {
        case TitleBarButton: ASSERT_TRUE(ClickTitleBarButton(app.main, HTMINBUTTON)); break;
        case HideCommand: PostCommand(app.main, CmdHide); break;
        case CtrlH:
            // Key presses go to the window in front, so the main window has to be brought there
            // first.
            ASSERT_TRUE(BringToForeground(app.main));
            PressKey('H', VK_CONTROL);
            break;
        case IconDoubleClick: PostIconMessage(app, TrayIconId, WM_LBUTTONDBLCLK); break;
        }
        EXPECT_TRUE(WaitFor([&] { return !IsShown(app.main); })) << "the window is still shown";
        if (way.way == TitleBarButton) Snap("only-the-icon-left");
        // Hide on a hidden window does nothing.
        PostCommand(app.main, CmdHide);
        ASSERT_TRUE(SettlePostedWithNoDialog(app));
        EXPECT_FALSE(IsShown(app.main));
        // Whichever way hid the window, the icon has to restore it, and the next round needs it
        // shown again to start from.
        PostIconMessage(app, TrayIconId, WM_RBUTTONDBLCLK);
        EXPECT_TRUE(WaitFor([&] { return ShownNormally(app); })) << "not restored";
        EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == app.main; })) << "not in front";
    }

    // A second start shows the hidden window again.
    ASSERT_TRUE(ClickTitleBarButton(app.main, HTMINBUTTON));
    ASSERT_TRUE(WaitFor([&] { return !IsShown(app.main); }));
    App& second = *NewApp();
    // This process gets no window of its own: it is expected to end with code 0 after having the
    // first one show itself. Starting code at 99 keeps an exit code that was never filled in from
    // passing as 0.
    ASSERT_TRUE(StartProcess(&second.process, exePath, dir));
    DWORD code = 99;
    ASSERT_TRUE(WaitForExit(&second.process, &code));
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(WaitFor([&] { return ShownNormally(app); })) << "not shown by the second start";

    // Off again: minimizing leaves the window on the taskbar, and Hide on a
    // minimized window does nothing.
    PostCommand(app.main, CmdResideOnTaskbar);
    ASSERT_TRUE(WaitFor([&] { return !MenuItemChecked(app.main, CmdResideOnTaskbar); }));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('H', VK_CONTROL);
    // The same key that hid the window above now only minimizes it, as the option is off.
    EXPECT_TRUE(WaitFor([&] { return IsMinimized(app.main); }));
    PostCommand(app.main, CmdHide);
    ASSERT_TRUE(SettlePostedWithNoDialog(app));
    EXPECT_TRUE(IsMinimized(app.main));
    EXPECT_TRUE(IsShown(app.main));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Tray, ResideOnTaskbarIsSavedAtExit) {
    // The order matters, since the second run starts from what the first one stored. The first run
    // finds the option off and turns it on, the second finds it on and turns it off.
    for (int32_t expected : {1, 0}) {
        SCOPED_TRACE(expected ? "turned on" : "turned off again");
        App& app = *NewApp();
        StartWithoutLogIn(&app);
        // Before the toggle the mark must be the opposite of the value expected at exit: unchecked
        // when 1 is to be stored, checked when 0 is.
        EXPECT_EQ(expected == 0, MenuItemChecked(app.main, CmdResideOnTaskbar))
            << "the check mark does not show the stored option";
        PostCommand(app.main, CmdResideOnTaskbar);
        ASSERT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdResideOnTaskbar) == (expected != 0); }));
        ASSERT_TRUE(Exit(&app));
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            int32_t value = -1;
            EXPECT_TRUE(ReadSettingNumber(hive, "Store_On_Taskbar_Only", &value));
            EXPECT_EQ(expected, value);
        }
    }
}

TEST_F(Startup, RunAtStartupCreatesAndRemovesTheShortcut) {
    const std::string link = ShortcutPath();
    // A shortcut left from before would make the first command remove it instead of creating one.
    ASSERT_FALSE(FileExists(link));
    App& app = *NewApp();
    StartWithoutLogIn(&app);
    EXPECT_FALSE(MenuItemChecked(app.main, CmdRunAtStartup));
    PostCommand(app.main, CmdRunAtStartup);
    ASSERT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdRunAtStartup); }));
    ASSERT_TRUE(WaitForFile(link)) << link;
    std::string target, arguments;
    ASSERT_TRUE(ReadShortcutTarget(link, &target, &arguments));
    // Windows paths ignore case, so a target that differs from exePath in case alone still counts
    // as the same file.
    EXPECT_EQ(0, _stricmp(exePath.c_str(), target.c_str()))
        << "points at " << target << ", not at " << exePath;
    // The argument is what tells a start at log-on from a start by hand;
    // AStartByHandIsShownAndGreets shows that the shortcut's presence alone does not minimize the
    // window.
    EXPECT_EQ(StartupArgument, arguments) << "the start at log-on is not marked";

    PostCommand(app.main, CmdRunAtStartup);
    ASSERT_TRUE(WaitFor([&] { return !MenuItemChecked(app.main, CmdRunAtStartup); }));
    EXPECT_TRUE(WaitForFileGone(link));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Startup, AStartWithTheShortcutIsMinimizedUntilTheFirstRestore) {
    ASSERT_TRUE(CreateShortcut(ShortcutPath(), exePath, StartupArgument));
    App& app = *NewApp();
    // Start is used instead of StartToLogin because no log-in dialog may open yet; the greeting
    // waits for the first restore.
    ASSERT_TRUE(Start(&app, NULL, StartupArgument));
    // Minimized and shown: the two are set one after the other.
    EXPECT_TRUE(WaitFor([&] { return IsMinimized(app.main) && IsShown(app.main); }))
        << "not started minimized on the taskbar";
    EXPECT_TRUE(MenuItemChecked(app.main, CmdRunAtStartup));
    EXPECT_TRUE(SettlePostedWithNoDialog(app)) << "a dialog opened before the first restore";
    Snap("started-minimized");

    ASSERT_TRUE(RestoreMain(app));
    HWND login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login) << "no log-in dialog at the first restore";
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    // Only the first restore greets.
    ASSERT_TRUE(MinimizeMain(app));
    ASSERT_TRUE(RestoreMain(app));
    EXPECT_TRUE(SettlePostedWithNoDialog(app));
    ASSERT_TRUE(Exit(&app));
    EXPECT_TRUE(FileExists(ShortcutPath())) << "the shortcut stays until the option is turned off";
}

TEST_F(Startup, WithResideOnTaskbarTooOnlyTheIconIsLeft) {
    ASSERT_TRUE(CreateShortcut(ShortcutPath(), exePath, StartupArgument));
    ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Store_On_Taskbar_Only", 1));
    App& app = *NewApp();
    ASSERT_TRUE(Start(&app, NULL, StartupArgument));
    EXPECT_TRUE(WaitFor([&] { return !IsShown(app.main); })) << "the window is shown";
    // The window is checked again once the messages have settled, so a window that was hidden only
    // for a moment, before being shown, does not pass.
    EXPECT_TRUE(SettlePostedWithNoDialog(app));
    EXPECT_FALSE(IsShown(app.main));
    PostIconMessage(app, TrayIconId, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(WaitFor([&] { return ShownNormally(app); })) << "the icon did not restore it";
    HWND login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login) << "no log-in dialog at the first restore";
    Snap("restored-from-the-icon");
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(Exit(&app));
}

// A start by hand, with the option on (by this release's shortcut or by an
// earlier one without the argument) and with "Reside on Taskbar" on or off,
// always shows the window and greets with the log-in dialog.
TEST_F(Startup, AStartByHandIsShownAndGreets) {
    const struct {
        const char* shortcutArguments;
        int32_t taskbarOnly;
        const char* name;
    } cases[] = {{"", 0, "shortcut of an earlier release"},
                 {"", 1, "earlier shortcut, Reside on Taskbar"},
                 {StartupArgument, 0, "shortcut with the argument"},
                 {StartupArgument, 1, "shortcut with the argument, Reside on Taskbar"}};
    // Shortcut and option are written anew in each round, because the run before stored its own
    // value of the option at exit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(CreateShortcut(ShortcutPath(), exePath, c.shortcutArguments));
        ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Store_On_Taskbar_Only", c.taskbarOnly));
        App& app = *NewApp();
        HWND login = NULL;
        ASSERT_TRUE(StartToLogin(&app, &login));
        EXPECT_TRUE(ShownNormally(app)) << "the window is not shown";
        EXPECT_TRUE(MenuItemChecked(app.main, CmdRunAtStartup));
        ClickButton(login, IDCANCEL);
        ASSERT_TRUE(WaitForWindowGone(login));
        ASSERT_TRUE(Exit(&app));
    }
}

// The check mark follows the shortcut file: when the file cannot be made
// (a folder of that name is in the way) or cannot be deleted (it is
// read-only), an error says so and the mark stays as it was.
TEST_F(Startup, TheCheckMarkChangesOnlyWithTheShortcut) {
    const std::string link = ShortcutPath();
    const char* const text = "The startup shortcut could not be changed.";
    // The flag is the state the option has at the start. With false a folder takes the shortcut's
    // name, so the file cannot be created; with true the shortcut exists but is read-only, which
    // makes Windows refuse to delete it.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "cannot be deleted" : "cannot be made");
        if (on) {
            ASSERT_TRUE(CreateShortcut(link, exePath, StartupArgument));
            ASSERT_TRUE(SetFileAttributesA(link.c_str(), FILE_ATTRIBUTE_READONLY));
        } else {
            ASSERT_TRUE(CreateDirectoryA(link.c_str(), NULL));
        }
        App& app = *NewApp();
        StartWithoutLogIn(&app);
        // A folder with the shortcut's name does not count as the shortcut, so the mark is off in
        // the first round.
        EXPECT_EQ(on, MenuItemChecked(app.main, CmdRunAtStartup));
        PostCommand(app.main, CmdRunAtStartup);
        EXPECT_TRUE(ExpectErrorBox(app, app.main, ErrorCaption, text));
        EXPECT_TRUE(SettleWithNoDialog(app));
        EXPECT_EQ(on, MenuItemChecked(app.main, CmdRunAtStartup)) << "the check mark moved";
        DWORD attributes = GetFileAttributesA(link.c_str());
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, attributes) << "the shortcut is gone";
        // Whatever was there must still be of the same kind: a file when the option was on, a
        // folder when it was off.
        EXPECT_EQ(on, attributes != INVALID_FILE_ATTRIBUTES &&
                          !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            << "not a file as before";

        // Once the way is clear the option follows the command again.
        if (on)
            ASSERT_TRUE(SetFileAttributesA(link.c_str(), FILE_ATTRIBUTE_NORMAL));
        else
            ASSERT_TRUE(RemoveDirectoryA(link.c_str()));
        // The same command now has to succeed: the mark changes to the opposite of on, and the
        // file is gone or there to match.
        PostCommand(app.main, CmdRunAtStartup);
        EXPECT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdRunAtStartup) != on; }));
        EXPECT_TRUE(on ? WaitForFileGone(link) : WaitForFile(link));
        EXPECT_TRUE(SettleWithNoDialog(app));
        ASSERT_TRUE(Exit(&app));
        // Removes the shortcut that the first round has just created. In the second round it is
        // already gone and the call does nothing, so its result is not looked at.
        DeleteFileA(link.c_str());
    }
}

// Without the notification-area icon (the shell refused it) nothing hides
// the window: minimizing and Hide leave it on the taskbar. When the taskbar
// is made anew the icon is added again, and hiding works once more, also
// after a second such message while the icon is still there. (The program's
// own next try is put off beyond the test.)
TEST_F(Tray, WithoutTheIconTheWindowIsMinimizedNotHidden) {
    App& app = *NewApp();
    HWND login = NULL;
    // The variables form a block in which each entry ends with a zero and an empty entry ends the
    // list; treating it as an ordinary string would cut it at the first zero. One refusal covers
    // the add at the start, so the next add succeeds, and 3600000 ms puts the program's own retry
    // an hour away.
    ASSERT_TRUE(Start(&app, "HC_TEST_REFUSE_TRAY_ADDS=1\0HC_TEST_TRAY_RETRY_MS=3600000\0\0"));
    ASSERT_TRUE((login = WaitForDialog(app.pid, LoginCaption)) != NULL);
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    PostCommand(app.main, CmdResideOnTaskbar);
    ASSERT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdResideOnTaskbar); }));

    enum Way { TitleBarButton, HideCommand, CtrlH };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{TitleBarButton, "minimize button"}, {HideCommand, "Hide"}, {CtrlH, "Ctrl+H"}};
    // Returns whether the step worked instead of asserting, since the ASSERT macros cannot be used
    // in a function that returns a value. The caller asserts on the result.
    auto minimize = [&](Way way) {
        switch (way) {
        case TitleBarButton: return ClickTitleBarButton(app.main, HTMINBUTTON);
        case HideCommand: return PostCommand(app.main, CmdHide);
        case CtrlH: return BringToForeground(app.main) && PressKey('H', VK_CONTROL);
        }
        return false;
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(minimize(way.way));
        EXPECT_TRUE(WaitFor([&] { return IsMinimized(app.main); })) << "not minimized";
        ASSERT_TRUE(SettlePostedWithNoDialog(app));
        EXPECT_TRUE(IsShown(app.main)) << "hidden without an icon to bring it back";
        // There is no icon to double-click here, so the window is restored directly.
        ASSERT_TRUE(RestoreMain(app));
    }
    Snap("minimized-without-icon");

    // Windows gives the same number for this name to every program in the session, so the test can
    // post the message that the shell sends when it makes a new taskbar.
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    for (int message = 1; message <= 2; ++message) {
        SCOPED_TRACE(message == 1 ? "icon added again" : "icon still there");
        ASSERT_TRUE(PostMessageA(app.main, taskbarCreated, 0, 0));
        // The icon must have been added before the window is minimized; otherwise the window would
        // stay on the taskbar as in the rounds above.
        ASSERT_TRUE(SettlePostedWithNoDialog(app));
        ASSERT_TRUE(minimize(TitleBarButton));
        EXPECT_TRUE(WaitFor([&] { return !IsShown(app.main); })) << "not hidden with the icon back";
        PostIconMessage(app, TrayIconId, WM_LBUTTONDBLCLK);
        EXPECT_TRUE(WaitFor([&] { return ShownNormally(app); })) << "the icon did not restore it";
    }
    ASSERT_TRUE(Exit(&app));
}

// A shell that refuses the icon at the start (it is not up yet) gets it
// again until it takes it: then minimizing with "Reside on Taskbar" hides
// the window, and the icon brings it back.
TEST_F(Tray, AnIconRefusedAtTheStartIsAddedOnceTheShellTakesIt) {
    App& app = *NewApp();
    HWND login = NULL;
    // The first three adds are refused and the fourth is taken. With a try every 200 ms the icon
    // should come some 600 ms after the first attempt.
    ASSERT_TRUE(Start(&app, "HC_TEST_REFUSE_TRAY_ADDS=3\0HC_TEST_TRAY_RETRY_MS=200\0\0"));
    ASSERT_TRUE((login = WaitForDialog(app.pid, LoginCaption)) != NULL);
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    PostCommand(app.main, CmdResideOnTaskbar);
    ASSERT_TRUE(WaitFor([&] { return MenuItemChecked(app.main, CmdResideOnTaskbar); }));
    // Each minimize that still finds no icon leaves the window shown; once
    // the icon is there, it hides.
    EXPECT_TRUE(WaitFor([&] {
        // A try that came before the icon leaves the window minimized, so it is restored before
        // the next click on the minimize button.
        if (!ShownNormally(app) && !RestoreMain(app)) return false;
        if (!ClickTitleBarButton(app.main, HTMINBUTTON)) return false;
        // The inner wait is kept short, at 500 against 20000 for the whole, so that a try without
        // the icon gives up soon and leaves time for many more.
        return WaitFor([&] { return !IsShown(app.main); }, 500);
    }, 20000)) << "the icon never came: the window is never hidden";
    PostIconMessage(app, TrayIconId, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(WaitFor([&] { return ShownNormally(app); })) << "the icon did not restore it";
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
