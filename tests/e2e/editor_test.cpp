// The entry editor, opened every way a person can: adding from the menu,
// from Ctrl+E and from a double-click below the rows; editing from the menu
// and from a double-click on a row. After every change the safe holds
// exactly what the list shows.
#include "safe/safefile.h"
#include "tests/e2e/hushcabinet.h"

namespace {

// In this order they go into the file, but the list sorts by user name and shows Shop, Bank, Mail.
// A mix-up between a row number and a place in the file therefore gives a different entry.
const std::vector<Entry> ThreeEntries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "alice@mail", "m41l"),
    MakeEntry("Shop", "al", "sh0p"),
};

// The tests work on one safe, alice's with the password "pw". They create it before the program
// logs in, act through the program's windows, and then compare the list with what is read directly
// from the file.
class Editor : public HushcabinetTest {
protected:
    // ASSERT_TRUE leaves the function with a plain return, so this helper has to be void.
    void LogInWith(App* app, const std::vector<Entry>& entries) {
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", entries));
        ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", (int)entries.size()));
    }
    // The safe is written after the list is rebuilt: waits until the file
    // holds the entries (they are left in *stored either way).
    bool StoredAre(const std::vector<Entry>& expected, std::vector<Entry>* stored) {
        // A read that fails counts as "not yet", like one that gives other entries. The vector is
        // cleared on each try so that entries of an earlier one are not left in it. The comparison
        // includes the order of the entries.
        return WaitFor([&] {
            stored->clear();
            return DumpSafe(SafePath("alice"), "pw", stored) == 0 && *stored == expected;
        }, 5000);
    }
    // The file's raw bytes, so that comparing two readings shows any change to the file and not
    // just a change in its entries.
    std::string Stored() {
        std::string bytes;
        ReadWholeFile(SafePath("alice"), &bytes);
        return bytes;
    }
};

// A text of n characters that shows where it was cut.
std::string Numbered(size_t n, char last) {
    // Each pass adds one digit, the index modulo 10, until the length is n; the last character is
    // then replaced. Numbered(12, 'D') gives "01234567890D". n must be at least 1, since n - 1 is
    // used as an index.
    std::string text;
    while (text.size() < n) text += std::to_string(text.size() % 10);
    text[n - 1] = last;
    return text;
}

