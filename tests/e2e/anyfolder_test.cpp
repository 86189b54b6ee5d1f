// The program and safetool run from a folder whose name the code page
// cannot hold, as from any other: a new user, the entries, log-out and
// log-in, the earlier versions, a conflict copy, import and export, the
// Startup shortcut, and safetool's create and dump, all in that folder.
#include "tests/e2e/hushcabinet.h"

namespace {

// "Иван Ωμέγα 日本": Cyrillic, Greek and Japanese with spaces, none of them
// in Windows-1252.
const char FolderName[] =
    "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC";
// Two windows carry this caption in turn: the system's open dialog, told by its file-name box, and
// the import report, told by its IDC_IMPORTSUMMARY control.
const char ImportCaption[] = "Import";
// Shared by the warning's message box and the save dialog that follows a Yes.
const char ExportCaption[] = "Export";
// The file-name box of the system's open and save dialogs.
const int FileNameCombo = 0x47c;
// Tried second, when the dialog has no control with the combo box's id.
const int FileNameEdit = 0x480;

// The fixture moves dir and exePath into the oddly named folder before a test body runs, so paths
// built from dir afterwards lie in that folder.
class AnyFolder : public HushcabinetTest {
protected:
    void SetUp() override {
        HushcabinetTest::SetUp();
        // A failed ASSERT in the base's SetUp leaves only that function; without this check the
        // code below would go on with a fixture that is half set up.
        if (HasFatalFailure()) return;
        dir = JoinPath(dir, FolderName);
        ASSERT_TRUE(MakeEmptyDirectory(dir)) << dir;
        exePath = JoinPath(dir, "Hushcabinet.exe");
        ASSERT_TRUE(CopyFileTo(HushcabinetExe(), exePath)) << exePath;
        // The folder's name really is one the code page cannot hold.
        BOOL usedDefault = FALSE;
        char narrow[MAX_PATH * 2];
        // Without WC_NO_BEST_FIT_CHARS Windows may put a look-alike letter in place of one the
        // code page lacks and leave usedDefault FALSE, which would make the name seem to fit.
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, WidePath(FolderName).c_str(), -1, narrow,
                            sizeof narrow, NULL, &usedDefault);
        // A UTF-8 code page can hold any name, so usedDefault proves nothing there and the test
        // runs all the same.
        ASSERT_TRUE(usedDefault || GetACP() == CP_UTF8) << "code page " << GetACP();
    }

    ::testing::AssertionResult Add(const App& app, const Entry& entry) {
        PostCommand(app.main, CmdAddEntry);
        HWND editor = WaitForEditor(app, true);
        if (!editor) return ::testing::AssertionFailure() << "no editor";
        return FillEditorAndOk(editor, entry);
    }

    // ASSERT cannot be used in a function that returns a value, so a failed dump is recorded by
    // EXPECT and the test goes on. An empty result alone does not show that the safe is empty; the
    // exit code must be 0 too.
    std::vector<Entry> Stored(const std::string& user, const std::string& password) {
        std::vector<Entry> stored;
        EXPECT_EQ(0, DumpSafe(SafePath(user), password, &stored));
        return stored;
    }

    // Some part of the status bar, read as Windows holds it, holds text.
    bool WaitForStatusHolding(const App& app, const std::string& text) {
        HWND bar = FindStatusBar(app.main);
        // The parts are counted and read afresh at each try, as the text may arrive late or in any
        // part.
        return WaitFor([&] {
            for (int part = 0; part < StatusPartCount(bar); ++part)
                if (StatusPartTextUtf8(bar, part).find(text) != std::string::npos) return true;
            return false;
        });
    }

    // For failure messages: parts "a" and "b" give "[a][b]". It reads the bar anew, so the text
    // may be later than what the last failed try saw.
    std::string DescribeStatusUtf8(const App& app) {
        HWND bar = FindStatusBar(app.main);
        std::string out;
        for (int part = 0; part < StatusPartCount(bar); ++part) out += "[" + StatusPartTextUtf8(bar, part) + "]";
        return out;
    }

