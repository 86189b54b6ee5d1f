// The entry list as a person uses it: masked passwords shown only in
// selected rows, sorting by clicking the headers, Select All, and deleting
// with the question.
#include "tests/e2e/hushcabinet.h"

namespace {

// Distinct in every column, so that each sort has one right order. Bytes
// compare unsigned and case-sensitively: capitals come before small letters.
const Entry Bank = MakeEntry("Bank", "zed", "pw-bank");
const Entry Apple = MakeEntry("apple", "Mike", "");
const Entry Zoo = MakeEntry("Zoo", "alpha", "Secret9");
const Entry Mail = MakeEntry("mail", "bob", "aaa");
const std::vector<Entry> FourEntries = {Bank, Apple, Zoo, Mail};   // file order

class List : public HushcabinetTest {
protected:
    void LogInWithFourEntries(App* app) {
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", FourEntries));
        ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 4));
    }
};

std::vector<std::string> Column(const std::vector<Entry>& rows, int column) {
    std::vector<std::string> cells;
    for (const Entry& row : rows) cells.push_back(row[column]);
    return cells;
}

std::vector<std::string> Descriptions(const App& app) { return Column(Shown(app), 0); }

bool WaitForDescriptions(const App& app, const std::vector<std::string>& expected) {
    return WaitFor([&] { return Descriptions(app) == expected; }, 5000);
}

std::string Join(const std::vector<std::string>& cells) {
    std::string out;
    for (const std::string& cell : cells) out += "\"" + cell + "\" ";
    return out;
}

TEST_F(List, PasswordsShowOnlyInSelectedRows) {
    App& app = *NewApp();
    LogInWithFourEntries(&app);
    // The first sort is by user name, ascending.
    std::vector<Entry> expected = {
        MakeEntry("apple", "Mike", PasswordMask), MakeEntry("Zoo", "alpha", PasswordMask),
        MakeEntry("mail", "bob", PasswordMask), MakeEntry("Bank", "zed", PasswordMask)};
    EXPECT_EQ(expected, Shown(app)) << Describe(Shown(app));
    EXPECT_EQ(0, ListSelectedCount(app.list));
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdEditEntry));
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdDeleteEntries));
    Snap("masked");

    ASSERT_TRUE(ClickListRow(app.list, 1));
    EXPECT_TRUE(WaitFor([&] { return ListCellText(app.list, 1, 2) == "Secret9"; }));
    EXPECT_EQ(PasswordMask, ListCellText(app.list, 0, 2));
    EXPECT_EQ(PasswordMask, ListCellText(app.list, 2, 2));
    EXPECT_EQ(PasswordMask, ListCellText(app.list, 3, 2));
    EXPECT_TRUE(WaitFor([&] { return !MenuItemGrayed(app.main, CmdEditEntry); }));
    EXPECT_FALSE(MenuItemGrayed(app.main, CmdDeleteEntries));
    Snap("one-selected");

    // An empty password shows as an empty cell while selected.
    ASSERT_TRUE(ClickListRow(app.list, 0, true));
    EXPECT_TRUE(WaitFor([&] { return ListCellText(app.list, 0, 2) == ""; }));
    EXPECT_EQ("Secret9", ListCellText(app.list, 1, 2));
    EXPECT_EQ(2, ListSelectedCount(app.list));

    // Selecting another row alone masks the rows left behind.
    ASSERT_TRUE(ClickListRow(app.list, 3));
    EXPECT_TRUE(WaitFor([&] { return ListCellText(app.list, 3, 2) == "pw-bank"; }));
    EXPECT_EQ(PasswordMask, ListCellText(app.list, 0, 2));
    EXPECT_EQ(PasswordMask, ListCellText(app.list, 1, 2));
    EXPECT_EQ(1, ListSelectedCount(app.list));

    // Escape in the main window leaves the list where it is.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(IsWindowVisible(GetParent(app.list))) << "Escape hid the list pane";
    EXPECT_TRUE(IsWindowVisible(app.list));

    // Logging out empties the list.
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(WaitForRowCount(app, 0));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(List, HeaderClicksSortBothWays) {
    App& app = *NewApp();
    LogInWithFourEntries(&app);
    struct Step {
        int column;
        std::vector<std::string> descriptions;   // the order after the click
    };
    const std::vector<Step> steps = {
        {0, {"Bank", "Zoo", "apple", "mail"}},    // Description, ascending
        {0, {"mail", "apple", "Zoo", "Bank"}},    // again: descending
        {0, {"Bank", "Zoo", "apple", "mail"}},    // and ascending again
        {1, {"apple", "Zoo", "mail", "Bank"}},    // Username: Mike alpha bob zed
        {1, {"Bank", "mail", "Zoo", "apple"}},
        {2, {"apple", "Zoo", "mail", "Bank"}},    // Password: "" Secret9 aaa pw-bank
        {0, {"Bank", "Zoo", "apple", "mail"}},    // another column sorts ascending
        {2, {"apple", "Zoo", "mail", "Bank"}},
        {2, {"Bank", "mail", "Zoo", "apple"}},    // Password, descending
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("click " + std::to_string(i + 1) + " on column " +
                     std::to_string(steps[i].column));
        ASSERT_TRUE(ClickListHeader(app.list, steps[i].column));
        EXPECT_TRUE(WaitForDescriptions(app, steps[i].descriptions)) << Join(Descriptions(app));
        if (i == 1) Snap("description-descending");
    }
    // The rows keep their own entries whatever the order.
    EXPECT_TRUE(SameEntries(FourEntries, ShownEntries(app))) << Describe(ShownEntries(app));
    ASSERT_TRUE(Exit(&app));
    int32_t sort = -1;
    EXPECT_TRUE(ReadSettingNumber(HKEY_LOCAL_MACHINE, "Last_Sort", &sort));
    EXPECT_EQ(5, sort);

    // The next start sorts as the last run left it.
    App& again = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&again, "alice", "pw", 4));
    EXPECT_TRUE(WaitForDescriptions(again, steps.back().descriptions)) << Join(Descriptions(again));
    ASSERT_TRUE(Exit(&again));
}

