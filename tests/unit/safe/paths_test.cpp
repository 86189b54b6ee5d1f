// Where safes live: path components, the safe beside the executable with its
// fallback, and the existence and deletion of a user's safe.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "safe/fileio.h"
#include "safe/pathtext.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/sharedsafe.h"
#include "tests/unit/safe/codec_support.h"

namespace {

TEST(LastPathComponentTest, SplitsAfterTheLastSeparator) {
    struct Case {
        const char* path;
        const char* last;
    } cases[] = {
        {"C:\\Program Files\\Nimbrook\\Hushcabinet.exe", "Hushcabinet.exe"},
        {"C:Hushcabinet.exe", "Hushcabinet.exe"},
        {"dir\\sub\\", ""},
        {"name", "name"},
        {"", ""},
        {"a:b\\c:d", "d"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(LastPathComponent(c.path), c.last) << c.path;
    }
    // The result points into the path itself.
    const char* path = "C:\\x\\y";
    EXPECT_EQ(LastPathComponent(path), path + 5);
    // A slash separates only where it is the platform's separator.
    EXPECT_STREQ(LastPathComponent("dir/name"), PathSeparator == '/' ? "name" : "dir/name");
}

// The folder of a path: by the rule its name is found with, and by the
// separators the file system takes, where a file made beside it lands.
TEST(FolderOfPathTest, ByTheNameRuleAndByTheFileSystem) {
    struct Folders {
        const char* folder;     // FolderOf
        const char* directory;  // DirectoryOf
    };
    struct Case {
        const char* path;
        Folders windows, posix;
    } cases[] = {
        {"C:\\dir\\name.SAFE", {"C:\\dir\\", "C:\\dir\\"}, {"C:\\dir\\", "./"}},
        {"C:name.SAFE", {"C:", "C:"}, {"C:", "./"}},
        {"C:\\dir/sub/name.SAFE", {"C:\\", "C:\\dir/sub/"}, {"C:\\dir/sub/", "C:\\dir/sub/"}},
        {"/tmp/dir/name.SAFE", {".\\", "/tmp/dir/"}, {"/tmp/dir/", "/tmp/dir/"}},
        {"name.SAFE", {".\\", ".\\"}, {"./", "./"}},
    };
    for (const Case& c : cases) {
        const Folders& wanted = PathSeparator == '\\' ? c.windows : c.posix;
        char folder[PathBufferSize], directory[PathBufferSize];
        FolderOf(c.path, folder);
        DirectoryOf(c.path, directory);
        EXPECT_STREQ(folder, wanted.folder) << c.path;
        EXPECT_STREQ(directory, wanted.directory) << c.path;
    }
}

std::string fakeExecutable;
bool FakeExecutablePath(char* out, uint32_t capacity) {
    if (fakeExecutable.empty() || fakeExecutable.size() + 1 > capacity) return false;
    memcpy(out, fakeExecutable.c_str(), fakeExecutable.size() + 1);
    return true;
}

struct SafePathTest : ::testing::Test {
    void SetUp() override {
        TheFileOps.executablePath = FakeExecutablePath;
    }
    void TearDown() override { TheFileOps = PlatformFileOps; }
    static std::string PathFor(const char* name) {
        char out[PathBufferSize];
        memset(out, '#', sizeof out);
        SafePathFor(name, out);
        return out;
    }
    static std::string Fallback() { return PathSeparator == '\\' ? "C:\\" : "./"; }
};

TEST_F(SafePathTest, SafeLiesBesideTheExecutable) {
    fakeExecutable = "C:\\Apps\\Hushcabinet.exe";
    EXPECT_EQ(PathFor("alice"), "C:\\Apps\\alice.SAFE");
    EXPECT_EQ(PathFor("Bob42"), "C:\\Apps\\Bob42.SAFE");
    EXPECT_EQ(PathFor(""), "C:\\Apps\\.SAFE");
}

// The normal path is used while it is at most 258 characters long.
TEST_F(SafePathTest, LongPathsFallBack) {
    const std::string name(29, 'n');
    const size_t longestDirectory = 258 - name.size() - 5;
    const std::string dir = "C:\\" + std::string(longestDirectory - 4, 'd') + "\\";
    ASSERT_EQ(dir.size(), longestDirectory);
    fakeExecutable = dir + "Hushcabinet.exe";
    EXPECT_EQ(PathFor(name.c_str()), dir + name + ".SAFE");
    EXPECT_EQ(PathFor(name.c_str()).size(), 258u);

    fakeExecutable = "C:\\" + std::string(longestDirectory - 3, 'd') + "\\Hushcabinet.exe";
    EXPECT_EQ(PathFor(name.c_str()), Fallback() + name + ".SAFE");
}

// Characters, not bytes, count: a folder named in Japanese (3 bytes of
// UTF-8 each) or beyond the BMP (4 bytes, two UTF-16 units each) falls
// back where Windows would refuse the path.
TEST_F(SafePathTest, LongPathsFallBackByTheirLengthInUtf16) {
    const std::string name(29, 'n');
    const size_t longestDirectory = 258 - name.size() - 5;
    struct Kind {
        const char* character;
        size_t units;
    } kinds[] = {{"\xE6\x97\xA5", 1}, {"\xF0\x9F\x94\x91", 2}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.character);
        // "C:\\", the characters, a letter or two and "\\": longestDirectory
        // units; one letter more is one unit too many.
        size_t inside = longestDirectory - 5;
        std::string folder;
        for (size_t i = 0; i < inside / k.units; ++i) folder += k.character;
        folder += std::string(inside % k.units, 'd');
        const std::string dir = "C:\\" + folder + "d\\";
        ASSERT_GT(dir.size(), longestDirectory);
        fakeExecutable = dir + "Hushcabinet.exe";
        EXPECT_EQ(PathFor(name.c_str()), dir + name + ".SAFE");
        fakeExecutable = "C:\\" + folder + "dd\\Hushcabinet.exe";
        EXPECT_EQ(PathFor(name.c_str()), Fallback() + name + ".SAFE");
    }
}

TEST_F(SafePathTest, MissingExecutablePathFallsBack) {
    fakeExecutable.clear();
    EXPECT_EQ(PathFor("carol"), Fallback() + "carol.SAFE");
}

TEST_F(SafePathTest, ExistsAndDelete) {
    ScratchDir scratch;
    fakeExecutable = scratch.File("Hushcabinet.exe");
    char path[PathBufferSize];
    SafePathFor("dave", path);
    EXPECT_EQ(std::string(path), scratch.File("dave.SAFE"));

    EXPECT_FALSE(SafeExists("dave"));
    EXPECT_FALSE(DeleteSafe("dave"));
    StringList entries;
    entries.Append("a\tb\tc");
    ASSERT_TRUE(SaveSafeFile(path, entries, "pw"));
    EXPECT_TRUE(SafeExists("dave"));
    EXPECT_TRUE(SafeFileExists(path));

    // A safe that cannot be opened for reading does not count.
    TheFileOps.openRead = [](const char*, bool*) -> SafeFile* { return nullptr; };
    EXPECT_FALSE(SafeExists("dave"));
    TheFileOps.openRead = PlatformFileOps.openRead;

    EXPECT_TRUE(DeleteSafe("dave"));
    EXPECT_FALSE(SafeExists("dave"));
    EXPECT_EQ(FileNames(scratch.path), std::vector<std::string>{});
}

// The names in dir as the file system holds them, in UTF-8.
std::vector<std::string> Utf8FileNames(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(std::filesystem::u8path(dir), error), end; !error && it != end;
         it.increment(error))
        names.push_back(it->path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
}

// In a folder named outside the code page (Cyrillic, Greek, Japanese, a
// character beyond the BMP, spaces) the safe beside the program is found,
// saved, replaced through its temporary and sibling files, read, committed
// under its lock with an earlier version kept, and deleted.
TEST_F(SafePathTest, EveryFileOfASafeWorksInAFolderNamedInAnyScript) {
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::string dir = scratch.path +
                            "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 "
                            "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x94\x91" +
                            PathSeparator;
    std::error_code error;
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(dir), error)) << error.message();
    fakeExecutable = dir + "Hushcabinet.exe";
    const std::string path = PathFor("alice");
    ASSERT_EQ(dir + "alice.SAFE", path);
    EXPECT_FALSE(SafeExists("alice"));

    StringList entries;
    entries.Append("Bank\tfrank\ts3cret");
    ASSERT_TRUE(SaveSafeFile(path.c_str(), entries, "pw"));
    entries.Append("Mail\tm\tm41l");
    ASSERT_TRUE(SaveSafeFile(path.c_str(), entries, "pw")) << "a second save replaces it";
    StringList loaded;
    ASSERT_TRUE(LoadSafeFile(path.c_str(), "pw", true, loaded));
    EXPECT_EQ(2u, loaded.count);
    EXPECT_TRUE(SafeExists("alice"));
    EXPECT_EQ(std::vector<std::string>{"alice.SAFE"}, Utf8FileNames(dir));

    StringList shared;
    SafeDigest known;
    uint32_t dropped = 0;
    ASSERT_EQ(SharedLoadDone, LoadSharedSafe(path.c_str(), "pw", shared, &known, &dropped));
    EXPECT_EQ(2u, shared.count);
    shared.Append("Shop\ts\tsh0p");
    ChangeList pending;
    SafeCommit commit;
    commit.path = path.c_str();
    commit.readPassword = "pw";
    commit.writePassword = "pw";
    commit.entries = &shared;
    commit.pending = &pending;
    commit.known = &known;
    ASSERT_EQ(CommitSaved, CommitSharedSafe(commit));
    EXPECT_EQ((std::vector<std::string>{"alice.1.bak", "alice.SAFE", "alice.lck"}), Utf8FileNames(dir));
    StringList backup;
    EXPECT_TRUE(LoadSafeFile((dir + "alice.1.bak").c_str(), "pw", true, backup));
    EXPECT_EQ(2u, backup.count) << "the version replaced";
    EXPECT_TRUE(LoadSafeFile(path.c_str(), "pw", true, loaded));
    EXPECT_EQ(3u, loaded.count);

    EXPECT_TRUE(DeleteSafe("alice"));
    EXPECT_FALSE(SafeExists("alice"));
}

