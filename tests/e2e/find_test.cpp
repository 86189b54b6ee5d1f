// Finding an entry among many with Ctrl+F and F3, and giving an entry a
// generated password, as a person does it; the editor's new button checked
// at 96 and 144 DPI.
#include "tests/e2e/hushcabinet.h"

#include <set>

namespace {

const char Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "!#$%&()*+,-./:;<=>?@[]^_{|}~";

// Shown sorted by user name, bytes compared: capitals first, so the named
// entries stand at the top, then user000... user119, and "zz-last" at the
// very bottom, far below the first screenful.
std::vector<Entry> ManyEntries() {
    std::vector<Entry> entries = {
        MakeEntry("Mail", "BANKER01", "m41l"),                       // row 0
        MakeEntry("\xC9" "cole du Nord", "J\xE9r\xF4me", "\xE9t\xE9"),   // row 1
        MakeEntry("Zebra club", "ZKeeper", "stripes"),               // row 2
        MakeEntry("Online Banking", "jdoe", "hidden-word"),          // row 3
    };
    for (int i = 0; i < 120; ++i) {
        char n[8];
        snprintf(n, sizeof n, "%03d", i);
        entries.push_back(MakeEntry(std::string("Site ") + n, std::string("user") + n,
                                    std::string("pw") + n));
    }
    entries.push_back(MakeEntry("Garage door", "zz-last", "0pen"));
    return entries;
}
const int LastRow = 124;

class Find : public HushcabinetTest {
protected:
    void LogInWithMany(App* app) {
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", ManyEntries()));
        ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", LastRow + 1));
        ASSERT_EQ("BANKER01", ListCellText(app->list, 0, 1));
        ASSERT_EQ("zz-last", ListCellText(app->list, LastRow, 1));
    }

    // Ctrl+F from the main window; the dialog once it is open.
    HWND OpenFind(const App& app) {
        if (!BringToForeground(app.main)) return NULL;
        PressKey('F', VK_CONTROL);
        return WaitForDialog(app.pid, FindCaption);
    }

    // Types text into the open dialog and presses Enter (Find Next).
    ::testing::AssertionResult TypeAndFind(HWND find, const std::string& text) {
        if (!TypeIntoControl(find, IDC_FINDTEXT, text))
            return ::testing::AssertionFailure() << "could not type \"" << text << "\"";
        if (!PressKey(VK_RETURN)) return ::testing::AssertionFailure() << "no Enter";
        return ::testing::AssertionSuccess();
    }

