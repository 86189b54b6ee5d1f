// Window placement and column widths on a real top-level window and a real
// report list view, stored in the real registry.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <vector>

#include "settings/settingsstore.h"
#include "testkey.h"

namespace {

// Runs the store's saving and restoring of window placement and column widths against a live
// window holding a three-column list view, then reads the outcome back from the window and from
// both registry hives. GeometryTest builds window and list afresh for each test on top of the
// fixture that owns the registry key, and MovedWorkArea adds a work area that starts away from the
// screen's corner. A test moves the window or plants numbers, calls the store, lets pending
// messages run and compares. The two prefixes are the front part of the value names, so
// "Main_Window_Dim" gives "Main_Window_Dim_x" and "Main_Listview_Dim" gives
// "Main_Listview_Dim_col0".
const char* const WindowPrefix = "Main_Window_Dim";
const char* const ListPrefix = "Main_Listview_Dim";

// The window takes exactly the rectangle it is asked for: the default size
// limits of the window manager would hide what the restore asked.
LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // DefWindowProc answers this message by asking for the minimum and maximum sizes and clamping
    // to them. Swallowing it lets sizes such as 20 x 20 or 5000 x 3000 through unchanged.
    if (message == WM_WINDOWPOSCHANGING) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterTestClass() {
    // SetUp runs for each test, but a class name can be registered only once in the process. The
    // flag takes the result of RegisterClassA, so a failed registration is tried again by the next
    // test.
    static bool registered = false;
    if (registered) return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    // The list view class has to be registered before SetUp can create a window of it.
    InitCommonControlsEx(&controls);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = TestWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = "HushcabinetGeometryTest";
    registered = RegisterClassA(&windowClass) != 0;
}

class GeometryTest : public TestKeyFixture {
protected:
    void SetUp() override {
        // The base goes first: it clears the test's registry key and gives the store its path.
        TestKeyFixture::SetUp();
        RegisterTestClass();
        window = CreateWindowExA(0, "HushcabinetGeometryTest", "Geometry test", WS_OVERLAPPEDWINDOW,
                                 100, 100, 640, 480, nullptr, nullptr, GetModuleHandleA(nullptr),
                                 nullptr);
        // After a fatal failure in SetUp the test body is skipped but TearDown still runs, which
        // is why TearDown asks whether there is a window.
        ASSERT_NE(window, nullptr);
        listView = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0,
                                   600, 400, window, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(listView, nullptr);
        const char* titles[] = {"Description", "Username", "Password"};
        for (int i = 0; i < 3; ++i) {
            LVCOLUMNA column = {};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = 100;
            column.pszText = const_cast<char*>(titles[i]);
            // The message returns the index of the new column, or -1 on failure, so comparing with
            // i also proves that the columns stand in order.
            ASSERT_EQ(SendMessageA(listView, LVM_INSERTCOLUMNA, i, (LPARAM)&column), i);
        }
        // Shown without being activated, so a test run does not take the focus from another
        // window.
        ShowWindow(window, SW_SHOWNOACTIVATE);
        Pump();
    }
    void TearDown() override {
        // The list view is a child and goes with its parent, so it needs no destroying of its own.
        if (window) DestroyWindow(window);
        TestKeyFixture::TearDown();
    }

    // Empties the thread's message queue without waiting, so that queries afterwards see the
    // effect of posted messages too.
    static void Pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }

    // The normal rectangle is the restored one even while the window is maximized. Windows gives
    // it relative to the work area, so it equals screen coordinates only when the work area starts
    // at 0, 0.
    RECT NormalRect() {
        WINDOWPLACEMENT placement = {};
        // GetWindowPlacement fails unless the length is filled in first.
        placement.length = sizeof placement;
        EXPECT_TRUE(GetWindowPlacement(window, &placement));
        return placement.rcNormalPosition;
    }

