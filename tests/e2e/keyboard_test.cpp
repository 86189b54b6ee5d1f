// The program driven with the keyboard alone, with real key presses: the
// list has the focus after log-in and after every dialog and message box,
// the selection keys and the list's incremental search select rows (and the
// masking follows them as it follows clicks), Enter edits, the context-menu
// keys open the row menu, and after Add, Edit and Delete the focus sits on
// the row concerned without selecting it.
#include "tests/e2e/hushcabinet.h"

#include <algorithm>
#include <map>

namespace {

// Description order is the row order (sort mode 0): Bank, Garden, Mail,
// Shop, Zoo.
const std::vector<Entry> FiveEntries = {
    MakeEntry("Shop", "al", "sh0p"),     MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Zoo", "keeper", "z00"),   MakeEntry("Mail", "alice@mail", "m41l"),
    MakeEntry("Garden", "gnome", "g4rd"),
};

class Keyboard : public HushcabinetTest {
protected:
    // alice with the five entries, the name remembered, sorted by description.
    void PrepareAlice(const std::vector<Entry>& entries) {
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", entries));
        ASSERT_TRUE(WriteSettingString(HKEY_CURRENT_USER, "Last_Username", "alice"));
        ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Last_Sort", 0));
        for (const Entry& e : entries) passwords[e[0]] = e[2];
    }

    // Logs in from the greeting dialog by typing the password and Enter.
    void LogInWithKeys(App* app, const char* extraEnv = NULL) {
        ASSERT_TRUE(Start(app, extraEnv));
        HWND login = WaitForDialog(app->pid, LoginCaption);
        ASSERT_TRUE(login);
        ASSERT_TRUE(WaitForFocus(GetDlgItem(login, IDC_PASSWORD)))
            << "the log-in dialog shows a name but does not start in the password";
        ASSERT_TRUE(WaitUntilActive(login));
        ASSERT_TRUE(TypeText("pw"));
        ASSERT_TRUE(WaitForControlText(login, IDC_PASSWORD, "pw"));
        ASSERT_TRUE(PressKey(VK_RETURN));
        ASSERT_TRUE(WaitForWindowGone(login));
        ASSERT_TRUE(WaitForRowCount(*app, (int)passwords.size()));
        ASSERT_TRUE(WaitForFocus(app->list)) << "no focus on the list after log-in";
    }

    // Exactly the rows given are selected, they show their passwords and
    // every other row shows the mask.
    ::testing::AssertionResult Selected(const App& app, const std::vector<int>& rows) {
        std::string why;
        bool ok = WaitFor([&] {
            why.clear();
            int count = ListRowCount(app.list);
            for (int row = 0; row < count; ++row) {
                bool want = std::find(rows.begin(), rows.end(), row) != rows.end();
                std::string description = ListCellText(app.list, row, 0);
                std::string shown = ListCellText(app.list, row, 2);
                std::string expected = want ? passwords[description] : PasswordMask;
                if (ListRowSelected(app.list, row) != want)
                    why += " row " + std::to_string(row) + (want ? " not selected;" : " selected;");
                if (shown != expected)
                    why += " row " + std::to_string(row) + " shows \"" + shown + "\";";
            }
            return why.empty();
        }, 5000);
        if (ok) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << why;
    }

    // The list has the keyboard focus, with the focus rectangle on row
    // (when row >= 0), in view, and no row selected.
    ::testing::AssertionResult FocusedRowUnselected(const App& app, int row) {
        if (!WaitForFocus(app.list)) return ::testing::AssertionFailure() << "the list has no focus";
        if (!WaitFor([&] { return ListFocusedRow(app.list) == row; }, 5000))
            return ::testing::AssertionFailure() << "focused row " << ListFocusedRow(app.list)
                                                 << ", expected " << row;
        if (!ListRowInView(app.list, row))
            return ::testing::AssertionFailure() << "row " << row << " is not scrolled into view";
        if (ListSelectedCount(app.list) != 0)
            return ::testing::AssertionFailure() << ListSelectedCount(app.list) << " rows selected";
        return ::testing::AssertionSuccess();
    }

    int RowOf(const App& app, const std::string& description) {
        for (int row = 0; row < ListRowCount(app.list); ++row)
            if (ListCellText(app.list, row, 0) == description) return row;
        return -1;
    }