// Creates under base a directory whose path, with its trailing separator,
// is exactly length characters long; empty when that cannot be made.
std::string MakeDirectoryOfLength(const std::string& base, size_t length) {
    std::string dir = base;
    if (length < dir.size() + 2) return "";
    while (length - dir.size() > 201) dir += std::string(100, 'd') + PathSeparator;
    dir += std::string(length - dir.size() - 1, 'e') + PathSeparator;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(dir), error);
    return error ? "" : dir;
}

// Every path SafePathFor returns can be saved to and read back, on both
// sides of the fallback limit, and at the directory lengths where the
// sibling file of the replacement or a system temporary name used to
// stop fitting. Nothing but the safe is left beside it.
TEST_F(SafePathTest, SavesWorkAtTheLongestPathsOnBothSidesOfEachLimit) {
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    StringList entries;
    entries.Append("site\tuser\tpass");
    for (size_t nameLength : {1, 29}) {
        const std::string name(nameLength, 'n');
        const std::string safeName = name + ".SAFE";
        // The longest directory whose safe path (at most 258 characters)
        // is used as it is.
        const size_t longest = 258 - safeName.size();
        for (size_t length = 232; length <= longest + 1; ++length) {
            SCOPED_TRACE("name of " + std::to_string(nameLength) + ", directory of " +
                         std::to_string(length));
            std::string dir = MakeDirectoryOfLength(scratch.path, length);
            ASSERT_EQ(length, dir.size());
            // A copy of the program renamed short, so that its own path fits.
            fakeExecutable = dir + "h.exe";
            std::string path = PathFor(name.c_str());
            const bool beside = length <= longest;
            EXPECT_EQ(beside ? dir + safeName : Fallback() + safeName, path);

            ASSERT_TRUE(SaveSafeFile(path.c_str(), entries, "pw"));
            ASSERT_TRUE(SaveSafeFile(path.c_str(), entries, "pw2")) << "a second save replaces it";
            StringList loaded;
            EXPECT_TRUE(LoadSafeFile(path.c_str(), "pw2", true, loaded));
            EXPECT_EQ(1u, loaded.count);
            EXPECT_TRUE(SafeExists(name.c_str()));
            if (beside) {
                EXPECT_EQ(FileNames(dir), std::vector<std::string>{safeName});
            }
            EXPECT_TRUE(DeleteSafe(name.c_str()));
            EXPECT_FALSE(SafeFileExists(path.c_str()));
        }
    }
}

// A path whose last component is shorter than the sibling's name still
// saves while the sibling fits, and fails cleanly once it does not.
TEST(SiblingTest, ShortNamesAtTheEndOfLongPaths) {
    ScratchDir scratch;
    ASSERT_FALSE(scratch.path.empty());
    StringList entries;
    entries.Append("a\tb\tc");
    // Directory plus "~" and four hex digits: 259 characters fit, 260 not.
    const size_t fits = 259 - 5;
    std::string dir = MakeDirectoryOfLength(scratch.path, fits);
    ASSERT_EQ(fits, dir.size());
    EXPECT_TRUE(SaveSafeFile((dir + "x").c_str(), entries, "pw"));
    EXPECT_EQ(FileNames(dir), std::vector<std::string>{"x"});
    std::string tooLong = MakeDirectoryOfLength(scratch.path, fits + 1);
    ASSERT_EQ(fits + 1, tooLong.size());
    EXPECT_FALSE(SaveSafeFile((tooLong + "x").c_str(), entries, "pw"));
    EXPECT_EQ(FileNames(tooLong), std::vector<std::string>{});
}

}  // namespace
