// The log-in state and the entry operations, driven through a recording
// user interface with real safe files in a directory of their own.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#include <process.h>
#define getpid _getpid
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/application.h"
#include "safe/username.h"
#include "res/resource.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/safetext.h"
#include "safe/shareio.h"
#include "safe/strongkey.h"
#include "safe/strongsafe.h"
#include "app/sessionui.h"
#include "safe/stringlist.h"
#ifdef HC_ALLOC_FAILURES
#include "tests/unit/safe/allocfail.h"
#endif

namespace {

typedef std::vector<std::string> Texts;

// ---- A recording user interface with a fake list view ---------------------

struct Question {
    HWND owner;
    std::string text, caption;
};

struct FakeUi {
    int refreshes = 0;
    std::map<int, bool> commands;           // last state of each command
    std::vector<int> commandOrder;          // every switch, in order
    std::vector<uint32_t> rows;             // item data of each row
    std::vector<bool> selected;
    bool failItemRead = false;
    bool answerYes = true;
    std::vector<Question> questions;
    std::vector<Question> errors;
    std::vector<Question> infos;            // messages with the information icon
    int reloads = 0;                        // rebuilds keeping the selection
    // The Undo and Redo items as last shown ("" while grayed), and every
    // Undo item shown, in order.
    std::string undoItem, redoItem, undoMergeItem;
    std::vector<std::string> undoItems;
    // The master passwords typed when asked again, in turn; none left: declined.
    std::vector<std::string> passwordsTyped;
    std::vector<uint32_t> unsavedCounts;    // every count for the status bar
    std::vector<std::string> notes;         // the status bar's notes of files
    bool userElsewhere = false;             // another program's window in front
};

FakeUi fake;
HWND const FakeMainWindow = reinterpret_cast<HWND>(0x1234);
HWND const FakeOwner = reinterpret_cast<HWND>(0x5678);

// Like the real list: one row per entry, sorted, here by the whole entry text
// descending, so that row positions and entry indexes differ.
bool FakeRefresh() {
    ++fake.refreshes;
    const StringList& entries = TheApp()->entries;
    fake.rows.clear();
    for (uint32_t i = 0; i < entries.count; ++i) fake.rows.push_back(i);
    std::sort(fake.rows.begin(), fake.rows.end(), [&](uint32_t a, uint32_t b) {
        return strcmp(entries.GetAt(a), entries.GetAt(b)) > 0;
    });
    fake.selected.assign(fake.rows.size(), false);
    return true;
}
void FakeSetCommand(int command, bool enabled) {
    fake.commands[command] = enabled;
    fake.commandOrder.push_back(command);
}
int FakeRowCount() { return (int)fake.rows.size(); }
int FakeSelectedCount() { return (int)std::count(fake.selected.begin(), fake.selected.end(), true); }
bool FakeRowSelected(int row) { return fake.selected.at(row); }
bool FakeRowEntryIndex(int row, uint32_t* index) {
    if (fake.failItemRead) return false;
    *index = fake.rows.at(row);
    return true;
}
bool FakeAsk(HWND owner, const char* text, const char* caption) {
    fake.questions.push_back({owner, text, caption});
    return fake.answerYes;
}
void FakeError(HWND owner, const char* text, const char* caption) {
    fake.errors.push_back({owner, text, caption});
}
void FakeInfo(HWND owner, const char* text, const char* caption) {
    fake.infos.push_back({owner, text, caption});
}
HWND FakeMain() { return FakeMainWindow; }
bool FakeReload(const StringList&) {
    ++fake.reloads;
    --fake.refreshes;  // counted once, as a reload
    return FakeRefresh();
}
void FakeUndoRedo(const char* undo, const char* redo) {
    fake.undoItem = undo ? undo : "";
    fake.redoItem = redo ? redo : "";
    if (fake.undoItems.empty() || fake.undoItems.back() != fake.undoItem)
        fake.undoItems.push_back(fake.undoItem);
}
void FakeUndoMerge(const char* item) { fake.undoMergeItem = item ? item : ""; }
// Whether the Undo and Redo items offer anything, as the menu shows them.
bool UndoOffered() { return !fake.undoItem.empty(); }
bool RedoOffered() { return !fake.redoItem.empty(); }
std::vector<std::string> keyFormatsShown;  // "strong", "1.0" or "none", in order
void FakeKeyFormat(bool loggedIn, bool strong) {
    keyFormatsShown.push_back(!loggedIn ? "none" : strong ? "strong" : "1.0");
}
int reloadsHeard = 0;
void HearReload() { ++reloadsHeard; }
bool FakeUserElsewhere() { return fake.userElsewhere; }
void FakeUnsavedCount(uint32_t count) { fake.unsavedCounts.push_back(count); }
void FakeNote(const char* text) { fake.notes.push_back(text); }
bool FakeAskPassword(HWND, const char*, char* pass, uint32_t capacity) {
    if (fake.passwordsTyped.empty()) return false;
    snprintf(pass, capacity, "%s", fake.passwordsTyped.front().c_str());
    fake.passwordsTyped.erase(fake.passwordsTyped.begin());
    return true;
}

// What this machine recorded of strong safes, for the log-ins of a test.
std::vector<std::string> strongOnMachine;
bool FakeStrongRecorded(const char* user) {
    return std::find(strongOnMachine.begin(), strongOnMachine.end(), user) != strongOnMachine.end();
}
void FakeRecordStrong(const char* user, bool strong) {
    strongOnMachine.erase(std::remove(strongOnMachine.begin(), strongOnMachine.end(), user), strongOnMachine.end());
    if (strong) strongOnMachine.push_back(user);
}

std::string testDir;

// A folder of this desk's own beside the test's folder, not in it.
std::string DeskFolderPath() { return testDir + "desk" + PathSeparator; }

bool FakeDeskFolder(char* out, uint32_t capacity) {
    std::string folder = DeskFolderPath();
#ifdef _WIN32
    _mkdir(folder.c_str());
#else
    mkdir(folder.c_str(), 0700);
#endif
    if (folder.size() + 1 > capacity) return false;
    strcpy(out, folder.c_str());
    return true;
}

const SessionUi RecordingUi = {FakeRefresh,     FakeSetCommand,    FakeRowCount, FakeSelectedCount,
                               FakeRowSelected, FakeRowEntryIndex, FakeAsk,      FakeError,
                               FakeMain,        FakeReload,        FakeUndoRedo, HearReload,
                               FakeUnsavedCount, nullptr,          FakeAskPassword, FakeInfo,
                               nullptr,          FakeNote,         nullptr,
                               nullptr,          nullptr,          FakeKeyFormat,
                               FakeStrongRecorded, FakeRecordStrong, FakeUserElsewhere, FakeUndoMerge,
                               FakeDeskFolder};

// ---- Safe files in a private directory -------------------------------------


bool TestExecutablePath(char* out, uint32_t capacity) {
    std::string path = testDir + PathSeparator + "session_tests.exe";
    if (path.size() + 1 > capacity) return false;
    strcpy(out, path.c_str());
    return true;
}

// Every file operation that writes fails; reading still works.
SafeFile* FailOpenWrite(const char*, bool*) { return nullptr; }
bool FailUniqueTemp(const char*, const char*, char*, uint32_t) { return false; }
bool FailCopy(const char*, const char*, bool*) { return false; }
bool FailRemove(const char*, bool*) { return false; }

std::string SafePath(const char* user) {
    char path[260];
    SafePathFor(user, path);
    return path;
}

bool ReadBytes(const std::string& path, std::string* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
    fclose(f);
    return true;
}

bool WriteSafe(const char* user, const char* pass, const Texts& texts) {
    StringList list;
    for (const std::string& t : texts)
        if (!list.Append(t.c_str())) return false;
    return SaveSafeFile(SafePath(user).c_str(), list, pass);
}

// The entries of a safe file, or false when it does not open with pass.
bool ReadSafeFile(const std::string& path, const char* pass, Texts* texts) {
    StringList list;
    if (!LoadSafeFile(path.c_str(), pass, true, list)) return false;
    texts->clear();
    for (uint32_t i = 0; i < list.count; ++i) texts->push_back(list.GetAt(i));
    return true;
}

bool ReadSafe(const char* user, const char* pass, Texts* texts) {
    return ReadSafeFile(SafePath(user), pass, texts);
}

uint32_t GetU32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | (uint8_t)bytes[at + i];
    return v;
}

std::string ReadBytesOf(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadBytes(path, &bytes)) << path;
    return bytes;
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// The first three fields of each entry: all a 1.0 safe holds, and what a
// strong safe's entries hold besides their web address, notes, id and time.
Texts ClassicOf(const Texts& entries) {
    Texts classic;
    for (const std::string& e : entries) {
        size_t end = 0;
        for (int tabs = 0; tabs < 3 && end != std::string::npos; ++tabs) end = e.find('\t', end == 0 && tabs == 0 ? 0 : end + 1);
        classic.push_back(e.substr(0, end));
    }
    return classic;
}

Texts EntriesOf(const SafeApplication& app) {
    Texts texts;
    for (uint32_t i = 0; i < app.entries.count; ++i) texts.push_back(app.entries.GetAt(i));
    return texts;
}