    std::map<std::string, std::string> passwords;
};

TEST_F(Keyboard, SelectionKeysAndTypingSelectRowsAndTheMaskingFollows) {
    PrepareAlice(FiveEntries);
    App& app = *NewApp();
    LogInWithKeys(&app);

    PressKey(VK_DOWN);
    EXPECT_TRUE(Selected(app, {0})) << "Down";
    Snap("down");
    PressKey(VK_DOWN, VK_SHIFT);
    EXPECT_TRUE(Selected(app, {0, 1})) << "Shift+Down";
    Snap("shift-down");
    PressKey(VK_DOWN);
    EXPECT_TRUE(Selected(app, {2})) << "Down from a range";
    PressKey(VK_END);
    EXPECT_TRUE(Selected(app, {4})) << "End";
    PressKey(VK_HOME, VK_SHIFT);
    EXPECT_TRUE(Selected(app, {0, 1, 2, 3, 4})) << "Shift+Home";
    PressKey(VK_DOWN);
    EXPECT_TRUE(Selected(app, {1})) << "Down from the top of a range";
    PressKey(VK_HOME);
    EXPECT_TRUE(Selected(app, {0})) << "Home";
    PressKey(VK_NEXT);
    EXPECT_TRUE(Selected(app, {4})) << "Page Down (every row fits one page)";
    PressKey(VK_PRIOR);
    EXPECT_TRUE(Selected(app, {0})) << "Page Up";
    // Ctrl moves the focus alone; Ctrl+Space adds the focused row.
    PressKey(VK_DOWN, VK_CONTROL);
    PressKey(VK_DOWN, VK_CONTROL);
    PressKey(VK_SPACE, VK_CONTROL);
    EXPECT_TRUE(Selected(app, {0, 2})) << "Ctrl+Down twice, Ctrl+Space";
    PressKey(VK_SPACE, VK_CONTROL);
    EXPECT_TRUE(Selected(app, {0})) << "Ctrl+Space again";

    // The list's own incremental search.
    TypeText("Sh");
    EXPECT_TRUE(Selected(app, {3})) << "typing \"Sh\"";
    Snap("typed-sh");
}

TEST_F(Keyboard, EnterEditsTheMenuKeysOpenTheRowMenuAndTheFocusStaysOnTheRow) {
    PrepareAlice(FiveEntries);
    App& app = *NewApp();
    LogInWithKeys(&app);

    // Enter on a row: the editor for it, as a double-click.
    TypeText("Sh");
    ASSERT_TRUE(Selected(app, {3}));
    PressKey(VK_RETURN);
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor) << "Enter opened no editor";
    EXPECT_EQ(FiveEntries[0], EditorFields(editor));
    ASSERT_TRUE(TypeIntoControl(editor, IDC_PASSWORD, "n3w"));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(editor));
    passwords["Shop"] = "n3w";
    EXPECT_TRUE(FocusedRowUnselected(app, 3)) << "after Edit";
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));

    // The context-menu key: the row menu, its items as in the main menu.
    PressKey(VK_APPS);
    HWND menu = WaitForPopupMenu(app.pid);
    ASSERT_TRUE(menu) << "the context-menu key opened no menu";
    EXPECT_TRUE(PopupMenuItemState(menu, CmdEditEntry) & MF_GRAYED) << "nothing is selected";
    EXPECT_TRUE(PopupMenuItemState(menu, CmdDeleteEntries) & MF_GRAYED);
    EXPECT_EQ(0, PopupMenuItemState(menu, CmdAddEntry) & MF_GRAYED);
    Snap("row-menu");
    PressKey('A');   // &Add Entry...
    editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor) << "Add Entry... from the row menu opened no editor";
    Entry kite = MakeEntry("Kite", "flyer", "k1te");
    ASSERT_TRUE(TypeIntoEditor(editor, kite));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(editor));
    passwords["Kite"] = "k1te";
    ASSERT_TRUE(WaitForRowCount(app, 6));
    EXPECT_EQ(2, RowOf(app, "Kite"));
    EXPECT_TRUE(FocusedRowUnselected(app, 2)) << "after Add";
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));

    // Shift+F10 with rows selected: Edit and Delete offered.
    PressKey(VK_DOWN);
    PressKey(VK_DOWN, VK_SHIFT);
    ASSERT_TRUE(Selected(app, {3, 4}));   // Mail, Shop
    PressKey(VK_F10, VK_SHIFT);
    menu = WaitForPopupMenu(app.pid);
    ASSERT_TRUE(menu) << "Shift+F10 opened no menu";
    EXPECT_EQ(0, PopupMenuItemState(menu, CmdEditEntry) & MF_GRAYED);
    EXPECT_EQ(0, PopupMenuItemState(menu, CmdDeleteEntries) & MF_GRAYED);
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(menu));
    EXPECT_TRUE(WaitForFocus(app.list));

    // Del, Yes on the question: the focus on the row after the deleted ones.
    PressKey(VK_DELETE);
    HWND question = WaitForMessageBox(app.pid, DeleteEntriesCaption);
    ASSERT_TRUE(question);
    ASSERT_TRUE(WaitUntilActive(question));
    PressKey('Y');   // No is the default
    ASSERT_TRUE(WaitForWindowGone(question));
    ASSERT_TRUE(WaitForRowCount(app, 4));
    EXPECT_EQ(3, RowOf(app, "Zoo"));
    EXPECT_TRUE(FocusedRowUnselected(app, 3)) << "after Delete";
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));
    Snap("after-delete");

    // Space selects the focused row; deleting the last row leaves the focus
    // on the new last row.
    PressKey(VK_SPACE);
    ASSERT_TRUE(Selected(app, {3}));
    PressKey(VK_DELETE);
    question = WaitForMessageBox(app.pid, DeleteEntriesCaption);
    ASSERT_TRUE(question);
    ASSERT_TRUE(WaitUntilActive(question));
    PressKey('Y');
    ASSERT_TRUE(WaitForRowCount(app, 3));
    EXPECT_TRUE(FocusedRowUnselected(app, 2)) << "after deleting the last row";
}

