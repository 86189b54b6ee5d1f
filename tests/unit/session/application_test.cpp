// The application object: its initial state, the key path it hands to the
// settings, the field each setting is read into, and the settings it writes
// when it ends.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "fakeregistry.h"
#include "settings/registry.h"

namespace {

// One value written to the registry, as RecordSet saw it. The data is kept as raw bytes, with any
// zero bytes in it.
struct Write {
    Hive hive;
    std::string path, name;
    uint32_t type;
    std::string data;
};

// The recording functions below are plain functions without a context argument, so what they
// record lives in globals, which SetUp empties before each test.
std::vector<Write> writes;
std::vector<std::string> createdPaths;
// The hive and path of the key created last. RecordSet books each write to them, which holds as
// long as a key's values are written before the next key is created.
Hive lastHive;
std::string lastPath;
// Makes each create in the local machine hive fail, as for a user who may not write there.
bool failLocalMachine = false;

long RecordCreate(Hive hive, const char* path, const char* keyClass, RegKey* key) {
    // Any result but 0 is a failure to the registry calls. Nothing is recorded and the key is left
    // unset.
    if (failLocalMachine && hive == HiveLocalMachine) return 5;
    EXPECT_STREQ("Nimbrook Hushcabinet", keyClass);
    lastHive = hive;
    lastPath = path;
    createdPaths.push_back(path);
    *key = reinterpret_cast<RegKey>(static_cast<intptr_t>(hive) + 1);
    return 0;
}
// Ignores the key it is given and relies on lastHive and lastPath from the create before it.
long RecordSet(RegKey, const char* name, uint32_t type, const void* data, uint32_t size) {
    writes.push_back({lastHive, lastPath, name, type,
                      std::string(static_cast<const char*>(data), size)});
    return 0;
}
// Fails each query, so that a read through this registry finds no stored value.
long NothingStored(RegKey, const char*, uint32_t*, void*, uint32_t*) { return 2; }
long RecordClose(RegKey) { return 0; }

const RegistryOps RecordingRegistry = {RecordCreate, RecordSet, NothingStored, RecordClose};

// The four bytes of a number as the registry holds them, lowest first: 1440 is 0x5A0 and gives A0
// 05 00 00. Going through uint32_t keeps the shifts well defined for negative numbers.
std::string Number(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    const char bytes[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
    return std::string(bytes, 4);
}

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        writes.clear();
        createdPaths.clear();
        failLocalMachine = false;
    }
};

TEST_F(ApplicationTest, StartsEmptyAndIsTheProcessWideObject) {
    SafeApplication app;
    // The object writes its settings when it is destroyed. Without a registry it has nowhere to
    // write them, so this test records nothing and leaves the machine's own settings alone.
    app.settings.registry = nullptr;
    EXPECT_EQ(&app, TheApp());
    EXPECT_STREQ("", app.userName);
    EXPECT_STREQ("", app.password);
    EXPECT_EQ(0, app.sortMode);
    EXPECT_EQ(0, app.taskbarOnly);
    EXPECT_EQ(0, app.runAtStartup);
    EXPECT_EQ(5, app.idleMinutes);
    EXPECT_EQ(0, app.logOutWhenHidden);
    EXPECT_FALSE(app.LoggedIn());
    EXPECT_EQ(0u, app.entries.count);
    EXPECT_EQ(nullptr, app.mainWindow);
    EXPECT_EQ(nullptr, app.listView);
    EXPECT_EQ(nullptr, app.GetInstance());
    // Stays empty until SetInstance builds it, as the next test shows.
    EXPECT_STREQ("", app.settings.keyPath);
}

TEST_F(ApplicationTest, SetInstanceBuildsTheKeyPathFromTheIdentity) {
    SafeApplication app;
    app.settings.registry = nullptr;
    // Any value other than null will do: the test only compares it with what GetInstance returns.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(0x400000);
    app.SetInstance(module);
    EXPECT_EQ(module, app.GetInstance());
    EXPECT_STREQ("Software\\Nimbrook\\Nimbrook Hushcabinet\\1.x", app.settings.keyPath);
    EXPECT_STREQ("Nimbrook Hushcabinet 1.0", app.FullTitle());
    EXPECT_STREQ("www.nimbrook.example", app.WebAddress());
}