    // The row found: selected alone, focused, in view and showing its
    // password, as a click on it would leave it.
    ::testing::AssertionResult FoundRow(const App& app, int row, const std::string& password) {
        if (!WaitFor([&] { return ListOnlySelectedRow(app.list) == row; }, 5000))
            return ::testing::AssertionFailure()
                   << "row " << ListOnlySelectedRow(app.list) << " is selected alone, not " << row
                   << " (" << ListSelectedCount(app.list) << " selected)";
        if (ListFocusedRow(app.list) != row)
            return ::testing::AssertionFailure() << "row " << ListFocusedRow(app.list) << " has the focus";
        if (!ListRowInView(app.list, row)) return ::testing::AssertionFailure() << "row " << row << " is out of view";
        if (!WaitFor([&] { return ListCellText(app.list, row, 2) == password; }, 5000))
            return ::testing::AssertionFailure() << "row " << row << " shows \"" << ListCellText(app.list, row, 2) << "\"";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Find, PartsOfDescriptionsAndUserNamesInOtherCaseWithTheWrapAndF3) {
    App& app = *NewApp();
    LogInWithMany(&app);
    EXPECT_FALSE(MenuItemGrayed(app.main, CmdFind));
    ASSERT_TRUE(ClickListRow(app.list, 0));

    HWND find = OpenFind(app);
    ASSERT_TRUE(find) << "Ctrl+F opened no dialog";
    EXPECT_EQ(app.main, GetWindow(find, GW_OWNER));
    EXPECT_EQ("&Find Next", ControlText(find, IDOK));
    EXPECT_EQ("Cancel", ControlText(find, IDCANCEL));
    ASSERT_TRUE(TypeIntoControl(find, IDC_FINDTEXT, "bank"));
    EXPECT_TRUE(WaitForPainted(find));
    Snap("find-dialog");
    PressKey(VK_RETURN);
    ASSERT_TRUE(WaitForWindowGone(find));
    // After the focused row 0: "Online Banking", a part of a description.
    EXPECT_TRUE(FoundRow(app, 3, "hidden-word"));
    EXPECT_EQ(PasswordMask, ListCellText(app.list, 0, 2));

    // F3: on past the end and round to "BANKER01", a part of a user name.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey(VK_F3);
    EXPECT_TRUE(FoundRow(app, 0, "m41l"));
    PressKey(VK_F3);
    EXPECT_TRUE(FoundRow(app, 3, "hidden-word"));
    EXPECT_TRUE(NoDialogOpen(app));

    // Far below the first screenful: scrolled into view.
    ASSERT_FALSE(ListRowInView(app.list, LastRow));
    find = OpenFind(app);
    ASSERT_TRUE(find);
    EXPECT_EQ("bank", ControlText(find, IDC_FINDTEXT)) << "the last text is offered again";
    ASSERT_TRUE(TypeAndFind(find, "GARAGE D"));
    ASSERT_TRUE(WaitForWindowGone(find));
    EXPECT_TRUE(FoundRow(app, LastRow, "0pen"));
    EXPECT_TRUE(WaitForPainted(app.main));
    Snap("found-at-the-bottom");

    // Accented letters in the other case: typed e acute finds E acute.
    find = OpenFind(app);
    ASSERT_TRUE(find);
    ASSERT_TRUE(TypeAndFind(find, "\xE9" "COLE"));
    ASSERT_TRUE(WaitForWindowGone(find));
    EXPECT_TRUE(FoundRow(app, 1, "\xE9t\xE9"));
    find = OpenFind(app);
    ASSERT_TRUE(find);
    ASSERT_TRUE(TypeAndFind(find, "j\xC9R\xD4"));
    ASSERT_TRUE(WaitForWindowGone(find));
    EXPECT_TRUE(FoundRow(app, 1, "\xE9t\xE9")) << "the row itself, found again after going round";
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Find, NoMatchShowsTheMessageAndNothingMovesAndPasswordsAreNotSearched) {
    App& app = *NewApp();
    LogInWithMany(&app);
    ASSERT_TRUE(ClickListRow(app.list, 2));

    HWND find = OpenFind(app);
    ASSERT_TRUE(find);
    ASSERT_TRUE(TypeAndFind(find, "hidden-word"));   // row 3's password
    EXPECT_TRUE(ExpectErrorBox(app, find, FindCaption, "Cannot find \"hidden-word\""));
    EXPECT_TRUE(IsShown(find)) << "the dialog stays open for another try";
    EXPECT_EQ("hidden-word", ControlText(find, IDC_FINDTEXT));
    EXPECT_EQ(2, ListOnlySelectedRow(app.list));
    EXPECT_EQ(2, ListFocusedRow(app.list));
    ASSERT_TRUE(WaitUntilActive(find));
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitForWindowGone(find));
    EXPECT_EQ(2, ListOnlySelectedRow(app.list));

    // The search given up with Escape is not the one F3 repeats: with none
    // before it, F3 asks afresh.
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey(VK_F3);
    HWND again = WaitForDialog(app.pid, FindCaption);
    ASSERT_TRUE(again && GetDlgItem(again, IDC_FINDTEXT)) << "F3 opened no Find dialog";
    EXPECT_EQ("", ControlText(again, IDC_FINDTEXT));
    ClickButton(again, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(again));
    EXPECT_EQ(2, ListOnlySelectedRow(app.list));
    EXPECT_EQ(2, ListFocusedRow(app.list));
    EXPECT_EQ("stripes", ListCellText(app.list, 2, 2));
    EXPECT_TRUE(SettleWithNoDialog(app));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(Find, NothingToFindWhileNobodyIsLoggedIn) {
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    PostMessageA(login, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitForWindowGone(login));
    EXPECT_TRUE(MenuItemGrayed(app.main, CmdFind));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('F', VK_CONTROL);
    PressKey(VK_F3);
    EXPECT_TRUE(SettleWithNoDialog(app)) << "Ctrl+F or F3 opened something";
    ASSERT_TRUE(Exit(&app));
}

bool OfTheAlphabet(const std::string& password) {
    return password.size() == 20 && password.find_first_not_of(Alphabet) == std::string::npos;
}

class Generate : public HushcabinetTest {};

TEST_F(Generate, TwoPressesTwoPasswordsAndOkSavesTheLast) {
    App& app = *NewApp();
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {MakeEntry("Bank", "alice01", "b4nk!")}));
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 1));

    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('E', VK_CONTROL);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(TypeIntoControl(editor, IDC_DESCRIPTION, "New shop"));
    ASSERT_TRUE(TypeIntoControl(editor, IDC_USERNAME, "alice.s"));
    // From the password edit, Tab goes to Generate and Space presses it.
    ASSERT_TRUE(FocusControl(editor, IDC_PASSWORD));
    PressKey(VK_TAB);
    ASSERT_TRUE(WaitForFocus(GetDlgItem(editor, IDC_GENERATE)));
    PressKey(VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return !ControlText(editor, IDC_PASSWORD).empty(); }));
    std::string first = ControlText(editor, IDC_PASSWORD);
    ASSERT_TRUE(ClickButton(editor, IDC_GENERATE));
    ASSERT_TRUE(WaitFor([&] { return ControlText(editor, IDC_PASSWORD) != first; }))
        << "the second press gave the same password";
    std::string second = ControlText(editor, IDC_PASSWORD);
    EXPECT_TRUE(OfTheAlphabet(first)) << first;
    EXPECT_TRUE(OfTheAlphabet(second)) << second;
    EXPECT_TRUE(IsShown(editor));
    EXPECT_TRUE(WaitForPainted(editor));
    Snap("generated");

    // Nothing is saved before OK.
    std::vector<Entry> stored;
    ASSERT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_EQ(std::vector<Entry>{MakeEntry("Bank", "alice01", "b4nk!")}, stored);

    ClickButton(editor, IDOK);
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(WaitForRowCount(app, 2));
    ASSERT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(SameEntries({MakeEntry("Bank", "alice01", "b4nk!"), MakeEntry("New shop", "alice.s", second)},
                            stored))
        << Describe(stored);
    ASSERT_TRUE(Exit(&app));
}

