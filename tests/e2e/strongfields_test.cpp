// A safe with a strong key keeps any character and all five fields: typed
// into the editor and stored, shown in the list, copied to the clipboard as
// UTF-16, typed into another window, searched by Find, and the web address
// opened in the browser (only http: and https:). A 1.0 safe's editor shows
// the web address and the notes disabled, with a line that says why.
#include <windows.h>

#include "tests/e2e/hushcabinet.h"
#include "tests/e2e/signin.h"

namespace {

std::string Utf8Of(const std::wstring& wide) {
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), NULL, 0, NULL, NULL);
    std::string out((size_t)bytes, '\0');
    if (bytes) WideCharToMultiByte(CP_UTF8, 0, wide.data(), (int)wide.size(), &out[0], bytes, NULL, NULL);
    return out;
}

// Appends the web address and then the notes after what MakeEntry gives, the field order that the
// dumps are compared in. The notes must already be in safetool's escaped form, because they are
// handed to it and compared with its output unchanged.
Entry FullEntry(const std::string& description, const std::string& user, const std::string& password,
                const std::string& webAddress, const std::string& storedNotes) {
    Entry entry = MakeEntry(description, user, password);
    entry.push_back(webAddress);
    entry.push_back(storedNotes);
    return entry;
}

// Quotes the description "Files", so it has to stay in step with the entry of that name in the
// browser test.
const char OtherSchemeText[] =
    "The web address of \"Files\" was not opened: only http: and https: addresses are opened.";
const char StrongFieldsNote[] = "Only a safe with a strong key keeps a web address and notes.";

class StrongFields : public HushcabinetTest {
protected:
    // The sign-in windows are stopped here rather than in the tests, so they also go away when an
    // ASSERT ends a test early.
    void TearDown() override {
        HushcabinetTest::TearDown();
        for (SignIn& window : windows) StopProcess(&window.process);
        windows.clear();
    }
    // alice logged in to a strong safe of these entries.
    App* StartStrong(const std::vector<Entry>& entries) {
        ::testing::AssertionResult created = CreateStrongSafeUtf8(SafePath("alice"), "pw", entries);
        // The program object is made before the result of creating the safe is looked at. A failed
        // creation skips the log-in and is carried on as the result, so either failure is reported
        // once below. The caller then gets NULL and has to stop.
        App* app = NewApp();
        ::testing::AssertionResult started =
            created ? StartLoggedIn(app, "alice", "pw", (int)entries.size()) : created;
        if (started) return app;
        ADD_FAILURE() << started.message();
        return NULL;
    }
    // Finds the first row whose first column equals the description, or -1. Tests look a row up
    // this way because the list is sorted and a new entry need not come last.
    int RowOf(const App& app, const std::wstring& description) {
        for (int row = 0; row < ListRowCount(app.list); ++row)
            if (WideListCellText(app.list, row, 0) == description) return row;
        return -1;
    }
    bool StoredAre(const std::vector<Entry>& expected, std::vector<Entry>* stored) {
        // Polls for up to five seconds, since the save may still be under way when the list
        // already shows the row. Each try starts from an empty list, and after a timeout the
        // caller can print what the last try read.
        return WaitFor([&] {
            stored->clear();
            return DumpStrongSafeUtf8(SafePath("alice"), "pw", stored) == 0 && SameEntries(expected, *stored);
        }, 5000);
    }
    // A deque keeps references to its elements valid when more are pushed at the end, so a test
    // may hold a pointer to one window while it adds another. A vector could move them.
    std::deque<SignIn> windows;
};

