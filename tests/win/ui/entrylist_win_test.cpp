// The list pane and the entry list in a real window: rows, sorting by the
// headers, password masking, selection and the menu items that follow it.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>
#include <string.h>

#include <set>

#include "res/resource.h"
#include "tests/win/ui/uiharness.h"
#include "ui/ui.h"

namespace {

// Six characters whatever the password's length, so a masked cell doesn't tell how long the
// password is. An empty password gets the mask too, as mike's row shows.
const char Mask[] = "******";

// Entry indexes: 0 zed, 1 Adam, 2 mike (empty password), 3 bob.
const std::vector<std::string> FourEntries = {
    "Zeta\tzed\tpw-zeta",
    "alpha\tAdam\tpw-alpha",
    "\xC3\xA9tude\tmike\t",   // UTF-8, as the program holds it; the list shows it in the code page
    "Bank\tbob\tpw-bank",
};

typedef UiTest EntryListTest;

TEST_F(EntryListTest, PaneLeavesItsHandleWithTheParent) {
    // The main window's user data slot holds the pane's handle, so code with just the main window
    // can find the pane.
    EXPECT_EQ((LONG_PTR)app.listPane, GetWindowLongPtrA(main, GWLP_USERDATA));
}

TEST_F(EntryListTest, RefreshShowsEveryEntrySortedWithPasswordsMasked) {
    SetEntries(FourEntries);
    ASSERT_TRUE(app.RefreshList());
    // Username ascending: Adam, bob, mike, zed (upper case first).
    std::vector<RowTexts> expected = {
        {"alpha", "Adam", Mask}, {"Bank", "bob", Mask}, {"\xE9tude", "mike", Mask}, {"Zeta", "zed", Mask}};
    EXPECT_EQ(expected, Rows());
    // Maps row to entry index through the item data. Row 1 shows bob, who is entry 3, so a row
    // number must not be used as an entry index once the list is sorted.
    const uint32_t entryOfRow[] = {1, 3, 2, 0};
    for (int row = 0; row < 4; ++row) EXPECT_EQ(entryOfRow[row], RowEntry(row)) << "row " << row;
    EXPECT_EQ(0, SelectedCount());
    EXPECT_FALSE(CommandEnabled(CmdEditEntry));
    EXPECT_FALSE(CommandEnabled(CmdDeleteEntries));
}

TEST_F(EntryListTest, AnEmptyListStaysEmpty) {
    ASSERT_TRUE(app.RefreshList());
    EXPECT_EQ(0, RowCount());
    // Rows of an earlier list go when the entries do.
    SetEntries(FourEntries);
    ASSERT_TRUE(app.RefreshList());
    ASSERT_EQ(4, RowCount());
    app.SelectAllRows();
    ASSERT_EQ(4, SelectedCount());
    SetEntries({});
    ASSERT_TRUE(app.RefreshList());
    EXPECT_EQ(0, RowCount());
    // With no rows, selecting all and masking must neither add a row nor enable a menu item.
    app.SelectAllRows();
    app.MaskPasswords();
    EXPECT_EQ(0, RowCount());
    EXPECT_EQ(0, SelectedCount());
    EXPECT_FALSE(CommandEnabled(CmdEditEntry));
    EXPECT_FALSE(CommandEnabled(CmdDeleteEntries));
}

TEST_F(EntryListTest, HeaderClicksSortAscendingThenDescending) {
    SetEntries(FourEntries);
    ASSERT_TRUE(app.RefreshList());

    auto descriptions = [&]() {
        std::vector<std::string> d;
        for (const RowTexts& r : Rows()) d.push_back(r.description);
        return d;
    };
    // Order by unsigned byte value: B is 0x42, Z is 0x5A, a is 0x61 and the accented letter is
    // 0xE9. A signed comparison would put 0xE9 first, and a comparison without case would put
    // alpha before Bank.
    const std::vector<std::string> ascending = {"Bank", "Zeta", "alpha", "\xE9tude"};
    const std::vector<std::string> descending = {"\xE9tude", "alpha", "Zeta", "Bank"};

    // A mode is twice the column number, plus one for descending. A click on another column starts
    // at its ascending mode, and a click on the current column flips the direction. The clicks
    // here go from the starting username order to 0, 1, 0, then 4, 5 for column 2, then 2 for
    // column 1.
    ClickHeader(0);
    EXPECT_EQ(0, app.sortMode);
    EXPECT_EQ(ascending, descriptions());
    ClickHeader(0);
    EXPECT_EQ(1, app.sortMode);
    EXPECT_EQ(descending, descriptions());
    ClickHeader(0);
    EXPECT_EQ(0, app.sortMode);
    EXPECT_EQ(ascending, descriptions());

    // Passwords: the empty one first; the item data still names each entry.
    ClickHeader(2);
    EXPECT_EQ(4, app.sortMode);
    // Entry 2 has the empty password, followed by pw-alpha (1), pw-bank (3) and pw-zeta (0).
    const uint32_t byPassword[] = {2, 1, 3, 0};
    for (int row = 0; row < 4; ++row) EXPECT_EQ(byPassword[row], RowEntry(row)) << "row " << row;
    ClickHeader(2);
    EXPECT_EQ(5, app.sortMode);
    // The four passwords differ, so descending order is the exact reverse: row 0 is byPassword[3],
    // entry 0.
    for (int row = 0; row < 4; ++row) EXPECT_EQ(byPassword[3 - row], RowEntry(row)) << "row " << row;

    ClickHeader(1);
    EXPECT_EQ(2, app.sortMode);
    EXPECT_EQ("Adam", Row(0).user);
    // Sorting keeps every password masked.
    for (const RowTexts& r : Rows()) EXPECT_EQ(Mask, r.password);
}

TEST_F(EntryListTest, StoredSortModesAreClampedAtTheFirstRefresh) {
    SetEntries(FourEntries);
    // Valid modes are 0 to 5. A value above the range becomes 5 and one below it becomes 0, and
    // the refresh writes the corrected value back to sortMode.
    app.sortMode = 9;
    ASSERT_TRUE(app.RefreshList());
    EXPECT_EQ(5, app.sortMode);
    EXPECT_EQ(0u, RowEntry(0));  // pw-zeta is the greatest password
    app.sortMode = -3;
    ASSERT_TRUE(app.RefreshList());
    EXPECT_EQ(0, app.sortMode);
    EXPECT_EQ("Bank", Row(0).description);
}

TEST_F(EntryListTest, SelectedRowsShowTheirPasswordsAndEnableEditAndDelete) {
    SetEntries(FourEntries);
    ASSERT_TRUE(app.RefreshList());

    Select(0, true);  // Adam
    EXPECT_EQ("pw-alpha", Row(0).password);
    EXPECT_EQ(Mask, Row(1).password);
    EXPECT_TRUE(CommandEnabled(CmdEditEntry));
    EXPECT_TRUE(CommandEnabled(CmdDeleteEntries));

    Select(2, true);  // mike: an empty password shows as an empty cell
    EXPECT_EQ("", Row(2).password);
    EXPECT_EQ("pw-alpha", Row(0).password);

    // Row 2 is still selected, so only row 0 goes back to the mask and the menu items stay
    // enabled.
    Select(0, false);
    EXPECT_EQ(Mask, Row(0).password);
    EXPECT_TRUE(CommandEnabled(CmdEditEntry));

    Select(2, false);
    // The empty password is hidden behind the mask again, so an unselected row doesn't tell that
    // there is no password.
    EXPECT_EQ(Mask, Row(2).password);
    EXPECT_FALSE(CommandEnabled(CmdEditEntry));
    EXPECT_FALSE(CommandEnabled(CmdDeleteEntries));
}

TEST_F(EntryListTest, AClickOnARowSelectsItAndShowsItsPassword) {
    SetEntries(FourEntries);
    ASSERT_TRUE(app.RefreshList());
    RECT r = {};
    // LVM_GETITEMRECT reads the wanted kind of rectangle from the left member before it overwrites
    // the structure, so this must be set before the call.
    r.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageA(app.listView, LVM_GETITEMRECT, 3, (LPARAM)&r));
    // A point 20 pixels in from the row's left edge and halfway down it, in the list view's client
    // coordinates, as the mouse messages expect.
    LPARAM at = MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2);
    SendMessageA(app.listView, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(app.listView, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(RowSelected(3));
    EXPECT_EQ("pw-zeta", Row(3).password);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Mask, Row(row).password);
    EXPECT_TRUE(CommandEnabled(CmdDeleteEntries));
}