// The inner block ends the object's life before the checks, because its destructor does the
// writing.
TEST_F(ApplicationTest, EndingWritesTheNineSettingsToBothHives) {
    {
        SafeApplication app;
        app.settings.registry = &RecordingRegistry;
        app.SetInstance(nullptr);
        strcpy(app.userName, "alice");
        // The password, and the entry added below, must not reach the registry: the 18 writes
        // expected are all accounted for by the nine settings.
        strcpy(app.password, "secret");
        app.sortMode = 9;  // written back as it is
        app.taskbarOnly = 1;
        app.idleMinutes = 30;
        app.typingHotkey = 0;
        app.logOutWhenHidden = 7;  // any non-zero value is on
        app.clipboardSeconds = 45;
        app.showSelectedPasswords = 0;
        app.newUsersStrong = 3;  // any non-zero value is on
        app.entries.Append("mail\tal\tpw");
    }
    const std::string path = "Software\\Nimbrook\\Nimbrook Hushcabinet\\1.x";
    // Nine settings in two hives. An assertion, because the loop below indexes the writes up to
    // 17.
    ASSERT_EQ(18u, writes.size());
    // The name is stored with its terminating zero, hence 6 bytes for "alice". The numbers go in
    // as four raw bytes under RegTypeNone. The order of the rows is the order of writing.
    const struct {
        const char* name;
        uint32_t type;
        std::string data;
    } expected[] = {{"Last_Username", RegTypeSz, std::string("alice", 6)},
                    {"Last_Sort", RegTypeNone, Number(9)},
                    {"Store_On_Taskbar_Only", RegTypeNone, Number(1)},
                    {"Idle_Minutes", RegTypeNone, Number(30)},
                    {"Global_Hotkey", RegTypeNone, Number(0)},
                    {"Logout_On_Hide", RegTypeNone, Number(1)},
                    {"Clipboard_Seconds", RegTypeNone, Number(45)},
                    {"Show_Selected_Passwords", RegTypeNone, Number(0)},
                    {"New_Users_Strong", RegTypeNone, Number(1)}};
    for (size_t i = 0; i < 9; ++i) {
        for (size_t h = 0; h < 2; ++h) {
            // Each setting goes to both hives before the next one, local machine first: the third
            // setting, with i = 2, is at indexes 4 and 5.
            const Write& w = writes[i * 2 + h];
            SCOPED_TRACE(w.name);
            EXPECT_EQ(h == 0 ? HiveLocalMachine : HiveCurrentUser, w.hive);
            EXPECT_EQ(path, w.path);
            EXPECT_EQ(expected[i].name, w.name);
            EXPECT_EQ(expected[i].type, w.type);
            EXPECT_EQ(expected[i].data, w.data);
        }
    }
}

TEST_F(ApplicationTest, TheOptionsWriteTheirSevenSettingsAndNotTheNameOrTheSort) {
    {
        SafeApplication app;
        app.settings.registry = &RecordingRegistry;
        app.SetInstance(nullptr);
        // Keeps the destructor from writing, which would add 18 more records to the 14 counted
        // below.
        app.otherCopyRuns = 1;  // only the Options' writes below
        strcpy(app.userName, "alice");
        app.sortMode = 3;
        app.taskbarOnly = 1;
        // Above the longest time allowed, so 1440 is written; the 1 second for the clipboard below
        // is likewise raised to 5.
        app.idleMinutes = 2000;
        app.typingHotkey = 0;
        app.logOutWhenHidden = 1;
        app.clipboardSeconds = 1;
        app.showSelectedPasswords = 0;
        app.newUsersStrong = 1;
        app.WriteOptionSettings();
    }
    const struct {
        const char* name;
        int32_t value;
    } expected[] = {{"Store_On_Taskbar_Only", 1}, {"Idle_Minutes", 1440},
                    {"Global_Hotkey", 0},         {"Logout_On_Hide", 1},
                    {"Clipboard_Seconds", 5},     {"Show_Selected_Passwords", 0},
                    {"New_Users_Strong", 1}};
    // Seven settings in two hives; Last_Username and Last_Sort are not among them.
    ASSERT_EQ(14u, writes.size());
    for (size_t i = 0; i < 7; ++i) {
        for (size_t h = 0; h < 2; ++h) {
            const Write& w = writes[i * 2 + h];
            SCOPED_TRACE(w.name);
            EXPECT_EQ(h == 0 ? HiveLocalMachine : HiveCurrentUser, w.hive);
            EXPECT_EQ(expected[i].name, w.name);
            EXPECT_EQ(RegTypeNone, w.type);
            EXPECT_EQ(Number(expected[i].value), w.data);
        }
    }
}