TEST_F(StrongFields, CyrillicTypedIntoTheEditorIsStoredWithItsWebAddressAndNotes) {
    const Entry bank = FullEntry("Bank", "alice01", "b4nk!", "https://bank.example/", "");
    App* app = StartStrong({bank});
    ASSERT_TRUE(app);

    PostCommand(app->main, CmdAddEntry);
    HWND editor = WaitForEditor(*app, true);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(editor, IDC_ENTRYWEBADDRESS)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(editor, IDC_NOTES)));
    EXPECT_EQ("", ControlText(editor, IDC_STRONGFIELDSNOTE)) << "a strong safe keeps both";
    const std::wstring description = L"Почта России", user = L"иван.петров", password = L"Пароль-№1";
    ASSERT_TRUE(TypeIntoControl(editor, IDC_DESCRIPTION, description));
    ASSERT_TRUE(TypeIntoControl(editor, IDC_USERNAME, user));
    ASSERT_TRUE(TypeIntoControl(editor, IDC_PASSWORD, password));
    ASSERT_TRUE(TypeIntoControl(editor, IDC_ENTRYWEBADDRESS, std::wstring(L"https://почта.example/вход")));
    // Enter in the notes makes a new line rather than pressing OK.
    ASSERT_TRUE(TypeIntoControl(editor, IDC_NOTES, std::wstring(L"коды: 1234")));
    // PressKey and TypeText name no control and go to whichever has the focus, so the notes must
    // be the last control typed into before them.
    PressKey(VK_RETURN);
    TypeText("5678\\");
    // The edit control reports a line break as \r\n. The closing backslash is there to put
    // safetool's escaping to the test further down.
    ASSERT_TRUE(WaitFor([&] { return WideControlText(editor, IDC_NOTES) == L"коды: 1234\r\n5678\\"; }))
        << Utf8Of(WideControlText(editor, IDC_NOTES));
    EXPECT_TRUE(IsWindow(editor)) << "Enter in the notes closed the editor";
    Snap("cyrillic-typed");
    ASSERT_TRUE(ClickButton(editor, IDOK));
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(WaitForRowCount(*app, 2));
    int row = RowOf(*app, description);
    ASSERT_NE(-1, row) << "the list does not show the description";
    EXPECT_EQ(user, WideListCellText(app->list, row, 1));
    EXPECT_EQ(PasswordMask, ListCellText(app->list, row, 2));

    // safetool writes the notes' line break as \n and a backslash as \\.
    std::vector<Entry> stored;
    // The wide literal for the notes holds a backslash and an n, then 5678, then two backslashes:
    // the escaped form of the line break and the single backslash typed above.
    const Entry added = FullEntry(Utf8Of(description), Utf8Of(user), Utf8Of(password),
                                  Utf8Of(L"https://почта.example/вход"), Utf8Of(L"коды: 1234\\n5678\\\\"));
    EXPECT_TRUE(StoredAre({bank, added}, &stored)) << Describe(stored);

    // Opened again, the editor shows every field as stored.
    ASSERT_TRUE(DoubleClickListRow(app->list, row));
    // Here false asks for the editor of an existing entry; after Add Entry the tests pass true.
    editor = WaitForEditor(*app, false);
    ASSERT_TRUE(editor);
    EXPECT_EQ(description, WideControlText(editor, IDC_DESCRIPTION));
    EXPECT_EQ(password, WideControlText(editor, IDC_PASSWORD));
    EXPECT_EQ(L"коды: 1234\r\n5678\\", WideControlText(editor, IDC_NOTES));
    ClickButton(editor, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(Exit(app));
}

