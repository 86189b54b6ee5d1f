// What is typed is what is kept: a character that the ANSI code page has no
// exact form for, typed into any field of any dialog, is refused with a
// message naming the field and the character, the dialog stays open with
// what was typed, and nothing is stored, derived or searched. Each text
// below has a lossy form (question marks, a look-alike) that the program
// would have used before; the safes and entries are made so that using
// that form would have been seen: a log-in, a row found.
#include "tests/e2e/hushcabinet.h"

#include <functional>

namespace {

struct Unheld {
    const wchar_t* typed;
    const char* lossy;      // what an inexact conversion makes of it
    wchar_t first;          // the first character the code page cannot hold
    int firstAt;
};

const Unheld Texts[] = {
    {L"\u043F\u0430\u0440\u043E\u043B\u044C123", "??????123", L'\u043F', 0},  // Cyrillic
    {L"\u65E5\u672C\u8A9Epass", "???pass", L'\u65E5', 0},                    // CJK
    {L"Shop \u03A9mega", "Shop Omega", L'\u03A9', 5},                         // a best fit
};

const char* TextName(const Unheld& text) {
    return text.lossy;
}

std::wstring ExpectedRefusal(const char* field, wchar_t c) {
    wchar_t text[400];
    _snwprintf(text, 400,
               L"\"%hs\" holds the character \"%lc\" (U+%04X), which a safe cannot keep.\r\n"
               L"A safe keeps only the characters of this computer's code page (%u).",
               field, c, (unsigned)c, GetACP());
    return text;
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : text) narrow += c < 0x80 ? (char)c : '#';
    return narrow;
}

// The one message box now open: the refusal of this field and character,
// answered with OK; afterwards the field holds what was typed.
::testing::AssertionResult ExpectRefused(const App& app, HWND dialog, int control, const char* field,
                                         const Unheld& text) {
    HWND box = WaitForMessageBox(app.pid, ErrorCaption);
    if (!box) return ::testing::AssertionFailure() << "no refusal";
    MessageBoxInfo info = ReadMessageBox(box);
    std::wstring shown = WideWindowText(GetDlgItem(box, 0xFFFF));
    std::wstring expected = ExpectedRefusal(field, text.first);
    if (!AnswerMessageBox(box, IDOK)) return ::testing::AssertionFailure() << "the message stayed";
    if (shown != expected)
        return ::testing::AssertionFailure() << "message \"" << Narrow(shown) << "\", expected \""
                                             << Narrow(expected) << "\"";
    if (info.owner != dialog) return ::testing::AssertionFailure() << "the message has another owner";
    if (!info.hasIcon || info.buttons != std::vector<int>(1, IDOK))
        return ::testing::AssertionFailure() << "not an error message with one OK button";
    if (!IsWindow(dialog)) return ::testing::AssertionFailure() << "the dialog closed";
    if (WideControlText(dialog, control) != text.typed)
        return ::testing::AssertionFailure() << "the field holds \"" << Narrow(WideControlText(dialog, control))
                                             << "\"";
    // The focus is on the character refused, selected.
    if (!WaitForFocus(GetDlgItem(dialog, control)))
        return ::testing::AssertionFailure() << "the focus is not in the field";
    DWORD_PTR selection = 0;
    SendMessageTimeoutA(GetDlgItem(dialog, control), EM_GETSEL, 0, 0, SMTO_NORMAL, 3000, &selection);
    if (LOWORD(selection) != text.firstAt || HIWORD(selection) != text.firstAt + 1)
        return ::testing::AssertionFailure() << "selected " << LOWORD(selection) << " to " << HIWORD(selection);
    return ::testing::AssertionSuccess();
}

// A dialog field: its control and its label.
struct Field {
    int control;
    const char* label;
};

