// File > Import... and File > Export... as a person uses them: the file
// chosen in the system's file dialog, what the import will do shown first
// (OK adds, Cancel adds nothing), the export's warning answered both ways,
// and the safe and the file read back.
#include "tests/e2e/hushcabinet.h"

#include <shlobj.h>

namespace {

// The file-name box of the system's open and save dialogs.
const int FileNameCombo = 0x47c;
const int FileNameEdit = 0x480;
const char ImportCaption[] = "Import";
const char ExportCaption[] = "Export";

class Csv : public HushcabinetTest {
protected:
    // The open- or save-file dialog with the caption; the path typed into
    // its file-name box and OK pressed.
    ::testing::AssertionResult ChooseFile(const App& app, const char* caption, const std::string& path) {
        HWND dialog = NULL;
        int box = 0;
        bool found = WaitFor([&] {
            for (HWND candidate : DialogsOf(app.pid)) {
                if (WindowText(candidate) != caption || !IsShown(candidate)) continue;
                for (int id : {FileNameCombo, FileNameEdit}) {
                    if (GetDlgItem(candidate, id)) {
                        dialog = candidate;
                        box = id;
                        return true;
                    }
                }
            }
            return false;
        });
        if (!found) return ::testing::AssertionFailure() << "no file dialog \"" << caption << "\"";
        if (!SetControlText(dialog, box, path) || !WaitForControlText(dialog, box, path))
            return ::testing::AssertionFailure() << "the file name could not be typed";
        if (!WaitUntilActive(dialog) || !ClickButton(dialog, IDOK))
            return ::testing::AssertionFailure() << "OK could not be pressed";
        if (!WaitForWindowGone(dialog)) return ::testing::AssertionFailure() << "the file dialog stays open";
        return ::testing::AssertionSuccess();
    }

    // The dialog that says what the import will do.
    HWND WaitForImportReport(const App& app) {
        HWND report = NULL;
        WaitFor([&] {
            for (HWND candidate : DialogsOf(app.pid)) {
                if (WindowText(candidate) == ImportCaption && GetDlgItem(candidate, IDC_IMPORTSUMMARY) &&
                    IsShown(candidate)) {
                    report = candidate;
                    return true;
                }
            }
            return false;
        });
        return report;
    }

    // File > Export... answered Yes, into the file at path.
    ::testing::AssertionResult ExportTo(const App& app, const std::string& path) {
        if (!PostCommand(app.main, CmdExport)) return ::testing::AssertionFailure() << "no Export command";
        HWND question = WaitForMessageBox(app.pid, ExportCaption);
        if (question == NULL) return ::testing::AssertionFailure() << "no question before the export";
        if (!AnswerMessageBox(question, IDYES)) return ::testing::AssertionFailure() << "Yes could not be pressed";
        ::testing::AssertionResult chosen = ChooseFile(app, ExportCaption, path);
        if (!chosen) return chosen;
        if (!WaitForFile(path)) return ::testing::AssertionFailure() << "no file " << path;
        return ::testing::AssertionSuccess();
    }

    // File > Import... of the file at path, its report's summary into
    // *summary, then OK, once the list has rows rows.
    ::testing::AssertionResult ImportAll(const App& app, const std::string& path, int rows, std::string* summary) {
        if (!PostCommand(app.main, CmdImport)) return ::testing::AssertionFailure() << "no Import command";
        ::testing::AssertionResult chosen = ChooseFile(app, ImportCaption, path);
        if (!chosen) return chosen;
        HWND report = WaitForImportReport(app);
        if (report == NULL) return ::testing::AssertionFailure() << "no report of what the import will do";
        *summary = ControlText(report, IDC_IMPORTSUMMARY);
        if (!WaitUntilActive(report) || !ClickButton(report, IDOK) || !WaitForWindowGone(report))
            return ::testing::AssertionFailure() << "OK did not close the report";
        if (!WaitForRowCount(app, rows)) return ::testing::AssertionFailure() << "the list has not " << rows << " rows";
        return ::testing::AssertionSuccess();
    }