    // The open- or save-file dialog with the caption; the whole path put in
    // its file-name box as Windows holds it, and OK pressed.
    ::testing::AssertionResult ChooseFile(const App& app, const char* caption, const std::string& path) {
        HWND box = NULL, dialog = NULL;
        bool found = WaitFor([&] {
            for (HWND candidate : DialogsOf(app.pid)) {
                // The caption is not enough, since other dialogs of the program share it; the
                // file-name box below decides.
                if (WindowText(candidate) != caption || !IsShown(candidate)) continue;
                for (int id : {FileNameCombo, FileNameEdit}) {
                    if ((box = GetDlgItem(candidate, id)) != NULL) {
                        dialog = candidate;
                        return true;
                    }
                }
            }
            return false;
        });
        if (!found) return ::testing::AssertionFailure() << "no file dialog \"" << caption << "\"";
        // The path goes in as UTF-16 through the W call; an ANSI message would pass it through the
        // code page and lose the folder's name.
        std::wstring wide = WidePath(path);
        DWORD_PTR ignored = 0;
        // The send returns 0 on failure or after 5 seconds, so a hung dialog cannot block the
        // test. The text is then read back before OK is pressed on it.
        if (!SendMessageTimeoutW(box, WM_SETTEXT, 0, (LPARAM)wide.c_str(), SMTO_ABORTIFHUNG, 5000, &ignored) ||
            !WaitFor([&] { return WideWindowText(box) == wide; }))
            return ::testing::AssertionFailure() << "the file name could not be put in";
        if (!WaitUntilActive(dialog) || !ClickButton(dialog, IDOK))
            return ::testing::AssertionFailure() << "OK could not be pressed";
        if (!WaitForWindowGone(dialog)) return ::testing::AssertionFailure() << "the file dialog stays open";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(AnyFolder, ANewUserEntriesLogOutAndInEarlierVersionsAConflictCopyAndTheStartupShortcut) {
    App* app = NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(app, &login));
    ASSERT_TRUE(CreateUserFromLogin(*app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForFile(SafePath("alice"))) << "the new safe is beside the program";
    EXPECT_EQ(std::vector<Entry>{}, Stored("alice", "pw"));

    // Each save keeps the version it replaced: the three newest stay.
    std::vector<Entry> versions[5];
    // versions[v] holds v entries: versions[0] is the new, empty safe, and versions[2] holds Site
    // 1 and Site 2.
    for (int v = 1; v <= 4; ++v) {
        versions[v] = versions[v - 1];
        versions[v].push_back(MakeEntry("Site " + std::to_string(v), "u" + std::to_string(v), "p"));
        ASSERT_TRUE(Add(*app, versions[v].back()));
        ASSERT_TRUE(SettleWithNoDialog(*app));
    }
    EXPECT_TRUE(SameEntries(versions[4], Stored("alice", "pw")));
    // The four saves replaced versions[0] to versions[3]. With three kept, the empty versions[0]
    // has dropped out.
    EXPECT_TRUE(KeepsEarlierVersions(dir, "alice", "pw", {versions[3], versions[2], versions[1]}));

    ASSERT_TRUE(PostCommand(app->main, CmdLogOut));
    ASSERT_TRUE(WaitForLoggedIn(*app, false));
    login = OpenLoginDialog(*app);
    ASSERT_TRUE(login != NULL);
    ASSERT_TRUE(LogInThroughDialog(*app, login, "alice", "pw"));
    ASSERT_TRUE(WaitForRowCount(*app, 4));
    EXPECT_TRUE(SameEntries(versions[4], ShownEntries(*app)));
    // The program ends here so that the conflict copy is already in place when the next run logs
    // in.
    ASSERT_TRUE(Exit(app));

    // A sync client's conflict copy beside the safe comes in at the log-in.
    const std::string copyName = "alice (conflicted copy 2026-12-21 1).SAFE";
    // The copy holds the safe's four entries and one more, so exactly one comes in and the list
    // grows from 4 rows to 5.
    std::vector<Entry> copied = versions[4];
    copied.push_back(MakeEntry("Elsewhere", "e", "pe"));
    ASSERT_TRUE(CreateSafe(JoinPath(dir, copyName), "pw", copied));
    App* again = NewApp();
    ASSERT_TRUE(StartToLogin(again, &login));
    ASSERT_TRUE(LogInThroughDialog(*again, login, "alice", "pw"));
    ASSERT_TRUE(WaitForRowCount(*again, 5));
    EXPECT_TRUE(WaitForStatusHolding(*again, "1 entry came in from " + copyName)) << DescribeStatusUtf8(*again);
    EXPECT_TRUE(SameEntries(copied, Stored("alice", "pw")));
    EXPECT_FALSE(FileExists(JoinPath(dir, copyName))) << "the copy is set aside";

    // The Startup shortcut points at this copy of the program.
    const std::string link = JoinPath(StartupFolder(), ShortcutName);
    ASSERT_TRUE(PostCommand(again->main, CmdRunAtStartup));
    ASSERT_TRUE(WaitFor([&] { return MenuItemChecked(again->main, CmdRunAtStartup); }));
    ASSERT_TRUE(WaitForFile(link)) << link;
    std::string target, arguments;
    ASSERT_TRUE(ReadShortcutTarget(link, &target, &arguments));
    // Equal only if the link kept the folder's name whole; a path squeezed through the code page
    // would differ.
    EXPECT_EQ(exePath, target);
    EXPECT_EQ(StartupArgument, arguments);
    // The same command again turns the shortcut off, so the test leaves no link behind in the
    // Startup folder.
    ASSERT_TRUE(PostCommand(again->main, CmdRunAtStartup));
    ASSERT_TRUE(WaitFor([&] { return !MenuItemChecked(again->main, CmdRunAtStartup); }));
    EXPECT_TRUE(WaitForFileGone(link));
    ASSERT_TRUE(Exit(again));
}

TEST_F(AnyFolder, ImportAndExportThereAndTheNoteNamesThePathAsItIs) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {MakeEntry("Bank", "frank", "s3cret")}));
    const std::string in = JoinPath(dir, "import.csv"), out = JoinPath(dir, "alice-export.csv");
    // The Bank row matches the entry already in the safe, so only Mail is new: 1 entry added, 2
    // rows in the list.
    ASSERT_TRUE(WriteWholeFile(in,
                               "name,url,username,password\r\n"
                               "Bank,https://bank.example,frank,s3cret\r\n"
                               "Mail,https://mail.example,m,m41l\r\n"));
    App* app = NewApp();
    ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 1));

    ASSERT_TRUE(PostCommand(app->main, CmdImport));
    ASSERT_TRUE(ChooseFile(*app, ImportCaption, in));
    HWND report = NULL;
    ASSERT_TRUE(WaitFor([&] {
        for (HWND candidate : DialogsOf(app->pid))
            if (WindowText(candidate) == ImportCaption && GetDlgItem(candidate, IDC_IMPORTSUMMARY) &&
                IsShown(candidate))
                return (report = candidate) != NULL;
        // Reached while the report is not up yet; the assignment above both keeps the handle and
        // ends the wait.
        return false;
    }));
    EXPECT_NE(std::string::npos, ControlText(report, IDC_IMPORTSUMMARY).find("1 entry will be added from import.csv."))
        << ControlText(report, IDC_IMPORTSUMMARY);
    ASSERT_TRUE(WaitUntilActive(report));
    ASSERT_TRUE(ClickButton(report, IDOK));
    ASSERT_TRUE(WaitForRowCount(*app, 2));
    const std::vector<Entry> both = {MakeEntry("Bank", "frank", "s3cret"), MakeEntry("Mail", "m", "m41l")};
    EXPECT_TRUE(SameEntries(both, Stored("alice", "pw")));

    ASSERT_TRUE(PostCommand(app->main, CmdExport));
    HWND question = WaitForMessageBox(app->pid, ExportCaption);
    ASSERT_TRUE(question != NULL);
    ASSERT_TRUE(AnswerMessageBox(question, IDYES));
    ASSERT_TRUE(ChooseFile(*app, ExportCaption, out));
    ASSERT_TRUE(WaitForFile(out));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(out, &bytes));
    // The url fields are empty although the import file had addresses, as this safe was made
    // without a strong key and does not keep them. Each row ends in a comma because its note is
    // empty. The \xBF escape stops at "name" only because n is no hex digit.
    EXPECT_EQ("\xEF\xBB\xBFname,url,username,password,note\r\nBank,,frank,s3cret,\r\nMail,,m,m41l,\r\n", bytes);
    EXPECT_TRUE(WaitForStatusHolding(*app, "Exported to " + out + ": delete it once used"))
        << DescribeStatusUtf8(*app);
    ASSERT_TRUE(Exit(app));
}

