// Building the startup shortcut's path from the Startup folder.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "desktop/startuppath.h"

namespace {

TEST(StartupPathTest, OneBackslashBeforeTheName) {
    const struct {
        const char* folder;
        const char* path;
    } cases[] = {
        {"C:\\Users\\al\\Start Menu\\Programs\\Startup", "C:\\Users\\al\\Start Menu\\Programs\\Startup\\Hushcabinet.lnk"},
        {"C:\\Startup\\", "C:\\Startup\\Hushcabinet.lnk"},
        {"C:\\Startup\\\\", "C:\\Startup\\\\Hushcabinet.lnk"},  // only one is removed
        {"", "\\Hushcabinet.lnk"},
        // A user folder named outside the code page, in UTF-8.
        {"C:\\Users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE6\x97\xA5\\Startup\\",
         "C:\\Users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xE6\x97\xA5\\Startup\\Hushcabinet.lnk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        char path[StartupPathCapacity];
        strcpy(path, c.folder);
        ASSERT_TRUE(CompleteStartupShortcutPath(path));
        EXPECT_STREQ(c.path, path);
    }
}

TEST(StartupPathTest, TheWholePathMustFitTheBuffer) {
    // Folder, backslash, 15-character name and terminator.
    const size_t longest = StartupPathCapacity - 17;
    for (size_t length : {longest, longest + 1}) {
        for (bool trailing : {false, true}) {
            SCOPED_TRACE(std::to_string(length) + (trailing ? " and a backslash" : ""));
            char path[StartupPathCapacity + 8];
            std::string folder = "C:" + std::string(length - 2, 'd');
            if (trailing) folder += '\\';
            strcpy(path, folder.c_str());
            // Guard bytes past the buffer must stay untouched.
            memset(path + StartupPathCapacity, 0x5A, 8);
            bool fits = CompleteStartupShortcutPath(path);
            EXPECT_EQ(length == longest, fits);
            if (fits) {
                EXPECT_EQ(StartupPathCapacity - 1, strlen(path));
                EXPECT_STREQ("\\Hushcabinet.lnk", path + length);
            } else {
                EXPECT_EQ(std::string(folder, 0, length), path);
            }
            for (int i = 0; i < 8; ++i) EXPECT_EQ(0x5A, path[StartupPathCapacity + i]);
        }
    }
}

// The word is matched whole and in any case, at any place among the arguments. Blanks and tabs
// part the words, except inside quotes, and an opening quote is not part of the word.
TEST(StartupPathTest, OnlyTheStartupWordMarksAStartAtLogOn) {
    const struct {
        const char* arguments;
        bool startup;
    } cases[] = {
        {"/startup", true},
        {"  /STARTUP  ", true},
        {"/StartUp", true},
        {"\"/startup\"", true},
        {"-x /startup", true},
        {"\t/startup\t-y", true},
        {"", false},
        {"/start", false},
        {"/startups", false},
        {"x/startup", false},
        {"\"/startup x\"", false},   // one quoted word
        {"\"/startup", true},         // an open quote runs to the end
        {"startup", false},
        {"/startup\"", false},        // the quote belongs to the word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(c.startup, HasStartupArgument(c.arguments));
    }
    // Null counts as no arguments, like the empty string.
    EXPECT_FALSE(HasStartupArgument(nullptr));
}

}  // namespace