    std::string CsvPath(const std::string& name) const { return JoinPath(dir, name); }
};

// The same bytes a browser's export would hold, UTF-8 without a byte order
// mark: a row the safe has already, two new ones (one with a character
// outside ASCII that the code page holds), a row with a Cyrillic user name
// and a row with neither user name nor password.
const char ImportFile[] =
    "name,url,username,password\r\n"
    "Bank,https://bank.example,frank,s3cret\r\n"
    "Mail,https://mail.example,m,Caf\xC3\xA9\r\n"
    "Shop,,s,\"q,1 \"\"x\"\"\"\r\n"
    "Bad,,\xD0\xBF\xD0\xB5,x\r\n"
    "Empty,https://empty.example,,\r\n";

TEST_F(Csv, ImportShowsWhatItWillDoCancelAddsNothingAndOkAddsTheRowsAsOneChange) {
    App* app = NewApp();
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {MakeEntry("Bank", "frank", "s3cret")}));
    ASSERT_TRUE(WriteWholeFile(CsvPath("import.csv"), ImportFile));
    ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 1));
    ASSERT_FALSE(MenuItemGrayed(app->main, CmdImport));

    for (int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
        ASSERT_TRUE(PostCommand(app->main, CmdImport));
        ASSERT_TRUE(ChooseFile(*app, ImportCaption, CsvPath("import.csv")));
        HWND report = WaitForImportReport(*app);
        ASSERT_TRUE(report != NULL) << "no report of what the import will do";
        std::string summary = ControlText(report, IDC_IMPORTSUMMARY);
        EXPECT_NE(std::string::npos, summary.find("2 entries will be added from import.csv.")) << summary;
        EXPECT_NE(std::string::npos, summary.find("1 row is skipped: identical to an entry already in the safe"))
            << summary;
        EXPECT_NE(std::string::npos, summary.find("2 rows are refused")) << summary;
        // Into a 1.0 safe: the address of the one added row that has one.
        EXPECT_NE(std::string::npos,
                  summary.find("\r\nNot kept: url (2 rows).\r\nA strong key would keep the web addresses and notes "
                               "of 1 entry: turn it on with Passwords > Strong Key before the import.\r\n"
                               "2 rows are refused"))
            << summary;
        EXPECT_EQ(std::string::npos, summary.find("Read as")) << summary;
        EXPECT_TRUE(ControlEnabled(report, IDOK));
        EXPECT_EQ(
            "line 5: the user name holds U+043F, which the safe cannot hold\r\n"
            "line 6: it has neither a user name nor a password\r\n",
            ControlText(report, IDC_IMPORTREFUSED));
        Snap(answer == IDOK ? "report" : "report-before-cancel");
        ASSERT_TRUE(WaitUntilActive(report));
        ASSERT_TRUE(ClickButton(report, answer));
        ASSERT_TRUE(WaitForWindowGone(report));
        if (answer == IDCANCEL) {
            ASSERT_TRUE(SettleWithNoDialog(*app));
            EXPECT_EQ(1u, Shown(*app).size());
            std::vector<Entry> stored;
            ASSERT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
            EXPECT_EQ(1u, stored.size()) << "Cancel added nothing";
        }
    }
    ASSERT_TRUE(WaitForRowCount(*app, 3));
    HWND bar = FindStatusBar(app->main);
    EXPECT_TRUE(WaitFor([&] {
        return DescribeStatus(bar).find("Imported 2 entries from import.csv") != std::string::npos;
    })) << DescribeStatus(bar);
    const std::vector<Entry> imported = {MakeEntry("Bank", "frank", "s3cret"), MakeEntry("Mail", "m", "Caf\xE9"),
                                         MakeEntry("Shop", "s", "q,1 \"x\"")};
    EXPECT_TRUE(SameEntries(imported, ShownEntries(*app))) << Describe(ShownEntries(*app));
    EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));

    // One change: one Undo takes back both rows, and Redo could bring them again.
    ASSERT_TRUE(SettleWithNoDialog(*app));
    ASSERT_TRUE(ShowsUndoItems(*app, "Undo Add of 2 Entries", ""));
    ASSERT_TRUE(PostCommand(app->main, CmdUndo));
    ASSERT_TRUE(WaitForRowCount(*app, 1));
    EXPECT_TRUE(SafeMatchesList(*app, SafePath("alice"), "pw"));
    ASSERT_TRUE(SettleWithNoDialog(*app));
    EXPECT_TRUE(ShowsUndoItems(*app, "", "Redo Add of 2 Entries"));
}

