// The keys doing what they suggest, pressed for real: Enter on a focused row
// that is not selected edits it, Enter after Generate stores the entry, a
// refused password is selected so that typing replaces it, a Find given up
// is not what F3 repeats, and the row menu names the key of Edit Entry.
#include "tests/e2e/hushcabinet.h"

#include <algorithm>
#include <utility>

namespace {

// Sorted by description (sort mode 0): Bank, Mail, Shop.
const std::vector<Entry> ThreeEntries = {
    MakeEntry("Shop", "al", "sh0p"),
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "alice@mail", "m41l"),
};

// Supplies the common start of most of the tests here: a known safe, a known row order and the
// keyboard in the list. Each test then presses keys and checks both what the windows show and,
// where something is stored, what DumpSafe reads back.
class Keys : public HushcabinetTest {
protected:
    // Returns void because the ASSERT macros need it. They leave only this helper when they fail,
    // not the calling test. The safe and the sort setting must exist before the program starts.
    void LogInAlice(App* app) {
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
        ASSERT_TRUE(WriteSettingNumber(HKEY_CURRENT_USER, "Last_Sort", 0));
        ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 3));
        // Real key presses go to whichever window has the focus, so the main window must be in
        // front and the list focused before any test presses a key.
        ASSERT_TRUE(BringToForeground(app->main));
        ASSERT_TRUE(WaitForFocus(app->list));
    }
};

// The edit's selection as (start, end), read with EM_GETSEL.
std::pair<int, int> Selection(HWND edit) {
    // With both pointers zero, EM_GETSEL gives its answer only in the result: start in the low
    // word, end in the high word. "wrong" fully selected gives 0x00050000, read as (0, 5). Without
    // a reply the pair is (-1, -1), which no unpacked word can equal.
    LRESULT both = 0;
    if (!SendWithTimeout(edit, EM_GETSEL, 0, 0, &both)) return std::make_pair(-1, -1);
    return std::make_pair((int)LOWORD(both), (int)HIWORD(both));
}

// After the error box closes with Enter: the focus in the password edit of
// dialog, with all of its text selected.
::testing::AssertionResult ReadyToRetype(const App& app, HWND dialog, const char* text,
                                         int length) {
    // Each step returns its own failure text, so the caller's ASSERT_TRUE shows which one failed.
    // The box text is read first, because Enter destroys the box.
    HWND box = WaitForMessageBox(app.pid, ErrorCaption);
    if (!box) return ::testing::AssertionFailure() << "no error box";
    std::string shown = ReadMessageBox(box).text;
    if (shown != text) return ::testing::AssertionFailure() << "the box says " << shown;
    // Enter pressed before the box is active would reach another window.
    if (!WaitUntilActive(box)) return ::testing::AssertionFailure() << "the box is not active";
    PressKey(VK_RETURN);
    if (!WaitForWindowGone(box)) return ::testing::AssertionFailure() << "the box stayed";
    HWND edit = GetDlgItem(dialog, IDC_PASSWORD);
    if (!WaitForFocus(edit)) return ::testing::AssertionFailure() << "the password edit has no focus";
    // length is the character count of the refused text, 5 for "wrong" and 4 for "abcd". A bare
    // caret or a partial selection does not match.
    const std::pair<int, int> all(0, length);
    if (!WaitFor([&] { return Selection(edit) == all; }, 5000))
        return ::testing::AssertionFailure() << "selected " << Selection(edit).first << " to "
                                             << Selection(edit).second << " of " << length;
    return ::testing::AssertionSuccess();
}