// One login carries all three ways of adding. Each adds one entry to the single one at the start,
// so the row counts 2, 3 and 4 show that each took effect once.
TEST_F(Editor, AddFromTheMenuCtrlEAndADoubleClickBelowTheRows) {
    App& app = *NewApp();
    LogInWith(&app, {ThreeEntries[0]});

    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor) << "Add Entry... opened no editor";
    EXPECT_EQ(MakeEntry("", "", ""), EditorFields(editor));
    EXPECT_EQ(app.main, GetWindow(editor, GW_OWNER));
    ASSERT_TRUE(TypeIntoEditor(editor, ThreeEntries[1]));
    Snap("adding");
    ClickButton(editor, IDOK);
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(WaitForRowCount(app, 2));
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));

    // Keys go to the window in front, unlike a posted command, so the main window must be brought
    // there before Ctrl+E.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('E', VK_CONTROL);
    editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor) << "Ctrl+E opened no editor";
    ASSERT_TRUE(TypeIntoEditor(editor, ThreeEntries[2]));
    PressKey(VK_RETURN);   // OK is the default button
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));

    const Entry fourth = MakeEntry("Club", "member", "cl4b");
    ASSERT_TRUE(DoubleClickBelowRows(app.list));
    editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor) << "a double-click below the rows opened no editor";
    // Two entries have been added by now, so empty fields also show that nothing of them was
    // carried over into a new editor.
    EXPECT_EQ(MakeEntry("", "", ""), EditorFields(editor));
    ASSERT_TRUE(FillEditorAndOk(editor, fourth));
    ASSERT_TRUE(WaitForRowCount(app, 4));
    std::vector<Entry> all = ThreeEntries;
    all.push_back(fourth);
    EXPECT_TRUE(SameEntries(all, ShownEntries(app))) << Describe(ShownEntries(app));
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Editor, EditTheFirstSelectedRowFromTheMenuAndADoubleClick) {
    App& app = *NewApp();
    LogInWith(&app, ThreeEntries);
    // Sorted by user name: al (Shop), alice01 (Bank), alice@mail (Mail).
    ASSERT_TRUE(ClickListRow(app.list, 2));
    // Row 2 (Mail) is clicked first and row 1 (Bank) is then added to the selection. The editor
    // must show Bank, the upper of the two; taking the row clicked first would show Mail.
    ASSERT_TRUE(ClickListRow(app.list, 1, true));
    PostCommand(app.main, CmdEditEntry);
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor) << "Edit Entry... opened no editor";
    EXPECT_EQ(ThreeEntries[0], EditorFields(editor)) << "not the selected row nearest the top";
    Snap("editing");
    // The user name stays the same, so the entry stays in row 1 after sorting and the new
    // description can be waited for there.
    const Entry bank = MakeEntry("Bank (joint)", "alice01", "n3w-b4nk");
    ASSERT_TRUE(FillEditorAndOk(editor, bank));
    EXPECT_TRUE(WaitFor([&] { return ListCellText(app.list, 1, 0) == bank[0]; }));
    std::vector<Entry> stored;
    // Expected in file order, not list order: Bank was first in the file and must still be first
    // after the edit.
    EXPECT_TRUE(StoredAre({bank, ThreeEntries[1], ThreeEntries[2]}, &stored))
        << "the entry keeps its place in the file:\n" << Describe(stored);

    const Entry mail = MakeEntry("Mail", "alice@post", "m41l");
    // Row 2 is Mail, the second entry in the file. Its user name changes this time, and its place
    // in the file must still not move.
    ASSERT_TRUE(DoubleClickListRow(app.list, 2));
    editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor) << "a double-click on a row opened no editor";
    EXPECT_EQ(ThreeEntries[1], EditorFields(editor));
    ASSERT_TRUE(TypeIntoEditor(editor, mail));
    ClickButton(editor, IDOK);
    ASSERT_TRUE(WaitForWindowGone(editor));
    EXPECT_TRUE(StoredAre({bank, mail, ThreeEntries[2]}, &stored)) << Describe(stored);
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Editor, CancelChangesNothing) {
    App& app = *NewApp();
    LogInWith(&app, ThreeEntries);
    const std::string before = Stored();
    const std::vector<Entry> shownBefore = Shown(app);
    enum Way { CancelButton, Escape, CloseBox };
    // Three ways of closing for both adding and editing make six rounds in the same running
    // program, so anything one round leaves behind can show in the next.
    for (Way way : {CancelButton, Escape, CloseBox}) {
        for (bool add : {true, false}) {
            SCOPED_TRACE(std::string(add ? "adding, " : "editing, ") +
                         (way == CancelButton ? "Cancel" : way == Escape ? "Escape" : "close box"));
            if (add) {
                PostCommand(app.main, CmdAddEntry);
            } else {
                // Editing needs a selected row; without one the command opens nothing.
                ASSERT_TRUE(ClickListRow(app.list, 0));
                PostCommand(app.main, CmdEditEntry);
            }
            HWND editor = WaitForEditor(app, add);
            ASSERT_TRUE(editor);
            // Typed so that there is something to discard; closing an untouched editor would prove
            // little.
            ASSERT_TRUE(TypeIntoEditor(editor, MakeEntry("changed", "", "typed")));
            if (way == CancelButton) {
                ClickButton(editor, IDCANCEL);
            } else if (way == Escape) {
                PressKey(VK_ESCAPE);
            } else {
                ASSERT_TRUE(ClickTitleBarButton(editor, HTCLOSE));
            }
            ASSERT_TRUE(WaitForWindowGone(editor));
            // Comes before the comparison, so that a dialog which appears after the editor closes
            // is noticed.
            EXPECT_TRUE(SettleWithNoDialog(app));
            // Compared inside EXPECT_TRUE because EXPECT_EQ would print both files' raw bytes on
            // failure.
            EXPECT_TRUE(before == Stored()) << "the safe file changed";
            EXPECT_EQ(3, ListRowCount(app.list));
        }
    }
    // The editing rounds left a row selected, while shownBefore was read before any row was
    // clicked, so the selection is removed before the two are compared.
    SetListRowSelected(app.list, -1, false);
    EXPECT_TRUE(WaitFor([&] { return Shown(app) == shownBefore; })) << Describe(Shown(app));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Editor, EmptyFieldsAndFieldsOfFullLength) {
    App& app = *NewApp();
    LogInWith(&app, {ThreeEntries[0]});

    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    // OK without typing anything: an entry with three empty fields is accepted.
    ClickButton(editor, IDOK);
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(WaitForRowCount(app, 2));
    std::vector<Entry> stored;
    // In the file the new entry goes to the end, while the list shows it in row 0. An empty
    // password is still shown as the mask there.
    EXPECT_TRUE(StoredAre({ThreeEntries[0], MakeEntry("", "", "")}, &stored)) << Describe(stored);
    // Sorted by user name, the empty one comes first.
    EXPECT_EQ(MakeEntry("", "", PasswordMask), Shown(app)[0]);

    // The longest field a safe keeps fits when typed; what is typed beyond it
    // is not taken.
    const Entry full = MakeEntry(Numbered(MaxFieldLength, 'D'), Numbered(MaxFieldLength, 'U'),
                                 Numbered(MaxFieldLength, 'P'));
    // Only the password goes past the limit, by three characters. The closing letters D, U and P
    // make a field that lost its end, or was swapped with another, visible.
    const Entry typed = MakeEntry(full[0], full[1], full[2] + "XYZ");
    ASSERT_TRUE(ClickListRow(app.list, 0));
    PostCommand(app.main, CmdEditEntry);
    editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    EXPECT_EQ(MakeEntry("", "", ""), EditorFields(editor));
    ASSERT_TRUE(TypeIntoEditor(editor, MakeEntry(full[0], full[1], "")));
    ASSERT_TRUE(FocusControl(editor, IDC_PASSWORD));
    TypeText(typed[2]);
    // Tab comes after the typed characters: once the focus has moved on (to
    // Generate, next in the tab order), every one of them has reached the edit.
    PressKey(VK_TAB);
    ASSERT_TRUE(WaitForFocus(GetDlgItem(editor, IDC_GENERATE)));
    // Compared with full, not typed: the password must end in P, with XYZ dropped.
    EXPECT_EQ(full, EditorFields(editor));
    ClickButton(editor, IDOK);
    ASSERT_TRUE(WaitForWindowGone(editor));
    // The edited entry was the empty one, second in the file, and keeps that place.
    EXPECT_TRUE(StoredAre({ThreeEntries[0], full}, &stored)) << Describe(stored);

    // The row is looked up by its whole description, so the test does not depend on where the
    // entry sorts. If the list showed the text cut short, no row would match and row would stay
    // -1.
    int row = -1;
    for (int r = 0; r < ListRowCount(app.list); ++r)
        if (ListCellText(app.list, r, 0) == full[0]) row = r;
    ASSERT_NE(-1, row) << "the long entry is not shown whole";
    EXPECT_EQ(full[1], ListCellText(app.list, row, 1));
    ASSERT_TRUE(DoubleClickListRow(app.list, row));
    editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    EXPECT_EQ(full, EditorFields(editor)) << "the fields are not shown whole when edited again";
    ClickButton(editor, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Editor, TabsAndLineBreaksAreRefusedAndKeptAsTyped) {
    App& app = *NewApp();
    LogInWith(&app, {ThreeEntries[0]});
    const std::string before = Stored();
    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);

    // A tab pasted into the description.
    ASSERT_TRUE(SetClipboardText("Bank\tcard"));
    // The focus is set in the dialog first and the editor is then brought to the front, since
    // Ctrl+V goes to the focused control of the window in front.
    ASSERT_TRUE(FocusControl(editor, IDC_DESCRIPTION));
    ASSERT_TRUE(BringToForeground(editor));
    ASSERT_TRUE(PressKey('V', VK_CONTROL)) << "Ctrl could not be held";
    // Waits for the paste to arrive before OK is pressed, and confirms that the edit control
    // itself lets the tab in. The refusal has to come from the check made on OK.
    ASSERT_TRUE(WaitForControlText(editor, IDC_DESCRIPTION, "Bank\tcard"))
        << "the description holds \"" << ControlText(editor, IDC_DESCRIPTION) << "\"";
    ClickButton(editor, IDOK);
    Snap("tab-refused");
    EXPECT_TRUE(ExpectErrorBox(app, editor, ErrorCaption, BadFieldText));
    EXPECT_TRUE(IsWindowVisible(editor));
    EXPECT_EQ("Bank\tcard", ControlText(editor, IDC_DESCRIPTION));

    // Every field, every one of the three characters, alone or as CR LF.
    const int fields[] = {IDC_DESCRIPTION, IDC_USERNAME, IDC_PASSWORD};
    // The last text is a tab with nothing around it, so a field that looks blank has to be refused
    // too.
    const char* texts[] = {"a\tb", "a\r\nb", "a\rb", "a\nb", "\t"};
    for (int field : fields) {
        for (const char* text : texts) {
            SCOPED_TRACE("field " + std::to_string(field) + ", text \"" + text + "\"");
            // All three fields are reset in each of the 15 rounds, so the one under test is the
            // only bad one. Otherwise a text left from the round before could bring up the error
            // box by itself.
            ASSERT_TRUE(SetControlText(editor, IDC_DESCRIPTION, "ok"));
            ASSERT_TRUE(SetControlText(editor, IDC_USERNAME, "ok"));
            ASSERT_TRUE(SetControlText(editor, IDC_PASSWORD, "ok"));
            ASSERT_TRUE(SetControlText(editor, field, text));
            ClickButton(editor, IDOK);
            EXPECT_TRUE(ExpectErrorBox(app, editor, ErrorCaption, BadFieldText));
            EXPECT_TRUE(IsWindowVisible(editor));
            // The refused text must still stand in the field unaltered, so that it can be
            // corrected and not typed again.
            EXPECT_EQ(text, ControlText(editor, field));
        }
    }
    EXPECT_TRUE(before == Stored()) << "the safe changed";
    EXPECT_EQ(1, ListRowCount(app.list));

    // Mended, the entry is taken.
    ASSERT_TRUE(FillEditorAndOk(editor, MakeEntry("Bank card", "alice", "c4rd")));
    // The entry goes in through the same editor that refused the earlier ones, which shows that a
    // refusal leaves it usable.
    ASSERT_TRUE(WaitForRowCount(app, 2));
    EXPECT_TRUE(SafeMatchesList(app, SafePath("alice"), "pw"));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Editor, NothingOpensLoggedOutOrWithoutASelection) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    // Cancelling the login leaves the main window open with no safe open, although alice's file
    // exists.
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    // Logged out: Ctrl+E and the (grayed) menu command open nothing.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('E', VK_CONTROL);
    EXPECT_TRUE(SettleWithNoDialog(app));
    // Posted straight to the main window, so the commands reach it despite the grayed items. This
    // tests the program's own handling and not just the look of the menu.
    PostCommand(app.main, CmdAddEntry);
    PostCommand(app.main, CmdEditEntry);
    EXPECT_TRUE(SettleWithNoDialog(app));
    ASSERT_TRUE(DoubleClickBelowRows(app.list));
    EXPECT_TRUE(SettleWithNoDialog(app));

    // Logged in with no row selected: Edit opens nothing.
    login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(LogInThroughDialog(app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForRowCount(app, 3));
    // No row has been clicked since the login, so there is no selection for the command to work
    // on.
    PostCommand(app.main, CmdEditEntry);
    EXPECT_TRUE(SettleWithNoDialog(app));
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