// A file whose first line is a row, not a header: the refusal shows none
// of its values.
TEST_F(Csv, AFileWithNoHeaderLineIsRefusedWithoutShowingAnyOfItsValues) {
    App* app = NewApp();
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {MakeEntry("Bank", "frank", "s3cret")}));
    ASSERT_TRUE(WriteWholeFile(CsvPath("noheader.csv"), "Work,GitHub,alice,keeper-pw1,https://github.example,\r\n"
                                                        "Home,Mail,bob,keeper-pw2,,\r\n"));
    ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 1));
    ASSERT_TRUE(PostCommand(app->main, CmdImport));
    ASSERT_TRUE(ChooseFile(*app, ImportCaption, CsvPath("noheader.csv")));
    ASSERT_TRUE(ExpectErrorBox(*app, app->main, ImportCaption,
                               "The file has no header line naming a password column, so nothing can be "
                               "imported from it.\r\n\r\nIts first line must name the columns, the password "
                               "column as one of: password, login_password, login password, pass, pwd, passwd"));
    ASSERT_TRUE(SettleWithNoDialog(*app));
    EXPECT_EQ(1u, Shown(*app).size());
}

// A file in the code page whose rows the safe holds already: the report
// names the code page, and OK, which would add nothing, cannot be pressed.
TEST_F(Csv, AFileThatWouldAddNothingLeavesOnlyCancelAndNamesItsCodePage) {
    App* app = NewApp();
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {MakeEntry("Caf\xE9", "fran\xE7ois", "s3cret")}));
    ASSERT_TRUE(WriteWholeFile(CsvPath("codepage.csv"), "name,username,password,notes\r\n"
                                                        "Caf\xE9,fran\xE7ois,s3cret,the old one\r\n"));
    ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 1));
    ASSERT_TRUE(PostCommand(app->main, CmdImport));
    ASSERT_TRUE(ChooseFile(*app, ImportCaption, CsvPath("codepage.csv")));
    HWND report = WaitForImportReport(*app);
    ASSERT_TRUE(report != NULL);
    std::string summary = ControlText(report, IDC_IMPORTSUMMARY);
    EXPECT_NE(std::string::npos, summary.find("No entry will be added from codepage.csv.")) << summary;
    EXPECT_NE(std::string::npos,
              summary.find("\r\nRead as Windows-1252.\r\nNot kept: notes (1 row).\r\nNo row is refused."))
        << summary;
    EXPECT_FALSE(ControlEnabled(report, IDOK));
    EXPECT_TRUE(ControlEnabled(report, IDCANCEL));
    ASSERT_TRUE(WaitUntilActive(report));
    ASSERT_TRUE(PressKey(VK_RETURN));
    ASSERT_TRUE(WaitForWindowGone(report)) << "Enter presses Cancel";
    ASSERT_TRUE(SettleWithNoDialog(*app));
    EXPECT_EQ(1u, Shown(*app).size());
}