bool AllZero(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

void NoteName(const char* name, int64_t, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(name);
}

class SessionTest : public ::testing::Test {
protected:
    SafeApplication app;

    void SetUp() override {
        fake = FakeUi();
        app.ui = &RecordingUi;
        app.settings.registry = nullptr;  // no registry in these tests
        strongOnMachine.clear();
        char temp[260];
        ASSERT_TRUE(PlatformFileOps.tempDirectory(temp, sizeof temp));
        // A folder of its own: one left behind by an ended process that had
        // the same id is passed over.
        static int serial = 0;
        bool made = false;
        for (int tries = 0; !made && tries < 100; ++tries) {
            testDir = std::string(temp) + "hcsession" + std::to_string(getpid()) + "_" +
                      std::to_string(++serial);
#ifdef _WIN32
            made = _mkdir(testDir.c_str()) == 0;
#else
            made = mkdir(testDir.c_str(), 0700) == 0;
#endif
        }
        ASSERT_TRUE(made) << testDir;
        TheFileOps = PlatformFileOps;
        TheFileOps.executablePath = TestExecutablePath;
    }

    void TearDown() override {
        TheFileOps = PlatformFileOps;
        TheFileOps.executablePath = TestExecutablePath;
        // The safes and everything saves and merges keep beside them.
        std::vector<std::string> names;
        PlatformFileOps.listFolder((testDir + PathSeparator).c_str(), NoteName, &names);
        for (const std::string& name : names) remove((testDir + PathSeparator + name).c_str());
        names.clear();
        PlatformFileOps.listFolder(DeskFolderPath().c_str(), NoteName, &names);
        for (const std::string& name : names) remove((DeskFolderPath() + name).c_str());
        TheFileOps = PlatformFileOps;
#ifdef _WIN32
        _rmdir(testDir.c_str());
        _rmdir(DeskFolderPath().c_str());
#else
        rmdir(testDir.c_str());
        rmdir(DeskFolderPath().c_str());
#endif
    }

    void FailSaves() {
        TheFileOps.openWrite = FailOpenWrite;
        TheFileOps.uniqueTempFile = FailUniqueTemp;
        TheFileOps.copyFile = FailCopy;
        TheFileOps.renameReplace = FailCopy;
        TheFileOps.removeFile = FailRemove;
    }

    void AllowSaves() {
        TheFileOps = PlatformFileOps;
        TheFileOps.executablePath = TestExecutablePath;
    }

    void LogInAlice(const Texts& texts) {
        ASSERT_TRUE(WriteSafe("alice", "secret", texts));
        ASSERT_TRUE(app.LogIn("alice", "secret"));
        fake.commands.clear();
        fake.commandOrder.clear();
        fake.refreshes = 0;
    }

    void SelectEntries(std::initializer_list<uint32_t> indexes) {
        for (size_t row = 0; row < fake.rows.size(); ++row)
            for (uint32_t index : indexes)
                if (fake.rows[row] == index) fake.selected[row] = true;
    }

    void ExpectLoggedInMenu(bool loggedIn) {
        EXPECT_EQ((std::vector<int>{CmdAddEntry, CmdLogIn, CmdLogOut, CmdSetPassword, CmdFind, CmdImport,
                                    CmdExport}),
                  fake.commandOrder);
        EXPECT_EQ(loggedIn, fake.commands[CmdAddEntry]);
        EXPECT_EQ(!loggedIn, fake.commands[CmdLogIn]);
        EXPECT_EQ(loggedIn, fake.commands[CmdLogOut]);
        EXPECT_EQ(loggedIn, fake.commands[CmdSetPassword]);
        EXPECT_EQ(loggedIn, fake.commands[CmdFind]);
        EXPECT_EQ(loggedIn, fake.commands[CmdImport]);
        EXPECT_EQ(loggedIn, fake.commands[CmdExport]);
    }

    // Only the final write fails; deleting and every other step still work.
    void FailWritesOnly() { TheFileOps.openWrite = FailOpenWrite; }

    std::string SafeBytes(const char* user) {
        std::string bytes;
        EXPECT_TRUE(ReadBytes(SafePath(user), &bytes));
        return bytes;
    }

    void ExpectOneSaveError(HWND owner = FakeMainWindow) {
        ASSERT_EQ(1u, fake.errors.size());
        EXPECT_EQ(owner, fake.errors[0].owner);
        EXPECT_EQ("The safe could not be saved.\r\nYour changes are kept only in memory.",
                  fake.errors[0].text);
        EXPECT_EQ("ERROR", fake.errors[0].caption);
    }
};

const Texts ThreeEntries = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3"};

// ---- Log in and out ---------------------------------------------------------

TEST_F(SessionTest, LogInLoadsTheSafeAndSwitchesTheMenu) {
    ASSERT_TRUE(WriteSafe("alice", "secret", ThreeEntries));
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_STREQ("alice", app.userName);
    EXPECT_STREQ("secret", app.password);
    EXPECT_EQ(ThreeEntries, EntriesOf(app));
    EXPECT_EQ(1, fake.refreshes);
    EXPECT_EQ(3u, fake.rows.size());
    ExpectLoggedInMenu(true);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SessionTest, LogInRefusedChangesNothing) {
    ASSERT_TRUE(WriteSafe("alice", "secret", ThreeEntries));
    strcpy(app.userName, "bob");
    struct Case {
        const char* user;
        const char* pass;
    } cases[] = {{"alice", "Secret"}, {"alice", ""}, {"carol", "secret"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.pass);
        EXPECT_FALSE(app.LogIn(c.user, c.pass));
        EXPECT_FALSE(app.LoggedIn());
        EXPECT_EQ(0u, app.entries.count);
        EXPECT_STREQ("bob", app.userName);
        EXPECT_STREQ("", app.password);
        EXPECT_TRUE(fake.commandOrder.empty());
        EXPECT_EQ(0, fake.refreshes);
    }
}

TEST_F(SessionTest, LogOutRewritesTheSafeAndForgetsThePassword) {
    LogInAlice(ThreeEntries);
    // A change made in memory only: log-out must write it.
    app.entries.Append("extra\tx\ty");
    ASSERT_TRUE(app.LogOut());
    EXPECT_FALSE(app.LoggedIn());
    EXPECT_EQ(0u, app.entries.count);
    EXPECT_TRUE(fake.rows.empty());
    EXPECT_TRUE(AllZero(app.password, sizeof app.password));
    EXPECT_STREQ("alice", app.userName);
    ExpectLoggedInMenu(false);
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    Texts expected = ThreeEntries;
    expected.push_back("extra\tx\ty");
    EXPECT_EQ(expected, stored);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SessionTest, ChangingTheMasterPasswordKeepsTheEntries) {
    LogInAlice(ThreeEntries);
    EXPECT_TRUE(app.SetPassword(FakeOwner, "alice", "fresh"));
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_STREQ("fresh", app.password);
    EXPECT_EQ(ThreeEntries, EntriesOf(app));
    EXPECT_TRUE(fake.questions.empty());
    Texts stored;
    EXPECT_FALSE(ReadSafe("alice", "secret", &stored));
    ASSERT_TRUE(ReadSafe("alice", "fresh", &stored));
    EXPECT_EQ(ThreeEntries, stored);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SessionTest, ChangingThePasswordFromTheAppsOwnBuffer) {
    // The dialog may hand over buffers that log-out empties on the way.
    LogInAlice(ThreeEntries);
    char name[30];
    strcpy(name, app.userName);
    app.SetPassword(FakeOwner, app.userName, "other");
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_STREQ(name, app.userName);
    Texts stored;
    EXPECT_TRUE(ReadSafe("alice", "other", &stored));
}

// ---- Creating a user ----------------------------------------------------------

TEST_F(SessionTest, CreatingANewUserWritesAnEmptySafeAndLogsIn) {
    EXPECT_TRUE(app.SetPassword(FakeOwner, "bob", "pw"));
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_STREQ("bob", app.userName);
    EXPECT_EQ(0u, app.entries.count);
    Texts stored = {"x"};
    ASSERT_TRUE(ReadSafe("bob", "pw", &stored));
    EXPECT_TRUE(stored.empty());
}

TEST_F(SessionTest, CreatingAnExistingUserAsksFirst) {
    ASSERT_TRUE(WriteSafe("bob", "old", ThreeEntries));
    std::string before;
    ASSERT_TRUE(ReadBytes(SafePath("bob"), &before));

    fake.answerYes = false;
    EXPECT_FALSE(app.SetPassword(FakeOwner, "bob", "new"));
    ASSERT_EQ(1u, fake.questions.size());
    EXPECT_EQ(FakeOwner, fake.questions[0].owner);
    EXPECT_EQ("Are you sure you want to delete this user?", fake.questions[0].text);
    EXPECT_EQ("bob", fake.questions[0].caption);
    EXPECT_FALSE(app.LoggedIn());
    std::string after;
    ASSERT_TRUE(ReadBytes(SafePath("bob"), &after));
    EXPECT_EQ(before, after);

    fake.answerYes = true;
    EXPECT_TRUE(app.SetPassword(FakeOwner, "bob", "new"));
    EXPECT_EQ(2u, fake.questions.size());
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_EQ(0u, app.entries.count);
    Texts stored;
    EXPECT_FALSE(ReadSafe("bob", "old", &stored));
    ASSERT_TRUE(ReadSafe("bob", "new", &stored));
    EXPECT_TRUE(stored.empty());
}

TEST_F(SessionTest, ReplacingAUserWhoseNewSafeCannotBeWrittenKeepsTheOldSafe) {
    ASSERT_TRUE(WriteSafe("bob", "old", ThreeEntries));
    const std::string before = SafeBytes("bob");
    FailWritesOnly();
    fake.answerYes = true;
    EXPECT_FALSE(app.SetPassword(FakeOwner, "bob", "new"));
    EXPECT_EQ(1u, fake.questions.size());
    ExpectOneSaveError(FakeOwner);
    EXPECT_FALSE(app.LoggedIn());
    EXPECT_EQ(before, SafeBytes("bob"));
    Texts stored;
    ASSERT_TRUE(ReadSafe("bob", "old", &stored));
    EXPECT_EQ(ThreeEntries, stored);
}

TEST_F(SessionTest, SetPasswordSaysWhetherSomebodyIsLoggedInAfterwards) {
    // The dialog stays open unless this is true; every message it caused
    // belongs to the dialog.
    struct Case {
        const char* name;
        bool existing, loggedInBefore, answerYes, failSave;
        bool result;
        size_t errors;
    } cases[] = {
        {"new user", false, false, true, false, true, 0},
        {"replace, Yes", true, false, true, false, true, 0},
        {"replace, No", true, false, false, false, false, 0},
        {"new user, save fails", false, false, true, true, false, 1},
        {"replace, Yes, save fails", true, false, true, true, false, 1},
        {"new password", true, true, true, false, true, 0},
        {"new password, save fails", true, true, true, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllowSaves();
        if (app.LoggedIn()) {
            ASSERT_TRUE(app.LogOut());
        }
        remove(SafePath("bob").c_str());
        if (c.existing) {
            ASSERT_TRUE(WriteSafe("bob", "old", {"a\tb\tc"}));
        }
        if (c.loggedInBefore) {
            ASSERT_TRUE(app.LogIn("bob", "old"));
        }
        fake = FakeUi();
        fake.answerYes = c.answerYes;
        if (c.failSave) FailWritesOnly();
        EXPECT_EQ(c.result, app.SetPassword(FakeOwner, "bob", "new"));
        // A failed change of the password keeps the user logged in.
        EXPECT_EQ(c.result || c.loggedInBefore, app.LoggedIn());
        ASSERT_EQ(c.errors, fake.errors.size());
        for (const Question& e : fake.errors) EXPECT_EQ(FakeOwner, e.owner);
        for (const Question& q : fake.questions) EXPECT_EQ(FakeOwner, q.owner);
        Texts stored;
        EXPECT_EQ(c.result, ReadSafe("bob", "new", &stored));
        EXPECT_EQ(c.existing && !c.result, ReadSafe("bob", "old", &stored));
    }
}

// ---- Nobody logged in ------------------------------------------------------------

TEST_F(SessionTest, OperationsOfALoggedInUserDoNothingWhileNobodyIs) {
    // The last user's safe, with the name still remembered and no password.
    ASSERT_TRUE(WriteSafe("alice", "secret", ThreeEntries));
    strcpy(app.userName, "alice");
    const std::string before = SafeBytes("alice");
    fake.rows = {0};
    fake.selected = {true};

    EXPECT_TRUE(app.LogOut());
    EXPECT_FALSE(app.AddEntry("mail", "al", "pw"));
    EXPECT_FALSE(app.ReplaceEntry(0, "mail", "al", "pw"));
    app.DeleteSelectedEntries(FakeOwner);

    EXPECT_FALSE(app.LoggedIn());
    EXPECT_EQ(0u, app.entries.count);
    EXPECT_EQ(0, fake.refreshes);
    EXPECT_TRUE(fake.commandOrder.empty());
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ(before, SafeBytes("alice"));
    EXPECT_STREQ("alice", app.userName);
    std::string bytes;
    EXPECT_FALSE(ReadBytes(SafePath(""), &bytes));
}

// ---- User names ---------------------------------------------------------------

TEST(UserNameTest, OnlyNamesThatCanBeFilesAreUsable) {
    struct Case {
        const char* name;
        bool usable;
    } cases[] = {
        {"alice", true}, {"Bob42", true}, {"0", true}, {"a", true},
        {"CONa", true}, {"ACON", true}, {"COM0", true}, {"LPT10", true}, {"COM", true},
        {"NULL", true}, {"AUX1", true}, {"CON1", true},
        {"", false}, {"bad name", false}, {"a-b", false}, {"a_b", false}, {"caf\xE9", false},
        {"a.b", false},
        {"CON", false}, {"con", false}, {"CoN", false}, {"PRN", false}, {"prn", false},
        {"AUX", false}, {"aUx", false}, {"NUL", false}, {"nul", false},
        {"COM1", false}, {"com5", false}, {"CoM9", false},
        {"LPT1", false}, {"lpt7", false}, {"LpT9", false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.usable, IsUsableUserName(c.name)) << c.name;
}

// ---- Entries -------------------------------------------------------------------

TEST_F(SessionTest, GetEntryFieldsSplitsAtTabs) {
    const std::string longField(300, 'x');
    struct Case {
        std::string entry, description, user, pass;
    } cases[] = {
        {"mail\tal\tpw", "mail", "al", "pw"},
        {"mail\tal", "mail", "al", ""},
        {"mail\t\tpw", "mail", "", "pw"},
        {"\t\t", "", "", ""},
        {"a\tb\tc\td", "a", "b", "c"},
        {longField + "\tb\t" + longField, std::string(MaxFieldLength, 'x'), "b",
         std::string(MaxFieldLength, 'x')},
    };
    for (const Case& c : cases) app.entries.Append(c.entry.c_str());
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        char d[FieldBufferSize], u[FieldBufferSize], p[FieldBufferSize];
        memset(d, 'z', sizeof d);
        memset(u, 'z', sizeof u);
        memset(p, 'z', sizeof p);
        ASSERT_TRUE(app.GetEntryFields(i, d, u, p));
        EXPECT_EQ(cases[i].description, d);
        EXPECT_EQ(cases[i].user, u);
        EXPECT_EQ(cases[i].pass, p);
    }
    char d[260] = "keep", u[260] = "keep", p[260] = "keep";
    EXPECT_FALSE(app.GetEntryFields(app.entries.count, d, u, p));
    EXPECT_STREQ("keep", d);
    EXPECT_STREQ("keep", u);
    EXPECT_STREQ("keep", p);
}

// The longest field a safe keeps goes through every step whole: the load,
// the fields read back for the editor, a replace with them, the save and a
// master password of the same length, also when changed to it.
TEST_F(SessionTest, TheLongestFieldsAndMasterPasswordGoRoundWhole) {
    const std::string longest(MaxFieldLength, 'w');
    const std::string d = "d" + longest.substr(1), u = "u" + longest.substr(1),
                      p = "p" + longest.substr(1);
    const std::string entry = d + "\t" + u + "\t" + p;
    const std::string master = "m" + longest.substr(1);
    ASSERT_TRUE(WriteSafe("alice", master.c_str(), {entry}));
    ASSERT_TRUE(app.LogIn("alice", master.c_str()));
    EXPECT_EQ(master, app.password);
    ASSERT_EQ(Texts{entry}, EntriesOf(app));

    char fields[3][FieldBufferSize];
    ASSERT_TRUE(app.GetEntryFields(0, fields[0], fields[1], fields[2]));
    EXPECT_EQ(d, fields[0]);
    EXPECT_EQ(u, fields[1]);
    EXPECT_EQ(p, fields[2]);
    // OK in the editor without a change stores what was there.
    ASSERT_TRUE(app.ReplaceEntry(0, fields[0], fields[1], fields[2]));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", master.c_str(), &stored));
    EXPECT_EQ(Texts{entry}, stored);
    // One byte short of the master password opens nothing.
    EXPECT_FALSE(ReadSafe("alice", master.substr(0, MaxFieldLength - 1).c_str(), &stored));

    const std::string changed = "n" + longest.substr(1);
    EXPECT_TRUE(app.SetPassword(FakeOwner, "alice", changed.c_str()));
    EXPECT_EQ(changed, app.password);
    ASSERT_TRUE(ReadSafe("alice", changed.c_str(), &stored));
    EXPECT_EQ(Texts{entry}, stored);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SessionTest, AddAndReplaceAreSavedAtOnce) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    ASSERT_TRUE(app.AddEntry("", "", ""));
    ASSERT_TRUE(app.ReplaceEntry(1, "bank", "alice02", "pw5"));
    EXPECT_EQ(3, fake.refreshes);
    Texts expected = {"mail\tal\tpw1", "bank\talice02\tpw5", "shop\ta.l\tpw3", "forum\tal\tpw4",
                      "\t\t"};
    EXPECT_EQ(expected, EntriesOf(app));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(expected, stored);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SessionTest, EntriesAddedAtOnceAreOneSavedChangeThatOneUndoTakesBack) {
    LogInAlice(ThreeEntries);
    StringList imported;
    imported.Append("forum\tal\tpw4");
    imported.Append("club\tal\tpw5");
    ASSERT_TRUE(app.AddEntries(imported));
    EXPECT_EQ(1, fake.refreshes);
    Texts expected = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "forum\tal\tpw4",
                      "club\tal\tpw5"};
    EXPECT_EQ(expected, EntriesOf(app));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(expected, stored);
    ASSERT_TRUE(UndoOffered());
    EXPECT_EQ("Undo Add of 2 Entries", fake.undoItem);
    app.UndoLastChange(FakeOwner);
    EXPECT_EQ(ThreeEntries, EntriesOf(app));
    EXPECT_FALSE(UndoOffered());
    EXPECT_EQ("Redo Add of 2 Entries", fake.redoItem);
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(ThreeEntries, stored);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SessionTest, AddWhileLoggedOutDoesNothing) {
    EXPECT_FALSE(app.AddEntry("mail", "al", "pw"));
    EXPECT_EQ(0u, app.entries.count);
    EXPECT_EQ(0, fake.refreshes);
    std::string bytes;
    EXPECT_FALSE(ReadBytes(SafePath(""), &bytes));
}

TEST_F(SessionTest, DeleteRemovesTheEntriesBehindTheSelectedRows) {
    const Texts five = {"e0\ta\t1", "e1\tb\t2", "e2\tc\t3", "e3\td\t4", "e4\te\t5"};
    LogInAlice(five);
    // The rows run e4, e3, e2, e1, e0: entries 1 and 3 are rows 3 and 1.
    SelectEntries({1, 3});
    ASSERT_TRUE(fake.selected[1] && fake.selected[3]);
    app.DeleteSelectedEntries(FakeOwner);
    ASSERT_EQ(1u, fake.questions.size());
    EXPECT_EQ(FakeOwner, fake.questions[0].owner);
    EXPECT_EQ("Are you sure you want to delete the selected items?", fake.questions[0].text);
    EXPECT_EQ("PERMANENT DELETE", fake.questions[0].caption);
    const Texts expected = {"e0\ta\t1", "e2\tc\t3", "e4\te\t5"};
    EXPECT_EQ(expected, EntriesOf(app));
    EXPECT_EQ(3u, fake.rows.size());
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(expected, stored);
}

TEST_F(SessionTest, DeleteDoesNothingWithoutYesOrSelectionOrItemData) {
    LogInAlice(ThreeEntries);
    std::string before;
    ASSERT_TRUE(ReadBytes(SafePath("alice"), &before));

    app.DeleteSelectedEntries(FakeOwner);  // nothing selected: no question
    EXPECT_TRUE(fake.questions.empty());

    SelectEntries({0, 2});
    fake.answerYes = false;
    app.DeleteSelectedEntries(FakeOwner);
    EXPECT_EQ(1u, fake.questions.size());

    fake.answerYes = true;
    fake.failItemRead = true;
    app.DeleteSelectedEntries(FakeOwner);
    EXPECT_EQ(2u, fake.questions.size());

    EXPECT_EQ(ThreeEntries, EntriesOf(app));
    EXPECT_EQ(0, fake.refreshes);
    std::string after;
    ASSERT_TRUE(ReadBytes(SafePath("alice"), &after));
    EXPECT_EQ(before, after);
}

// ---- A safe that cannot be written ----------------------------------------------

TEST_F(SessionTest, FailedSaveAfterAChangeIsReportedAndTheChangeKept) {
    struct Case {
        const char* name;
        void (*change)(SafeApplication&);
        Texts expected;
    } cases[] = {
        {"add", [](SafeApplication& a) { EXPECT_TRUE(a.AddEntry("new", "n", "p")); },
         {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "new\tn\tp"}},
        {"replace", [](SafeApplication& a) { EXPECT_TRUE(a.ReplaceEntry(0, "post", "al", "q")); },
         {"post\tal\tq", "bank\talice01\tpw2", "shop\ta.l\tpw3"}},
        {"delete",
         [](SafeApplication& a) {
             for (size_t r = 0; r < fake.rows.size(); ++r) fake.selected[r] = fake.rows[r] == 2;
             a.DeleteSelectedEntries(FakeOwner);
         },
         {"mail\tal\tpw1", "bank\talice01\tpw2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AllowSaves();
        app.entries.Truncate(0);
        app.SetSessionState(SessionLoggedOut);
        fake = FakeUi();
        LogInAlice(ThreeEntries);
        std::string before;
        ASSERT_TRUE(ReadBytes(SafePath("alice"), &before));

        FailSaves();
        c.change(app);
        ExpectOneSaveError();
        EXPECT_EQ(c.expected, EntriesOf(app));
        EXPECT_TRUE(app.LoggedIn());
        std::string after;
        ASSERT_TRUE(ReadBytes(SafePath("alice"), &after));
        EXPECT_EQ(before, after);

        // Once the safe can be written again, log-out saves the change.
        AllowSaves();
        ASSERT_TRUE(app.LogOut());
        Texts stored;
        ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
        EXPECT_EQ(c.expected, stored);
    }
}

TEST_F(SessionTest, FailedSaveAtLogOutWithNothingUnsavedLogsOutAnyway) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("new", "n", "p"));  // saved at once
    const std::string before = SafeBytes("alice");
    FailSaves();
    EXPECT_TRUE(app.LogOut());
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_FALSE(app.LoggedIn());
    EXPECT_EQ(0u, app.entries.count);
    EXPECT_TRUE(AllZero(app.password, sizeof app.password));
    ExpectLoggedInMenu(false);
    AllowSaves();
    EXPECT_EQ(before, SafeBytes("alice"));
}

TEST_F(SessionTest, FailedSaveAtLogOutWithUnsavedChangesAsks) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        AllowSaves();
        fake = FakeUi();
        LogInAlice(ThreeEntries);
        const std::string before = SafeBytes("alice");
        FailSaves();
        ASSERT_TRUE(app.AddEntry("new", "n", "p"));  // its save fails
        ExpectOneSaveError();

        fake.answerYes = yes;
        fake.commandOrder.clear();
        EXPECT_EQ(yes, app.LogOut());
        ASSERT_EQ(1u, fake.questions.size());
        EXPECT_EQ(FakeMainWindow, fake.questions[0].owner);
        EXPECT_EQ("The safe could not be saved. If you log out now, the changes made since it "
                  "was last saved will be lost.\r\n\r\nLog out and lose these changes?",
                  fake.questions[0].text);
        EXPECT_EQ("Log Out", fake.questions[0].caption);
        EXPECT_EQ(1u, fake.errors.size());
        if (yes) {
            EXPECT_FALSE(app.LoggedIn());
            EXPECT_EQ(0u, app.entries.count);
            ExpectLoggedInMenu(false);
        } else {
            // Staying logged in keeps everything, the change included.
            EXPECT_TRUE(app.LoggedIn());
            EXPECT_STREQ("secret", app.password);
            EXPECT_EQ(4u, app.entries.count);
            EXPECT_TRUE(fake.commandOrder.empty());
            // A later save that works makes the log-out plain again.
            AllowSaves();
            ASSERT_TRUE(app.AddEntry("more", "m", "q"));
            FailSaves();
            fake.questions.clear();
            EXPECT_TRUE(app.LogOut());
            EXPECT_TRUE(fake.questions.empty());
        }
        AllowSaves();
        if (yes) {
            EXPECT_EQ(before, SafeBytes("alice"));
        }
    }
}

