// One walk through the whole program as a new user would take it, from the
// first start to Exit and a second start. Each step leaves a screenshot.
#include "tests/e2e/hushcabinet.h"

namespace {

class Walk : public HushcabinetTest {};

// Takes column 0 of each row in the order the rows are shown, so comparing the result with a list
// checks the sort order as well as the contents.
std::vector<std::string> Descriptions(const App& app) {
    std::vector<std::string> cells;
    for (const Entry& row : Shown(app)) cells.push_back(row[0]);
    return cells;
}

// The steps build on each other: later ones rely on the rows, sort order and password left by
// earlier ones. ASSERT guards what the next step needs and ends the test at once, while EXPECT
// records a failure and lets the walk go on.
TEST_F(Walk, FromTheFirstStartToTheSecond) {
    const std::string user = "dana", firstPassword = "first-Pass", secondPassword = "2nd pass, longer!";
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    Snap("greeting");

    // A new user.
    HWND dialog = OpenNewUserDialog(app, login);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(TypeIntoControl(dialog, IDC_USERNAME, user));
    ASSERT_TRUE(TypeIntoControl(dialog, IDC_PASSWORD, firstPassword));
    ASSERT_TRUE(TypeIntoControl(dialog, IDC_CONFIRM, firstPassword));
    Snap("new-user");
    PressKey(VK_RETURN);
    // The new user dialog has to close first, then the login dialog behind it, before the list is
    // read as that of a logged-in user.
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_EQ(0, ListRowCount(app.list));
    Snap("empty-safe");
    const std::string safe = SafePath(user);
    EXPECT_TRUE(SafeMatchesList(app, safe, firstPassword));

    // Entries, added every way there is.
    const std::vector<Entry> entries = {
        MakeEntry("Online banking", "dana.k", "Tr0ub4dor&3"),
        MakeEntry("E-mail", "dana@example.org", "correct horse"),
        MakeEntry("Library card", "D-40917", "1234"),
        MakeEntry("Cloud storage", "danak", "s3cret-cl0ud"),
    };
    // The index picks the way in: 0 posts the command, 1 and 2 press Ctrl+E, and 3 double-clicks
    // the empty area below the rows.
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(entries[i][0]);
        if (i == 0) {
            PostCommand(app.main, CmdAddEntry);
        } else if (i == 3) {
            ASSERT_TRUE(DoubleClickBelowRows(app.list));
        } else {
            // PressKey names no window, so the main window must be in front to get the shortcut.
            // PostCommand is given its window and needs no such step.
            ASSERT_TRUE(BringToForeground(app.main));
            PressKey('E', VK_CONTROL);
        }
        HWND editor = WaitForEditor(app, true);
        ASSERT_TRUE(editor);
        ASSERT_TRUE(TypeIntoEditor(editor, entries[i]));
        if (i == 0) Snap("first-entry");
        PressKey(VK_RETURN);
        ASSERT_TRUE(WaitForWindowGone(editor));
        // Each pass adds one row, so i = 2 waits for 3 rows. The list and the safe are compared
        // only after the new row has appeared.
        ASSERT_TRUE(WaitForRowCount(app, (int)i + 1));
        EXPECT_TRUE(SafeMatchesList(app, safe, firstPassword));
    }
    Snap("entries-added");

    // Sorted by description.
    ASSERT_TRUE(ClickListHeader(app.list, 0));
    // Sorting moves the entry added last to row 0 and the first to row 3. E-mail is now row 1 and
    // Library card row 2, which the clicks below count on.
    const std::vector<std::string> byDescription = {"Cloud storage", "E-mail", "Library card",
                                                    "Online banking"};
    EXPECT_TRUE(WaitFor([&] { return Descriptions(app) == byDescription; }));
    Snap("sorted-by-description");

    // A password seen, then changed.
    ASSERT_TRUE(ClickListRow(app.list, 1));
    EXPECT_TRUE(WaitFor([&] { return ListCellText(app.list, 1, 2) == "correct horse"; }));
    Snap("password-shown");
    ASSERT_TRUE(DoubleClickListRow(app.list, 1));
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    EXPECT_EQ(entries[1], EditorFields(editor));
    // Only the password differs from entries[1]. The description stays the same, so the edit
    // leaves the sorted rows in place and row 2 is still the one to delete.
    const Entry changed = MakeEntry("E-mail", "dana@example.org", "battery staple");
    ASSERT_TRUE(TypeIntoEditor(editor, changed));
    Snap("editing");
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(editor));
    EXPECT_TRUE(SafeMatchesList(app, safe, firstPassword));

    // One deleted.
    ASSERT_TRUE(ClickListRow(app.list, 2));   // Library card
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey(VK_DELETE);
    ASSERT_TRUE(WaitForMessageBox(app.pid, DeleteEntriesCaption));
    Snap("delete-question");
    EXPECT_TRUE(AnswerQuestion(app, app.main, DeleteEntriesCaption, DeleteEntriesText, IDYES));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    // Written in the order of adding, not in the sorted order on screen, with the edited entry in
    // place of entries[1].
    const std::vector<Entry> kept = {entries[0], changed, entries[3]};
    EXPECT_TRUE(SameEntries(kept, ShownEntries(app))) << Describe(ShownEntries(app));
    EXPECT_TRUE(SafeMatchesList(app, safe, firstPassword));

    // A new master password.
    PostCommand(app.main, CmdSetPassword);
    dialog = WaitForDialog(app.pid, SetPasswordCaption);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(user, ControlText(dialog, IDC_USERNAME));
    ASSERT_TRUE(TypeIntoControl(dialog, IDC_PASSWORD, secondPassword));
    ASSERT_TRUE(TypeIntoControl(dialog, IDC_CONFIRM, secondPassword));
    Snap("set-password");
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    // From here on the safe is read with the second password.
    EXPECT_TRUE(SafeMatchesList(app, safe, secondPassword));
    EXPECT_EQ(3, DumpSafe(safe, firstPassword, NULL));

    // Out and in again.
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    EXPECT_TRUE(WaitForRowCount(app, 0));
    Snap("logged-out");
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('L', VK_CONTROL);
    login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login);
    // The name is already filled in, so only the password is typed.
    EXPECT_EQ(user, ControlText(login, IDC_USERNAME));
    ASSERT_TRUE(TypeIntoControl(login, IDC_PASSWORD, secondPassword));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(login));
    // Four entries added less one deleted leaves 3, now loaded again after the list was emptied by
    // logging out.
    ASSERT_TRUE(WaitForRowCount(app, 3));
    EXPECT_TRUE(SafeMatchesList(app, safe, secondPassword));
    ASSERT_TRUE(Exit(&app));

    // The second start offers the last user and sorts as before.
    App& again = *NewApp();
    ASSERT_TRUE(StartToLogin(&again, &login));
    EXPECT_EQ(user, ControlText(login, IDC_USERNAME));
    ASSERT_TRUE(LogInThroughDialog(again, login, user, secondPassword));
    ASSERT_TRUE(WaitForRowCount(again, 3));
    // No header is clicked in this run, so the order must come from the earlier one. In the order
    // of adding, Online banking would be first and Cloud storage last.
    EXPECT_TRUE(WaitFor([&] {
        return Descriptions(again) ==
               std::vector<std::string>({"Cloud storage", "E-mail", "Online banking"});
    })) << Describe(Shown(again));
    Snap("second-start");
    ASSERT_TRUE(Exit(&again));
}

}  // namespace