    void PlaceAt(int x, int y, int width, int height) {
        ASSERT_TRUE(SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE));
        Pump();
    }

    std::vector<int> ColumnWidths() {
        std::vector<int> widths;
        for (int i = 0; i < 3; ++i) {
            widths.push_back((int)SendMessageA(listView, LVM_GETCOLUMNWIDTH, i, 0));
        }
        return widths;
    }

    void SetColumnWidths(int a, int b, int c) {
        int widths[] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(SendMessageA(listView, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(widths[i], 0)));
        }
        // Read back to prove that the control took each width, 0 included, so that a later
        // difference comes from the store and not from the list view.
        ASSERT_EQ(ColumnWidths(), (std::vector<int>{a, b, c}));
    }

    // Numbers are expected in both hives alike. A missing value ends this helper only; the calling
    // test goes on and is reported as failed.
    void ExpectStored(const char* name, int32_t expected) {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            int32_t value = 0;
            ASSERT_TRUE(GetNumber(root, name, &value)) << name;
            EXPECT_EQ(value, expected) << name;
        }
    }

    void ExpectNormalRect(int left, int top, int right, int bottom) {
        RECT rect = NormalRect();
        EXPECT_EQ(rect.left, left);
        EXPECT_EQ(rect.top, top);
        EXPECT_EQ(rect.right, right);
        EXPECT_EQ(rect.bottom, bottom);
    }

    static RECT WorkArea() {
        RECT area = {};
        EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
        return area;
    }

    HWND window = nullptr;
    HWND listView = nullptr;
};

// With no values in the registry both restores must change nothing. The rectangle stays at 130 +
// 500 = 630 on the right and 90 + 350 = 440 at the bottom, and the widths keep the 100 given in
// SetUp.
TEST_F(GeometryTest, WithNothingStoredTheWindowStaysPut) {
    PlaceAt(130, 90, 500, 350);
    store.RestoreWindowPlacement(WindowPrefix, window, true, true);
    Pump();
    ExpectNormalRect(130, 90, 630, 440);
    store.RestoreColumnWidths(ListPrefix, listView, 3);
    EXPECT_EQ(ColumnWidths(), (std::vector<int>{100, 100, 100}));
}

TEST_F(GeometryTest, SavedPlacementAndWidthsComeBack) {
    PlaceAt(150, 120, 500, 400);
    SetColumnWidths(120, 80, 200);
    store.SaveWindowPlacement(WindowPrefix, window, true, true);
    store.SaveColumnWidths(ListPrefix, listView, 3);
    ExpectStored("Main_Window_Dim_x", 150);
    ExpectStored("Main_Window_Dim_y", 120);
    ExpectStored("Main_Window_Dim_dx", 500);
    ExpectStored("Main_Window_Dim_dy", 400);
    ExpectStored("Main_Listview_Dim_col0", 120);
    ExpectStored("Main_Listview_Dim_col1", 80);
    ExpectStored("Main_Listview_Dim_col2", 200);

    // Everything is changed between save and restore, so the numbers expected below cannot simply
    // be left over.
    PlaceAt(10, 20, 300, 200);
    SetColumnWidths(100, 100, 100);
    store.RestoreWindowPlacement(WindowPrefix, window, true, true);
    store.RestoreColumnWidths(ListPrefix, listView, 3);
    Pump();
    ExpectNormalRect(150, 120, 650, 520);
    EXPECT_EQ(ColumnWidths(), (std::vector<int>{120, 80, 200}));
}

// All four numbers are stored, so the two flags alone decide what is used. With position only, the
// 300 x 200 window lands at 200, 210 and ends at 500, 410; with size only, it stays at 10, 20 and
// grows to 700 x 500, ending at 710, 520.
TEST_F(GeometryTest, PositionOnlyOrSizeOnlyLeavesTheOtherAlone) {
    store.WriteNumber("Main_Window_Dim_x", 200);
    store.WriteNumber("Main_Window_Dim_y", 210);
    store.WriteNumber("Main_Window_Dim_dx", 700);
    store.WriteNumber("Main_Window_Dim_dy", 500);

    PlaceAt(10, 20, 300, 200);
    store.RestoreWindowPlacement(WindowPrefix, window, true, false);
    Pump();
    ExpectNormalRect(200, 210, 500, 410);

    PlaceAt(10, 20, 300, 200);
    store.RestoreWindowPlacement(WindowPrefix, window, false, true);
    Pump();
    ExpectNormalRect(10, 20, 710, 520);
}