TEST_F(List, SelectAllAndDeleteAfterTheQuestion) {
    App& app = *NewApp();
    LogInWithFourEntries(&app);
    std::string before;
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &before));

    // Del with nothing selected asks nothing.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey(VK_DELETE);
    EXPECT_TRUE(SettleWithNoDialog(app));
    EXPECT_EQ(4, ListRowCount(app.list));

    // Ctrl+A selects every row and shows every password.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('A', VK_CONTROL);
    EXPECT_TRUE(WaitFor([&] { return ListSelectedCount(app.list) == 4; }));
    std::vector<Entry> all = {Apple, Zoo, Mail, Bank};
    EXPECT_TRUE(WaitFor([&] { return Shown(app) == all; })) << Describe(Shown(app));
    EXPECT_FALSE(MenuItemGrayed(app.main, CmdEditEntry));
    EXPECT_FALSE(MenuItemGrayed(app.main, CmdDeleteEntries));
    Snap("all-selected");

    // Enter answers No, which keeps everything, in the list and in the file.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey(VK_DELETE);
    Snap("delete-question");
    EXPECT_TRUE(AnswerQuestionWithEnter(app, app.main, DeleteEntriesCaption, DeleteEntriesText));
    EXPECT_TRUE(SettleWithNoDialog(app));
    EXPECT_EQ(4, ListRowCount(app.list));
    std::string after;
    ASSERT_TRUE(ReadWholeFile(SafePath("alice"), &after));
    EXPECT_TRUE(before == after) << "the safe changed after No";

    // Yes on two rows of the sorted list removes exactly their entries; the
    // others keep their order in the file.
    ASSERT_TRUE(ClickBelowRows(app.list));
    ASSERT_TRUE(ClickListRow(app.list, 0));            // apple
    ASSERT_TRUE(ClickListRow(app.list, 2, true));      // mail
    ASSERT_TRUE(WaitFor([&] { return ListSelectedCount(app.list) == 2; }));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey(VK_DELETE);
    EXPECT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    ASSERT_TRUE(WaitForRowCount(app, 2));
    EXPECT_EQ(std::vector<std::string>({"Zoo", "Bank"}), Descriptions(app));
    EXPECT_EQ(0, ListSelectedCount(app.list));
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_EQ(std::vector<Entry>({Bank, Zoo}), stored) << Describe(stored);

    // Select All, Del, Yes: nothing is left.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('A', VK_CONTROL);
    ASSERT_TRUE(WaitFor([&] { return ListSelectedCount(app.list) == 2; }));
    PressKey(VK_DELETE);
    EXPECT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    ASSERT_TRUE(WaitForRowCount(app, 0));
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(stored.empty()) << Describe(stored);
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
