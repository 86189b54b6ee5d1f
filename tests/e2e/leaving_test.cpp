// Leaving the program while one of its dialogs is open: Exit and "Close
// window" bring the dialog to the front and do nothing else, and a dialog
// whose run ends any other way than by its own OK stores nothing.
#include "tests/e2e/hushcabinet.h"

namespace {

const std::vector<Entry> Entries = {
    MakeEntry("Bank", "alice01", "b4nk!"),
    MakeEntry("Mail", "al", "m41l"),
};

class Leaving : public HushcabinetTest {
protected:
    void SetUp() override {
        HushcabinetTest::SetUp();
        ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Entries));
    }
    // Logged in, with "Shop" typed in Add Entry; the editor is returned.
    HWND StartAndTypeInAddEntry(App* app) {
        if (!StartLoggedIn(app, "alice", "pw", 2)) return NULL;
        PostCommand(app->main, CmdAddEntry);
        HWND editor = WaitForEditor(*app, true);
        if (!editor || !TypeIntoControl(editor, IDC_DESCRIPTION, "Shop")) return NULL;
        return editor;
    }
    ::testing::AssertionResult StoredAre(const std::vector<Entry>& expected) {
        std::vector<Entry> stored;
        int code = DumpSafe(SafePath("alice"), "pw", &stored);
        if (code != 0) return ::testing::AssertionFailure() << "safetool dump exit " << code;
        if (!SameEntries(expected, stored)) return ::testing::AssertionFailure() << Describe(stored);
        return ::testing::AssertionSuccess();
    }
};

// Both ways out, then a check that nothing else happened: the dialog is
// open and in front, the program runs and the user is still logged in.
void TryToLeave(const App& app, HWND dialog) {
    ASSERT_TRUE(ChooseFromTrayMenu(app, CmdExit));
    ASSERT_TRUE(SettlePosted(app));
    EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog)) << "Exit closed the dialog";
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; })) << "not brought to the front";
    // The icon's menu took the foreground; "Close window" comes from the
    // taskbar while another program may be in front.
    PostMessageA(app.main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(SettlePosted(app));
    EXPECT_TRUE(IsWindow(dialog) && IsWindowVisible(dialog)) << "Close window closed the dialog";
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; })) << "not in front";
    EXPECT_TRUE(ProcessRunning(&app.process));
    EXPECT_TRUE(LoggedIn(app));
}

TEST_F(Leaving, ExitAndCloseWindowOverADialogBringItToTheFront) {
    // Add Entry with a description typed: kept as typed, stored at OK.
    App& app = *NewApp();
    HWND editor = StartAndTypeInAddEntry(&app);
    ASSERT_TRUE(editor);
    TryToLeave(app, editor);
    Snap("editor-in-front");
    EXPECT_EQ(MakeEntry("Shop", "", ""), EditorFields(editor));
    EXPECT_TRUE(StoredAre(Entries)) << "stored before OK";
    ClickButton(editor, IDOK);
    ASSERT_TRUE(WaitForWindowGone(editor));
    std::vector<Entry> expected = Entries;
    expected.push_back(MakeEntry("Shop", "", ""));
    EXPECT_TRUE(WaitFor([&] { return (bool)StoredAre(expected); })) << StoredAre(expected).message();

    // Edit Entry with a change typed, then Cancel: nothing changes.
    ASSERT_TRUE(ClickListRow(app.list, 0));
    PostCommand(app.main, CmdEditEntry);
    editor = WaitForEditor(app, false);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(TypeIntoControl(editor, IDC_DESCRIPTION, "Changed"));
    TryToLeave(app, editor);
    EXPECT_EQ("Changed", ControlText(editor, IDC_DESCRIPTION));
    ClickButton(editor, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(editor));
    EXPECT_TRUE(StoredAre(expected));

    // A question, and the About box.
    ASSERT_TRUE(ClickListRow(app.list, 0));
    PostCommand(app.main, CmdDeleteEntries);
    HWND question = WaitForMessageBox(app.pid, DeleteEntriesCaption);
    ASSERT_TRUE(question);
    TryToLeave(app, question);
    ASSERT_TRUE(AnswerMessageBox(question, IDNO));
    PostCommand(app.main, CmdAbout);
    HWND about = WaitForDialog(app.pid, AboutCaption);
    ASSERT_TRUE(about);
    TryToLeave(app, about);
    ClickButton(about, IDOK);
    ASSERT_TRUE(WaitForWindowGone(about));
    EXPECT_TRUE(StoredAre(expected));

    // With every dialog closed, Exit ends the program.
    ASSERT_TRUE(Exit(&app));
}

// A modal loop ended by anything but the editor's own OK (here the quit
// message, as the end of the Windows session posts it) stores nothing.
TEST_F(Leaving, AnEditorEndedWithoutItsOkStoresNothing) {
    App& app = *NewApp();
    ASSERT_TRUE(StartAndTypeInAddEntry(&app));
    ASSERT_TRUE(PostThreadMessageA(app.process.info.dwThreadId, WM_QUIT, 0, 0));
    DWORD code = 99;
    ASSERT_TRUE(WaitForExit(&app.process, &code)) << "the program did not end";
    EXPECT_TRUE(StoredAre(Entries)) << "an entry the editor never confirmed was stored";
}

}  // namespace