TEST_F(SessionTest, AnUnattendedLogOutAsksNothing) {
    // Nothing unsaved: a failing save still logs out, silently.
    LogInAlice(ThreeEntries);
    FailSaves();
    EXPECT_TRUE(app.LogOutUnattended());
    EXPECT_FALSE(app.LoggedIn());
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_TRUE(AllZero(app.password, sizeof app.password));
    ExpectLoggedInMenu(false);

    // Changes that no save could write: locked, unasked and untold (the
    // caller tells once), the entries off the list but kept.
    AllowSaves();
    fake = FakeUi();
    LogInAlice(ThreeEntries);
    FailSaves();
    ASSERT_TRUE(app.AddEntry("new", "n", "p"));
    ExpectOneSaveError();
    EXPECT_TRUE(app.LogOutUnattended());
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_EQ(1u, fake.errors.size());
    EXPECT_FALSE(app.LoggedIn());
    EXPECT_TRUE(app.Locked());
    EXPECT_EQ(0u, app.entries.count) << "the entries are on the list";
    EXPECT_EQ(4u, app.lockedEntries.count);
    EXPECT_STREQ("secret", app.password);
    app.ReportLocked(FakeMainWindow);
    ASSERT_EQ(2u, fake.errors.size());
    EXPECT_EQ(FakeMainWindow, fake.errors[1].owner);

    // Tried again while saves fail: still locked, nothing said.
    EXPECT_FALSE(app.RetryLockedSave());
    EXPECT_TRUE(app.Locked());
    EXPECT_EQ(2u, fake.errors.size());

    // Only the same user with the master password comes back, to the change.
    EXPECT_FALSE(app.LogIn("alice", "wrong"));
    EXPECT_FALSE(app.LogIn("alice", "secre"));
    EXPECT_FALSE(app.LogIn("alice", "secretx"));
    EXPECT_FALSE(app.LogIn("bob", "secret"));
    fake.commandOrder.clear();
    EXPECT_TRUE(app.Locked());
    EXPECT_TRUE(app.LogIn("alice", "secret"));
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_FALSE(app.Locked());
    EXPECT_TRUE(app.HasUnsavedChanges());
    EXPECT_EQ(4u, app.entries.count);
    ExpectLoggedInMenu(true);

    // Locked again, and the save goes through: the lock becomes a log-out.
    EXPECT_TRUE(app.LogOutUnattended());
    EXPECT_TRUE(app.Locked());
    fake.commandOrder.clear();
    AllowSaves();
    EXPECT_TRUE(app.RetryLockedSave());
    EXPECT_FALSE(app.Locked());
    EXPECT_FALSE(app.LoggedIn());
    EXPECT_EQ(0u, app.lockedEntries.count);
    EXPECT_TRUE(AllZero(app.password, sizeof app.password));
    ExpectLoggedInMenu(false);
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(4u, stored.size());
}

// A log-out by hand from a lock tries the save once more, and asks before
// the change is lost when it still fails.
TEST_F(SessionTest, ALogOutByHandFromALockAsks) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        AllowSaves();
        fake = FakeUi();
        LogInAlice(ThreeEntries);
        std::string before = SafeBytes("alice");
        FailSaves();
        ASSERT_TRUE(app.AddEntry("new", "n", "p"));
        ASSERT_TRUE(app.LogOutUnattended());
        fake.answerYes = yes;
        EXPECT_EQ(yes, app.LogOut());
        EXPECT_EQ(1u, fake.questions.size());
        EXPECT_EQ(!yes, app.Locked());
        EXPECT_FALSE(app.LoggedIn());
        EXPECT_EQ(before, SafeBytes("alice"));
        if (!yes) {
            // Still there to come back to, and saved by the next log-out.
            AllowSaves();
            EXPECT_TRUE(app.LogOut());
            EXPECT_FALSE(app.Locked());
            Texts stored;
            ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
            EXPECT_EQ(4u, stored.size());
        } else {
            EXPECT_TRUE(AllZero(app.password, sizeof app.password));
            EXPECT_EQ(0u, app.lockedEntries.count);
        }
    }
}

TEST_F(SessionTest, FailedSaveOfANewPasswordKeepsTheOldOne) {
    LogInAlice(ThreeEntries);
    FailSaves();
    EXPECT_FALSE(app.SetPassword(FakeOwner, "alice", "fresh"));
    ExpectOneSaveError(FakeOwner);
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_STREQ("secret", app.password);
    EXPECT_EQ(ThreeEntries, EntriesOf(app));
    AllowSaves();
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(ThreeEntries, stored);
    EXPECT_FALSE(ReadSafe("alice", "fresh", &stored));
}

TEST_F(SessionTest, FailedSaveOfANewUserLogsNobodyIn) {
    FailSaves();
    EXPECT_FALSE(app.SetPassword(FakeOwner, "carol", "pw"));
    ExpectOneSaveError(FakeOwner);
    EXPECT_FALSE(app.LoggedIn());
    EXPECT_TRUE(fake.commandOrder.empty());
    AllowSaves();
    std::string bytes;
    EXPECT_FALSE(ReadBytes(SafePath("carol"), &bytes));
}


// ---- Undo ------------------------------------------------------------------------

Texts Sorted(Texts texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

TEST_F(SessionTest, UndoAndRedoWalkEachKindOfChangeBackAndForthNamingIt) {
    LogInAlice(ThreeEntries);
    EXPECT_FALSE(UndoOffered());
    EXPECT_FALSE(RedoOffered());
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    ASSERT_TRUE(app.ReplaceEntry(1, "bank", "alice02", "pw5"));
    SelectEntries({0, 2});
    app.DeleteSelectedEntries(FakeOwner);
    EXPECT_EQ((Texts{"bank\talice02\tpw5", "forum\tal\tpw4"}), EntriesOf(app));
    EXPECT_EQ((std::vector<std::string>{"Undo Add of forum", "Undo Edit of bank",
                                        "Undo Delete of 2 Entries"}),
              fake.undoItems);
    EXPECT_EQ("", fake.redoItem);

    // Each step saved at once, with the items named for what they would do.
    const struct {
        Texts after;
        const char* undoItem;
        const char* redoItem;
    } states[] = {
        {{"bank\talice01\tpw2", "mail\tal\tpw1", "shop\ta.l\tpw3"}, "", "Redo Add of forum"},
        {{"bank\talice01\tpw2", "forum\tal\tpw4", "mail\tal\tpw1", "shop\ta.l\tpw3"},
         "Undo Add of forum", "Redo Edit of bank"},
        {{"bank\talice02\tpw5", "forum\tal\tpw4", "mail\tal\tpw1", "shop\ta.l\tpw3"},
         "Undo Edit of bank", "Redo Delete of 2 Entries"},
        {{"bank\talice02\tpw5", "forum\tal\tpw4"}, "Undo Delete of 2 Entries", ""},
    };
    auto expectState = [&](int i) {
        SCOPED_TRACE("state " + std::to_string(i));
        EXPECT_EQ(states[i].after, Sorted(EntriesOf(app)));
        Texts stored;
        ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
        EXPECT_EQ(states[i].after, Sorted(stored));
        EXPECT_EQ(states[i].undoItem, fake.undoItem);
        EXPECT_EQ(states[i].redoItem, fake.redoItem);
        EXPECT_EQ(*states[i].undoItem != '\0', UndoOffered());
        EXPECT_EQ(*states[i].redoItem != '\0', RedoOffered());
    };
    for (int i = 2; i >= 0; --i) {
        app.UndoLastChange(FakeOwner);
        expectState(i);
    }
    app.UndoLastChange(FakeOwner);  // nothing left: nothing happens
    expectState(0);
    for (int i = 1; i <= 3; ++i) {
        app.RedoLastChange(FakeOwner);
        expectState(i);
    }
    app.RedoLastChange(FakeOwner);
    expectState(3);

    // Redo lasts until the next new change.
    app.UndoLastChange(FakeOwner);
    expectState(2);
    ASSERT_TRUE(app.AddEntry("club", "m", "c"));
    EXPECT_EQ("Undo Add of club", fake.undoItem);
    EXPECT_EQ("", fake.redoItem);
    EXPECT_FALSE(RedoOffered());
    app.RedoLastChange(FakeOwner);
    EXPECT_EQ(5u, app.entries.count);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SessionTest, WhatUndoAndRedoRememberEndsWithTheLogIn) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    ASSERT_TRUE(app.AddEntry("club", "m", "c"));
    app.UndoLastChange(FakeOwner);
    ASSERT_TRUE(UndoOffered());
    ASSERT_TRUE(RedoOffered());
    ASSERT_TRUE(app.LogOut());
    EXPECT_FALSE(UndoOffered());
    EXPECT_FALSE(RedoOffered());
    EXPECT_EQ(0u, app.shared.undo.count);
    EXPECT_EQ(0u, app.shared.redo.count);
    EXPECT_EQ("", fake.undoItem);
    EXPECT_EQ("", fake.redoItem);
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    EXPECT_FALSE(UndoOffered());
    app.UndoLastChange(FakeOwner);
    app.RedoLastChange(FakeOwner);
    EXPECT_EQ(4u, app.entries.count);

    // A new master password is no change Undo takes back, nor does it end
    // what Undo and Redo remember: the changes before it are taken back, and
    // made again, under it.
    ASSERT_TRUE(app.AddEntry("club", "m", "c"));
    ASSERT_TRUE(app.AddEntry("shed", "s", "d"));
    app.UndoLastChange(FakeOwner);
    ASSERT_TRUE(app.SetPassword(FakeOwner, "alice", "fresh"));
    EXPECT_EQ("Undo Add of club", fake.undoItem);
    EXPECT_EQ("Redo Add of shed", fake.redoItem);
    app.RedoLastChange(FakeOwner);
    app.UndoLastChange(FakeOwner);
    app.UndoLastChange(FakeOwner);
    EXPECT_EQ("Redo Add of club", fake.redoItem);
    EXPECT_FALSE(UndoOffered());
    EXPECT_STREQ("fresh", app.password);
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "fresh", &stored));
    EXPECT_EQ(4u, stored.size());
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SessionTest, AChangeThatChangesNothingIsNoChange) {
    LogInAlice(ThreeEntries);
    const std::string before = SafeBytes("alice");
    // An entry identical to one there, and an edit that keeps the text.
    ASSERT_TRUE(app.AddEntry("bank", "alice01", "pw2"));
    EXPECT_EQ(1u, app.lastChangedEntry) << "the entry that is there is focused";
    ASSERT_TRUE(app.ReplaceEntry(2, "shop", "a.l", "pw3"));
    EXPECT_EQ(2u, app.lastChangedEntry);
    EXPECT_EQ(ThreeEntries, EntriesOf(app));
    EXPECT_EQ(before, SafeBytes("alice"));
    EXPECT_FALSE(UndoOffered());
    EXPECT_TRUE(fake.undoItems.empty());
    // The same entry added once more after a change of it is a new one.
    ASSERT_TRUE(app.AddEntry("bank", "alice01", "pw9"));
    EXPECT_EQ(4u, app.entries.count);
    EXPECT_EQ("Undo Add of bank", fake.undoItem);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SessionTest, AnUndoItemCutsALongDescriptionAndCountsAnEmptyOne) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("", "u", "p"));
    EXPECT_EQ("Undo Add of 1 Entry", fake.undoItem);
    const std::string longName(200, 'd');
    ASSERT_TRUE(app.AddEntry(longName.c_str(), "u", "p"));
    EXPECT_EQ("Undo Add of " + std::string(32, 'd') + "...", fake.undoItem);
    ASSERT_TRUE(app.ReplaceEntry(0, "Mail & more", "al", "pw1"));
    EXPECT_EQ("Undo Edit of Mail & more", fake.undoItem);
}

TEST_F(SessionTest, ANewMasterPasswordThatCannotBeSavedKeepsWhatUndoRemembers) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    FailSaves();
    EXPECT_FALSE(app.SetPassword(FakeOwner, "alice", "fresh"));
    ExpectOneSaveError(FakeOwner);
    AllowSaves();
    ASSERT_TRUE(UndoOffered());
    EXPECT_EQ("Undo Add of forum", fake.undoItem);
    app.UndoLastChange(FakeOwner);
    EXPECT_EQ(ThreeEntries, EntriesOf(app));
    EXPECT_FALSE(UndoOffered());
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(ThreeEntries, stored);
}

TEST_F(SessionTest, AnUndoThatCannotBeSavedStaysUnsavedLikeAnyChange) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    FailSaves();
    app.UndoLastChange(FakeOwner);
    ExpectOneSaveError(FakeOwner);
    EXPECT_EQ(ThreeEntries, EntriesOf(app));
    EXPECT_TRUE(app.HasUnsavedChanges());
    AllowSaves();
    ASSERT_TRUE(app.LogOut());
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(ThreeEntries, stored);
}

// ---- A safe others change too ------------------------------------------------------

uint32_t sessionNow = 0;
uint32_t SessionMilliseconds() { return sessionNow; }
void SessionPause(uint32_t ms) { sessionNow += ms; }

class SharedSessionTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        TheShareOps = PlatformShareOps;
        TheShareOps.milliseconds = SessionMilliseconds;
        TheShareOps.pause = SessionPause;
        reloadsHeard = 0;
    }
    void TearDown() override {
        TheShareOps = PlatformShareOps;
        SessionTest::TearDown();
    }
    // Another desk writes the safe, which its save made on the safe as it
    // was: the version it replaced becomes the newest backup.
    void WriteElsewhere(const Texts& texts, const char* pass = "secret") {
        std::string replaced;
        if (ReadBytes(SafePath("alice"), &replaced)) {
            std::string dir = testDir + PathSeparator;
            std::rename((dir + "alice.2.bak").c_str(), (dir + "alice.3.bak").c_str());
            std::rename((dir + "alice.1.bak").c_str(), (dir + "alice.2.bak").c_str());
            FILE* f = fopen((dir + "alice.1.bak").c_str(), "wb");
            ASSERT_TRUE(f);
            fwrite(replaced.data(), 1, replaced.size(), f);
            fclose(f);
        }
        ASSERT_TRUE(WriteSafe("alice", pass, texts));
    }
    // A version written on another, older one than this desk's (a sync
    // client carried it over a save of this desk's): no backup names it.
    void WriteOverElsewhere(const Texts& texts) { ASSERT_TRUE(WriteSafe("alice", "secret", texts)); }
};