class TypedText : public HushcabinetTest {
protected:
    // Each field of the open dialog in turn, each text typed into it (the
    // others holding their usable values), OK pressed, the refusal expected;
    // prepare (when given) runs before each case, checkNothingHappened after.
    void RefuseInEachField(const App& app, HWND dialog, const std::vector<Field>& fields,
                           const std::vector<std::string>& usable, int okButton,
                           std::function<void(const Unheld&)> checkNothingHappened,
                           std::function<void(const Unheld&)> prepare = nullptr) {
        for (size_t f = 0; f < fields.size(); ++f) {
            for (const Unheld& text : Texts) {
                SCOPED_TRACE(std::string(fields[f].label) + ", " + TextName(text));
                if (prepare) ASSERT_NO_FATAL_FAILURE(prepare(text));
                for (size_t other = 0; other < fields.size(); ++other)
                    if (other != f) ASSERT_TRUE(SetControlText(dialog, fields[other].control, usable[other]));
                ASSERT_TRUE(TypeIntoControl(dialog, fields[f].control, std::wstring(text.typed)));
                ASSERT_TRUE(ClickButton(dialog, okButton));
                EXPECT_TRUE(ExpectRefused(app, dialog, fields[f].control, fields[f].label, text));
                for (size_t other = 0; other < fields.size(); ++other)
                    if (other != f) EXPECT_EQ(usable[other], ControlText(dialog, fields[other].control));
                checkNothingHappened(text);
            }
        }
    }

    std::string SafeBytes(const std::string& user) {
        std::string bytes;
        ReadWholeFile(SafePath(user), &bytes);
        return bytes;
    }
};

const std::vector<Entry> Entries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("??????123 club", "member", "c1"),
    MakeEntry("???pass office", "staff", "o1"),
    MakeEntry("Shop Omega", "buyer", "s1"),
};

// The log-in: the safe's password is the lossy form of the text typed, so
// a log-in from that form would succeed.
TEST_F(TypedText, TheLogInRefusesWhatASafeCannotHold) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    RefuseInEachField(app, login, {{IDC_USERNAME, "Name"}, {IDC_PASSWORD, "Password"}}, {"alice", "pw"},
                      IDOK,
                      [&](const Unheld&) {
                          EXPECT_FALSE(LoggedIn(app));
                          EXPECT_EQ(0, ListRowCount(app.list));
                      },
                      [&](const Unheld& text) { ASSERT_TRUE(CreateSafe(SafePath("alice"), text.lossy, Entries)); });
    // A character the code page holds is taken as typed.
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "\xE9t\xE9", Entries));
    ASSERT_TRUE(SetControlText(login, IDC_USERNAME, "alice"));
    ASSERT_TRUE(TypeIntoControl(login, IDC_PASSWORD, std::wstring(L"\u00E9t\u00E9")));
    ASSERT_TRUE(ClickButton(login, IDOK));
    ASSERT_TRUE(WaitForWindowGone(login));
    EXPECT_TRUE(WaitForLoggedIn(app, true));
    EXPECT_TRUE(WaitForRowCount(app, (int)Entries.size()));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(TypedText, ANewUserIsNotCreatedFromWhatASafeCannotHold) {
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    HWND dialog = OpenNewUserDialog(app, login);
    ASSERT_TRUE(dialog);
    RefuseInEachField(app, dialog,
                      {{IDC_USERNAME, "Name"}, {IDC_PASSWORD, "Password"}, {IDC_CONFIRM, "Confirm Password"}},
                      {"carol", "pw", "pw"}, IDOK, [&](const Unheld&) {
                          EXPECT_FALSE(LoggedIn(app));
                          EXPECT_FALSE(FileExists(SafePath("carol")));
                          EXPECT_TRUE(IsWindow(login));
                      });
    // The name typed in the log-in dialog goes over to it as typed.
    ClickButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ASSERT_TRUE(TypeIntoControl(login, IDC_USERNAME, std::wstring(Texts[2].typed)));
    dialog = OpenNewUserDialog(app, login);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(std::wstring(Texts[2].typed), WideControlText(dialog, IDC_USERNAME));
    ClickButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(Exit(&app));
}