TEST_F(Csv, ExportAsksFirstWithNoAsTheDefaultThenWritesTheFileAndSaysWhere) {
    App* app = NewApp();
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw",
                           {MakeEntry("Bank, main", "frank", "s3\"cret"), MakeEntry("Caf\xE9", "m", "\x80uro")}));
    ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 2));
    const std::string out = CsvPath("alice-export.csv");

    // Enter answers the question with its default button: nothing happens.
    ASSERT_TRUE(PostCommand(app->main, CmdExport));
    HWND question = WaitForMessageBox(app->pid, ExportCaption);
    ASSERT_TRUE(question != NULL);
    MessageBoxInfo info = ReadMessageBox(question);
    EXPECT_NE(std::string::npos, info.text.find("every password of this safe unencrypted")) << info.text;
    EXPECT_NE(std::string::npos, info.text.find("opening it in a spreadsheet can run formulas in it")) << info.text;
    EXPECT_EQ((std::vector<int>{IDYES, IDNO}), info.buttons);
    ASSERT_TRUE(WaitUntilActive(question));
    ASSERT_TRUE(PressKey(VK_RETURN));
    ASSERT_TRUE(WaitForWindowGone(question));
    ASSERT_TRUE(SettleWithNoDialog(*app)) << "No opens no file dialog";
    EXPECT_FALSE(FileExists(out));

    ASSERT_TRUE(ExportTo(*app, out));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(out, &bytes));
    EXPECT_EQ(
        "\xEF\xBB\xBFname,url,username,password,note\r\n"
        "\"Bank, main\",,frank,\"s3\"\"cret\",\r\n"
        "Caf\xC3\xA9,,m,\xE2\x82\xACuro,\r\n",
        bytes);
    HWND bar = FindStatusBar(app->main);
    EXPECT_TRUE(WaitFor([&] {
        return DescribeStatus(bar).find("Exported to " + out + ": delete it once used") != std::string::npos;
    })) << DescribeStatus(bar);

    // The file imports back into a new safe as the same entries.
    std::vector<Entry> back;
    ASSERT_TRUE(CreateSafe(SafePath("bob"), "pw2", {}));
    ASSERT_TRUE(Exit(app));
    App* again = NewApp();
    ASSERT_TRUE(StartLoggedIn(again, "bob", "pw2", 0));
    std::string summary;
    ASSERT_TRUE(ImportAll(*again, out, 2, &summary));
    ASSERT_EQ(0, DumpSafe(SafePath("bob"), "pw2", &back));
    EXPECT_TRUE(SameEntries(back, {MakeEntry("Bank, main", "frank", "s3\"cret"), MakeEntry("Caf\xE9", "m", "\x80uro")}))
        << Describe(back);
}

// Into a strong safe: the web address, the notes of every notes-like
// column and every character are kept, and nothing is said of what a strong
// key would keep.
TEST_F(Csv, AnImportIntoAStrongSafeKeepsTheWebAddressTheNotesAndEveryCharacter) {
    App* app = NewApp();
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {{"Bank", "frank", "s3cret", "https://bank.example", ""}},
                           QuickStrongCosts));
    ASSERT_TRUE(WriteWholeFile(CsvPath("notes.csv"),
                               "name,url,username,password,note,extra\r\n"
                               "Bank,https://bank.example,frank,s3cret,,\r\n"  // there already
                               "Mail,https://mail.example,\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD,\xF0\x9F\x94\x91pw,"
                               "\"Recovery codes:\r\n1111-2222\r\n3333-4444\",\r\n"
                               "\xE6\x97\xA5\xE6\x9C\xAC,,jp,pw,PIN 4711,floor 3\r\n"));
    ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 1));
    std::string summary;
    ASSERT_TRUE(ImportAll(*app, CsvPath("notes.csv"), 3, &summary));
    EXPECT_NE(std::string::npos, summary.find("2 entries will be added from notes.csv.")) << summary;
    EXPECT_NE(std::string::npos, summary.find("1 row is skipped")) << summary;
    EXPECT_NE(std::string::npos, summary.find("No row is refused.")) << summary;
    EXPECT_EQ(std::string::npos, summary.find("Not kept")) << summary;
    EXPECT_EQ(std::string::npos, summary.find("A strong key would keep")) << summary;
    HWND bar = FindStatusBar(app->main);
    EXPECT_TRUE(WaitFor([&] {
        return DescribeStatus(bar).find("Imported 2 entries from notes.csv") != std::string::npos;
    })) << DescribeStatus(bar);
    ASSERT_TRUE(IsStrongSafe(SafePath("alice")));
    std::vector<Entry> stored;
    ASSERT_EQ(0, DumpSafe(SafePath("alice"), "pw", &stored));
    const std::vector<Entry> expected = {
        {"Bank", "frank", "s3cret", "https://bank.example", ""},
        {"Mail", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD", "\xF0\x9F\x94\x91pw", "https://mail.example",
         "Recovery codes:\\n1111-2222\\n3333-4444"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "jp", "pw", "", "note: PIN 4711\\nextra: floor 3"},
    };
    EXPECT_TRUE(SameEntries(expected, stored)) << Describe(stored);
    ASSERT_TRUE(Exit(app));
}