TEST_F(StrongFields, ASafeOfTheFirstFormatShowsTheWebAddressAndNotesDisabled) {
    // Without a costs argument CreateSafe writes the 1.0 format.
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {MakeEntry("Bank", "alice01", "b4nk!")}));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 1));
    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    for (int control : {IDC_ENTRYWEBADDRESS, IDC_NOTES, IDC_WEBADDRESSLABEL, IDC_NOTESLABEL})
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(editor, control))) << control;
    EXPECT_EQ(StrongFieldsNote, ControlText(editor, IDC_STRONGFIELDSNOTE));
    Snap("first-format-editor");
    ClickButton(editor, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(StrongFields, AnEmojiPasswordIsCopiedAsUtf16AndTyped) {
    // With 16-bit wchar_t this is six units, the emoji taking two of them, and nine bytes in
    // UTF-8: 1 + 4 + 1 + 1 + 2.
    const std::wstring password = L"p\U0001F600ss\u00E9";   // a surrogate pair and a letter beyond ASCII
    SignIn* bank = NULL;
    windows.push_back(SignIn());
    ASSERT_TRUE(StartSignIn(&windows.back(), dir, "Example Bank - Sign In"));
    bank = &windows.back();
    App* app = StartStrong({FullEntry("Example Bank", "alice01", Utf8Of(password), "", "")});
    ASSERT_TRUE(app);
    // Emptied first, so that text found afterwards is not left over from before the copy.
    ASSERT_TRUE(EmptyTheClipboard());

    ASSERT_TRUE(ClickListRow(app->list, 0));
    ASSERT_TRUE(BringToForeground(app->main));
    PressKey('C', VK_CONTROL);
    std::wstring copied;
    // A clipboard that cannot be read yet, or has no Unicode text yet, counts as not ready and is
    // tried again until the wait runs out.
    ASSERT_TRUE(WaitFor([&] {
        ClipboardContents contents;
        if (!ReadClipboard(&contents)) return false;
        for (const ClipboardFormat& format : contents.formats) {
            if (format.id != CF_UNICODETEXT || format.data.size() < 2) continue;
            copied.assign(reinterpret_cast<const wchar_t*>(format.data.data()), format.data.size() / 2);
            // The clipboard block includes a terminator and may be longer than the text, so the
            // string is cut at its first null. Here 14 bytes would give seven units, cut to the
            // six of the password.
            copied = copied.c_str();
            return true;
        }
        return false;
    })) << "no UTF-16 text on the clipboard";
    EXPECT_EQ(password, copied);
    // The selected row shows it as the clipboard holds it.
    EXPECT_EQ(password, WideListCellText(app->list, 0, 2));

    // The person was signing in at the bank and came over to the program.
    ASSERT_TRUE(WorkInSignIn(*bank));
    // Ctrl+V names no target. The sign-in window is worked in first and the program brought
    // forward after it, so the bank is the window the person came from.
    ASSERT_TRUE(BringToForeground(app->main));
    ASSERT_TRUE(ClickListRow(app->list, 0));
    PressKey('V', VK_CONTROL);
    SignInRecord record;
    ASSERT_TRUE(WaitForSignIn(*bank, &record, [](const SignInRecord& r) { return r.oks == 1; }));
    EXPECT_EQ("alice01", record.okUser);
    EXPECT_EQ(Utf8Of(password), record.okPassword);
    ASSERT_TRUE(Exit(app));
}

// The test's Wine prefix names the stand-in browser for http: and https:.
bool RegisterFakeBrowser(const std::string& record) {
    // The shell puts the address in place of %1. The quotes keep paths with spaces whole, and the
    // record file comes first, so the address is the second argument.
    std::string command = "\"" + WindowsPath(HC_E2E_FAKEBROWSER) + "\" \"" + record + "\" \"%1\"";
    for (const char* scheme : {"http", "https"}) {
        std::string key = std::string(scheme) + "\\shell\\open\\command";
        // With a ddeexec key present the shell would try a DDE conversation as well as the
        // command. The result is ignored because the key may not exist.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string(scheme) + "\\shell\\open\\ddeexec").c_str());
        HKEY opened;
        if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, NULL, 0, KEY_SET_VALUE, NULL, &opened, NULL) !=
            ERROR_SUCCESS)
            return false;
        // A NULL name sets the key's default value, which is where the shell reads the command.
        // The size counts the terminator, as REG_SZ data requires.
        LONG set = RegSetValueExA(opened, NULL, 0, REG_SZ, (const BYTE*)command.c_str(), (DWORD)command.size() + 1);
        RegCloseKey(opened);
        if (set != ERROR_SUCCESS) return false;
    }
    return true;
}