TEST_F(SharedSessionTest, AChangeIsMadeOnTheSafeAsAnotherDeskLeftIt) {
    LogInAlice(ThreeEntries);
    WriteElsewhere({"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "club\tm\tc"});
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    const Texts both = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "club\tm\tc",
                        "forum\tal\tpw4"};
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(both, stored);
    EXPECT_EQ(both, EntriesOf(app));
    EXPECT_EQ(1, fake.reloads) << "the list shows the other desk's entry too";
    EXPECT_EQ(1, reloadsHeard);
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ(4u, app.lastChangedEntry) << "the added entry is focused";
}

TEST_F(SharedSessionTest, AnEditOfAnEntryChangedElsewhereIsAddedAndSaid) {
    LogInAlice(ThreeEntries);
    WriteElsewhere({"mail\tal\tother", "bank\talice01\tpw2", "shop\ta.l\tpw3"});
    ASSERT_TRUE(app.ReplaceEntry(0, "mail", "al", "mine"));
    const Texts expected = {"mail\tal\tother", "bank\talice01\tpw2", "shop\ta.l\tpw3", "mail\tal\tmine"};
    EXPECT_EQ(expected, EntriesOf(app));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(expected, stored);
    // The save succeeded: a fact, told with the information icon.
    EXPECT_TRUE(fake.errors.empty());
    ASSERT_EQ(1u, fake.infos.size());
    EXPECT_EQ(FakeMainWindow, fake.infos[0].owner);
    EXPECT_EQ("\"mail\" was changed or deleted elsewhere.\r\nYour edit was added as a new entry.",
              fake.infos[0].text);
    EXPECT_EQ("Nimbrook Hushcabinet 1.0", fake.infos[0].caption);
    EXPECT_EQ(3u, app.lastChangedEntry);
}

TEST_F(SharedSessionTest, ASafeUnderAnotherMasterPasswordIsNotWrittenOverAndTheChangeIsKept) {
    LogInAlice(ThreeEntries);
    WriteElsewhere({"other\tdesk\tpw"}, "theirs");
    const std::string theirs = SafeBytes("alice");
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    // Not told yet: a file being written refuses the password too.
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ(theirs, SafeBytes("alice"));
    EXPECT_EQ(4u, app.entries.count) << "the change stays on the list";
    EXPECT_TRUE(app.HasUnsavedChanges());
    ASSERT_FALSE(fake.unsavedCounts.empty());
    EXPECT_EQ(1u, fake.unsavedCounts.back());
    sessionNow += SafeOtherPasswordSettleMs - 1;
    EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
    EXPECT_TRUE(fake.errors.empty());

    // Held still for long enough: asked, declined, and the unsaved change
    // is kept in a backup under this log-in's master password.
    sessionNow += 1;
    EXPECT_EQ(ElsewhereLoggedOut, app.CheckSafeElsewhere());
    EXPECT_FALSE(app.LoggedIn());
    ASSERT_EQ(1u, fake.questions.size());
    EXPECT_EQ("The safe was changed elsewhere with another master password.\r\n"
              "Log in again with the new master password?",
              fake.questions[0].text);
    ASSERT_EQ(1u, fake.errors.size());
    EXPECT_EQ("The safe was changed elsewhere with another master password.\r\n"
              "You have been logged out; log in with the new master password.\r\n"
              "Your changes that could not be saved are kept in alice.unsaved.bak, under the "
              "master password you logged in with.",
              fake.errors[0].text);
    EXPECT_EQ(theirs, SafeBytes("alice"));
    Texts kept;
    ASSERT_TRUE(ReadSafeFile(testDir + PathSeparator + "alice.unsaved.bak", "secret", &kept));
    Texts expected = ThreeEntries;
    expected.push_back("forum\tal\tpw4");
    EXPECT_EQ(expected, kept);

    // A second time, the next free name: the first backup stays.
    ASSERT_TRUE(app.LogIn("alice", "theirs"));
    WriteElsewhere({"again"}, "third");
    FailSaves();
    ASSERT_TRUE(app.AddEntry("shop", "x", "y"));
    AllowSaves();
    fake.errors.clear();
    EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
    sessionNow += SafeOtherPasswordSettleMs;
    EXPECT_EQ(ElsewhereLoggedOut, app.CheckSafeElsewhere());
    ASSERT_EQ(1u, fake.errors.size());
    EXPECT_NE(std::string::npos, fake.errors[0].text.find("alice.unsaved-2.bak"));
    ASSERT_TRUE(ReadSafeFile(testDir + PathSeparator + "alice.unsaved-2.bak", "theirs", &kept));
    EXPECT_EQ((Texts{"other\tdesk\tpw", "shop\tx\ty"}), kept);
    ASSERT_TRUE(ReadSafeFile(testDir + PathSeparator + "alice.unsaved.bak", "secret", &kept));
    EXPECT_EQ(expected, kept);
}

// While the user works in another program's window the question waits: it
// would take their keys. The look once they are back asks it.
TEST_F(SharedSessionTest, AnotherMasterPasswordIsAskedAboutOnlyOnceTheUserIsBack) {
    LogInAlice(ThreeEntries);
    WriteElsewhere({"other\tdesk\tpw"}, "theirs");
    fake.userElsewhere = true;
    EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
    sessionNow += SafeOtherPasswordSettleMs;
    for (int look = 0; look < 3; ++look) {
        EXPECT_EQ(ElsewhereNothing, app.CheckSafeElsewhere());
        EXPECT_TRUE(fake.questions.empty()) << "asked over another program's window";
        EXPECT_TRUE(fake.errors.empty());
        EXPECT_TRUE(app.LoggedIn());
        sessionNow += 1000;
    }
    fake.userElsewhere = false;
    fake.answerYes = false;
    EXPECT_EQ(ElsewhereLoggedOut, app.CheckSafeElsewhere());
    ASSERT_EQ(1u, fake.questions.size());
    EXPECT_EQ("The safe was changed elsewhere with another master password.\r\n"
              "Log in again with the new master password?",
              fake.questions[0].text);
    EXPECT_FALSE(app.LoggedIn());
}

TEST_F(SharedSessionTest, ALogOutOverAnotherMasterPasswordKeepsTheUnsavedChangesInABackup) {
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "by hand");
        LogInAlice(ThreeEntries);
        WriteElsewhere({"other\tdesk\tpw"}, "theirs");
        const std::string theirs = SafeBytes("alice");
        ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
        fake.errors.clear();
        fake.questions.clear();
        remove((testDir + PathSeparator + "alice.unsaved.bak").c_str());
        // Not yet told: the log-out itself meets the other master password.
        EXPECT_TRUE(unattended ? app.LogOutUnattended() : app.LogOut());
        EXPECT_FALSE(app.LoggedIn());
        EXPECT_TRUE(fake.questions.empty()) << "nothing is lost, so nothing is asked";
        ASSERT_EQ(1u, fake.errors.size());
        EXPECT_EQ("The safe was changed elsewhere with another master password.\r\n"
                  "Your changes that could not be saved are kept in alice.unsaved.bak, under the "
                  "master password you logged in with.",
                  fake.errors[0].text);
        Texts kept;
        ASSERT_TRUE(ReadSafeFile(testDir + PathSeparator + "alice.unsaved.bak", "secret", &kept));
        Texts expected = ThreeEntries;
        expected.push_back("forum\tal\tpw4");
        EXPECT_EQ(expected, kept);
        EXPECT_EQ(theirs, SafeBytes("alice"));
        fake = FakeUi();
    }
}

TEST_F(SharedSessionTest, AnotherMasterPasswordThenALogInWithItSavesTheUnsavedChanges) {
    LogInAlice(ThreeEntries);
    FailSaves();
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    AllowSaves();
    fake.errors.clear();
    WriteElsewhere({"club\tm\tc"}, "theirs");
    EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
    sessionNow += SafeOtherPasswordSettleMs;
    // A mistyped password is refused and asked again.
    fake.passwordsTyped = {"wrong", "theirs"};
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_EQ(2u, fake.questions.size());
    ASSERT_EQ(1u, fake.errors.size());
    EXPECT_EQ("User could not be logged on.\r\nPlease re-check password", fake.errors[0].text);
    EXPECT_STREQ("theirs", app.password);
    EXPECT_FALSE(app.HasUnsavedChanges());
    const Texts both = {"club\tm\tc", "forum\tal\tpw4"};
    EXPECT_EQ(both, EntriesOf(app));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "theirs", &stored));
    EXPECT_EQ(both, stored);
    // Nothing more to tell, and later changes go under the new password.
    EXPECT_EQ(ElsewhereNothing, app.CheckSafeElsewhere());
    ASSERT_TRUE(app.AddEntry("shop", "x", "y"));
    ASSERT_TRUE(ReadSafe("alice", "theirs", &stored));
    EXPECT_EQ(3u, stored.size());
    EXPECT_EQ(1u, fake.errors.size());
}

TEST_F(SharedSessionTest, ALogOutWithNothingUnsavedKeepsWhatAnotherDeskWrote) {
    LogInAlice(ThreeEntries);
    WriteElsewhere({"club\tm\tc"});
    const std::string theirs = SafeBytes("alice");
    EXPECT_TRUE(app.LogOut());
    EXPECT_EQ(theirs, SafeBytes("alice"));
    // Nor over another master password.
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    WriteElsewhere({"club\tm\tc"}, "theirs");
    const std::string changed = SafeBytes("alice");
    EXPECT_TRUE(app.LogOut());
    EXPECT_EQ(changed, SafeBytes("alice"));
    EXPECT_TRUE(fake.questions.empty());
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(SharedSessionTest, ALookShowsWhatAnotherDeskDidAndKeepsUnsavedChangesOnTop) {
    LogInAlice(ThreeEntries);
    EXPECT_EQ(ElsewhereNothing, app.CheckSafeElsewhere());
    EXPECT_EQ(0, fake.reloads);

    // A change that could not be saved, then one from another desk.
    FailSaves();
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    AllowSaves();
    fake.errors.clear();
    WriteElsewhere({"bank\talice01\tpw2", "club\tm\tc"});
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    EXPECT_EQ(1, fake.reloads);
    EXPECT_EQ(1, reloadsHeard);
    EXPECT_EQ((Texts{"bank\talice01\tpw2", "club\tm\tc", "forum\tal\tpw4"}), EntriesOf(app));
    // The look tried the unsaved change again, and it is saved now.
    EXPECT_FALSE(app.HasUnsavedChanges());
    Texts saved;
    ASSERT_TRUE(ReadSafe("alice", "secret", &saved));
    EXPECT_EQ((Texts{"bank\talice01\tpw2", "club\tm\tc", "forum\tal\tpw4"}), saved);
    ASSERT_FALSE(fake.unsavedCounts.empty());
    EXPECT_EQ(0u, fake.unsavedCounts.back());
    EXPECT_EQ(ElsewhereNothing, app.CheckSafeElsewhere()) << "nothing new the second time";

    // The next save writes the unsaved change on what the other desk left.
    ASSERT_TRUE(app.AddEntry("shop", "x", "y"));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ((Texts{"bank\talice01\tpw2", "club\tm\tc", "forum\tal\tpw4", "shop\tx\ty"}), stored);
    EXPECT_TRUE(fake.errors.empty());

    // A safe that is gone is no change to show: the next save writes it.
    remove(SafePath("alice").c_str());
    EXPECT_EQ(ElsewhereNothing, app.CheckSafeElsewhere());
    ASSERT_TRUE(app.AddEntry("new", "n", "p"));
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(5u, stored.size());
}

// ---- Undo and Redo on a safe another desk changed ---------------------------------

std::string LeftAloneText(const std::string& name) {
    return "\"" + name + "\" was changed or deleted elsewhere since.\r\n"
           "It is left as it is there and not taken back.";
}

TEST_F(SharedSessionTest, UndoIsMadeOnTheSafeAsItIsNowAndLeavesWhatAnotherDeskChanged) {
    const std::string M = "mail\tal\tpw1", B = "bank\talice01\tpw2", S = "shop\ta.l\tpw3";
    const std::string F = "forum\tal\tpw4", FTheirs = "forum\tal\ttheirs";
    const std::string BNew = "bank\talice01\tNEW", BTheirs = "bank\talice01\tBpw";
    const std::string C = "club\tm\tc";
    enum Mine { AddForum, EditBank, DeleteBank };
    const struct Case {
        const char* name;
        Mine mine;
        Texts elsewhere;  // the safe as the other desk left it after my change
        Texts after;      // sorted
        const char* told;  // the entry named, or null
        bool undid;        // the Undo changed something, which Redo can make again
    } cases[] = {
        {"add, nothing elsewhere", AddForum, {M, B, S, F}, {B, M, S}, nullptr, true},
        {"add, another added", AddForum, {M, B, S, F, C}, {B, C, M, S}, nullptr, true},
        {"add, changed elsewhere", AddForum, {M, B, S, FTheirs}, {B, FTheirs, M, S}, "forum", false},
        {"add, deleted elsewhere", AddForum, {M, B, S}, {B, M, S}, "forum", false},
        {"edit, nothing elsewhere", EditBank, {M, BNew, S}, {B, M, S}, nullptr, true},
        {"edit, another added", EditBank, {M, BNew, S, C}, {B, C, M, S}, nullptr, true},
        {"edit, changed elsewhere", EditBank, {M, BTheirs, S}, {BTheirs, M, S}, "bank", false},
        {"edit, deleted elsewhere", EditBank, {M, S}, {M, S}, "bank", false},
        {"delete, nothing elsewhere", DeleteBank, {M, S}, {B, M, S}, nullptr, true},
        {"delete, another added", DeleteBank, {M, S, C}, {B, C, M, S}, nullptr, true},
        {"delete, the same entry added back", DeleteBank, {M, S, B}, {B, M, S}, nullptr, false},
        {"delete, another deleted", DeleteBank, {S}, {B, S}, nullptr, true},
    };
    const char* undoItems[] = {"Undo Add of forum", "Undo Edit of bank", "Undo Delete of bank"};
    const char* redoItems[] = {"Redo Add of forum", "Redo Edit of bank", "Redo Delete of bank"};
    for (const Case& c : cases) {
        // The Undo comes before or after this desk has looked at the safe.
        for (bool looked : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (looked ? ", looked" : ", not looked"));
            fake = FakeUi();
            ASSERT_NO_FATAL_FAILURE(LogInAlice(ThreeEntries));
            if (c.mine == AddForum) {
                ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
            } else if (c.mine == EditBank) {
                ASSERT_TRUE(app.ReplaceEntry(1, "bank", "alice01", "NEW"));
            } else {
                SelectEntries({1});
                app.DeleteSelectedEntries(FakeOwner);
            }
            EXPECT_EQ(undoItems[c.mine], fake.undoItem);
            WriteElsewhere(c.elsewhere);
            // A look that finds this desk's entry gone or changed asks
            // whether to bring it back; No, so that the Undo meets the safe
            // as the other desk left it.
            fake.answerYes = false;
            if (looked) app.CheckSafeElsewhere();
            fake.answerYes = true;
            app.UndoLastChange(FakeOwner);

            EXPECT_EQ(c.after, Sorted(EntriesOf(app)));
            Texts stored;
            ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
            EXPECT_EQ(c.after, Sorted(stored));
            if (c.told) {
                ASSERT_EQ(1u, fake.errors.size());
                EXPECT_EQ(LeftAloneText(c.told), fake.errors[0].text);
                EXPECT_EQ(FakeOwner, fake.errors[0].owner);
            } else {
                EXPECT_TRUE(fake.errors.empty());
            }
            EXPECT_EQ(c.undid ? redoItems[c.mine] : "", fake.redoItem);
            EXPECT_FALSE(UndoOffered());
            ASSERT_TRUE(app.LogOut());
        }
    }
}

TEST_F(SharedSessionTest, RedoIsMadeOnTheSafeAsItIsNowToo) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.ReplaceEntry(1, "bank", "alice01", "NEW"));
    app.UndoLastChange(FakeOwner);
    EXPECT_EQ("Redo Edit of bank", fake.redoItem);
    WriteElsewhere({"mail\tal\tpw1", "bank\talice01\tBpw", "shop\ta.l\tpw3"});
    app.RedoLastChange(FakeOwner);
    const Texts theirs = {"bank\talice01\tBpw", "mail\tal\tpw1", "shop\ta.l\tpw3"};
    EXPECT_EQ(theirs, Sorted(EntriesOf(app)));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(theirs, Sorted(stored));
    ASSERT_EQ(1u, fake.errors.size());
    EXPECT_EQ(LeftAloneText("bank"), fake.errors[0].text);
    EXPECT_FALSE(UndoOffered()) << "the Redo made nothing to take back";
    EXPECT_FALSE(RedoOffered());
}

TEST_F(SharedSessionTest, AnUndoOfManyNamesEveryEntryItLeftInOneMessage) {
    LogInAlice(ThreeEntries);
    SelectEntries({0, 1, 2});
    app.DeleteSelectedEntries(FakeOwner);
    EXPECT_EQ("Undo Delete of 3 Entries", fake.undoItem);
    app.UndoLastChange(FakeOwner);
    // Another desk changes two of the three it brought back.
    WriteElsewhere({"mail\tal\tother", "shop\ta.l\tpw3"});
    app.RedoLastChange(FakeOwner);
    EXPECT_EQ((Texts{"mail\tal\tother"}), EntriesOf(app));
    ASSERT_EQ(1u, fake.errors.size());
    EXPECT_EQ("\"bank\" and \"mail\" were changed or deleted elsewhere since.\r\n"
              "They are left as they are there and not taken back.",
              fake.errors[0].text);
    EXPECT_EQ("Undo Delete of shop", fake.undoItem) << "Undo takes back what the Redo did";
    app.UndoLastChange(FakeOwner);
    EXPECT_EQ((Texts{"mail\tal\tother", "shop\ta.l\tpw3"}), EntriesOf(app));
    EXPECT_EQ(1u, fake.errors.size());
}

TEST_F(SharedSessionTest, AnEditThatHadToBeAddedIsTakenBackAsAnAdd) {
    LogInAlice(ThreeEntries);
    WriteElsewhere({"mail\tal\tpw1", "shop\ta.l\tpw3"});
    ASSERT_TRUE(app.ReplaceEntry(1, "bank", "alice01", "NEW"));
    ASSERT_EQ(1u, fake.infos.size()) << "the edit added as new is told";
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ("Undo Add of bank", fake.undoItem);
    // The password the other desk deleted does not come back.
    app.UndoLastChange(FakeOwner);
    EXPECT_EQ((Texts{"mail\tal\tpw1", "shop\ta.l\tpw3"}), EntriesOf(app));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ((Texts{"mail\tal\tpw1", "shop\ta.l\tpw3"}), stored);
    EXPECT_EQ(1u, fake.infos.size());
    EXPECT_TRUE(fake.errors.empty());
    EXPECT_EQ("Redo Add of bank", fake.redoItem);
}

TEST_F(SharedSessionTest, TheSameChangeOnTwoDesksIsOneChange) {
    const Texts edited = {"mail\tal\tpw1", "bank\talice01\tNEW", "shop\ta.l\tpw3"};
    // Before this desk has seen it, and after.
    for (bool looked : {false, true}) {
        SCOPED_TRACE(looked ? "looked" : "not looked");
        fake = FakeUi();
        ASSERT_NO_FATAL_FAILURE(LogInAlice(ThreeEntries));
        WriteElsewhere(edited);
        if (looked) app.CheckSafeElsewhere();
        const std::string theirs = SafeBytes("alice");
        ASSERT_TRUE(app.ReplaceEntry(1, "bank", "alice01", "NEW"));
        EXPECT_EQ(edited, EntriesOf(app));
        EXPECT_EQ(theirs, SafeBytes("alice")) << "nothing to write";

        Texts added = edited;
        added.push_back("forum\tal\tpw4");
        WriteElsewhere(added);
        if (looked) app.CheckSafeElsewhere();
        ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
        EXPECT_EQ(added, EntriesOf(app));
        Texts stored;
        ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
        EXPECT_EQ(added, stored);
        EXPECT_TRUE(fake.errors.empty()) << "nothing is said";
        // The other desk made them: this one has nothing of its own to undo.
        EXPECT_FALSE(UndoOffered());
        EXPECT_EQ("", fake.undoItem);
        app.UndoLastChange(FakeOwner);
        EXPECT_EQ(added, EntriesOf(app));
        ASSERT_TRUE(app.LogOut());
    }
}

