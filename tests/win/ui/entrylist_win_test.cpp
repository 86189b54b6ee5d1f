// The list pane and the entry list in a real window: rows, sorting by the
// headers, password masking, selection and the menu items that follow it.
#include <windows.h>
#include <commctrl.h>

#include "res/resource.h"
#include "tests/win/ui/uiharness.h"
#include "ui/ui.h"

namespace {

const char Mask[] = "******";

// Entry indexes: 0 zed, 1 Adam, 2 mike (empty password), 3 bob.
const std::vector<std::string> FourEntries = {
    "Zeta\tzed\tpw-zeta",
    "alpha\tAdam\tpw-alpha",
    "\xE9tude\tmike\t",
    "Bank\tbob\tpw-bank",
};

typedef UiTest EntryListTest;

TEST_F(EntryListTest, PaneLeavesItsHandleWithTheParent) {
    EXPECT_EQ((LONG_PTR)app.listPane, GetWindowLongPtrA(main, GWLP_USERDATA));
}

TEST_F(EntryListTest, RefreshShowsEveryEntrySortedWithPasswordsMasked) {
    SetEntries(FourEntries);
    ASSERT_TRUE(app.RefreshList());
    // Username ascending: Adam, bob, mike, zed (upper case first).
    std::vector<RowTexts> expected = {
        {"alpha", "Adam", Mask}, {"Bank", "bob", Mask}, {"\xE9tude", "mike", Mask}, {"Zeta", "zed", Mask}};
    EXPECT_EQ(expected, Rows());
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
    const std::vector<std::string> ascending = {"Bank", "Zeta", "alpha", "\xE9tude"};
    const std::vector<std::string> descending = {"\xE9tude", "alpha", "Zeta", "Bank"};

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
    const uint32_t byPassword[] = {2, 1, 3, 0};
    for (int row = 0; row < 4; ++row) EXPECT_EQ(byPassword[row], RowEntry(row)) << "row " << row;
    ClickHeader(2);
    EXPECT_EQ(5, app.sortMode);
    for (int row = 0; row < 4; ++row) EXPECT_EQ(byPassword[3 - row], RowEntry(row)) << "row " << row;

    ClickHeader(1);
    EXPECT_EQ(2, app.sortMode);
    EXPECT_EQ("Adam", Row(0).user);
    // Sorting keeps every password masked.
    for (const RowTexts& r : Rows()) EXPECT_EQ(Mask, r.password);
}

TEST_F(EntryListTest, StoredSortModesAreClampedAtTheFirstRefresh) {
    SetEntries(FourEntries);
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

    Select(0, false);
    EXPECT_EQ(Mask, Row(0).password);
    EXPECT_TRUE(CommandEnabled(CmdEditEntry));

    Select(2, false);
    EXPECT_EQ(Mask, Row(2).password);
    EXPECT_FALSE(CommandEnabled(CmdEditEntry));
    EXPECT_FALSE(CommandEnabled(CmdDeleteEntries));
}

TEST_F(EntryListTest, AClickOnARowSelectsItAndShowsItsPassword) {
    SetEntries(FourEntries);
    ASSERT_TRUE(app.RefreshList());
    RECT r = {};
    r.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageA(app.listView, LVM_GETITEMRECT, 3, (LPARAM)&r));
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
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    SendMessageA(app.listView, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
    EXPECT_EQ("pw-bank", Row(1).password);
    EXPECT_EQ("pw-zeta", Row(3).password);
    item.state = 0;
    SendMessageA(app.listView, LVM_SETITEMSTATE, (WPARAM)-1, (LPARAM)&item);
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
    std::vector<std::string> left = {"Zeta\tzed\tpw-zeta", "\xE9tude\tmike\t"};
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
    MSG message = {};
    message.hwnd = app.listView;
    message.message = WM_KEYDOWN;
    message.wParam = VK_ESCAPE;
    message.lParam = 1;
    IsDialogMessageA(app.listPane, &message);
    MSG pending;
    while (PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&pending);
    EXPECT_TRUE(IsWindowVisible(app.listPane));
    EXPECT_TRUE(IsWindowVisible(app.listView));
    EXPECT_EQ(4, RowCount());
}

}  // namespace