TEST_F(EntryListTest, SelectAllShowsEveryPasswordUntilTheNextRefresh) {
    SetEntries(FourEntries);
    ASSERT_TRUE(app.RefreshList());
    app.SelectAllRows();
    EXPECT_EQ(4, SelectedCount());
    std::vector<RowTexts> expected = {{"alpha", "Adam", "pw-alpha"},
                                      {"Bank", "bob", "pw-bank"},
                                      {"\xE9tude", "mike", ""},
                                      {"Zeta", "zed", "pw-zeta"}};
    EXPECT_EQ(expected, Rows());
    EXPECT_TRUE(CommandEnabled(CmdEditEntry));
    EXPECT_TRUE(CommandEnabled(CmdDeleteEntries));

    // A refresh clears the selection, masks again and follows with the menu.
    ASSERT_TRUE(app.RefreshList());
    EXPECT_EQ(0, SelectedCount());
    for (const RowTexts& r : Rows()) EXPECT_EQ(Mask, r.password);
    EXPECT_FALSE(CommandEnabled(CmdEditEntry));
    EXPECT_FALSE(CommandEnabled(CmdDeleteEntries));
}

TEST_F(EntryListTest, ChangesNamingNoRowRemaskEveryRow) {
    SetEntries(FourEntries);
    ASSERT_TRUE(app.RefreshList());
    // Selecting with row -1 changes every row in one call.
    LVITEMA item = {};
    // LVM_SETITEMSTATE changes only the bits in stateMask, so focus and other state bits are left
    // alone both here and when state is 0 below.
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageA(app.listView, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
    EXPECT_EQ("pw-bank", Row(1).password);
    EXPECT_EQ("pw-zeta", Row(3).password);
    item.state = 0;
    SendMessageA(app.listView, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
    // The notification for such a change names row -1 instead of a real row, so the masking can't
    // rely on a valid row number and has to go over the whole list.
    for (const RowTexts& r : Rows()) EXPECT_EQ(Mask, r.password);
    EXPECT_FALSE(CommandEnabled(CmdEditEntry));
}

TEST_F(EntryListTest, DeletingSelectedRowsOfASortedListRemovesTheirEntries) {
    LogInAs("deleter", "pw", FourEntries);
    ClickHeader(0);  // Bank, Zeta, alpha, etude
    Select(0, true);
    Select(2, true);
    SeenBox question;
    {
        DialogScript script;
        script.Then([&](HWND box) {
            question.seen = true;
            question.caption = WindowText(box);
            question.text = ControlText(box, 0xFFFF);
            Click(box, IDYES);
        });
        app.DeleteSelectedEntries(main);
    }
    EXPECT_EQ("PERMANENT DELETE", question.caption);
    EXPECT_EQ("Are you sure you want to delete the selected items?", question.text);
    std::vector<std::string> left = {"Zeta\tzed\tpw-zeta", "\xC3\xA9tude\tmike\t"};
    EXPECT_EQ(left, EntryTexts());
    std::vector<std::string> stored;
    ASSERT_TRUE(SafeOpens("deleter", "pw", &stored));
    EXPECT_EQ(left, stored);
    EXPECT_EQ(2, RowCount());
    EXPECT_EQ(0, SelectedCount());
    EXPECT_FALSE(CommandEnabled(CmdDeleteEntries));
}

TEST_F(EntryListTest, PaneIgnoresTheCancelCommandAndEscape) {
    SetEntries(FourEntries);
    ASSERT_TRUE(app.RefreshList());
    SendMessageA(app.listPane, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(IsWindow(app.listPane));
    EXPECT_TRUE(IsWindowVisible(app.listPane));

    // Escape as the main window's message loop hands it to the pane.
    SetFocus(app.listView);
    // The message is built by hand and passed straight to IsDialogMessageA, so the test doesn't
    // depend on real keyboard input. An lParam of 1 is a repeat count of one.
    MSG message = {};
    message.hwnd = app.listView;
    message.message = WM_KEYDOWN;
    message.wParam = VK_ESCAPE;
    message.lParam = 1;
    // For a dialog, IsDialogMessageA turns Escape into a WM_COMMAND with IDCANCEL, the command
    // sent directly above. The loop that follows handles whatever was posted, so a delayed close
    // would show in the checks.
    IsDialogMessageA(app.listPane, &message);
    MSG pending;
    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&pending);
    EXPECT_TRUE(IsWindowVisible(app.listPane));
    EXPECT_TRUE(IsWindowVisible(app.listView));
    EXPECT_EQ(4, RowCount());
}

// ---- Changes shown on the rows they change -----------------------------------

// 200 entries in an order that is none of the sort orders.
std::vector<std::string> ManyEntries() {
    std::vector<std::string> entries;
    for (int i = 0; i < 200; ++i) {
        // 73 and 200 have no common factor, so n takes each value from 0 to 199 once, in mixed
        // order: 0, 73, 146, 19 and so on.
        int n = (i * 73) % 200;
        char text[80];
        // 7 and 13 have no common factor with 200 either, so no value repeats within a column and
        // the three columns sort differently. For i = 1, n is 73 and the entry is Service 111,
        // user073, pw-149.
        snprintf(text, sizeof text, "Service %03d\tuser%03d\tpw-%03d", (n * 7) % 200, n, (n * 13) % 200);
        entries.push_back(text);
    }
    return entries;
}

// Splits an entry at its first two tabs; a later tab stays in the password. There are three fields
// whatever the input, so an entry that ends in its second tab, like mike's, yields an empty third
// field.
std::vector<std::string> Fields(const std::string& entry) {
    std::vector<std::string> fields(3);
    size_t field = 0;
    for (char c : entry) {
        if (c == '\t' && field < 2)
            ++field;
        else
            fields[field] += c;
    }
    return fields;
}

// strcmp on unsigned bytes, the order the list sorts by.
int CompareField(const std::string& a, const std::string& b) {
    // memcmp compares bytes as unsigned, so 0xE9 comes after the ASCII letters. Only the common
    // length is compared, and the sizes decide a tie: user100 comes before "user100 too".
    int r = memcmp(a.data(), b.data(), a.size() < b.size() ? a.size() : b.size());
    if (r != 0) return r;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The helpers identify rows by entry text, because row numbers and entry indexes both shift when
// entries are added or removed.
class ListChangeTest : public UiTest {
protected:
    // Every row shows the entry its item data names, each entry has one
    // row, the rows are in the order of the sort mode, and the password
    // cells show the mask except in the selected rows.
    void ExpectRowsShowEntries() {
        std::vector<std::string> entries = EntryTexts();
        // With as many rows as entries, indexes in range and no index seen twice, each entry must
        // have exactly one row. An ASSERT leaves only this helper, so the calling test goes on
        // after a failure.
        ASSERT_EQ((int)entries.size(), RowCount());
        std::set<uint32_t> seen;
        std::string previousKey;
        // Modes 0 and 1 sort by column 0, 2 and 3 by column 1, 4 and 5 by column 2. The odd modes
        // are descending.
        int column = app.sortMode / 2;
        for (int row = 0; row < RowCount(); ++row) {
            uint32_t index = RowEntry(row);
            // Must stop here on a bad index, as it is used to read entries just below.
            ASSERT_LT(index, entries.size()) << "row " << row;
            EXPECT_TRUE(seen.insert(index).second) << "row " << row << " shows an entry twice";
            std::vector<std::string> fields = Fields(entries[index]);
            RowTexts shown = Row(row);
            std::string password = RowSelected(row) ? fields[2] : std::string(Mask);
            EXPECT_EQ((RowTexts{fields[0], fields[1], password}), shown) << "row " << row;
            if (row > 0) {
                // Compares the entry's own field and not the cell's text, since masked password
                // cells all look alike and would hide a wrong order.
                int order = CompareField(previousKey, fields[column]);
                if (app.sortMode % 2) order = -order;
                // Equal keys are allowed in either order. The tests do create some: the added
                // "Service 100" and "pw-100" repeat values that a generated entry already has.
                EXPECT_LE(order, 0) << "row " << row << " is out of order in mode " << app.sortMode;
            }
            previousKey = fields[column];
        }
    }

    // Gives the row whose item data leads to this text, or -1 if there is none, which is how the
    // tests check that a deleted entry has no row.
    int RowOfEntryText(const std::string& text) {
        std::vector<std::string> entries = EntryTexts();
        for (int row = 0; row < RowCount(); ++row)
            if (entries[RowEntry(row)] == text) return row;
        return -1;
    }

    std::string EntryOfRow(int row) { return EntryTexts().at(RowEntry(row)); }

    int TopRow() { return (int)SendMessageA(app.listView, LVM_GETTOPINDEX, 0, 0); }

    void ScrollTo(int row) {
        RECT bounds = {};
        bounds.left = LVIR_BOUNDS;
        // Takes the row height from row 0, so the list must not be empty.
        ASSERT_TRUE(SendMessageA(app.listView, LVM_GETITEMRECT, 0, (LPARAM)&bounds));
        int height = bounds.bottom - bounds.top;
        // LVM_SCROLL moves by pixels in the report view and relative to the current position,
        // hence the difference in rows times the height. A negative difference scrolls up.
        SendMessageA(app.listView, LVM_SCROLL, 0, (LPARAM)((row - TopRow()) * height));
        // Fails when too few rows lie below the wanted one for it to reach the top.
        ASSERT_EQ(row, TopRow());
    }

    bool RowFocused(int row) {
        return (SendMessageA(app.listView, LVM_GETITEMSTATE, row, LVIS_FOCUSED) & LVIS_FOCUSED) != 0;
    }

    void DeleteSelectedAnsweringYes() {
        // The script has to outlive the call below, which waits on the confirmation box.
        DialogScript script;
        script.Then([](HWND box) { Click(box, IDYES); });
        app.DeleteSelectedEntries(main);
    }
};

class ListChangeInSortModeTest : public ListChangeTest, public ::testing::WithParamInterface<int> {};

TEST_P(ListChangeInSortModeTest, AddEditAndDeleteKeepTheRowsSortedAndMasked) {
    app.sortMode = GetParam();
    LogInAs("changes", "pw", ManyEntries());
    ExpectRowsShowEntries();

    // Sorting first and last in every column, and in between.
    for (const char* added : {"\x01" "first\t\x01" "first\t\x01" "first", "~last\t~last\t~last",
                              "Service 100\tuser100 too\tpw-100"}) {
        Select(3, true);
        ASSERT_TRUE(app.AddEntry(Fields(added)[0].c_str(), Fields(added)[1].c_str(), Fields(added)[2].c_str()));
        EXPECT_EQ(0, SelectedCount()) << added;
        EXPECT_GE(RowOfEntryText(added), 0) << added;
        ExpectRowsShowEntries();
    }

    // An edit that moves its row from the middle to either end.
    for (const char* edited : {"\x02" "early\t\x02" "early\t\x02" "early", "}late\t}late\t}late"}) {
        int row = RowCount() / 2;
        uint32_t index = RowEntry(row);
        Select(row, true);
        ASSERT_TRUE(app.ReplaceEntry(index, Fields(edited)[0].c_str(), Fields(edited)[1].c_str(),
                                     Fields(edited)[2].c_str()));
        EXPECT_EQ(edited, EntryTexts().at(index));
        EXPECT_EQ(0, SelectedCount()) << edited;
        ExpectRowsShowEntries();
    }

    // Rows at both ends and in the middle go; every other row's item data
    // still names its own entry.
    std::vector<std::string> gone = {EntryOfRow(0), EntryOfRow(RowCount() / 2), EntryOfRow(RowCount() - 1)};
    Select(0, true);
    Select(RowCount() / 2, true);
    Select(RowCount() - 1, true);
    DeleteSelectedAnsweringYes();
    for (const std::string& entry : gone) EXPECT_EQ(-1, RowOfEntryText(entry)) << entry;
    EXPECT_EQ(0, SelectedCount());
    ExpectRowsShowEntries();

    std::vector<std::string> stored;
    ASSERT_TRUE(SafeOpens("changes", "pw", &stored));
    EXPECT_EQ(EntryTexts(), stored);
}

// Range leaves out its end, so this runs modes 0 to 5.
INSTANTIATE_TEST_SUITE_P(EverySortMode, ListChangeInSortModeTest, ::testing::Range(0, 6));

// The list is not rebuilt: the rows of other entries keep their focus and
// the list stays scrolled where it was.
TEST_F(ListChangeTest, ChangesLeaveTheOtherRowsAsTheyWere) {
    LogInAs("scroller", "pw", ManyEntries());
    ScrollTo(100);
    std::string top = EntryOfRow(100), focused = EntryOfRow(110);
    SetRowState(app.listView, 110, LVIS_FOCUSED, LVIS_FOCUSED);
    auto expectViewKept = [&](const char* after) {
        EXPECT_EQ(top, EntryOfRow(TopRow())) << after;
        int row = RowOfEntryText(focused);
        ASSERT_GE(row, 0) << after;
        EXPECT_TRUE(RowFocused(row)) << after;
        ExpectRowsShowEntries();
    };

    ASSERT_TRUE(app.AddEntry("Service zzz", "~last", "pw"));
    expectViewKept("an add");
    int last = RowCount() - 1;
    ASSERT_TRUE(app.ReplaceEntry(RowEntry(last - 5), "Edited", "}almost last", "pw"));
    expectViewKept("an edit");
    Select(last - 2, true);
    DeleteSelectedAnsweringYes();
    expectViewKept("a deletion");
}

// What the entries become elsewhere, from those the rows were made from.
struct ElsewhereCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // Changed: every entry whose number is a multiple of this gets another
    // password; 1 changes all but the rows the test looks at.
    int changeEvery;
    // An entry above the top row goes, so that the entries after it have
    // other numbers now.
    bool removeOne;
};

class ReloadTest : public ListChangeTest, public ::testing::WithParamInterface<ElsewhereCase> {};

TEST_P(ReloadTest, AReloadKeepsSelectionFocusScrollAndMasking) {
    SetEntries(ManyEntries());
    ASSERT_TRUE(app.RefreshList());
    ScrollTo(60);
    Select(61, true);
    Select(90, true);
    SetRowState(app.listView, 70, LVIS_FOCUSED, LVIS_FOCUSED);
    std::set<std::string> kept = {EntryOfRow(60), EntryOfRow(61), EntryOfRow(90), EntryOfRow(70)};
    std::string top = EntryOfRow(60), focused = EntryOfRow(70);
    std::vector<std::string> selected = {EntryOfRow(61), EntryOfRow(90)};

    StringList previous;
    std::vector<std::string> now;
    for (uint32_t i = 0; i < app.entries.count; ++i) {
        std::string entry = app.entries.GetAt(i);
        ASSERT_TRUE(previous.Append(entry.c_str()));
        if (kept.count(entry) == 0 && (int)i % GetParam().changeEvery == 0) entry += "-changed";
        if (GetParam().removeOne && i == 3 && kept.count(entry) == 0) continue;
        now.push_back(entry);
    }
    // Entries come above the top row and below it.
    now.push_back("\x01" "above\t\x01" "above\tnew");
    now.push_back("~below\t~below\tnew");
    SetEntries(now);
    ASSERT_TRUE(app.ReloadList(previous));

    ExpectRowsShowEntries();
    EXPECT_EQ(top, EntryOfRow(TopRow()));
    int focusedRow = RowOfEntryText(focused);
    ASSERT_GE(focusedRow, 0);
    EXPECT_TRUE(RowFocused(focusedRow));
    EXPECT_EQ(2, SelectedCount());
    for (const std::string& entry : selected) {
        int row = RowOfEntryText(entry);
        ASSERT_GE(row, 0) << entry;
        EXPECT_TRUE(RowSelected(row)) << entry;
    }
    EXPECT_TRUE(CommandEnabled(CmdEditEntry));
}

INSTANTIATE_TEST_SUITE_P(Changes, ReloadTest,
                         ::testing::Values(ElsewhereCase{"AFewInPlace", 97, false},
                                           ElsewhereCase{"AFewAndOneGone", 50, true},
                                           ElsewhereCase{"MostEntries", 1, true}),
                         [](const ::testing::TestParamInfo<ElsewhereCase>& info) { return info.param.name; });

}  // namespace