// The right-click moves only the focus: selecting the row would show its
// password.
TEST_F(Keyboard, ARightClickOnARowOpensTheRowMenuForThatRow) {
    PrepareAlice(FiveEntries);
    App& app = *NewApp();
    LogInWithKeys(&app);
    ASSERT_TRUE(RightClickListRow(app.list, 1));
    HWND menu = WaitForPopupMenu(app.pid);
    ASSERT_TRUE(menu) << "a right-click on a row opened no menu";
    EXPECT_TRUE(FocusedRowUnselected(app, 1)) << "the row clicked has the focus, unselected";
    EXPECT_EQ(0, ListSelectedCount(app.list));
    EXPECT_EQ(PasswordMask, ListCellText(app.list, 1, 2));
    EXPECT_EQ(0, PopupMenuItemState(menu, CmdEditEntry) & MF_GRAYED);
    EXPECT_EQ(0, PopupMenuItemState(menu, CmdDeleteEntries) & MF_GRAYED);
    EXPECT_EQ(0, PopupMenuItemState(menu, CmdAddEntry) & MF_GRAYED);
    PressKey('E');   // &Edit Entry...
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor) << "Edit Entry... from the row menu opened no editor";
    EXPECT_EQ(FiveEntries[4], EditorFields(editor));   // Garden, the second row
    ASSERT_TRUE(WaitUntilActive(editor));
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(editor));
    EXPECT_TRUE(WaitForFocus(app.list)) << "after the editor";
}

