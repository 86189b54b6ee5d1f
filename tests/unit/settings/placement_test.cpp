// Geometry rules: value names, what is saved from a window's normal rectangle,
// where a window is put back, and the column width loops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakeregistry.h"
#include "settings/placement.h"

namespace {

// Gives each test its own empty registry and a store that reaches it through the fake operations.
// A test may swap in another registry with UseFakeRegistry; the store needs no change, because the
// operations look up the current registry on every call.
class PlacementTest : public ::testing::Test {
protected:
    // The pointer behind the fake operations outlives a test, so it has to be aimed at this
    // fixture's registry before the store is used.
    void SetUp() override {
        UseFakeRegistry(&reg);
        PrepareStore(&store);
    }
    // Looks at reg alone: keys opened on a registry that a test swaps in are not counted here.
    void TearDown() override { EXPECT_EQ(reg.openKeys, 0); }

    // A missing value, or one that is not 4 bytes long, records a failure with its name and yields
    // 0; the test goes on.
    int32_t Stored(Hive hive, const char* name) {
        int32_t value = 0;
        EXPECT_TRUE(reg.NumberOf(hive, name, &value)) << name;
        return value;
    }

    FakeRegistry reg;
    SettingsStore store;
};

TEST(ValueNames, AreBuiltFromThePrefix) {
    char name[ValueNameCapacity];
    ASSERT_TRUE(BuildValueName(name, sizeof name, "Main_Window_Dim", "_dx"));
    EXPECT_STREQ(name, "Main_Window_Dim_dx");
    ASSERT_TRUE(BuildColumnValueName(name, sizeof name, "Main_Listview_Dim", 2));
    EXPECT_STREQ(name, "Main_Listview_Dim_col2");

    char small[8];
    EXPECT_TRUE(BuildValueName(small, sizeof small, "abcd", "_dx"));  // 7 + terminator
    // "abcde_dx" has 8 characters and would need 9 bytes with its terminator, so the builder must
    // refuse rather than cut the name short.
    EXPECT_FALSE(BuildValueName(small, sizeof small, "abcde", "_dx"));
    EXPECT_TRUE(BuildColumnValueName(small, sizeof small, "a", 1));  // "a_col1"
    EXPECT_TRUE(BuildColumnValueName(small, sizeof small, "a", 10));  // "a_col10"
    // One character more than the case above: "ab_col10" fills all 8 bytes and leaves no room for
    // the terminator.
    EXPECT_FALSE(BuildColumnValueName(small, sizeof small, "ab", 10));
}

TEST_F(PlacementTest, SavesCornerAndSizeOfTheNormalRectangleInBothHives) {
    // The rectangle is given as left, top, right, bottom, while the stored values are a corner and
    // a size: 632 - (-8) = 640 and 530 - 50 = 480. The negative left edge is saved as it is;
    // limits apply only when restoring.
    SavePlacementValues(&store, "Main_Window_Dim", {-8, 50, 632, 530}, true, true);
    for (Hive hive : {HiveLocalMachine, HiveCurrentUser}) {
        EXPECT_EQ(Stored(hive, "Main_Window_Dim_x"), -8);
        EXPECT_EQ(Stored(hive, "Main_Window_Dim_y"), 50);
        EXPECT_EQ(Stored(hive, "Main_Window_Dim_dx"), 640);
        EXPECT_EQ(Stored(hive, "Main_Window_Dim_dy"), 480);
    }
    // The order is fixed too: corner before size, and for each value the local machine before the
    // current user.
    EXPECT_EQ(reg.CallsOf("set"), (std::vector<std::string>{
                                      "LM:Main_Window_Dim_x", "CU:Main_Window_Dim_x",
                                      "LM:Main_Window_Dim_y", "CU:Main_Window_Dim_y",
                                      "LM:Main_Window_Dim_dx", "CU:Main_Window_Dim_dx",
                                      "LM:Main_Window_Dim_dy", "CU:Main_Window_Dim_dy"}));
}

TEST_F(PlacementTest, SavesOnlyWhatIsAskedFor) {
    SavePlacementValues(&store, "P", {1, 2, 3, 4}, true, false);
    EXPECT_EQ(reg.CallsOf("set"), (std::vector<std::string>{"LM:P_x", "CU:P_x", "LM:P_y", "CU:P_y"}));
    // Drops the log of the first save, so that the next expectation sees the size values alone.
    reg.calls.clear();
    SavePlacementValues(&store, "P", {1, 2, 3, 4}, false, true);
    EXPECT_EQ(reg.CallsOf("set"),
              (std::vector<std::string>{"LM:P_dx", "CU:P_dx", "LM:P_dy", "CU:P_dy"}));
}

// Marks a value that is not to be stored. A table row therefore cannot store INT32_MIN itself,
// which is why the most negative size tried is INT32_MIN + 1.
const int32_t Absent = INT32_MIN;

// One row of the restore table: the window's current rectangle, what the registry holds, what the
// caller asks for, and the resulting x, y, width, height and flags. In the rows the flags are 4
// when both parts are applied, 5 for position only, 6 for size only and 7 for neither.
struct RestoreCase {
    const char* what;
    PlacementRect normal;
    int32_t x, y, dx, dy;  // stored values, Absent for none
    bool workArea;         // readable, 1280 x 1024
    bool position, size;
    WindowPosition expected;
};

const PlacementRect Normal = {100, 80, 740, 560};  // 640 x 480

// Each axis is limited on its own. With a right edge of 1280 the last x that stays is 1280 - 20 =
// 1260, and 1261 goes to 0; with a bottom of 1024 the last y is 1004. A part that is not asked for
// keeps the current rectangle, whatever is stored. The corner limits also apply when nothing is
// stored: {-8, -8, 792, 592} moves to 0, 0 and keeps its 800 x 600.
const RestoreCase RestoreCases[] = {
    {"first run keeps the current rectangle", Normal, Absent, Absent, Absent, Absent, true, true, true,
     {100, 80, 640, 480, 4}},
    {"first run still lifts a negative corner", {-8, -8, 792, 592}, Absent, Absent, Absent, Absent,
     true, true, true, {0, 0, 800, 600, 4}},
    {"stored rectangle applied", Normal, 300, 200, 900, 700, true, true, true, {300, 200, 900, 700, 4}},
    {"x at work-area right - 20 stays", Normal, 1260, 300, Absent, Absent, true, true, true,
     {1260, 300, 640, 480, 4}},
    {"x one beyond goes to 0, y keeps", Normal, 1261, 300, Absent, Absent, true, true, true,
     {0, 300, 640, 480, 4}},
    {"y at work-area bottom - 20 stays", Normal, 300, 1004, Absent, Absent, true, true, true,
     {300, 1004, 640, 480, 4}},
    {"y one beyond goes to 0, x keeps", Normal, 300, 1005, Absent, Absent, true, true, true,
     {300, 0, 640, 480, 4}},
    {"far beyond the right edge comes back at the left edge", Normal, 1500, 40, Absent, Absent, true, true,
     true, {0, 40, 640, 480, 4}},
    {"negative corner becomes 0", Normal, -100, -1, Absent, Absent, true, true, true,
     {0, 0, 640, 480, 4}},
    {"work area unreadable: only the below-zero rule", Normal, 5000, -3, Absent, Absent, false,
     true, true, {5000, 0, 640, 480, 4}},
    {"width 5 and height 0 become 20", Normal, Absent, Absent, 5, 0, true, true, true,
     {100, 80, 20, 20, 4}},
    {"negative sizes become 20", Normal, Absent, Absent, -30, INT32_MIN + 1, true, true, true,
     {100, 80, 20, 20, 4}},
    {"large size applied unchanged", Normal, 10, 10, 5000, 4000, true, true, true,
     {10, 10, 5000, 4000, 4}},
    {"size only at 19 and 20", Normal, Absent, Absent, 19, 20, true, false, true,
     {100, 80, 20, 20, 6}},
    {"neither: nothing read, no move and no size", Normal, 300, 200, 900, 700, true, false, false,
     {100, 80, 640, 480, 7}},
    {"position only: size stays current", Normal, 300, 200, 5, 5, true, true, false,
     {300, 200, 640, 480, 5}},
    {"size only: position stays current", Normal, 5000, -50, 900, 700, true, false, true,
     {100, 80, 900, 700, 6}},
};

TEST_F(PlacementTest, RestoredPlacementTable) {
    const PlacementRect workArea = {0, 0, 1280, 1024};
    for (const RestoreCase& c : RestoreCases) {
        // A new registry for each row keeps the values of one row from showing up in the next,
        // where they would stand in for absent ones.
        FakeRegistry fresh;
        UseFakeRegistry(&fresh);
        // Split between the hives: the fallback to the current user applies.
        if (c.x != Absent) fresh.PutNumber(HiveLocalMachine, "Main_Window_Dim_x", c.x);
        if (c.y != Absent) fresh.PutNumber(HiveCurrentUser, "Main_Window_Dim_y", c.y);
        if (c.dx != Absent) fresh.PutNumber(HiveLocalMachine, "Main_Window_Dim_dx", c.dx);
        if (c.dy != Absent) fresh.PutNumber(HiveCurrentUser, "Main_Window_Dim_dy", c.dy);

        // Starts from values that no row expects, so a field the call leaves unwritten fails the
        // comparison.
        WindowPosition got = {-1, -1, -1, -1, 0};
        ASSERT_TRUE(RestoredPlacement(&store, "Main_Window_Dim", c.normal,
                                      c.workArea ? &workArea : nullptr, c.position, c.size, &got))
            << c.what;
        EXPECT_EQ(got.x, c.expected.x) << c.what;
        EXPECT_EQ(got.y, c.expected.y) << c.what;
        EXPECT_EQ(got.width, c.expected.width) << c.what;
        EXPECT_EQ(got.height, c.expected.height) << c.what;
        EXPECT_EQ(got.flags, c.expected.flags) << c.what;
        EXPECT_EQ(fresh.openKeys, 0) << c.what;
    }
    // The last row's registry is gone once the loop ends, so the operations must point back at one
    // that still lives.
    UseFakeRegistry(&reg);
}

// The work area of the monitor the window comes back on, which need not
// start at 0: a taskbar at the top or left, or a monitor left of or above the
// primary one (negative coordinates).
struct WorkAreaCase {
    const char* what;
    PlacementRect workArea;
    int32_t x, y;
    int32_t expectedX, expectedY;
};

// A corner outside on one axis goes to the near edge of that axis, not to 0. In the fourth row x
// may reach 1024 - 20 = 1004 and stays, while y 749 passes 768 - 20 = 748 and becomes 100. Left of
// the primary the right edge is 0, so the last x is -20, and -19 goes to -1920. Above it the last
// y is -40 - 20 = -60, so 10 goes to -1080.
const WorkAreaCase WorkAreaCases[] = {
    {"inside a work area moved by a left and top taskbar", {200, 100, 1024, 768}, 300, 150, 300, 150},
    {"on its near edges stays", {200, 100, 1024, 768}, 200, 100, 200, 100},
    {"left of and above it goes to its near edges", {200, 100, 1024, 768}, 199, 99, 200, 100},
    {"far edges minus 20 stay, one more goes to the near edge", {200, 100, 1024, 768}, 1004, 749,
     1004, 100},
    {"monitor left of the primary keeps negative corners", {-1920, 0, 0, 1040}, -1500, 40, -1500, 40},
    {"monitor left of the primary: beyond its far edge", {-1920, 0, 0, 1040}, -19, 1021, -1920, 0},
    {"monitor above the primary", {0, -1080, 1920, -40}, 100, -1000, 100, -1000},
    {"monitor above the primary: corner on the primary", {0, -1080, 1920, -40}, 100, 10, 100, -1080},
};

TEST_F(PlacementTest, TheChosenMonitorsWorkAreaLimitsBothWays) {
    for (const WorkAreaCase& c : WorkAreaCases) {
        FakeRegistry fresh;
        UseFakeRegistry(&fresh);
        // Only the corner is stored, so the size comes from Normal.
        fresh.PutNumber(HiveLocalMachine, "W_x", c.x);
        fresh.PutNumber(HiveLocalMachine, "W_y", c.y);
        WindowPosition got;
        ASSERT_TRUE(RestoredPlacement(&store, "W", Normal, &c.workArea, true, true, &got)) << c.what;
        EXPECT_EQ(got.x, c.expectedX) << c.what;
        EXPECT_EQ(got.y, c.expectedY) << c.what;
        EXPECT_EQ(got.width, 640) << c.what;   // the size is never limited by the work area
    }
    UseFakeRegistry(&reg);
}

TEST_F(PlacementTest, StoredPlacementIsTheUnlimitedRectangleTheMonitorIsChosenBy) {
    // A window left on a monitor to the right, far off the primary one.
    reg.PutNumber(HiveLocalMachine, "W_x", 2100);
    reg.PutNumber(HiveLocalMachine, "W_y", -30);
    reg.PutNumber(HiveLocalMachine, "W_dx", 5);
    WindowPosition got;
    // No limit applies at this stage: the negative y and the width of 5 come back as stored, and
    // the height, which is absent, comes from Normal as 560 - 80 = 480.
    ASSERT_TRUE(StoredPlacement(&store, "W", Normal, true, true, &got));
    EXPECT_EQ(got.x, 2100);
    EXPECT_EQ(got.y, -30);
    EXPECT_EQ(got.width, 5);
    EXPECT_EQ(got.height, 480);
    EXPECT_EQ(got.flags, PlaceNoZOrder);
    const PlacementRect right = {1280, 0, 3200, 1080};
    // The second step applies the limits in place. x 2100 lies between 1280 and 3200 - 20 = 3180
    // and stays, y -30 rises to the top edge 0, and the width 5 rises to the minimum of 20.
    ClampPlacement(&got, &right, true, true);
    EXPECT_EQ(got.x, 2100);
    EXPECT_EQ(got.y, 0);
    EXPECT_EQ(got.width, 20);
}

TEST_F(PlacementTest, PrefixTooLongForTheNamesMovesNothing) {
    // Even the shortest suffix, "_x", brings the name to ValueNameCapacity characters, which
    // leaves no room for the terminator.
    std::string prefix(ValueNameCapacity - 2, 'p');
    WindowPosition got;
    EXPECT_FALSE(RestoredPlacement(&store, prefix.c_str(), Normal, nullptr, true, true, &got));
    SavePlacementValues(&store, prefix.c_str(), Normal, true, true);
    // Opens are logged as well, so an empty log shows that neither call got as far as opening a
    // key.
    EXPECT_TRUE(reg.calls.empty());
}

// A list's columns as plain numbers; reads beyond the last column give 0.
struct FakeColumns {
    std::vector<int32_t> widths;
    // Each write in order as column and width, including writes that leave the width unchanged.
    std::vector<std::pair<int, int32_t>> sets;