// Native only: the recording user interface keeps what it is shown in
// standard containers, and the Windows build links their operator new in
// statically, so that it meets the refusals too.
#if defined(HC_ALLOC_FAILURES) && !defined(_WIN32)
// Wherever memory runs out during a look, the change no save could write yet
// and what the other desk did both reach the safe at the next save.
TEST_F(SharedSessionTest, ALookThatRunsOutOfMemoryLosesNothing) {
    const Texts expected = {"bank\talice01\tpw2", "club\tm\tc", "forum\tal\tpw4", "shop\tx\ty"};
    bool lookedWhole = false;
    for (int allowed = 0; allowed < 2000 && !lookedWhole; ++allowed) {
        SCOPED_TRACE("allocations allowed: " + std::to_string(allowed));
        LogInAlice(ThreeEntries);
        FailSaves();
        ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
        AllowSaves();
        WriteElsewhere({"bank\talice01\tpw2", "club\tm\tc"});
        {
            AllocationFailures failures(allowed);
            app.CheckSafeElsewhere();
            lookedWhole = LastRefusedSize() == 0;
        }
        ASSERT_TRUE(app.AddEntry("shop", "x", "y"));
        Texts stored;
        ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
        ASSERT_EQ(expected, stored);
        ASSERT_TRUE(app.LogOut());
        fake = FakeUi();
    }
    EXPECT_TRUE(lookedWhole) << "the look never ran to its end";
}
#endif

TEST_F(SharedSessionTest, AnotherMasterPasswordIsToldOnceItHoldsStillAndLogsOut) {
    LogInAlice(ThreeEntries);
    WriteElsewhere({"club\tm\tc"}, "theirs");
    const std::string theirs = SafeBytes("alice");
    // First seen: it may be a file being written; it must hold still.
    EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
    sessionNow += SafeOtherPasswordSettleMs / 2;
    EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
    EXPECT_TRUE(app.LoggedIn());
    sessionNow += SafeOtherPasswordSettleMs / 2;
    EXPECT_EQ(ElsewhereLoggedOut, app.CheckSafeElsewhere());
    EXPECT_FALSE(app.LoggedIn());
    ASSERT_EQ(1u, fake.errors.size());
    EXPECT_EQ("The safe was changed elsewhere with another master password.\r\n"
              "You have been logged out; log in with the new master password.",
              fake.errors[0].text);
    EXPECT_EQ(FakeMainWindow, fake.errors[0].owner);
    EXPECT_EQ(theirs, SafeBytes("alice"));
    EXPECT_EQ(1u, fake.questions.size()) << "the offer to log in again";
}

TEST_F(SharedSessionTest, ATornSafeNeverLogsOutAndAChangeWhileTimingStartsTheClockAgain) {
    LogInAlice(ThreeEntries);
    WriteElsewhere({"club\tm\tc", "shop\tx\ty"}, "theirs");
    const std::string theirs = SafeBytes("alice");
    // Cut to half, then to nothing, as a client writing in place leaves it.
    for (size_t size : {theirs.size() / 2, (size_t)0, theirs.size() - 1}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(WriteBytes(SafePath("alice"), theirs.substr(0, size)));
        for (int look = 0; look < 3; ++look) {
            EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
            sessionNow += SafeOtherPasswordSettleMs;
        }
    }
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_TRUE(fake.errors.empty());
    // A whole record that changes again within the time is timed anew.
    ASSERT_TRUE(WriteBytes(SafePath("alice"), theirs));
    EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
    sessionNow += SafeOtherPasswordSettleMs - 1000;
    WriteElsewhere({"club\tm\tc"}, "theirs");
    EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
    sessionNow += SafeOtherPasswordSettleMs - 1000;
    EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
    EXPECT_TRUE(app.LoggedIn());
    sessionNow += 1000;
    EXPECT_EQ(ElsewhereLoggedOut, app.CheckSafeElsewhere());
}

TEST_F(SharedSessionTest, ALogInThatLeavesOutEntriesSaysHowManyAndKeepsTheSafe) {
    const std::string longField(261, 'x');
    ASSERT_TRUE(WriteSafe("alice", "secret",
                          {"mail\tal\tpw1", longField + "\tu\tp", "bank\t" + longField + "\tp",
                           "shop\ta.l\tpw3"}));
    const std::string original = SafeBytes("alice");
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    EXPECT_EQ((Texts{"mail\tal\tpw1", "shop\ta.l\tpw3"}), EntriesOf(app));
    ASSERT_EQ(1u, fake.errors.size());
    EXPECT_EQ("2 entries of this safe cannot be shown and will not be kept: a field is longer "
              "than 260 characters.\r\nThe safe as it was is kept as alice.dropped.bak.",
              fake.errors[0].text);
    EXPECT_EQ("ERROR", fake.errors[0].caption);
    std::string kept;
    ASSERT_TRUE(ReadBytes(testDir + PathSeparator + "alice.dropped.bak", &kept));
    EXPECT_EQ(original, kept);
    // Saves never replace it.
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    ASSERT_TRUE(ReadBytes(testDir + PathSeparator + "alice.dropped.bak", &kept));
    EXPECT_EQ(original, kept);
}

TEST_F(SharedSessionTest, SavesKeepTheThreeNewestEarlierVersions) {
    LogInAlice(ThreeEntries);
    const std::string first = SafeBytes("alice");
    ASSERT_TRUE(app.AddEntry("a", "1", "x"));
    const std::string second = SafeBytes("alice");
    ASSERT_TRUE(app.AddEntry("b", "2", "x"));
    const std::string third = SafeBytes("alice");
    ASSERT_TRUE(app.AddEntry("c", "3", "x"));
    ASSERT_TRUE(app.AddEntry("d", "4", "x"));
    std::string bytes;
    ASSERT_TRUE(ReadBytes(testDir + PathSeparator + "alice.3.bak", &bytes));
    EXPECT_EQ(second, bytes);
    ASSERT_TRUE(ReadBytes(testDir + PathSeparator + "alice.2.bak", &bytes));
    EXPECT_EQ(third, bytes);
    StringList list;
    ASSERT_TRUE(LoadSafeFile((testDir + PathSeparator + "alice.1.bak").c_str(), "secret", true, list));
    EXPECT_EQ(6u, list.count);
    // The oldest is gone.
    for (const char* backup : {"alice.1.bak", "alice.2.bak", "alice.3.bak"}) {
        ASSERT_TRUE(ReadBytes(testDir + PathSeparator + backup, &bytes));
        EXPECT_NE(first, bytes) << backup;
    }
    // Logging out with nothing changed adds none.
    ASSERT_TRUE(app.LogOut());
    ASSERT_TRUE(ReadBytes(testDir + PathSeparator + "alice.2.bak", &bytes));
    EXPECT_EQ(third, bytes);
}

// ---- Copies beside the safe -------------------------------------------------------

std::string Beside(const std::string& name) { return testDir + PathSeparator + name; }

bool WriteCopy(const std::string& name, const char* pass, const Texts& texts) {
    StringList list;
    for (const std::string& t : texts)
        if (!list.Append(t.c_str())) return false;
    return SaveSafeFile(Beside(name).c_str(), list, pass);
}

bool Exists(const std::string& path) {
    std::string bytes;
    return ReadBytes(path, &bytes);
}

TEST_F(SharedSessionTest, ConflictCopiesAreMergedAtLogInAndOnALookThenSetAside) {
    ASSERT_TRUE(WriteSafe("alice", "secret", ThreeEntries));
    // Made on the version this desk logs in to, as another desk's.
    ASSERT_TRUE(WriteCopy("alice (conflicted copy 2026-12-21).SAFE", "secret",
                          {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "club\tm\tc",
                           "forum\tal\tpw4"}));
    ASSERT_TRUE(WriteCopy("alice-HOMEPC.SAFE", "theirs", {"kite\tk\tk6"}));
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    const Texts merged = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "club\tm\tc",
                          "forum\tal\tpw4"};
    EXPECT_EQ(merged, EntriesOf(app));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(merged, stored) << "saved at once";
    EXPECT_TRUE(fake.errors.empty());
    ASSERT_EQ(1u, fake.notes.size());
    // Left while nobody here was logged in: what it was made on is not known.
    EXPECT_EQ("2 entries came in from alice (conflicted copy 2026-12-21).SAFE, all its entries kept: no version "
              "it was made on is known here (kept as alice.conflict-1.bak); alice-HOMEPC.SAFE does not open with "
              "your master password and is left alone",
              fake.notes[0]);
    EXPECT_FALSE(Exists(Beside("alice (conflicted copy 2026-12-21).SAFE")));
    EXPECT_TRUE(Exists(Beside("alice.conflict-1.bak")));
    EXPECT_TRUE(Exists(Beside("alice-HOMEPC.SAFE"))) << "left alone";
    // Not the user's change: Undo does not take the merge back.
    EXPECT_FALSE(UndoOffered());

    // Named once: the next look says nothing of it; a new copy is merged.
    fake.notes.clear();
    EXPECT_EQ(ElsewhereNothing, app.CheckSafeElsewhere());
    app.MergeConflictCopies();
    EXPECT_TRUE(fake.notes.empty());
    ASSERT_TRUE(WriteCopy("alice.sync-conflict-20261221-143000-ABCDEFG.SAFE", "secret",
                          {"club\tm\tc", "mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3"}));
    app.MergeConflictCopies();
    ASSERT_EQ(1u, fake.notes.size());
    EXPECT_EQ("No entries came in from alice.sync-conflict-20261221-143000-ABCDEFG.SAFE, all its entries kept: "
              "no version it was made on is known here (kept as alice.conflict-2.bak)",
              fake.notes[0]);
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(merged, stored);
}

// A merge is not the user's Undo; its own item takes it back until the
// user's next change.
TEST_F(SharedSessionTest, UndoMergeTakesBackAMergeUntilTheUsersNextChange) {
    for (bool changeFirst : {false, true}) {
        SCOPED_TRACE(changeFirst ? "after a change of the user's" : "right after the merge");
        fake = FakeUi();
        ASSERT_NO_FATAL_FAILURE(LogInAlice(ThreeEntries));
        ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
        ASSERT_TRUE(WriteCopy("alice (conflicted copy).SAFE", "secret",
                              {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "card\tc\tc"}));
        app.MergeConflictCopies();
        EXPECT_EQ("Undo Merge of alice (conflicted copy).SAFE", fake.undoMergeItem);
        EXPECT_EQ("Undo Add of forum", fake.undoItem) << "the user's own change stays the newest Undo";
        Texts expected = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "forum\tal\tpw4"};
        if (changeFirst) {
            ASSERT_TRUE(app.AddEntry("club", "m", "c"));
            EXPECT_EQ("", fake.undoMergeItem);
            expected = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "forum\tal\tpw4", "card\tc\tc",
                        "club\tm\tc"};
        }
        app.UndoLastMerge(FakeOwner);
        EXPECT_EQ(expected, EntriesOf(app));
        Texts stored;
        ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
        EXPECT_EQ(expected, stored);
        EXPECT_EQ("", fake.undoMergeItem);
        ASSERT_TRUE(app.LogOut());
        for (const char* b : {"alice.conflict-1.bak", "alice.conflict-2.bak"}) remove(Beside(b).c_str());
    }
}

void PutBytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The client let the other desk's version win and moved this desk's to a
// conflict copy: the look takes the winner in, and the copy, merged against
// the version both came from, brings this desk's add back without a
// question and keeps the other desk's.
TEST_F(SharedSessionTest, ThisDesksOwnVersionAsAConflictCopyComesBackBesideTheWinner) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    const std::string mine = SafeBytes("alice");
    WriteOverElsewhere({"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "card\tc\tc"});
    PutBytes(Beside("alice (conflicted copy).SAFE"), mine);
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    app.MergeConflictCopies();
    EXPECT_TRUE(fake.questions.empty());
    const Texts all = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "card\tc\tc", "forum\tal\tpw4"};
    EXPECT_EQ(all, EntriesOf(app));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(all, stored);
}

// A conflict copy is merged against the version this desk logged in to,
// which the other desk's copy was made on too.
TEST_F(SharedSessionTest, AConflictCopyIsMergedAgainstTheVersionBothCameFrom) {
    struct Case {
        const char* what;
        int editBankHere;  // 0: none; 1: edited to bank/here; 2: deleted
        bool deleteMailHere;
        Texts copy;
        Texts merged;
        const char* note;
        const char* told;  // the message about an entry changed on both, or ""
    };
    const Case cases[] = {
        {"an edit and a delete here, an add there", 1, true,
         {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "card\tc\tc"},
         {"bank\there\tpw9", "shop\ta.l\tpw3", "card\tc\tc"},
         "1 entry came in from alice (conflicted copy).SAFE (kept as alice.conflict-1.bak)", ""},
        {"an edit and a delete there", 0, false, {"mail\tal\tpw7", "bank\talice01\tpw2"},
         {"mail\tal\tpw7", "bank\talice01\tpw2"},
         "1 entry came in from alice (conflicted copy).SAFE, 2 deleted or changed there went (kept as "
         "alice.conflict-1.bak)",
         ""},
        {"the same entry changed on both", 1, false,
         {"mail\tal\tpw1", "bank\tthere\tpw8", "shop\ta.l\tpw3"},
         {"mail\tal\tpw1", "bank\there\tpw9", "shop\ta.l\tpw3", "bank\tthere\tpw8"},
         "1 entry came in from alice (conflicted copy).SAFE, changed on both desks and kept in both versions: "
         "\"bank\" (kept as alice.conflict-1.bak)",
         "\"bank\" was changed here and on another desk.\r\nBoth versions are kept; the other desk's came from "
         "alice (conflicted copy).SAFE."},
        {"a delete here, an edit there", 2, false,
         {"mail\tal\tpw1", "bank\tthere\tpw8", "shop\ta.l\tpw3"},
         {"mail\tal\tpw1", "shop\ta.l\tpw3", "bank\tthere\tpw8"},
         "1 entry came in from alice (conflicted copy).SAFE (kept as alice.conflict-1.bak)", ""},
        {"a copy that shares too little", 0, false, {"kite\tk\tk6", "zoo\tz\tz4", "club\tm\tc", "card\tc\tc"},
         {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "kite\tk\tk6", "zoo\tz\tz4", "club\tm\tc",
          "card\tc\tc"},
         "4 entries came in from alice (conflicted copy).SAFE, all its entries kept: no version it was made on "
         "is known here (kept as alice.conflict-1.bak)",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake = FakeUi();
        ASSERT_NO_FATAL_FAILURE(LogInAlice(ThreeEntries));
        if (c.editBankHere == 1) {
            ASSERT_TRUE(app.ReplaceEntry(1, "bank", "here", "pw9"));
        }
        if (c.editBankHere == 2) {
            SelectEntries({1});
            app.DeleteSelectedEntries(FakeOwner);
        }
        if (c.deleteMailHere) {
            SelectEntries({0});
            app.DeleteSelectedEntries(FakeOwner);
        }
        fake.notes.clear();
        fake.questions.clear();
        ASSERT_TRUE(WriteCopy("alice (conflicted copy).SAFE", "secret", c.copy));
        app.MergeConflictCopies();
        EXPECT_EQ(c.merged, EntriesOf(app));
        Texts stored;
        ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
        EXPECT_EQ(c.merged, stored);
        EXPECT_TRUE(fake.questions.empty());
        ASSERT_EQ(1u, fake.notes.size());
        EXPECT_EQ(c.note, fake.notes[0]);
        if (c.told[0] != '\0') {
            ASSERT_EQ(1u, fake.infos.size());
            EXPECT_EQ(c.told, fake.infos[0].text);
        } else {
            EXPECT_TRUE(fake.infos.empty());
        }
        app.LogOut();
        std::remove(Beside("alice.conflict-1.bak").c_str());
    }
}

// The client moved this desk's own version aside and put the other's in its
// place: the copy is merged against the version it was made on, so that
// what this desk deleted stays deleted and the other's adds stay.
TEST_F(SharedSessionTest, ThisDesksOwnCopyIsMergedAgainstTheVersionItWasMadeOn) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    SelectEntries({2});
    app.DeleteSelectedEntries(FakeOwner);
    const std::string mine = SafeBytes("alice");
    WriteOverElsewhere({"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "card\tc\tc"});
    PutBytes(Beside("alice (conflicted copy).SAFE"), mine);
    fake.questions.clear();
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    app.MergeConflictCopies();
    EXPECT_TRUE(fake.questions.empty());
    const Texts all = {"mail\tal\tpw1", "bank\talice01\tpw2", "card\tc\tc", "forum\tal\tpw4"};
    EXPECT_EQ(all, EntriesOf(app));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(all, stored);
}

// The base is kept in the desk's own folder, in the safe's format: a copy
// left while this desk was not running is merged against it after a
// restart; without it, as a union.
TEST_F(SharedSessionTest, TheBaseKeptInTheDesksFolderServesACopyLeftWhileNobodyWasLoggedIn) {
    for (bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "kept" : "not kept");
        fake = FakeUi();
        ASSERT_NO_FATAL_FAILURE(LogInAlice(ThreeEntries));
        ASSERT_TRUE(app.LogOut());
        std::string base = DeskFolderPath() + "alice.base";
        Texts held;
        StringList list;
        ASSERT_TRUE(LoadSafeFile(base.c_str(), "secret", true, list)) << "under the master password";
        EXPECT_EQ(3u, list.count);
        EXPECT_EQ(std::string::npos, std::string(base).find(testDir + PathSeparator)) << "not beside the safe";
        if (!kept) std::remove(base.c_str());
        // Another desk deleted shop and added card, and its copy was left.
        ASSERT_TRUE(WriteCopy("alice (conflicted copy).SAFE", "secret",
                              {"mail\tal\tpw1", "bank\talice01\tpw2", "card\tc\tc"}));
        fake.notes.clear();
        ASSERT_TRUE(app.LogIn("alice", "secret"));
        Texts expected = {"mail\tal\tpw1", "bank\talice01\tpw2", "card\tc\tc"};
        if (!kept) expected = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "card\tc\tc"};
        EXPECT_EQ(expected, EntriesOf(app));
        ASSERT_EQ(1u, fake.notes.size());
        EXPECT_EQ(kept ? "1 entry came in from alice (conflicted copy).SAFE, 1 deleted or changed there went "
                         "(kept as alice.conflict-1.bak)"
                       : "1 entry came in from alice (conflicted copy).SAFE, all its entries kept: no version it "
                         "was made on is known here (kept as alice.conflict-1.bak)",
                  fake.notes[0]);
        ASSERT_TRUE(app.LogOut());
        std::remove(Beside("alice.conflict-1.bak").c_str());
    }
}