// Wine gives a program started after LogPixels changed that resolution; the
// value is put back whatever the test's outcome.
struct DpiSetting {
    bool had;
    int old;
    explicit DpiSetting(int dpi) : had(ReadLogPixels(&old)) { WriteLogPixels(dpi); }
    ~DpiSetting() {
        if (had)
            WriteLogPixels(old);
        else
            DeleteLogPixels();
    }
};

struct EditorLayout {
    int clientWidth;
    RECT password, generate, ok, cancel, description;
};

RECT ControlOnScreen(HWND dialog, int id) {
    return WindowRect(GetDlgItem(dialog, id));
}

bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST_F(Generate, TheButtonSitsBesideThePasswordAt96And144Dpi) {
    std::vector<int> widths;
    for (int dpi : {96, 144}) {
        SCOPED_TRACE(dpi);
        DpiSetting setting(dpi);
        App& app = *NewApp();
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {MakeEntry("Bank", "alice01", "b4nk!")}));
        ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 1));
        ASSERT_TRUE(ClickListRow(app.list, 0));
        PostCommand(app.main, CmdEditEntry);
        HWND editor = WaitForEditor(app, false);
        ASSERT_TRUE(editor);
        RECT client = ClientRectOnScreen(editor);
        widths.push_back(client.right - client.left);
        RECT password = ControlOnScreen(editor, IDC_PASSWORD);
        RECT generate = ControlOnScreen(editor, IDC_GENERATE);
        EXPECT_EQ(password.top, generate.top);
        EXPECT_EQ(password.bottom, generate.bottom);
        EXPECT_GT(generate.left, password.right);
        EXPECT_LE(generate.right, client.right);
        for (int other : {IDC_DESCRIPTION, IDC_USERNAME, IDC_PASSWORD, IDOK, IDCANCEL})
            EXPECT_FALSE(Overlap(generate, ControlOnScreen(editor, other))) << other;
        for (int id : {IDC_DESCRIPTION, IDC_USERNAME, IDC_PASSWORD, IDC_GENERATE, IDOK, IDCANCEL}) {
            RECT r = ControlOnScreen(editor, id);
            EXPECT_TRUE(r.left >= client.left && r.right <= client.right && r.top >= client.top &&
                        r.bottom <= client.bottom)
                << id << " leaves the dialog";
        }
        EXPECT_TRUE(WaitForPainted(editor));
        Snap("editor-" + std::to_string(dpi) + "dpi");
        ClickButton(editor, IDCANCEL);
        ASSERT_TRUE(WaitForWindowGone(editor));
        ASSERT_TRUE(Exit(&app));
    }
    ASSERT_EQ(2u, widths.size());
    // The larger resolution really took effect: the dialog grew with it.
    EXPECT_GT(widths[1] * 10, widths[0] * 14) << widths[0] << " and " << widths[1] << " pixels wide";
}

}  // namespace