TEST_F(GeometryTest, StoredValuesOffTheWorkAreaAndBelowTheMinimums) {
    RECT area = WorkArea();
    store.WriteNumber("Main_Window_Dim_x", area.right - 20);   // stays
    store.WriteNumber("Main_Window_Dim_y", area.bottom - 19);  // one beyond: 0
    store.WriteNumber("Main_Window_Dim_dx", 5);
    store.WriteNumber("Main_Window_Dim_dy", 0);
    store.WriteNumber("Main_Listview_Dim_col0", 3);
    store.WriteNumber("Main_Listview_Dim_col1", 0);
    store.WriteNumber("Main_Listview_Dim_col2", -20);

    store.RestoreWindowPlacement(WindowPrefix, window, true, true);
    store.RestoreColumnWidths(ListPrefix, listView, 3);
    Pump();
    // The sizes 5 and 0 are both raised to 20, so the right edge is area.right - 20 + 20 and the
    // bottom is 0 + 20. Each of the column widths 3, 0 and -20 is raised to 10.
    ExpectNormalRect(area.right - 20, 0, area.right, 20);
    EXPECT_EQ(ColumnWidths(), (std::vector<int>{10, 10, 10}));

    // Now x is the one that lies a pixel too far and y is negative, and both fall back to 0. Sizes
    // have a lower limit but no upper one here: 5000 x 3000 is used as stored.
    store.WriteNumber("Main_Window_Dim_x", area.right - 19);
    store.WriteNumber("Main_Window_Dim_y", -40);
    store.WriteNumber("Main_Window_Dim_dx", 5000);
    store.WriteNumber("Main_Window_Dim_dy", 3000);
    store.RestoreWindowPlacement(WindowPrefix, window, true, true);
    Pump();
    ExpectNormalRect(0, 0, 5000, 3000);
}

// The save has to take the normal rectangle. The rectangle on screen would store the maximized
// size, and the next start would open a huge window that is not maximized.
TEST_F(GeometryTest, MaximizedWindowSavesItsNormalRectangle) {
    PlaceAt(160, 140, 420, 300);
    ShowWindow(window, SW_SHOWMAXIMIZED);
    Pump();
    ASSERT_TRUE(IsZoomed(window));
    RECT shown;
    GetWindowRect(window, &shown);
    ASSERT_NE(shown.right - shown.left, 420);  // really larger than its normal size

    store.SaveWindowPlacement(WindowPrefix, window, true, true);
    ExpectStored("Main_Window_Dim_x", 160);
    ExpectStored("Main_Window_Dim_y", 140);
    ExpectStored("Main_Window_Dim_dx", 420);
    ExpectStored("Main_Window_Dim_dy", 300);
}

// A work area that does not start at 0, as with the taskbar at the top and
// the left; set for this process only and put back afterwards.
class MovedWorkArea : public GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &original, 0));
        // Only the left and top edges move; the far edges stay, so limits measured from them hold
        // as before.
        RECT moved = {100, 60, original.right, original.bottom};
        // The final 0 keeps the change out of the user's profile and sends no broadcast about it.
        ASSERT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &moved, 0));
        RECT now = WorkArea();
        ASSERT_EQ(now.left, 100);
        ASSERT_EQ(now.top, 60);
    }
    void TearDown() override {
        SystemParametersInfoA(SPI_SETWORKAREA, 0, &original, 0);
        GeometryTest::TearDown();
    }
    // Gives true screen coordinates, unlike NormalRect. With this work area a window at 300, 200
    // on screen has its normal rectangle at 200, 140.
    RECT OnScreen() {
        RECT rect = {};
        EXPECT_TRUE(GetWindowRect(window, &rect));
        return rect;
    }
    RECT original = {};
};