TEST_F(SharedSessionTest, TwentyConflictCopiesLeaveTheThreeNewestMergedCopiesWithTheSafesPermissions) {
    LogInAlice(ThreeEntries);
#ifndef _WIN32
    chmod(SafePath("alice").c_str(), 0600);
#endif
    Texts expected = ThreeEntries;
    for (int i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        Texts copy = ThreeEntries;
        copy.push_back("copy" + std::to_string(i) + "\tu\tp");
        expected.push_back(copy.back());
        ASSERT_TRUE(WriteCopy("alice (conflicted copy 2026-12-21 " + std::to_string(i) + ").SAFE", "secret", copy));
#ifndef _WIN32
        chmod(Beside("alice (conflicted copy 2026-12-21 " + std::to_string(i) + ").SAFE").c_str(), 0644);
#endif
        app.MergeConflictCopies();
        std::vector<std::string> names;
        PlatformFileOps.listFolder((testDir + PathSeparator).c_str(), NoteName, &names);
        int merged = 0;
        for (const std::string& name : names)
            if (name.find("alice.conflict-") == 0) ++merged;
        EXPECT_EQ(std::min(i, 3), merged);
    }
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(expected, stored) << "every copy's entry came in once";
    for (int n = 18; n <= 20; ++n) EXPECT_TRUE(Exists(Beside("alice.conflict-" + std::to_string(n) + ".bak"))) << n;
#ifndef _WIN32
    struct stat info;
    ASSERT_EQ(0, stat(Beside("alice.conflict-20.bak").c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777);
#endif
}

TEST_F(SharedSessionTest, AnOlderVersionPutBackAsksAboutThisDesksChangesAndKeepsThemInAFileOfTheirOwn) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        LogInAlice(ThreeEntries);
        const std::string older = SafeBytes("alice");
        ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
        ASSERT_TRUE(app.ReplaceEntry(0, "mail", "al", "new"));
        // The version the desk logged in to comes back (a sync client put
        // it back), without this desk's add and edit.
        PutBytes(SafePath("alice"), older);
        fake.answerYes = yes;
        fake.questions.clear();
        fake.notes.clear();
        EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
        ASSERT_EQ(1u, fake.questions.size());
        EXPECT_EQ("Entries missing", fake.questions[0].caption);
        EXPECT_EQ("The safe as it is now lacks 2 entries that you added or changed here: \"mail\", "
                  "\"forum\".\r\nAn older version of the safe was put back in its place.\r\n"
                  "If not brought back, they are kept in alice.kept-1.bak.\r\n\r\nBring them back?",
                  fake.questions[0].text);
        Texts stored;
        ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
        if (yes) {
            const Texts back = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "mail\tal\tnew",
                                "forum\tal\tpw4"};
            EXPECT_EQ(back, EntriesOf(app));
            EXPECT_EQ(back, stored);
            EXPECT_FALSE(Exists(Beside("alice.kept-1.bak"))) << "back in the safe, no file of their own";
            // Not the user's change: Undo still names the edit.
            EXPECT_EQ("Undo Edit of mail", fake.undoItem);
        } else {
            // The edit's entry as the version put back has it.
            const Texts left = ThreeEntries;
            EXPECT_EQ(left, EntriesOf(app));
            EXPECT_EQ(left, stored);
            ASSERT_FALSE(fake.notes.empty());
            EXPECT_EQ("Your entries the safe lacks are kept in alice.kept-1.bak", fake.notes.back());
            // Kept whatever the saves after: no rotation reaches that file.
            for (int save = 0; save < 4; ++save)
                ASSERT_TRUE(app.AddEntry(("more" + std::to_string(save)).c_str(), "u", "p"));
            Texts kept;
            ASSERT_TRUE(ReadSafeFile(Beside("alice.kept-1.bak"), "secret", &kept));
            EXPECT_EQ((Texts{"mail\tal\tnew", "bank\talice01\tpw2", "shop\ta.l\tpw3", "forum\tal\tpw4"}), kept);
        }
        // Asked once: the next version, which another desk made on this
        // one, asks nothing.
        fake.questions.clear();
        Texts next = EntriesOf(app);
        next.push_back("zoo\tz\tz");
        WriteElsewhere(next);
        EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
        EXPECT_TRUE(fake.questions.empty());
        ASSERT_TRUE(app.LogOut());
        remove(Beside("alice.kept-1.bak").c_str());
    }
}

// A version carried over this desk's save without having seen it (it holds
// nothing of this desk's since the base): this desk's add is asked about,
// the other desk's change comes in, and nothing else is asked.
TEST_F(SharedSessionTest, AVersionCarriedOverThisDesksSaveAsksAboutThisDesksAdd) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    WriteOverElsewhere({"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "card\tc\tc"});
    fake.answerYes = true;
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    ASSERT_EQ(1u, fake.questions.size());
    EXPECT_EQ("The safe as it is now lacks 1 entry that you added or changed here: \"forum\".\r\n"
              "Another desk deleted it, or put its version in place of yours.\r\n"
              "If not brought back, it is kept in alice.kept-1.bak.\r\n\r\nBring it back?",
              fake.questions[0].text);
    const Texts both = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "card\tc\tc", "forum\tal\tpw4"};
    EXPECT_EQ(both, EntriesOf(app));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(both, stored);
    EXPECT_EQ("Undo Add of forum", fake.undoItem) << "the bring-back is not the user's to undo";
}

TEST_F(SharedSessionTest, ALookThatLacksOnlyWhatAnotherDeskDeletedAsksNothing) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    const std::string before = SafeBytes("alice");
    // The other desk of this folder deletes bank: its save kept the version
    // before as the newest backup, which is not made twice.
    ASSERT_TRUE(WriteSafe("alice", "secret", {"mail\tal\tpw1", "shop\ta.l\tpw3", "forum\tal\tpw4"}));
    std::rename(Beside("alice.1.bak").c_str(), Beside("alice.2.bak").c_str());
    {
        std::string bytes = before;
        FILE* f = fopen(Beside("alice.1.bak").c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    EXPECT_TRUE(fake.questions.empty());
    ASSERT_FALSE(fake.notes.empty());
    EXPECT_EQ("The version before is kept as alice.1.bak", fake.notes.back());
    EXPECT_FALSE(Exists(Beside("alice.3.bak"))) << "kept once";
}

TEST_F(SharedSessionTest, EntriesALookCannotShowAreToldWithTheCopyOfEachVersion) {
    LogInAlice(ThreeEntries);
    const std::string longField(300, 'x');
    for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(time);
        fake.errors.clear();
        WriteElsewhere({"mail\tal\tpw1", "long" + std::to_string(time) + "\tu\t" + longField});
        const std::string theirs = SafeBytes("alice");
        EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
        const std::string name = time == 1 ? "alice.dropped.bak" : "alice.dropped-2.bak";
        ASSERT_EQ(1u, fake.errors.size());
        EXPECT_EQ("1 entry of this safe cannot be shown and will not be kept: a field is longer than "
                  "260 characters.\r\nThe safe as it was is kept as " + name + ".",
                  fake.errors[0].text);
        std::string kept;
        ASSERT_TRUE(ReadBytes(Beside(name), &kept));
        EXPECT_EQ(theirs, kept);
    }
}

TEST_F(SharedSessionTest, ASaveThatCannotMoveTheBackupsOnSaysWhereTheVersionWent) {
    LogInAlice(ThreeEntries);
    const std::string first = SafeBytes("alice");
    TheFileOps.renameReplace = [](const char* from, const char* to, bool* held) {
        // NAME.1.bak cannot be moved, as when another program holds it.
        std::string source = from;
        if (source.size() >= 11 && source.compare(source.size() - 11, 11, "alice.1.bak") == 0) return false;
        return PlatformFileOps.renameReplace(from, to, held);
    };
    ASSERT_TRUE(app.AddEntry("a", "1", "x"));
    ASSERT_TRUE(app.AddEntry("b", "2", "x"));
    EXPECT_TRUE(fake.errors.empty()) << "the save went on";
    ASSERT_FALSE(fake.notes.empty());
    EXPECT_EQ("The backups could not be moved on; the version replaced is kept as alice.replaced.bak",
              fake.notes.back());
    std::string bytes;
    ASSERT_TRUE(ReadBytes(Beside("alice.1.bak"), &bytes));
    EXPECT_EQ(first, bytes) << "where it was";
    EXPECT_TRUE(Exists(Beside("alice.replaced.bak")));
}

TEST_F(SharedSessionTest, ASaveOnAnOlderVersionKeepsWhatTheListShowedAndOffersThisDesksBack) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    // Put back before any look: the next save is made on it.
    WriteElsewhere(ThreeEntries);
    for (const char* b : {"alice.1.bak", "alice.2.bak", "alice.3.bak"}) remove(Beside(b).c_str());
    fake.answerYes = true;
    ASSERT_TRUE(app.AddEntry("club", "m", "c"));
    ASSERT_EQ(1u, fake.questions.size());
    EXPECT_EQ("Entries missing", fake.questions[0].caption);
    EXPECT_NE(std::string::npos, fake.questions[0].text.find("lacks 1 entry that you added or changed here: \"forum\""))
        << fake.questions[0].text;
    const Texts all = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "club\tm\tc", "forum\tal\tpw4"};
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(all, stored);
    EXPECT_EQ(all, EntriesOf(app));
    ASSERT_FALSE(fake.notes.empty());
    EXPECT_EQ(0u, fake.notes.back().find("The version before is kept as alice.")) << fake.notes.back();
}

TEST_F(SharedSessionTest, ASaveOnAnOlderVersionKeepsTheVersionKnownWithoutTheUnsavedChanges) {
    // bank twice: deleting one of them leaves the other.
    const Texts known = {"mail\tal\tpw1", "bank\talice01\tpw2", "shop\ta.l\tpw3", "bank\talice01\tpw2"};
    LogInAlice(known);
    // An edit, a delete and an add that no save could write.
    FailSaves();
    ASSERT_TRUE(app.ReplaceEntry(0, "mail", "al", "new"));
    SelectEntries({1});
    fake.answerYes = true;
    app.DeleteSelectedEntries(FakeOwner);
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    ASSERT_EQ(3u, app.shared.pending.count);
    AllowSaves();
    // A sync client puts back a version without shop; no backup holds the
    // version this desk knew.
    WriteElsewhere({"mail\tal\tpw1", "bank\talice01\tpw2", "bank\talice01\tpw2"});
    for (const char* b : {"alice.1.bak", "alice.2.bak", "alice.3.bak"}) remove(Beside(b).c_str());
    fake.notes.clear();
    fake.questions.clear();
    ASSERT_TRUE(app.AddEntry("club", "m", "c"));
    EXPECT_TRUE(fake.questions.empty()) << "shop was not made here";
    ASSERT_FALSE(fake.notes.empty());
    EXPECT_EQ("The version before is kept as alice.1.bak", fake.notes.back());
    // The version known, whole and without the changes made since.
    Texts kept;
    ASSERT_TRUE(ReadSafeFile(Beside("alice.1.bak"), "secret", &kept));
    Texts expected = known;
    std::sort(kept.begin(), kept.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, kept);
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ((Texts{"mail\tal\tnew", "bank\talice01\tpw2", "forum\tal\tpw4", "club\tm\tc"}), stored);
}

// ---- The strong key -------------------------------------------------------------

// Strong safes made here get small key costs, so that each derivation is quick.
class StrongKeySessionTest : public SharedSessionTest {
protected:
    StrongKeyParams savedCosts;
    void SetUp() override {
        SharedSessionTest::SetUp();
        savedCosts = StrongNewSafeCosts;
        StrongNewSafeCosts.memoryKiB = 64;
        StrongNewSafeCosts.passes = 1;
        StrongNewSafeCosts.lanes = 1;
        keyFormatsShown.clear();
    }
    void TearDown() override {
        StrongNewSafeCosts = savedCosts;
        ForgetStrongKeys();
        SharedSessionTest::TearDown();
    }
    bool Strong(const char* user) { return IsStrongSafeFile(SafePath(user).c_str()); }
    std::string Salt(const char* user) { return SafeBytes(user).substr(32, 16); }
};

// "Give New Users a Strong Key": "I am a new user" makes a strong safe,
// which the log-in opens; off, as it starts, a 1.0 one.
TEST_F(StrongKeySessionTest, ANewUserGetsAStrongSafeWhenTheOptionIsOn) {
    ASSERT_EQ(0, app.newUsersStrong);
    ASSERT_TRUE(app.SetPassword(FakeOwner, "bob", "pw"));
    EXPECT_FALSE(Strong("bob"));
    EXPECT_FALSE(app.FullEntries());
    ASSERT_TRUE(app.LogOut());

    app.newUsersStrong = 1;
    ASSERT_TRUE(app.SetPassword(FakeOwner, "carol", "pw"));
    EXPECT_TRUE(Strong("carol"));
    EXPECT_TRUE(app.LoggedIn());
    EXPECT_TRUE(app.shared.format.strong);
    EXPECT_TRUE(app.FullEntries());
    Texts stored = {"x"};
    ASSERT_TRUE(ReadSafe("carol", "pw", &stored));
    EXPECT_TRUE(stored.empty());
}

TEST_F(StrongKeySessionTest, TurningTheStrongKeyOnAndOffRewritesTheSafeAndShowsIt) {
    LogInAlice(ThreeEntries);
    EXPECT_EQ(std::vector<std::string>({"1.0"}), keyFormatsShown);
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
    EXPECT_TRUE(Strong("alice"));
    EXPECT_TRUE(app.shared.format.strong);
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(ThreeEntries, ClassicOf(stored));
    std::string backup;
    ASSERT_TRUE(ReadBytes(testDir + PathSeparator + "alice.1.bak", &backup));
    EXPECT_TRUE(HasStrongMarker((const uint8_t*)backup.data(), backup.size()))
        << "the 1.0 safe is the backup, written again with the strong key";
    StringList kept;
    ASSERT_TRUE(LoadSafeFile((testDir + PathSeparator + "alice.1.bak").c_str(), "secret", true, kept));
    EXPECT_EQ(3u, kept.count);

    // Saves of the log-in keep the format and its salt.
    std::string salt = Salt("alice");
    ASSERT_TRUE(app.AddEntry("club", "m", "c"));
    EXPECT_TRUE(Strong("alice"));
    EXPECT_EQ(salt, Salt("alice"));

    ASSERT_TRUE(app.SetStrongKey(FakeOwner, false, "secret"));
    EXPECT_FALSE(Strong("alice"));
    Texts expected = ThreeEntries;
    expected.push_back("club\tm\tc");
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(expected, stored);
    // Back in the 1.0 format byte for byte as any 1.0 save writes it.
    std::string now = SafeBytes("alice");
    ASSERT_TRUE(WriteSafe("bob", "secret", expected));
    EXPECT_EQ(SafeBytes("bob"), now);
    EXPECT_EQ(std::vector<std::string>({"1.0", "strong", "1.0"}), keyFormatsShown);
    EXPECT_TRUE(fake.errors.empty());
}