    // Static, with the object passed as the context, so that it can be handed over as a plain
    // function pointer. The 0 beyond the last column is what ends the save and restore loops when
    // count exceeds the number of columns.
    static int32_t Get(void* context, int column) {
        FakeColumns* self = static_cast<FakeColumns*>(context);
        return column < (int)self->widths.size() ? self->widths[column] : 0;
    }
    // The index is not checked, so the column must exist; a loop has to see a nonzero width from
    // Get before it writes.
    static void Set(void* context, int column, int32_t width) {
        FakeColumns* self = static_cast<FakeColumns*>(context);
        self->sets.push_back({column, width});
        self->widths[column] = width;
    }
    // The result holds a pointer to this object and must not be used after the object is gone.
    ColumnAccess Access() { return {Get, Set, this}; }
};

TEST_F(PlacementTest, SaveColumnsStopsAtTheFirstWidthZero) {
    FakeColumns list{{120, 80, 200}, {}};
    SaveColumnValues(&store, "Main_Listview_Dim", list.Access(), 3);
    for (Hive hive : {HiveLocalMachine, HiveCurrentUser}) {
        EXPECT_EQ(Stored(hive, "Main_Listview_Dim_col0"), 120);
        EXPECT_EQ(Stored(hive, "Main_Listview_Dim_col1"), 80);
        EXPECT_EQ(Stored(hive, "Main_Listview_Dim_col2"), 200);
    }

    // The 0 in column 1 ends the save there: column 0 is overwritten with 150, and the 300 in
    // column 2 is never stored although it is a usable width.
    FakeColumns narrowed{{150, 0, 300}, {}};
    SaveColumnValues(&store, "Main_Listview_Dim", narrowed.Access(), 3);
    EXPECT_EQ(Stored(HiveLocalMachine, "Main_Listview_Dim_col0"), 150);
    EXPECT_EQ(Stored(HiveLocalMachine, "Main_Listview_Dim_col1"), 80);   // earlier value kept
    EXPECT_EQ(Stored(HiveCurrentUser, "Main_Listview_Dim_col2"), 200);   // not reached

    reg.calls.clear();
    FakeColumns two{{50, 60}, {}};
    // Three columns are asked for but only two exist; reading the third gives 0 and stops the
    // loop.
    SaveColumnValues(&store, "Main_Listview_Dim", two.Access(), 3);
    EXPECT_EQ(reg.CallsOf("set").size(), 4u);  // columns 0 and 1, both hives
}

// Only a current width of 0 ends the loop; a stored 0 is raised to 10 like other small values. A
// column with nothing stored is still written, with its current width, so the third row expects 3
// sets although only one value is stored.
TEST_F(PlacementTest, RestoreColumnsTable) {
    struct Case {
        const char* what;
        std::vector<int32_t> current;
        std::vector<int32_t> stored;  // Absent for none
        int count;
        std::vector<int32_t> expected;
        size_t sets;
    } cases[] = {
        {"below 10 becomes 10", {100, 100, 100}, {3, 0, -20}, 3, {10, 10, 10}, 3},
        {"10 and more applied", {100, 100, 100}, {10, 250, 5000}, 3, {10, 250, 5000}, 3},
        {"absent keeps current", {100, 90, 80}, {Absent, 42, Absent}, 3, {100, 42, 80}, 3},
        {"only existing columns", {100, 100}, {20, 30, 40}, 3, {20, 30}, 2},
        {"current width 0 stops", {100, 0, 100}, {20, 30, 40}, 3, {20, 0, 100}, 1},
        {"count limits", {100, 100, 100}, {20, 30, 40}, 2, {20, 30, 100}, 2},
    };
    for (const Case& c : cases) {
        FakeRegistry fresh;
        UseFakeRegistry(&fresh);
        for (size_t i = 0; i < c.stored.size(); ++i) {
            if (c.stored[i] == Absent) continue;
            char name[ValueNameCapacity];
            ASSERT_TRUE(BuildColumnValueName(name, sizeof name, "Main_Listview_Dim", (int)i));
            // Even columns go to the local machine and odd ones to the current user, so a row with
            // several stored widths needs both hives to be read.
            fresh.PutNumber(i % 2 ? HiveCurrentUser : HiveLocalMachine, name, c.stored[i]);
        }
        FakeColumns list{c.current, {}};
        RestoreColumnValues(&store, "Main_Listview_Dim", list.Access(), c.count);
        EXPECT_EQ(list.widths, c.expected) << c.what;
        // Tells a column rewritten with the same width from one that was not reached, which the
        // widths alone cannot show.
        EXPECT_EQ(list.sets.size(), c.sets) << c.what;
        EXPECT_EQ(fresh.openKeys, 0) << c.what;
    }
    UseFakeRegistry(&reg);
}

}  // namespace
