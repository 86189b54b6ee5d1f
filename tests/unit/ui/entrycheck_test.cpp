// What an entry field may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

namespace {

// Stands in for a code page that holds only the first 256 code points.
bool HoldsLatin1(const uint16_t* units, int count, void*) {
    return count == 1 && units[0] < 0x100;
}

TEST(UnheldCharacter, FindsTheFirstCharacterTheCodePageLacks) {
    const struct {
        std::u16string text;
        bool found;
        int offset, units;
        uint32_t codePoint;
    } cases[] = {
        {u"", false, 0, 0, 0},
        {u"plain \u00E9t\u00E9 \u00FF", false, 0, 0, 0},
        {u"\u043F\u0430\u0440\u043E\u043B\u044C123", true, 0, 1, 0x043F},
        {u"pass\u65E5\u672C", true, 4, 1, 0x65E5},
        {u"Shop \u03A9mega", true, 5, 1, 0x03A9},
        // A surrogate pair is one character, named by its code point.
        {u"ab\U0001F600c", true, 2, 2, 0x1F600},
        // Halves on their own are asked about alone.
        {u"a\xD83D", true, 1, 1, 0xD83D},
        {u"a\xDE00z", true, 1, 1, 0xDE00},
        {u"\xD83Dz", true, 0, 1, 0xD83D},
    };
    for (const auto& c : cases) {
        TextCharacter found = {-1, -1, 0};
        const uint16_t* units = reinterpret_cast<const uint16_t*>(c.text.data());
        EXPECT_EQ(c.found, FindUnheldCharacter(units, (int)c.text.size(), HoldsLatin1, nullptr, &found))
            << c.offset;
        if (!c.found) continue;
        EXPECT_EQ(c.offset, found.offset);
        EXPECT_EQ(c.units, found.units);
        EXPECT_EQ(c.codePoint, found.codePoint);
    }
}

// The code page is asked about each character once, with the pair's two
// units together, and no further than the first it refuses.
TEST(UnheldCharacter, AsksAboutEachCharacterUpToTheFirstRefused) {
    struct Asked {
        std::vector<std::u16string> characters;
    } asked;
    auto record = [](const uint16_t* units, int count, void* context) {
        std::u16string one(reinterpret_cast<const char16_t*>(units), (size_t)count);
        static_cast<Asked*>(context)->characters.push_back(one);
        return one != u"\u03A9";
    };
    std::u16string text = u"x\U0001F600\u03A9y";
    TextCharacter found;
    ASSERT_TRUE(FindUnheldCharacter(reinterpret_cast<const uint16_t*>(text.data()), (int)text.size(), record,
                                    &asked, &found));
    std::vector<std::u16string> expected = {u"x", u"\U0001F600", u"\u03A9"};
    EXPECT_TRUE(asked.characters == expected);
    EXPECT_EQ(3, found.offset);
}

}  // namespace
