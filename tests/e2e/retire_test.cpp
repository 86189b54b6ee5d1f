// A new master password retires the old one: after Set Password, every
// backup the program keeps beside the safe that the old password opened is
// written again under the new one, byte for byte, and the old password
// opens none of them. Files the program does not keep, and backups under
// yet another password, are left as they are. The backups are written with
// the codec where safetool refuses to (a field over 260 characters).
#include "safe/safefile.h"
#include "tests/e2e/hushcabinet.h"

#include <map>

namespace {

// The status bar's last part, after the key's, where its notes go.
const int NotePart = 4;

const std::vector<Entry> Now = {MakeEntry("Bank", "alice01", "b4nk!"), MakeEntry("Mail", "al", "m41l")};

std::vector<Entry> Version(const std::string& tag) {
    return {MakeEntry("Bank " + tag, "alice01", "b4nk-" + tag)};
}

// The entries a file holds under password, and those a load leaves out:
// false when it does not open with it.
bool Opens(const std::string& path, const std::string& password, std::vector<std::string>* entries,
           uint32_t* dropped) {
    StringList loaded;
    *dropped = 0;
    if (!LoadSafeFile(path.c_str(), password.c_str(), true, loaded, dropped)) return false;
    entries->clear();
    for (uint32_t i = 0; i < loaded.count; ++i) entries->push_back(loaded.items[i]);
    return true;
}

std::vector<std::string> Lines(const std::vector<Entry>& entries) {
    std::vector<std::string> lines;
    for (const Entry& e : entries) lines.push_back(e[0] + "\t" + e[1] + "\t" + e[2]);
    return lines;
}

class RetiredPassword : public HushcabinetTest {
protected:
    std::string Beside(const std::string& name) { return JoinPath(dir, name); }
    void Write(const std::string& name, const std::string& password, const std::vector<std::string>& lines) {
        StringList entries;
        for (const std::string& line : lines) ASSERT_TRUE(entries.Append(line.c_str()));
        ASSERT_TRUE(SaveSafeFile(Beside(name).c_str(), entries, password.c_str()));
    }
};

TEST_F(RetiredPassword, SetPasswordWritesEveryKeptBackupAgainUnderTheNewOne) {
    const std::string longEntry = std::string(300, 'L') + "\tlong\tpw";
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Now));
    ASSERT_NO_FATAL_FAILURE(Write("alice.1.bak", "pw", Lines(Version("one"))));
    ASSERT_NO_FATAL_FAILURE(Write("alice.2.bak", "older", Lines(Version("two"))));
    ASSERT_NO_FATAL_FAILURE(Write("alice.3.bak", "pw", Lines(Version("three"))));
    std::vector<std::string> withLong = Lines(Version("dropped"));
    withLong.push_back(longEntry);
    ASSERT_NO_FATAL_FAILURE(Write("alice.dropped.bak", "pw", withLong));
    ASSERT_NO_FATAL_FAILURE(Write("ALICE.Dropped-2.bak", "pw", withLong));
    ASSERT_NO_FATAL_FAILURE(Write("alice.conflict-1.bak", "pw", Lines(Version("conflict one"))));
    ASSERT_NO_FATAL_FAILURE(Write("alice.conflict-12.bak", "pw", Lines(Version("conflict twelve"))));
    // Not the program's: another user's backup, and names outside the rule.
    const char* notKept[] = {"bob.1.bak", "alice.notes.bak", "alice.1.bak.old", "alice.conflict-.bak",
                             "alicia.1.bak"};
    std::map<std::string, std::string> untouched;
    for (const char* name : notKept) {
        ASSERT_NO_FATAL_FAILURE(Write(name, "pw", Lines(Version(name))));
        ASSERT_TRUE(ReadWholeFile(Beside(name), &untouched[name]));
    }

    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    PostCommand(app.main, CmdSetPassword);
    HWND dialog = WaitForDialog(app.pid, SetPasswordCaption);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(FillPasswordDialog(dialog, NULL, "new", "new"));
    ASSERT_TRUE(WaitForWindowGone(dialog));
    HWND bar = GetDlgItem(app.main, IDC_STATUSBAR);
    EXPECT_TRUE(WaitForStatusText(bar, NotePart, "Master password changed"))
        << "the status bar says \"" << StatusPartText(bar, NotePart) << "\"";
    EXPECT_TRUE(SettleWithNoDialog(app));
    EXPECT_TRUE(LoggedIn(app));

    // The save moved the versions on by one: the safe as it was is the
    // newest backup, and the oldest went.
    const struct {
        const char* name;
        std::vector<std::string> entries;
        uint32_t dropped;
        const char* opensWith;   // the one password that opens it now
    } expected[] = {
        {"alice.1.bak", Lines(Now), 0, "new"},
        {"alice.2.bak", Lines(Version("one")), 0, "new"},
        {"alice.3.bak", Lines(Version("two")), 0, "older"},
        {"alice.dropped.bak", Lines(Version("dropped")), 1, "new"},
        {"ALICE.Dropped-2.bak", Lines(Version("dropped")), 1, "new"},
        {"alice.conflict-1.bak", Lines(Version("conflict one")), 0, "new"},
        {"alice.conflict-12.bak", Lines(Version("conflict twelve")), 0, "new"},
        {"alice.SAFE", Lines(Now), 0, "new"},
    };
    for (const auto& file : expected) {
        SCOPED_TRACE(file.name);
        for (const char* password : {"pw", "new", "older"}) {
            SCOPED_TRACE(password);
            std::vector<std::string> entries;
            uint32_t dropped = 0;
            bool opens = Opens(Beside(file.name), password, &entries, &dropped);
            EXPECT_EQ(strcmp(password, file.opensWith) == 0, opens);
            if (!opens) continue;
            EXPECT_TRUE(entries == file.entries);
            EXPECT_EQ(file.dropped, dropped) << "entries a load leaves out are kept";
        }
    }
    for (const char* name : notKept) {
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(Beside(name), &bytes));
        EXPECT_TRUE(bytes == untouched[name]) << name << " was changed";
    }
    ASSERT_TRUE(Exit(&app));
}