// Undo and Redo take back and make again the changes made before the
// strong key was turned on or off: their records name the entries as the
// save wrote them in the new layout, ids and all.
class StrongKeyUndoTest : public StrongKeySessionTest {
protected:
    void WalkUndoAcrossTheChange(bool on) {
        LogInAlice(ThreeEntries);
        if (!on) {
            ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
        }
        ASSERT_TRUE(app.AddEntry("club", "m", "c"));
        ASSERT_TRUE(app.ReplaceEntry(1, "bank", "alice02", "pw5"));
        SelectEntries({0});
        app.DeleteSelectedEntries(FakeOwner);
        ASSERT_TRUE(app.SetStrongKey(FakeOwner, on, "secret"));
        ASSERT_EQ(on, Strong("alice"));
        const int fields = on ? FullFieldCount : ClassicFieldCount;
        Texts changed = EntriesOf(app);
        const Texts states[] = {
            {"bank\talice01\tpw2", "mail\tal\tpw1", "shop\ta.l\tpw3"},
            {"bank\talice01\tpw2", "club\tm\tc", "mail\tal\tpw1", "shop\ta.l\tpw3"},
            {"bank\talice02\tpw5", "club\tm\tc", "mail\tal\tpw1", "shop\ta.l\tpw3"},
            {"bank\talice02\tpw5", "club\tm\tc", "shop\ta.l\tpw3"},
        };
        auto expectState = [&](int i) {
            SCOPED_TRACE("state " + std::to_string(i));
            EXPECT_EQ(states[i], Sorted(ClassicOf(EntriesOf(app))));
            for (uint32_t e = 0; e < app.entries.count; ++e) EXPECT_EQ(fields, EntryFieldCount(app.entries.items[e]));
            Texts stored;
            ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
            EXPECT_EQ(Sorted(EntriesOf(app)), Sorted(stored));
        };
        for (int i = 2; i >= 0; --i) {
            app.UndoLastChange(FakeOwner);
            expectState(i);
        }
        EXPECT_FALSE(UndoOffered());
        for (int i = 1; i <= 3; ++i) {
            app.RedoLastChange(FakeOwner);
            expectState(i);
        }
        // Made again as they were written in the new layout: the same ids
        // (an entry Undo or Redo brings back has the time it came back).
        auto withoutTimes = [&](const Texts& texts) {
            Texts out;
            for (const std::string& t : texts) out.push_back(fields == FullFieldCount ? t.substr(0, t.rfind('\t')) : t);
            return Sorted(out);
        };
        EXPECT_EQ(withoutTimes(changed), withoutTimes(EntriesOf(app)));
        EXPECT_TRUE(fake.errors.empty());
        EXPECT_TRUE(fake.infos.empty()) << (fake.infos.empty() ? "" : fake.infos[0].text);
    }
};

TEST_F(StrongKeyUndoTest, UndoAndRedoWorkAcrossTurningTheStrongKeyOn) { WalkUndoAcrossTheChange(true); }
TEST_F(StrongKeyUndoTest, UndoAndRedoWorkAcrossTurningTheStrongKeyOff) { WalkUndoAcrossTheChange(false); }

// Undo of an add whose entry was deleted before the strong key was turned on
// brings back the entry and a second Undo takes it away again: the records
// of one entry that no longer was there are fitted alike.
TEST_F(StrongKeySessionTest, RecordsOfAnEntryGoneBeforeTheStrongKeyAreFittedAlike) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("club", "m", "c"));
    SelectEntries({3});
    app.DeleteSelectedEntries(FakeOwner);
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
    app.UndoLastChange(FakeOwner);
    ASSERT_EQ(4u, app.entries.count);
    EXPECT_EQ("club\tm\tc", ClassicOf(EntriesOf(app))[3]);
    EXPECT_EQ(FullFieldCount, EntryFieldCount(app.entries.items[3]));
    app.UndoLastChange(FakeOwner);
    EXPECT_EQ(ThreeEntries, ClassicOf(EntriesOf(app)));
    EXPECT_TRUE(fake.infos.empty()) << (fake.infos.empty() ? "" : fake.infos[0].text);
    EXPECT_TRUE(fake.errors.empty());
}

TEST_F(StrongKeySessionTest, AWrongPasswordTurnsNothing) {
    LogInAlice(ThreeEntries);
    std::string before = SafeBytes("alice");
    for (const char* wrong : {"Secret", "", "secret "}) {
        SCOPED_TRACE(wrong);
        fake.errors.clear();
        EXPECT_FALSE(app.SetStrongKey(FakeOwner, true, wrong));
        ASSERT_EQ(1u, fake.errors.size());
        EXPECT_EQ(FakeOwner, fake.errors[0].owner);
        EXPECT_EQ(before, SafeBytes("alice"));
        EXPECT_FALSE(app.shared.format.strong);
    }
}

TEST_F(StrongKeySessionTest, ALogInFindsTheFormatAndANewMasterPasswordGetsANewSalt) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
    ASSERT_TRUE(app.LogOut());
    EXPECT_FALSE(app.shared.format.strong);
    ASSERT_TRUE(Strong("alice")) << "a log-out with nothing new leaves the strong safe";
    std::string salt = Salt("alice");
    keyFormatsShown.clear();
    EXPECT_FALSE(app.LogIn("alice", "Secret"));
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    EXPECT_EQ(ThreeEntries, ClassicOf(EntriesOf(app)));
    EXPECT_TRUE(app.shared.format.strong);
    EXPECT_EQ(std::vector<std::string>({"strong"}), keyFormatsShown);

    ASSERT_TRUE(app.SetPassword(FakeOwner, "alice", "fresh"));
    EXPECT_TRUE(Strong("alice"));
    EXPECT_NE(salt, Salt("alice"));
    Texts stored;
    EXPECT_FALSE(ReadSafe("alice", "secret", &stored));
    ASSERT_TRUE(ReadSafe("alice", "fresh", &stored));
    EXPECT_EQ(ThreeEntries, ClassicOf(stored));
    EXPECT_TRUE(app.shared.format.strong);
}

TEST_F(StrongKeySessionTest, AFormatChangedOnAnotherDeskIsFoundByALook) {
    LogInAlice(ThreeEntries);
    SafeFormat strong;
    ASSERT_TRUE(NewStrongFormat(&strong));
    StringList list;
    for (const std::string& t : ThreeEntries) list.Append(t.c_str());
    ASSERT_TRUE(SaveSafeFile(SafePath("alice").c_str(), list, "secret", &strong));
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    EXPECT_TRUE(app.shared.format.strong);
    EXPECT_EQ(std::vector<std::string>({"1.0", "strong"}), keyFormatsShown);
    ASSERT_TRUE(app.AddEntry("club", "m", "c"));
    EXPECT_TRUE(Strong("alice")) << "this desk's save keeps the other's choice";
}

// Changes that must go to a backup at a log-out over another master
// password are kept under the strong key of the log-in, not a weaker one.
TEST_F(StrongKeySessionTest, UnsavedChangesKeptAtALogOutKeepTheStrongKey) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
    WriteElsewhere({"other\tdesk\tpw"}, "theirs");
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    EXPECT_EQ(ElsewhereAgainSoon, app.CheckSafeElsewhere());
    sessionNow += SafeOtherPasswordSettleMs;
    EXPECT_EQ(ElsewhereLoggedOut, app.CheckSafeElsewhere());
    std::string backup = testDir + PathSeparator + "alice.unsaved.bak";
    EXPECT_TRUE(IsStrongSafeFile(backup.c_str()));
    Texts kept;
    ASSERT_TRUE(ReadSafeFile(backup, "secret", &kept));
    Texts expected = ThreeEntries;
    expected.push_back("forum\tal\tpw4");
    EXPECT_EQ(expected, ClassicOf(kept));
    remove(backup.c_str());
}

std::string failingRename;
bool RenameFailingOne(const char* from, const char* to, bool* held) {
    if (failingRename == to) return false;
    return PlatformFileOps.renameReplace(from, to, held);
}

// Turning the strong key on leaves no backup in the 1.0 format beside the
// safe; one that cannot be written again is named in the status bar and in
// the message. Turning it off leaves the strong backups as they are.
TEST_F(StrongKeySessionTest, TurningTheStrongKeyOnWritesEveryKeptBackupStrongAndNamesWhatItCannot) {
    const char* names[] = {"alice.2.bak", "alice.3.bak", "alice.dropped.bak", "alice.conflict-2.bak",
                           "alice.replaced.bak", "alice.unsaved.bak"};
    for (const char* name : names) {
        StringList list;
        list.Append((std::string("old\tentry\t") + name).c_str());
        ASSERT_TRUE(SaveSafeFile((testDir + PathSeparator + name).c_str(), list, "secret"));
    }
    std::string stuck = testDir + PathSeparator + "alice.dropped-2.bak";
    StringList one;
    one.Append("stuck\tentry\tpw");
    ASSERT_TRUE(SaveSafeFile(stuck.c_str(), one, "secret"));
    LogInAlice(ThreeEntries);
    failingRename = stuck;
    TheFileOps.renameReplace = RenameFailingOne;
    fake.notes.clear();
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
    TheFileOps.renameReplace = PlatformFileOps.renameReplace;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string path = testDir + PathSeparator + name;
        EXPECT_TRUE(IsStrongSafeFile(path.c_str()));
        Texts kept;
        ASSERT_TRUE(ReadSafeFile(path, "secret", &kept));
        EXPECT_EQ(Texts{std::string("old\tentry\t") + name}, ClassicOf(kept));
    }
    EXPECT_TRUE(IsStrongSafeFile((testDir + PathSeparator + "alice.1.bak").c_str()));
    EXPECT_FALSE(IsStrongSafeFile(stuck.c_str()));
    ASSERT_EQ(1u, fake.notes.size());
    EXPECT_EQ("1 backup not written with the strong key: alice.dropped-2.bak", fake.notes[0]);
    ASSERT_EQ(1u, fake.infos.size());
    EXPECT_EQ(FakeOwner, fake.infos[0].owner);
    EXPECT_NE(std::string::npos, fake.infos[0].text.find("alice.dropped-2.bak"));

    std::string backup = ReadBytesOf(testDir + PathSeparator + "alice.2.bak");
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, false, "secret"));
    EXPECT_FALSE(Strong("alice"));
    EXPECT_TRUE(IsStrongSafeFile((testDir + PathSeparator + "alice.1.bak").c_str()))
        << "the strong safe replaced is kept as it was";
    EXPECT_EQ(backup, ReadBytesOf(testDir + PathSeparator + "alice.3.bak")) << "moved on, not written again";
}

// A new master password on a strong safe writes the 1.0 backups it retires
// with the strong key too.
TEST_F(StrongKeySessionTest, SetPasswordOnAStrongSafeWritesItsBackupsStrong) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
    std::string weak = testDir + PathSeparator + "alice.conflict-1.bak";
    StringList one;
    one.Append("weak\tentry\tpw");
    ASSERT_TRUE(SaveSafeFile(weak.c_str(), one, "secret"));
    ASSERT_TRUE(app.SetPassword(FakeOwner, "alice", "a new master password"));
    for (const char* name : {"alice.1.bak", "alice.2.bak", "alice.conflict-1.bak"}) {
        SCOPED_TRACE(name);
        std::string path = testDir + PathSeparator + name;
        EXPECT_TRUE(IsStrongSafeFile(path.c_str()));
        Texts kept;
        EXPECT_FALSE(ReadSafeFile(path, "secret", &kept));
        EXPECT_TRUE(ReadSafeFile(path, "a new master password", &kept));
    }
}

// A 1.0 file put in the place of a strong safe (a sync client putting an
// old version back) is told once; its entries come in as another desk's
// would, and the safe is saved strong again.
TEST_F(StrongKeySessionTest, A10FileInThePlaceOfAStrongSafeIsToldOnceAndSavedStrong) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
    fake.infos.clear();
    keyFormatsShown.clear();
    Texts older = ThreeEntries;
    older.push_back("club\tm\tc");
    WriteElsewhere(older);
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    ASSERT_EQ(1u, fake.infos.size());
    EXPECT_NE(std::string::npos, fake.infos[0].text.find("alice.SAFE")) << fake.infos[0].text;
    EXPECT_NE(std::string::npos, fake.infos[0].text.find("old copy may have been put back"));
    EXPECT_TRUE(Strong("alice"));
    EXPECT_TRUE(app.shared.format.strong);
    EXPECT_TRUE(keyFormatsShown.empty()) << "the status bar never says 1.0 key";
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(older, ClassicOf(stored));
    EXPECT_TRUE(IsStrongSafeFile((testDir + PathSeparator + "alice.1.bak").c_str()))
        << "the 1.0 file replaced is kept strong";
    EXPECT_EQ(ElsewhereNothing, app.CheckSafeElsewhere());

    // One with an entry a load leaves out: its copy is strong too.
    WriteElsewhere({"a\tb\tc", std::string(300, 'L') + "\tlong\tpw"});
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    EXPECT_TRUE(Strong("alice"));
    std::string dropped = testDir + PathSeparator + "alice.dropped.bak";
    EXPECT_TRUE(IsStrongSafeFile(dropped.c_str()));
    Texts kept;
    EXPECT_TRUE(ReadSafeFile(dropped, "secret", &kept));
    fake.infos.clear();
    fake.errors.clear();
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    EXPECT_EQ(0u, fake.infos.size()) << "told once";
    EXPECT_TRUE(Strong("alice"));

    // Found by a save rather than a look: the same.
    WriteElsewhere(ThreeEntries);
    ASSERT_TRUE(app.AddEntry("shop", "x", "y"));
    EXPECT_EQ(1u, fake.infos.size());
    EXPECT_TRUE(Strong("alice"));
    EXPECT_TRUE(app.shared.format.strong);
}

// This machine remembers a strong safe across log-ins: the log-in of a 1.0
// file in its place says so and saves strong. Unchecking Strong Key is the
// one way back to 1.0, and then a 1.0 file is nothing to tell.
TEST_F(StrongKeySessionTest, ALogInOfA10SafeRecordedStrongSaysSoAndOnlyStrongKeyOffWrites10) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
    EXPECT_EQ(std::vector<std::string>{"alice"}, strongOnMachine);
    ASSERT_TRUE(app.LogOut());
    SafeApplication later;  // another run of the program on this machine
    later.ui = &RecordingUi;
    later.settings.registry = nullptr;
    ASSERT_TRUE(WriteSafe("alice", "secret", ThreeEntries));
    fake.infos.clear();
    ASSERT_TRUE(later.LogIn("alice", "secret"));
    ASSERT_EQ(1u, fake.infos.size());
    EXPECT_NE(std::string::npos, fake.infos[0].text.find("alice.SAFE"));
    EXPECT_TRUE(Strong("alice"));
    EXPECT_TRUE(later.shared.format.strong);

    ASSERT_TRUE(later.SetStrongKey(FakeOwner, false, "secret"));
    EXPECT_FALSE(Strong("alice"));
    EXPECT_TRUE(strongOnMachine.empty());
    WriteElsewhere({"other\tdesk\tpw"});
    EXPECT_EQ(ElsewhereReloaded, later.CheckSafeElsewhere());
    EXPECT_EQ(1u, fake.infos.size()) << "nothing to tell";
    ASSERT_TRUE(later.AddEntry("club", "m", "c"));
    EXPECT_FALSE(Strong("alice"));
    ASSERT_TRUE(later.LogOut());
}

// A safe with costs below the floor is written at the floor, with a new
// salt, at its next save, and the status bar says so once.
TEST_F(StrongKeySessionTest, CostsBelowTheFloorAreRaisedAtTheNextSave) {
    SafeFormat cheap;
    cheap.strong = true;
    ASSERT_TRUE(NewStrongParams(16, 1, 1, &cheap.params));
    StringList list;
    for (const std::string& t : ThreeEntries) list.Append(t.c_str());
    ASSERT_TRUE(SaveSafeFile(SafePath("alice").c_str(), list, "secret", &cheap));
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    std::string salt = Salt("alice");
    fake.notes.clear();
    ASSERT_TRUE(app.AddEntry("club", "m", "c"));
    std::string bytes = SafeBytes("alice");
    EXPECT_EQ(64u, GetU32At(bytes, 20)) << "memory at the floor";
    EXPECT_EQ(1u, GetU32At(bytes, 24));
    EXPECT_NE(salt, Salt("alice"));
    ASSERT_EQ(1u, fake.notes.size());
    EXPECT_EQ("Strong key raised to 64 KiB and 1 pass", fake.notes[0]);
    ASSERT_TRUE(app.AddEntry("shop", "x", "y"));
    EXPECT_EQ(1u, fake.notes.size()) << "said once";
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(5u, stored.size());
}

TEST_F(StrongKeySessionTest, ANewUserGetsThe10Format) {
    ASSERT_TRUE(app.SetPassword(FakeOwner, "carol", "a long master password"));
    EXPECT_FALSE(Strong("carol"));
    EXPECT_FALSE(app.shared.format.strong);
}