TEST_F(TypedText, SetPasswordRefusesWhatASafeCannotHold) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
    std::string before = SafeBytes("alice");
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", (int)Entries.size()));
    PostCommand(app.main, CmdSetPassword);
    HWND dialog = WaitForDialog(app.pid, SetPasswordCaption);
    ASSERT_TRUE(dialog);
    RefuseInEachField(app, dialog, {{IDC_PASSWORD, "Password"}, {IDC_CONFIRM, "Confirm Password"}},
                      {"new", "new"}, IDOK, [&](const Unheld&) {
                          EXPECT_TRUE(before == SafeBytes("alice")) << "the safe was written";
                          EXPECT_TRUE(LoggedIn(app));
                      });
    ClickButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(dialog));
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", NULL)) << "the old password opens the safe";
    ASSERT_TRUE(Exit(&app));
}

TEST_F(TypedText, TheEditorStoresNothingASafeCannotHold) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
    std::string before = SafeBytes("alice");
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", (int)Entries.size()));
    for (bool add : {true, false}) {
        SCOPED_TRACE(add ? "add" : "edit");
        if (add) {
            PostCommand(app.main, CmdAddEntry);
        } else {
            ASSERT_TRUE(ClickListRow(app.list, 0));
            PostCommand(app.main, CmdEditEntry);
        }
        HWND editor = WaitForEditor(app, add);
        ASSERT_TRUE(editor);
        RefuseInEachField(app, editor,
                          {{IDC_DESCRIPTION, "Description of account"},
                           {IDC_USERNAME, "User Name for account"},
                           {IDC_PASSWORD, "Password for account"}},
                          {"Club", "member", "cl4b"}, IDOK, [&](const Unheld&) {
                              EXPECT_TRUE(before == SafeBytes("alice")) << "the safe was written";
                              EXPECT_EQ((int)Entries.size(), ListRowCount(app.list));
                          });
        ClickButton(editor, IDCANCEL);
        ASSERT_TRUE(WaitForWindowGone(editor));
    }
    std::vector<Entry> stored;
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    EXPECT_TRUE(SameEntries(Entries, stored)) << Describe(stored);

    // What the code page holds is stored as typed, accents included.
    PostCommand(app.main, CmdAddEntry);
    HWND editor = WaitForEditor(app, true);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(TypeIntoControl(editor, IDC_DESCRIPTION, std::wstring(L"Caf\u00E9")));
    ASSERT_TRUE(TypeIntoControl(editor, IDC_USERNAME, std::wstring(L"J\u00E9r\u00F4me")));
    ASSERT_TRUE(TypeIntoControl(editor, IDC_PASSWORD, std::wstring(L"\u00FC\u00DF\u20AC")));
    ASSERT_TRUE(ClickButton(editor, IDOK));
    ASSERT_TRUE(WaitForWindowGone(editor));
    ASSERT_TRUE(WaitForRowCount(app, (int)Entries.size() + 1));
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    std::vector<Entry> expected = Entries;
    expected.push_back(MakeEntry("Caf\xE9", "J\xE9r\xF4me", "\xFC\xDF\x80"));
    EXPECT_TRUE(SameEntries(expected, stored)) << Describe(stored);
    ASSERT_TRUE(Exit(&app));
}

// Each text's lossy form stands in a description, so a search for that form
// would select the row and close the dialog.
TEST_F(TypedText, FindLooksForNothingASafeCannotHold) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", (int)Entries.size()));
    ASSERT_TRUE(BringToForeground(app.main));
    PressKey('F', VK_CONTROL);
    HWND find = WaitForDialog(app.pid, FindCaption);
    ASSERT_TRUE(find);
    RefuseInEachField(app, find, {{IDC_FINDTEXT, "Find what"}}, {""}, IDOK, [&](const Unheld&) {
        EXPECT_EQ(0, ListSelectedCount(app.list)) << "a row was found";
    });
    ClickButton(find, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(find));
    EXPECT_EQ(0, ListSelectedCount(app.list));
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