// A strong safe's export holds the five fields, the notes' line breaks
// inside their quoted field; imported into another strong safe, every
// field and character comes back.
TEST_F(Csv, AStrongSafesExportWithNotesImportsBackIntoAStrongSafeAsItWas) {
    const std::vector<Entry> entries = {
        {"Bank, main", "frank", "s3\"cret", "https://bank.example/login", "codes:\\n1111\\n2222"},
        {"\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD",
         "\xF0\x9F\x94\x91\xF0\x9F\x98\x80", "", "\\tindented \\\\ backslash"},
        {"Plain", "p", "pw"},
    };
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", entries, QuickStrongCosts));
    ASSERT_TRUE(CreateSafe(SafePath("bob"), "pw2", {}, QuickStrongCosts));
    App* app = NewApp();
    ASSERT_TRUE(StartLoggedIn(app, "alice", "pw", 3));
    const std::string out = CsvPath("alice-notes.csv");
    ASSERT_TRUE(ExportTo(*app, out));
    HWND bar = FindStatusBar(app->main);
    ASSERT_TRUE(WaitFor([&] { return DescribeStatus(bar).find("Exported to " + out) != std::string::npos; }))
        << DescribeStatus(bar);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(out, &bytes));
    // In the safe's order.
    EXPECT_EQ(
        "\xEF\xBB\xBFname,url,username,password,note\r\n"
        "\"Bank, main\",https://bank.example/login,frank,\"s3\"\"cret\",\"codes:\r\n1111\r\n2222\"\r\n"
        "\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0,,\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD,\xF0\x9F\x94\x91\xF0\x9F\x98\x80,"
        "\tindented \\ backslash\r\n"
        "Plain,,p,pw,\r\n",
        bytes);
    ASSERT_TRUE(Exit(app));

    App* again = NewApp();
    ASSERT_TRUE(StartLoggedIn(again, "bob", "pw2", 0));
    std::string summary;
    ASSERT_TRUE(ImportAll(*again, out, 3, &summary));
    EXPECT_NE(std::string::npos, summary.find("No row is refused.")) << summary;
    std::vector<Entry> back;
    ASSERT_TRUE(WaitFor([&] { return DumpSafe(SafePath("bob"), "pw2", &back) == 0 && back.size() == 3; }));
    EXPECT_TRUE(SameEntries(entries, back)) << Describe(back);
    ASSERT_TRUE(Exit(again));
}

// The save dialog offers the user's Documents folder, never the folder of
// the safe, which may be synced: OK on the name it offers writes there.
TEST_F(Csv, ExportOffersTheDocumentsFolder) {
    App* app = NewApp();
    // A name of its own, as the Documents folder outlives the test.
    const std::string user = "export" + std::to_string(GetCurrentProcessId());
    ASSERT_TRUE(CreateSafe(SafePath(user), "pw", {MakeEntry("Bank", "frank", "s3cret")}));
    char documents[MAX_PATH];
    ASSERT_EQ(S_OK, SHGetFolderPathA(NULL, CSIDL_PERSONAL, NULL, SHGFP_TYPE_CURRENT, documents));
    const std::string offered = std::string(documents) + "\\" + user + ".csv";
    DeleteFileA(offered.c_str());
    ASSERT_TRUE(StartLoggedIn(app, user, "pw", 1));
    ASSERT_TRUE(PostCommand(app->main, CmdExport));
    HWND question = WaitForMessageBox(app->pid, ExportCaption);
    ASSERT_TRUE(question != NULL);
    ASSERT_TRUE(AnswerMessageBox(question, IDYES));
    HWND dialog = NULL;
    ASSERT_TRUE(WaitFor([&] {
        for (HWND candidate : DialogsOf(app->pid)) {
            if (WindowText(candidate) == ExportCaption && IsShown(candidate) &&
                (GetDlgItem(candidate, FileNameCombo) || GetDlgItem(candidate, FileNameEdit))) {
                dialog = candidate;
                return true;
            }
        }
        return false;
    }));
    ASSERT_TRUE(WaitUntilActive(dialog));
    ASSERT_TRUE(ClickButton(dialog, IDOK));
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ASSERT_TRUE(WaitForFile(offered)) << offered;
    EXPECT_FALSE(FileExists(JoinPath(dir, user + ".csv"))) << "written beside the safe";
    HWND bar = FindStatusBar(app->main);
    EXPECT_TRUE(WaitFor([&] { return DescribeStatus(bar).find("Exported to " + offered) != std::string::npos; }))
        << DescribeStatus(bar);
    DeleteFileA(offered.c_str());
}

}  // namespace
