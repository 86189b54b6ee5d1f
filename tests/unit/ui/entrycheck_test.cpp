// What an entry field may hold.
#include <gtest/gtest.h>

#include <string>

#include "ui/entrycheck.h"

namespace {

TEST(EntryFieldCheck, RefusesTabsAndLineBreaksAnywhere) {
    const char* refused[] = {
        "\t", "a\tb", "pass\t", "\tpass", "\r", "\n", "\r\n", "line\r\nbreak",
        "cr\ronly", "lf\nonly", "x\x09y",
    };
    for (const char* text : refused) EXPECT_FALSE(IsStorableEntryField(text)) << text;
}

TEST(EntryFieldCheck, AcceptsEverythingElse) {
    std::string all;
    for (int c = 1; c < 256; ++c)
        if (c != '\t' && c != '\r' && c != '\n') all += (char)c;
    const char* accepted[] = {"", " ", "ordinary text", "p@ss w0rd!", "\xE9t\xE9", "\x0b\x0c\x1f"};
    for (const char* text : accepted) EXPECT_TRUE(IsStorableEntryField(text)) << text;
    EXPECT_TRUE(IsStorableEntryField(all.c_str()));
    EXPECT_TRUE(IsStorableEntryField(std::string(259, 'x').c_str()));
}

}  // namespace