TEST_F(MovedWorkArea, ThePositionRoundTripsInScreenCoordinates) {
    // Saved and restored a few times over: nothing creeps.
    PlaceAt(300, 200, 500, 400);
    // If saving and restoring used different coordinates, the window would shift by 100 and 60 in
    // each round, so repeating it makes even a one-way slip visible.
    for (int round = 0; round < 3; ++round) {
        store.SaveWindowPlacement(WindowPrefix, window, true, true);
        ExpectStored("Main_Window_Dim_x", 300);
        ExpectStored("Main_Window_Dim_y", 200);
        PlaceAt(10, 20, 300, 200);
        store.RestoreWindowPlacement(WindowPrefix, window, true, true);
        Pump();
        RECT shown = OnScreen();
        EXPECT_EQ(shown.left, 300) << "round " << round;
        EXPECT_EQ(shown.top, 200) << "round " << round;
        EXPECT_EQ(shown.right - shown.left, 500);
    }

    // Closed while maximized: the normal rectangle, in the same coordinates.
    PlaceAt(320, 210, 420, 300);
    ShowWindow(window, SW_SHOWMAXIMIZED);
    Pump();
    ASSERT_TRUE(IsZoomed(window));
    // The normal rectangle reads 220, 150 here, so the save has to add the work area's corner to
    // arrive at 320, 210.
    store.SaveWindowPlacement(WindowPrefix, window, true, true);
    ExpectStored("Main_Window_Dim_x", 320);
    ExpectStored("Main_Window_Dim_y", 210);
}

// Both coordinates lie before the work area, 50 under 100 and 59 under 60, and each comes back on
// its own edge instead of on 0.
TEST_F(MovedWorkArea, ACornerOffTheWorkAreaComesBackOnItsEdges) {
    store.WriteNumber("Main_Window_Dim_x", 50);                // under the left taskbar
    store.WriteNumber("Main_Window_Dim_y", 59);                // one above the work area
    store.RestoreWindowPlacement(WindowPrefix, window, true, false);
    Pump();
    RECT shown = OnScreen();
    EXPECT_EQ(shown.left, 100);
    EXPECT_EQ(shown.top, 60);

    // The last accepted start is 20 from the far edge, so 19 is refused and x returns to 100. The
    // valid y of 61 is kept, which shows that the two are judged separately.
    store.WriteNumber("Main_Window_Dim_x", original.right - 19);  // within 20 of the far edge
    store.WriteNumber("Main_Window_Dim_y", 61);
    store.RestoreWindowPlacement(WindowPrefix, window, true, false);
    Pump();
    shown = OnScreen();
    EXPECT_EQ(shown.left, 100);
    EXPECT_EQ(shown.top, 61);
}

// The save ends at the first column of width 0. Column 0 is written as 120, while 77 and 88 stay
// as planted, and the 200 of the last column is not stored although it is valid.
TEST_F(GeometryTest, ColumnOfWidthZeroStopsTheSave) {
    store.WriteNumber("Main_Listview_Dim_col1", 77);
    store.WriteNumber("Main_Listview_Dim_col2", 88);
    SetColumnWidths(120, 0, 200);
    store.SaveColumnWidths(ListPrefix, listView, 3);
    ExpectStored("Main_Listview_Dim_col0", 120);
    ExpectStored("Main_Listview_Dim_col1", 77);
    ExpectStored("Main_Listview_Dim_col2", 88);

    SetColumnWidths(100, 100, 100);
    store.RestoreColumnWidths(ListPrefix, listView, 3);
    // The restore reads what the registry now holds, a mix of the new 120 and the two older
    // widths.
    EXPECT_EQ(ColumnWidths(), (std::vector<int>{120, 77, 88}));
}

}  // namespace