// safetool itself in the folder, on a safe there, named as Windows names it.
TEST_F(AnyFolder, SafetoolCreatesAndDumpsThere) {
    const std::string tool = JoinPath(dir, "safetool.exe"), safe = JoinPath(dir, "bob.SAFE");
    ASSERT_TRUE(CopyFileTo(SafetoolExe(), tool));
    std::string output, errors;
    // Starts as a failure value, so a code that was never set cannot pass for success.
    DWORD code = 99;
    // The first input line is the password; each further line is an entry, its fields parted by
    // tabs. The path is quoted because the folder's name has spaces.
    ASSERT_TRUE(RunConsoleProgram(tool, "create \"" + safe + "\"", "pw2\nBank\tbob\tb4nk\nMail\tb\tm\n", &output,
                                  &errors, &code));
    ASSERT_EQ(0u, code) << errors;
    ASSERT_TRUE(FileExists(safe));
    ASSERT_TRUE(RunConsoleProgram(tool, "dump \"" + safe + "\"", "pw2\n", &output, &errors, &code));
    ASSERT_EQ(0u, code) << errors;
    // The dump gives back the lines fed to create, without the password line.
    EXPECT_EQ("Bank\tbob\tb4nk\nMail\tb\tm\n", output);
    // The program opens what safetool made there.
    App* app = NewApp();
    // The user name is the safe's file name without .SAFE, and the two entries make two rows.
    ASSERT_TRUE(StartLoggedIn(app, "bob", "pw2", 2));
    ASSERT_TRUE(Exit(app));
}

}  // namespace