TEST_F(StrongFields, OpenWebAddressOpensHttpsInTheBrowserAndRefusesAFileAddress) {
    const std::string record = JoinPath(dir, "opened.txt");
    ASSERT_TRUE(RegisterFakeBrowser(record));
    App* app = StartStrong({FullEntry("Site", "al", "s1te", "https://example.com/log-in?next=%2Fhome", ""),
                            FullEntry("Files", "al", "f1les", "file:///C:/windows/notepad.exe", "")});
    ASSERT_TRUE(app);
    EXPECT_TRUE(MenuItemGrayed(app->main, CmdOpenWebAddress)) << "no row is selected or focused yet";

    ASSERT_TRUE(ClickListRow(app->list, 1));   // sorted: Files, Site
    EXPECT_TRUE(WaitFor([&] { return !MenuItemGrayed(app->main, CmdOpenWebAddress); }));
    ASSERT_TRUE(BringToForeground(app->main));
    PressKey('U', VK_CONTROL);
    ASSERT_TRUE(WaitForFile(record)) << "the browser was not started";
    std::string opened;
    ASSERT_TRUE(ReadWholeFile(record, &opened));
    // The %2F must arrive as it was stored, neither decoded nor taken for a placeholder of the
    // command line.
    EXPECT_EQ("https://example.com/log-in?next=%2Fhome", opened);
    // Removed so that a record found after the next step could come only from the file: address.
    ASSERT_TRUE(DeleteFileA(record.c_str()));

    ASSERT_TRUE(ClickListRow(app->list, 0));
    PostCommand(app->main, CmdOpenWebAddress);
    // Waiting for the refusal first means the program has already decided by the time the record
    // is looked for.
    EXPECT_TRUE(ExpectErrorBox(*app, app->main, ErrorCaption, OtherSchemeText));
    EXPECT_FALSE(FileExists(record)) << "a file: address reached the browser";
    ASSERT_TRUE(Exit(app));
}

TEST_F(StrongFields, FindLooksInTheNotesAndWebAddressInAnyCase) {
    // The descriptions, users and passwords hold none of the searched texts, so a match has to
    // come from the notes or the web address. Shop matches no case.
    App* app = StartStrong({
        FullEntry("Bank", "alice01", "b4nk!", "https://bank.example/", "Recovery codes:\\n11-22-33"),
        FullEntry("Mail", "al", "m41l", "https://post.example/", Utf8Of(L"ПИН-код 4321")),
        FullEntry("Shop", "al", "sh0p", "", "nothing here"),
    });
    ASSERT_TRUE(app);
    struct Case {
        std::wstring text;
        std::wstring found;
    };
    const Case cases[] = {
        {L"RECOVERY CODES", L"Bank"},   // the notes' first line
        {L"22-33", L"Bank"},            // past the line break
        {L"пин-КОД", L"Mail"},          // Cyrillic in the other case
        {L"POST.EXAMPLE", L"Mail"},     // the web address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8Of(c.text));
        PostCommand(app->main, CmdFind);
        HWND find = WaitForDialog(app->pid, FindCaption);
        ASSERT_TRUE(find);
        ASSERT_TRUE(TypeIntoControl(find, IDC_FINDTEXT, c.text));
        ASSERT_TRUE(ClickButton(find, IDOK));
        ASSERT_TRUE(WaitForWindowGone(find));
        int row = RowOf(*app, c.found);
        ASSERT_NE(-1, row);
        // Requires the found row to be the sole selected one, so a selection that merely grew
        // would not pass.
        EXPECT_TRUE(WaitFor([&] { return ListOnlySelectedRow(app->list) == row; }));
    }
    ASSERT_TRUE(Exit(app));
}

}  // namespace