// A backup that another program keeps open cannot be replaced: the status
// bar says how many kept the old password, and the change itself stands.
TEST_F(RetiredPassword, ABackupThatCannotBeWrittenIsCounted) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", Now));
    ASSERT_NO_FATAL_FAILURE(Write("alice.conflict-1.bak", "pw", Lines(Version("conflict"))));
    ASSERT_NO_FATAL_FAILURE(Write("alice.dropped.bak", "pw", Lines(Version("dropped"))));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 2));
    // Held with no sharing for the whole change.
    HANDLE held = CreateFileA(Beside("alice.conflict-1.bak").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    PostCommand(app.main, CmdSetPassword);
    HWND dialog = WaitForDialog(app.pid, SetPasswordCaption);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(FillPasswordDialog(dialog, NULL, "new", "new"));
    ASSERT_TRUE(WaitForWindowGone(dialog, 30000));
    HWND bar = GetDlgItem(app.main, IDC_STATUSBAR);
    EXPECT_TRUE(WaitForStatusText(bar, NotePart, "Master password changed; 1 backup kept the old one"))
        << "the status bar says \"" << StatusPartText(bar, NotePart) << "\"";
    CloseHandle(held);
    std::vector<std::string> entries;
    uint32_t dropped = 0;
    EXPECT_TRUE(Opens(Beside("alice.conflict-1.bak"), "pw", &entries, &dropped));
    EXPECT_TRUE(Opens(Beside("alice.dropped.bak"), "new", &entries, &dropped));
    EXPECT_FALSE(Opens(Beside("alice.dropped.bak"), "pw", &entries, &dropped));
    EXPECT_EQ(0, DumpSafe(SafePath("alice"), "new", NULL));
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
