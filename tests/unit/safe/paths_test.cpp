// Where safes live: path components, the safe beside the executable with its
// fallback, and the existence and deletion of a user's safe.
#include <gtest/gtest.h>
#include <string.h>

#include "safe/fileio.h"
#include "safe/safefile.h"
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
    TheFileOps.openRead = [](const char*) -> SafeFile* { return nullptr; };
    EXPECT_FALSE(SafeExists("dave"));
    TheFileOps.openRead = PlatformFileOps.openRead;

    EXPECT_TRUE(DeleteSafe("dave"));
    EXPECT_FALSE(SafeExists("dave"));
    EXPECT_EQ(FileNames(scratch.path), std::vector<std::string>{});
}

}  // namespace