TEST_F(Keyboard, TheFocusComesBackToTheListAfterEveryDialogAndMessageBox) {
    PrepareAlice(FiveEntries);
    App& app = *NewApp();
    // Saves fail while the temporary folder is missing: the error box.
    std::string tempDir = JoinPath(dir, "tmp");
    std::string environment = "TMP=" + tempDir + '\0' + "TEMP=" + tempDir + '\0' + '\0';
    LogInWithKeys(&app, environment.c_str());

    // About from its menu keys; Escape closes it.
    PressKey('H', VK_MENU);
    PressKey('A');
    HWND about = WaitForDialog(app.pid, AboutCaption);
    ASSERT_TRUE(about);
    ASSERT_TRUE(WaitUntilActive(about));
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(about));
    EXPECT_TRUE(WaitForFocus(app.list)) << "after the About box";

    // Set Password..., starting in the password edit below the shown name.
    PostCommand(app.main, CmdSetPassword);
    HWND setPassword = WaitForDialog(app.pid, SetPasswordCaption);
    ASSERT_TRUE(setPassword);
    EXPECT_TRUE(WaitForFocus(GetDlgItem(setPassword, IDC_PASSWORD)));
    ASSERT_TRUE(WaitUntilActive(setPassword));
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(setPassword));
    EXPECT_TRUE(WaitForFocus(app.list)) << "after the set-password dialog";

    // The delete question, answered No, then Yes with the save failing.
    PressKey(VK_DOWN);
    ASSERT_TRUE(Selected(app, {0}));
    PressKey(VK_DELETE);
    HWND question = WaitForMessageBox(app.pid, DeleteEntriesCaption);
    ASSERT_TRUE(question);
    ASSERT_TRUE(WaitUntilActive(question));
    PressKey('N');
    ASSERT_TRUE(WaitForWindowGone(question));
    EXPECT_TRUE(WaitForFocus(app.list)) << "after the delete question";
    PressKey(VK_DELETE);
    question = WaitForMessageBox(app.pid, DeleteEntriesCaption);
    ASSERT_TRUE(question);
    ASSERT_TRUE(WaitUntilActive(question));
    PressKey('Y');
    HWND error = WaitForMessageBox(app.pid, ErrorCaption);
    ASSERT_TRUE(error) << "the save did not fail";
    EXPECT_EQ(SaveFailedText, ReadMessageBox(error).text);
    ASSERT_TRUE(WaitUntilActive(error));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(error));
    EXPECT_TRUE(WaitForFocus(app.list)) << "after the error box";
    ASSERT_TRUE(CreateDirectoryA(tempDir.c_str(), NULL));

    // Another window in front, then the program again.
    HWND other = CreateWindowExA(0, "STATIC", "elsewhere", WS_POPUP | WS_VISIBLE, 600, 600, 100, 50,
                                 NULL, NULL, NULL, NULL);
    ASSERT_TRUE(other);
    ASSERT_TRUE(BringToForeground(other));
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == other; }));
    ASSERT_TRUE(BringToForeground(app.main));
    EXPECT_TRUE(WaitForFocus(app.list)) << "after switching back to the program";
    DestroyWindow(other);

    // Log out, Ctrl+L: the log-in dialog, a wrong password, its error, and
    // Escape back to the list.
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('L', VK_CONTROL);
    HWND login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login);
    ASSERT_TRUE(WaitForFocus(GetDlgItem(login, IDC_PASSWORD)));
    ASSERT_TRUE(WaitUntilActive(login));
    TypeText("wrong");
    ASSERT_TRUE(WaitForControlText(login, IDC_PASSWORD, "wrong"));
    PressKey(VK_RETURN);
    error = WaitForMessageBox(app.pid, ErrorCaption);
    ASSERT_TRUE(error);
    ASSERT_TRUE(WaitUntilActive(error));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(error));
    ASSERT_TRUE(WaitUntilActive(login));
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(login));
    EXPECT_TRUE(WaitForFocus(app.list)) << "after the log-in dialog";
}

TEST_F(Keyboard, TheLogInDialogStartsInTheNameAndANewUserKeepsIt) {
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    ASSERT_TRUE(WaitForFocus(GetDlgItem(login, IDC_USERNAME)))
        << "with no name to show, the log-in dialog starts in the name";
    ASSERT_TRUE(WaitUntilActive(login));
    TypeText("bob");
    ASSERT_TRUE(WaitForControlText(login, IDC_USERNAME, "bob"));
    ClickButton(login, IDC_NEWUSER);
    HWND newUser = WaitForDialog(app.pid, NewUserCaption);
    ASSERT_TRUE(newUser);
    EXPECT_EQ("bob", ControlText(newUser, IDC_USERNAME));
    EXPECT_TRUE(WaitForFocus(GetDlgItem(newUser, IDC_PASSWORD)));
    ASSERT_TRUE(WaitUntilActive(newUser));
    TypeText("s3cret phrase");
    PressKey(VK_TAB);
    TypeText("s3cret phrase");
    ASSERT_TRUE(WaitForControlText(newUser, IDC_CONFIRM, "s3cret phrase"));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(newUser));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_TRUE(WaitForFile(SafePath("bob")));
    EXPECT_TRUE(WaitForFocus(app.list)) << "after creating the user";
}

}  // namespace