TEST_F(ApplicationTest, EndingWithoutARegistryOrAHiveIsHarmless) {
    {
        SafeApplication app;
        app.settings.registry = nullptr;
        app.SetInstance(nullptr);
        app.taskbarOnly = 0;
    }
    EXPECT_TRUE(writes.empty());
    failLocalMachine = true;
    {
        SafeApplication app;
        app.settings.registry = &RecordingRegistry;
        app.SetInstance(nullptr);
    }
    // The failed create skips the local machine hive only, and each setting still reaches the
    // current user's.
    ASSERT_EQ(9u, writes.size());
    for (const Write& w : writes) EXPECT_EQ(HiveCurrentUser, w.hive);
    // With one hive recorded, the index is the setting's place in the order of writing: 2 is
    // Store_On_Taskbar_Only and 8 is New_Users_Strong.
    EXPECT_EQ(Number(0), writes[2].data);
    EXPECT_EQ(Number(5), writes[3].data);  // the default, never read back here
    EXPECT_EQ(Number(1), writes[4].data);
    EXPECT_EQ(Number(0), writes[5].data);
    EXPECT_EQ(Number(12), writes[6].data);  // the clipboard's default seconds
    EXPECT_EQ(Number(1), writes[7].data);   // selected rows show their passwords
    EXPECT_EQ(Number(0), writes[8].data);   // new users get the 1.0 format
}

TEST_F(ApplicationTest, EachSettingIsReadIntoItsField) {
    FakeRegistry reg;
    UseFakeRegistry(&reg);
    // The name, then sortMode, taskbarOnly, idleMinutes, idleMinutesWhenOn,
    // typingHotkey, logOutWhenHidden, clipboardSeconds,
    // showSelectedPasswords and newUsersStrong as a start reads them.
    auto readFields = [](std::string* name) {
        // A new object for each read, so that no value from an earlier read can pass for one just
        // read.
        SafeApplication app;
        PrepareStore(&app.settings);
        app.otherCopyRuns = 1;  // nothing written back at the end
        app.ReadSettings();
        *name = app.userName;
        return std::vector<int32_t>{app.sortMode,         app.taskbarOnly,
                                    app.idleMinutes,      app.idleMinutesWhenOn,
                                    app.typingHotkey,     app.logOutWhenHidden,
                                    app.clipboardSeconds, app.showSelectedPasswords,
                                    app.newUsersStrong};
    };
    // Not empty to begin with, so that the check below shows the name was really filled in.
    std::string name = "@";
    // With nothing stored, each field gets its default. The sort mode reads as 2, although a new
    // object starts with 0.
    EXPECT_EQ((std::vector<int32_t>{2, 0, 5, 5, 1, 0, 12, 1, 0}), readFields(&name));
    EXPECT_EQ("", name);

    // Each other than its default, some out of their range.
    reg.PutString(HiveLocalMachine, "Last_Username", "alice");
    reg.PutNumber(HiveLocalMachine, "Last_Sort", 3);
    reg.PutNumber(HiveLocalMachine, "Store_On_Taskbar_Only", 9);
    reg.PutNumber(HiveLocalMachine, "Idle_Minutes", 5000);
    reg.PutNumber(HiveLocalMachine, "Global_Hotkey", 0);
    reg.PutNumber(HiveLocalMachine, "Logout_On_Hide", -4);
    reg.PutNumber(HiveLocalMachine, "Clipboard_Seconds", 2);
    // The last two are stored for the current user only and the others for the local machine only,
    // so values must be found in either hive.
    reg.PutNumber(HiveCurrentUser, "Show_Selected_Passwords", 0);
    reg.PutNumber(HiveCurrentUser, "New_Users_Strong", 2);
    // On and off settings become 0 or 1, so 9, -4 and 2 all read as 1. The 5000 minutes are cut to
    // 1440, also as the time to turn back on, and the 2 seconds are raised to 5.
    EXPECT_EQ((std::vector<int32_t>{3, 1, 1440, 1440, 0, 1, 5, 0, 1}), readFields(&name));
    EXPECT_EQ("alice", name);

    // Off: the toggle keeps the default to turn back on.
    reg.PutNumber(HiveLocalMachine, "Idle_Minutes", 0);
    // Zero minutes means off and is not raised to a minimum. The time to turn back on is 5 again,
    // not the 1440 of the read before.
    EXPECT_EQ((std::vector<int32_t>{3, 1, 0, 5, 0, 1, 5, 0, 1}), readFields(&name));
    EXPECT_TRUE(reg.CallsOf("set").empty());
    // Each key the reads opened has been closed again.
    EXPECT_EQ(0, reg.openKeys);
}

TEST_F(ApplicationTest, AStartThatLeftTheRunToAnotherCopyWritesNothing) {
    {
        SafeApplication app;
        app.settings.registry = &RecordingRegistry;
        app.SetInstance(nullptr);
        strcpy(app.userName, "alice");
        // Set after the fields are filled, so only this flag keeps the destructor from writing
        // them.
        app.otherCopyRuns = 1;
    }
    // The message is put together only when the check fails, so writes[0] is read only when there
    // is a write.
    EXPECT_TRUE(writes.empty()) << writes.size() << " writes, the first " << writes[0].name;
}

}  // namespace