TEST_F(Keys, EnterOnTheFocusedRowWithNoneSelectedEditsThatRow) {
    App& app = *NewApp();
    LogInAlice(&app);
    PressKey(VK_DOWN);
    PressKey(VK_DOWN);
    ASSERT_TRUE(WaitFor([&] { return ListOnlySelectedRow(app.list) == 1; }));
    // Ctrl+Space clears the selection but leaves the focus on row 1. The two checks that follow
    // make sure of this split; with the row still selected, Enter would prove nothing about the
    // focused row.
    PressKey(VK_SPACE, VK_CONTROL);   // the focused row unselected
    ASSERT_TRUE(WaitFor([&] { return ListSelectedCount(app.list) == 0; }));
    ASSERT_EQ(1, ListFocusedRow(app.list));

    PressKey(VK_RETURN);
    HWND editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor) << "Enter on the focused row opened no editor";
    // ThreeEntries is not in display order: row 1 of the sorted list is element 2 of the array.
    EXPECT_EQ(ThreeEntries[2], EditorFields(editor));   // Mail, the second row
    ASSERT_TRUE(TypeIntoControl(editor, IDC_PASSWORD, "n3w-mail"));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(editor));
    std::vector<Entry> stored;
    ASSERT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(SameEntries({ThreeEntries[0], ThreeEntries[1], MakeEntry("Mail", "alice@mail", "n3w-mail")},
                            stored))
        << Describe(stored);
    // Storing must bring the list back as it was: row 1 focused and still nothing selected.
    EXPECT_TRUE(WaitForFocus(app.list));
    EXPECT_EQ(1, ListFocusedRow(app.list));
    EXPECT_EQ(0, ListSelectedCount(app.list));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Keys, EnterAfterGenerateStoresTheEntryWithTheGeneratedPassword) {
    App& app = *NewApp();
    LogInAlice(&app);
    PressKey('E', VK_CONTROL);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(TypeIntoControl(editor, IDC_DESCRIPTION, "Forum"));
    ASSERT_TRUE(TypeIntoControl(editor, IDC_USERNAME, "fan"));
    PressKey(VK_TAB);
    PressKey(VK_TAB);   // past the password to Generate
    ASSERT_TRUE(WaitForFocus(GetDlgItem(editor, IDC_GENERATE)));
    PressKey(VK_RETURN);   // presses the focused Generate
    // The password edit was left empty, so 20 characters in it mean that Generate has run.
    ASSERT_TRUE(WaitFor([&] { return ControlText(editor, IDC_PASSWORD).size() == 20; }))
        << "Generate gave \"" << ControlText(editor, IDC_PASSWORD) << "\"";
    // In a dialog, Enter presses the focused button, so the next Enter stores only if the focus
    // has moved to OK.
    EXPECT_TRUE(WaitForFocus(GetDlgItem(editor, IDOK))) << "the focus stayed on Generate";
    // Read while the editor still exists. If Enter generated again, the stored entry would not
    // match this copy.
    const std::string generated = ControlText(editor, IDC_PASSWORD);
    Snap("generated");

    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(editor)) << "Enter made another password instead of storing";
    ASSERT_TRUE(WaitForRowCount(app, 4));
    std::vector<Entry> stored;
    ASSERT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(std::find(stored.begin(), stored.end(), MakeEntry("Forum", "fan", generated)) !=
                stored.end())
        << Describe(stored);
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Keys, ARefusedPasswordIsSelectedSoThatTypingReplacesIt) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ThreeEntries));
    ASSERT_TRUE(WriteSettingString(HKEY_CURRENT_USER, "Last_Username", "alice"));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    ASSERT_TRUE(WaitForFocus(GetDlgItem(login, IDC_PASSWORD)));
    ASSERT_TRUE(WaitUntilActive(login));
    TypeText("wrong");
    ASSERT_TRUE(WaitForControlText(login, IDC_PASSWORD, "wrong"));
    PressKey(VK_RETURN);
    ASSERT_TRUE(ReadyToRetype(app, login, WrongPasswordText, 5));
    TypeText("pw");
    // Had the old text not been selected, "wrong" would still be there beside the typed "pw".
    ASSERT_TRUE(WaitForControlText(login, IDC_PASSWORD, "pw")) << "the typing did not replace it";
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(WaitForLoggedIn(app, true));

    // A confirmation that does not match, in the new-user dialog.
    PostCommand(app.main, CmdLogOut);
    ASSERT_TRUE(WaitForLoggedIn(app, false));
    login = OpenLoginDialog(app);
    ASSERT_TRUE(login);
    ASSERT_TRUE(SetControlText(login, IDC_USERNAME, "bob"));
    HWND newUser = OpenNewUserDialog(app, login);
    ASSERT_TRUE(newUser);
    ASSERT_TRUE(WaitForFocus(GetDlgItem(newUser, IDC_PASSWORD)));
    ASSERT_TRUE(WaitUntilActive(newUser));
    TypeText("abcd");
    PressKey(VK_TAB);
    TypeText("abce");
    // This text also shows that Tab moved the focus, since "abcd" was typed before it.
    ASSERT_TRUE(WaitForControlText(newUser, IDC_CONFIRM, "abce"));
    PressKey(VK_RETURN);
    // The focus must return to the first password, not to the confirmation that was typed last.
    ASSERT_TRUE(ReadyToRetype(app, newUser, MismatchText, 4));
    TypeText("s3cret phrase");
    ASSERT_TRUE(WaitForControlText(newUser, IDC_PASSWORD, "s3cret phrase"));
    PressKey(VK_TAB);   // Tab into the confirmation selects all of it
    TypeText("s3cret phrase");
    ASSERT_TRUE(WaitForControlText(newUser, IDC_CONFIRM, "s3cret phrase"));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(newUser));
    ASSERT_TRUE(WaitForLoggedIn(app, true));
    // Exit code 0 alone is checked: bob's safe exists and opens with the retyped phrase.
    EXPECT_EQ(0, DumpSafe(SafePath("bob"), "s3cret phrase", NULL));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Keys, AFindGivenUpIsNotWhatF3Repeats) {
    App& app = *NewApp();
    LogInAlice(&app);
    PressKey('F', VK_CONTROL);
    HWND find = WaitForDialog(app.pid, FindCaption);
    ASSERT_TRUE(find);
    ASSERT_TRUE(TypeIntoControl(find, IDC_FINDTEXT, "mail"));
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(find));
    // Of the three entries only Mail contains the searched text, so row 1 is the one possible hit.
    ASSERT_TRUE(WaitFor([&] { return ListOnlySelectedRow(app.list) == 1; }));   // Mail

    // Another search, not found and given up with Escape.
    PressKey('F', VK_CONTROL);
    find = WaitForDialog(app.pid, FindCaption);
    ASSERT_TRUE(find);
    ASSERT_TRUE(TypeIntoControl(find, IDC_FINDTEXT, "nowhere"));
    PressKey(VK_RETURN);
    EXPECT_TRUE(ExpectErrorBox(app, find, FindCaption, "Cannot find \"nowhere\""));
    // The Find dialog outlives the error box and must be active again, or Escape would miss it.
    ASSERT_TRUE(WaitUntilActive(find));
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(find));

    // F3 from the last row looks for "mail" again, round to Mail.
    ASSERT_TRUE(WaitForFocus(app.list));
    // Starting from row 2 makes a move to row 1 visible. Repeating "nowhere" would leave row 2
    // selected and raise the error box, which the check for no dialog catches.
    PressKey(VK_END);
    ASSERT_TRUE(WaitFor([&] { return ListOnlySelectedRow(app.list) == 2; }));
    PressKey(VK_F3);
    EXPECT_TRUE(WaitFor([&] { return ListOnlySelectedRow(app.list) == 1; }))
        << "row " << ListOnlySelectedRow(app.list) << " is selected";
    EXPECT_TRUE(SettleWithNoDialog(app)) << "F3 showed something";
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Keys, TheRowMenuNamesEnterForEditEntry) {
    App& app = *NewApp();
    LogInAlice(&app);
    PressKey(VK_DOWN);
    PressKey(VK_APPS);
    HWND menu = WaitForPopupMenu(app.pid);
    ASSERT_TRUE(menu);
    std::vector<PopupMenuItem> items;
    ASSERT_TRUE(ReadPopupMenu(menu, &items));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ((UINT)CmdEditEntry, items[0].id);
    // The \b is a single backspace character between label and key name, not a tab.
    EXPECT_EQ("&Edit Entry...\bEnter", items[0].text);
    Snap("row-menu");
    // An open popup menu holds the keyboard, so it is closed before the program is asked to exit.
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(menu));
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