// A strong safe's entries have seven fields: the five the user sees, an id
// and the time of the last change.
class FullEntrySessionTest : public StrongKeySessionTest {
protected:
    const Texts Stored3 = {"mail\tal\tpw1\t\t\t00000000000000a1\t1700000000",
                           "bank\talice01\tpw2\thttps://bank.example\tPIN\\n1234\t00000000000000a2\t1700000001",
                           "shop\ta.l\tpw3\t\t\t00000000000000a3\t1700000002"};
    bool WriteStrong(const Texts& texts, const Texts& deleted = {}) {
        SafeFormat format;
        if (!NewStrongFormat(&format)) return false;
        StringList list, records;
        for (const std::string& t : texts) list.Append(t.c_str());
        for (const std::string& d : deleted) records.Append(d.c_str());
        format.deleted = &records;
        return SaveSafeFile(SafePath("alice").c_str(), list, "secret", &format);
    }
    // The entries and records of deleted entries of alice's safe.
    bool ReadStrong(Texts* texts, Texts* deleted) {
        StringList list, records;
        SafeFormat format;
        format.deleted = &records;
        if (!LoadSafeFile(SafePath("alice").c_str(), "secret", true, list, nullptr, &format)) return false;
        texts->clear();
        deleted->clear();
        for (uint32_t i = 0; i < list.count; ++i) texts->push_back(list.items[i]);
        for (uint32_t i = 0; i < records.count; ++i) deleted->push_back(records.items[i]);
        return true;
    }
    static EntryFields* Fields(const char* d, const char* u, const char* p, const char* w = "", const char* n = "") {
        EntryFields* f = new EntryFields;
        ClearEntryFields(f);
        strcpy(f->description, d);
        strcpy(f->userName, u);
        strcpy(f->password, p);
        strcpy(f->webAddress, w);
        strcpy(f->notes, n);
        return f;
    }
    static std::string Field(const std::string& entry, int index) {
        uint32_t n = 0;
        const char* at = EntryFieldAt(entry.c_str(), index, &n);
        return at ? std::string(at, n) : std::string("(none)");
    }
    static uint64_t Time(const std::string& entry) { return strtoull(Field(entry, FieldChanged).c_str(), nullptr, 10); }
};

TEST_F(FullEntrySessionTest, NewEntriesGetAnIdAndTheTimeAndAnEditKeepsItsId) {
    ASSERT_TRUE(WriteStrong(Stored3));
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    EXPECT_TRUE(app.FullEntries());
    uint64_t before = (uint64_t)time(nullptr);
    EntryFields* club = Fields("club", "m", "c", "https://club.example", "line one\nline\ttwo \\ three");
    ASSERT_TRUE(app.AddEntry(*club));
    ASSERT_EQ(4u, app.entries.count);
    std::string added = app.entries.items[3];
    EXPECT_EQ(7, EntryFieldCount(added.c_str()));
    EXPECT_EQ("club\tm\tc\thttps://club.example\tline one\\nline\\ttwo \\\\ three",
              added.substr(0, ShownFieldsLength(added.c_str())));
    EXPECT_EQ(CheckFullLine(added.data(), (uint32_t)added.size()), LineEntry);
    EXPECT_GE(Time(added), before);
    EXPECT_LE(Time(added), (uint64_t)time(nullptr));
    for (int i = 0; i < 3; ++i) EXPECT_NE(Field(added, FieldId), Field(Stored3[i], FieldId));
    // The same five fields again: no new entry, whatever the id would be.
    ASSERT_TRUE(app.AddEntry(*club));
    EXPECT_EQ(4u, app.entries.count);
    EXPECT_EQ(3u, app.lastChangedEntry);

    // An edit keeps the id and takes the time now; the same fields change nothing.
    EntryFields* edited = Fields("bank", "alice01", "new pw", "https://bank.example", "PIN\n1234");
    ASSERT_TRUE(app.ReplaceEntry(1, *edited));
    std::string bank = app.entries.items[1];
    EXPECT_EQ("00000000000000a2", Field(bank, FieldId));
    EXPECT_EQ("new pw", Field(bank, FieldPassword));
    EXPECT_GE(Time(bank), before);
    EntryFields* same = Fields("mail", "al", "pw1");
    ASSERT_TRUE(app.ReplaceEntry(0, *same));
    EXPECT_EQ(Stored3[0], app.entries.items[0]) << "nothing changed: not even the time";
    Texts stored, deleted;
    ASSERT_TRUE(ReadStrong(&stored, &deleted));
    EXPECT_EQ(EntriesOf(app), stored);
    EXPECT_TRUE(fake.errors.empty());
    delete club;
    delete edited;
    delete same;

    // A 1.0 safe's entries keep their three fields.
    app.LogOut();
    ASSERT_TRUE(WriteSafe("bob", "secret", {"a\tb\tc"}));
    ASSERT_TRUE(app.LogIn("bob", "secret"));
    EXPECT_FALSE(app.FullEntries());
    ASSERT_TRUE(app.AddEntry("d", "e", "f"));
    EXPECT_EQ(Texts({"a\tb\tc", "d\te\tf"}), EntriesOf(app));
}

// A deletion is recorded with the safe; the records of another desk's
// version join this desk's, and none older than 90 days is written.
TEST_F(FullEntrySessionTest, DeletionsAreRecordedWithTheSafeAndUnitedWithAnotherDesks) {
    uint64_t now = (uint64_t)time(nullptr);
    ASSERT_TRUE(WriteStrong(Stored3));
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    fake.commands.clear();
    SelectEntries({1});
    app.DeleteSelectedEntries(FakeOwner);
    Texts stored, deleted;
    ASSERT_TRUE(ReadStrong(&stored, &deleted));
    EXPECT_EQ(Texts({Stored3[0], Stored3[2]}), stored);
    ASSERT_EQ(1u, deleted.size());
    EXPECT_EQ("00000000000000a2", deleted[0].substr(0, 16));
    EXPECT_GE(strtoull(deleted[0].c_str() + 17, nullptr, 10), now);

    // Another desk deleted another entry, long ago one more, and knows
    // nothing of this desk's deletion.
    std::string theirs = "00000000000000b7\t" + std::to_string(now - 60);
    std::string old = "00000000000000b8\t" + std::to_string(now - DeletedRecordSeconds - 60);
    ASSERT_TRUE(WriteStrong({Stored3[0]}, {theirs, old}));
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    EXPECT_EQ(Texts({Stored3[0]}), EntriesOf(app));
    ASSERT_TRUE(app.AddEntry("club", "m", "c"));
    ASSERT_TRUE(ReadStrong(&stored, &deleted));
    EXPECT_EQ(2u, stored.size());
    std::sort(deleted.begin(), deleted.end());
    ASSERT_EQ(2u, deleted.size()) << "both desks' deletions, and not the one of long ago";
    EXPECT_EQ("00000000000000a2", deleted[0].substr(0, 16));
    EXPECT_EQ(theirs, deleted[1]);

    // Undo of the deletion brings the entry back with its id: no record of
    // it is written while it is there.
    app.LogOut();
    ASSERT_TRUE(WriteStrong(Stored3));
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    SelectEntries({2});
    app.DeleteSelectedEntries(FakeOwner);
    app.UndoLastChange(FakeOwner);
    ASSERT_TRUE(ReadStrong(&stored, &deleted));
    EXPECT_EQ(3u, stored.size());
    EXPECT_TRUE(deleted.empty());
    EXPECT_TRUE(fake.errors.empty());
}

// Turning the strong key off is refused while an entry holds what the 1.0
// format cannot keep: the message says why and names how many entries and
// the first three; the safe stays strong and as it was.
TEST_F(FullEntrySessionTest, TurningTheStrongKeyOffIsRefusedWhileAnEntryHoldsWhat10CannotKeep) {
    const std::string plain = "\t\t\t00000000000000c1\t1700000000";
    const struct {
        Texts entries;
        const char* message;  // null: turned off
    } cases[] = {
        {{"mail\tal\tpw1" + plain, "web\tal\tpw\thttps://x.example\t\t00000000000000c2\t1700000000"},
         "1 entry holds a web address, notes or characters that a safe without the strong key cannot keep: "
         "\"web\".\r\nThe strong key stays on. Empty its web address and notes and change those characters to "
         "turn it off."},
        {{"noted\tal\tpw\t\tline\\none\t00000000000000c2\t1700000000"},
         "1 entry holds a web address, notes or characters that a safe without the strong key cannot keep: "
         "\"noted\".\r\nThe strong key stays on. Empty its web address and notes and change those characters "
         "to turn it off."},
        {{"a\tal\tpa\xd0\x96ss" + plain, "mail\tal\tpw1\t\t\t00000000000000c2\t1700000000",
          "\xce\xb1\xce\xb2\tal\tpw\t\t\t00000000000000c3\t1700000000",
          "c\t\xe4\xb8\xad\tpw\t\t\t00000000000000c4\t1700000000",
          "d\tal\tpw\thttps://d.example\tn\t00000000000000c5\t1700000000",
          "e\tal\t\xf0\x9f\x94\x91\t\t\t00000000000000c6\t1700000000"},
         "5 entries hold a web address, notes or characters that a safe without the strong key cannot keep: "
         "\"a\", \"\xce\xb1\xce\xb2\", \"c\" and 2 more.\r\nThe strong key stays on. Empty their web address and "
         "notes and change those characters to turn it off."},
        {{"caf\xc3\xa9\tal\t\xe2\x82\xac" "5" + plain, "mail\tal\tpw1\t\t\t00000000000000c2\t1700000000"},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries[0]);
        ASSERT_TRUE(WriteStrong(c.entries));
        ASSERT_TRUE(app.LogIn("alice", "secret"));
        std::string before = SafeBytes("alice");
        fake.errors.clear();
        bool turned = app.SetStrongKey(FakeOwner, false, "secret");
        if (c.message == nullptr) {
            EXPECT_TRUE(turned);
            EXPECT_FALSE(Strong("alice"));
            EXPECT_TRUE(fake.errors.empty());
            Texts stored;
            ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
            EXPECT_EQ(ClassicOf(c.entries), stored);
        } else {
            EXPECT_FALSE(turned);
            ASSERT_EQ(1u, fake.errors.size());
            EXPECT_EQ(FakeOwner, fake.errors[0].owner);
            EXPECT_EQ(c.message, fake.errors[0].text);
            EXPECT_TRUE(app.shared.format.strong);
            EXPECT_EQ(before, SafeBytes("alice"));
            EXPECT_EQ(c.entries, EntriesOf(app));
        }
        ASSERT_TRUE(app.LogOut());
    }
}

// Another desk's version found on the way, whose notes the 1.0 format has
// no place for, is not written over in it: the safe stays strong and whole.
TEST_F(FullEntrySessionTest, TurningTheStrongKeyOffOverAnotherDesksNotesWritesNothing) {
    const Texts plain = {Stored3[0], Stored3[2]};
    ASSERT_TRUE(WriteStrong(plain));
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    ASSERT_TRUE(WriteStrong(Stored3));
    std::string theirs = SafeBytes("alice");
    EXPECT_FALSE(app.SetStrongKey(FakeOwner, false, "secret"));
    EXPECT_EQ(theirs, SafeBytes("alice"));
    EXPECT_TRUE(app.shared.format.strong);
    ASSERT_EQ(1u, fake.errors.size());
    EXPECT_EQ("The safe could not be written in the new format.\r\nIt stays as it was.", fake.errors[0].text);
}

// The three fields of 260 bytes each that the older callers take end on a
// whole character when a longer UTF-8 field is cut.
TEST_F(FullEntrySessionTest, AFieldCutForABufferOf260BytesEndsOnAWholeCharacter) {
    std::string euros;
    for (int i = 0; i < 100; ++i) euros += "\xe2\x82\xac";
    ASSERT_TRUE(WriteStrong({"x\ta" + euros + "\tp\t\t\t00000000000000c1\t1700000000"}));
    ASSERT_TRUE(app.LogIn("alice", "secret"));
    char description[FieldBufferSize], user[FieldBufferSize], pass[FieldBufferSize];
    ASSERT_TRUE(app.GetEntryFields(0, description, user, pass));
    EXPECT_EQ("x", std::string(description));
    EXPECT_EQ("a" + euros.substr(0, 3 * 86), std::string(user));
    EXPECT_EQ("p", std::string(pass));
}

// A 1.0 save of a character the code page has no form for fails and names
// the character, the field and the entry, never a password.
TEST_F(FullEntrySessionTest, A10SafeRefusesACharacterItCannotKeepAndNamesIt) {
    LogInAlice(ThreeEntries);
    std::string before = SafeBytes("alice");
    EntryFields* fields = Fields("Mail", "al", "pa\xd0\x96ss");
    app.AddEntry(*fields);
    delete fields;
    ASSERT_EQ(1u, fake.errors.size());
    EXPECT_EQ("The safe cannot keep the character U+0416 of the password of \"Mail\": a strong key keeps every "
              "character.",
              fake.errors[0].text);
    EXPECT_EQ(before, SafeBytes("alice"));
}

// In a strong safe an entry added here that another desk deleted since is
// no entry missing: the record of its delete says it went on purpose. The
// same version without the record (an older one put back) asks.
TEST_F(StrongKeySessionTest, AnEntryAddedHereThatAnotherDeskDeletedIsNotAskedAbout) {
    for (const char* user : {"alice", "bob"}) {
        bool recorded = strcmp(user, "alice") == 0;
        SCOPED_TRACE(recorded ? "deleted elsewhere" : "put back without it");
        ASSERT_TRUE(WriteSafe(user, "secret", ThreeEntries));
        ASSERT_TRUE(app.LogIn(user, "secret"));
        ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
        ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
        // The other desk: the safe as this desk wrote it, less forum.
        StringList there, deleted;
        SafeFormat format;
        format.deleted = &deleted;
        ASSERT_TRUE(LoadSafeFile(SafePath(user).c_str(), "secret", true, there, nullptr, &format));
        ASSERT_EQ(StrongLayoutCurrent, format.layout);
        int64_t forum = -1;
        for (uint32_t i = 0; i < there.count; ++i)
            if (strncmp(there.items[i], "forum\t", 6) == 0) forum = i;
        ASSERT_GE(forum, 0);
        if (recorded) {
            ASSERT_TRUE(RecordDeletedEntry(deleted, there.items[forum], (uint64_t)time(nullptr)));
        }
        there.RemoveAt((uint32_t)forum);
        ASSERT_TRUE(SaveSafeFile(SafePath(user).c_str(), there, "secret", &format));
        fake.questions.clear();
        fake.answerYes = false;
        EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
        Texts shown = ClassicOf(EntriesOf(app));
        EXPECT_EQ(ThreeEntries, shown) << "the list shows the safe as the other desk left it";
        if (recorded) {
            EXPECT_TRUE(fake.questions.empty());
            EXPECT_FALSE(Exists(Beside(std::string(user) + ".kept-1.bak")));
        } else {
            ASSERT_EQ(1u, fake.questions.size());
            EXPECT_EQ("Entries missing", fake.questions[0].caption);
            EXPECT_NE(std::string::npos, fake.questions[0].text.find("\"forum\""));
        }
        ASSERT_TRUE(app.LogOut());
    }
}

// An entry deleted and brought back by Undo in a strong safe stays through
// the conflict copy of a desk that took in its delete: brought back, it
// changed after the delete.
TEST_F(StrongKeySessionTest, AnEntryBroughtBackByUndoStaysThroughACopyThatSawItsDelete) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
    SelectEntries({0});
    app.DeleteSelectedEntries(FakeOwner);
    ASSERT_EQ(Texts({"bank\talice01\tpw2", "shop\ta.l\tpw3"}), ClassicOf(EntriesOf(app)));
    // The other desk's version, with the record of the delete.
    const std::string seenByOther = SafeBytes("alice");
    app.UndoLastChange(FakeOwner);
    const Texts back = {"bank\talice01\tpw2", "shop\ta.l\tpw3", "mail\tal\tpw1"};
    ASSERT_EQ(back, ClassicOf(EntriesOf(app)));
    PutBytes(Beside("alice (conflicted copy).SAFE"), seenByOther);
    app.MergeConflictCopies();
    EXPECT_EQ(back, ClassicOf(EntriesOf(app)));
    Texts stored;
    ASSERT_TRUE(ReadSafe("alice", "secret", &stored));
    EXPECT_EQ(back, ClassicOf(stored));
    EXPECT_FALSE(Exists(Beside("alice (conflicted copy).SAFE"))) << "merged and set aside";
}

// An entry added here, deleted and brought back by Undo in a strong safe is
// still this desk's: an older version put back without it asks about it.
TEST_F(StrongKeySessionTest, AnEntryAddedHereAndBroughtBackByUndoIsAskedAboutWhenAnOlderVersionLacksIt) {
    LogInAlice(ThreeEntries);
    ASSERT_TRUE(app.SetStrongKey(FakeOwner, true, "secret"));
    const std::string older = SafeBytes("alice");
    ASSERT_TRUE(app.AddEntry("forum", "al", "pw4"));
    SelectEntries({3});
    app.DeleteSelectedEntries(FakeOwner);
    ASSERT_EQ(ThreeEntries, ClassicOf(EntriesOf(app)));
    app.UndoLastChange(FakeOwner);
    Texts back = ThreeEntries;
    back.push_back("forum\tal\tpw4");
    ASSERT_EQ(back, ClassicOf(EntriesOf(app)));
    PutBytes(SafePath("alice"), older);
    fake.questions.clear();
    fake.answerYes = true;
    EXPECT_EQ(ElsewhereReloaded, app.CheckSafeElsewhere());
    ASSERT_EQ(1u, fake.questions.size());
    EXPECT_NE(std::string::npos, fake.questions[0].text.find("\"forum\"")) << fake.questions[0].text;
    EXPECT_EQ(back, ClassicOf(EntriesOf(app))) << "brought back";
}

}  // namespace
