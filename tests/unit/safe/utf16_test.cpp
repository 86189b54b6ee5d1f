// The conversions between the program's UTF-8 paths and the UTF-16 paths of
// the Win32 calls.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "safe/fileio.h"
#include "safe/utf16.h"

namespace {

std::u16string Wide(const char* text, uint32_t capacity = WidePathCapacity) {
    std::vector<uint16_t> out(capacity + 1, 0xFFFF);
    if (!Utf16FromUtf8(text, out.data(), capacity)) return u"(refused)";
    return std::u16string(out.begin(), out.begin() + std::char_traits<char16_t>::length(
                                                          reinterpret_cast<const char16_t*>(out.data())));
}

std::string Narrow(const std::u16string& text, uint32_t capacity = PathBufferSize) {
    std::vector<char> out(capacity + 1, 'X');
    if (!Utf8FromUtf16(reinterpret_cast<const uint16_t*>(text.c_str()), out.data(), capacity))
        return "(refused)";
    return std::string(out.data());
}

std::string Repeat(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::u16string Repeat(const std::u16string& piece, size_t times) {
    std::u16string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

struct PathCase {
    const char* what;
    const char* utf8;
    std::u16string utf16;
};

// Every kind of character, each way and back.
TEST(Utf16Test, EveryKindOfCharacterBothWays) {
    const PathCase cases[] = {
        {"empty", "", u""},
        {"ASCII with space", "C:\\Program Files\\Hushcabinet\\alice.SAFE",
         u"C:\\Program Files\\Hushcabinet\\alice.SAFE"},
        {"Latin-1", "C:\\Users\\Jos\xC3\xA9\\", u"C:\\Users\\Jos\u00E9\\"},
        {"Cyrillic", "C:\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\", u"C:\\\u0418\u0432\u0430\u043D\\"},
        {"Greek", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", u"\u03A9\u03BC\u03AD\u03B3\u03B1"},
        {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC \xE3\x81\x8B", u"\u65E5\u672C \u304B"},
        {"last of the BMP", "\xEF\xBF\xBD\xEF\xBF\xBF", u"\uFFFD\uFFFF"},
        {"beyond the BMP", "\xF0\x9F\x94\x91.SAFE", u"\U0001F511.SAFE"},
        {"the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"just before the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"just after the surrogates", "\xEE\x80\x80", u"\uE000"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(c.utf16, Wide(c.utf8)) << c.what;
        EXPECT_EQ(std::string(c.utf8), Narrow(c.utf16)) << c.what;
        EXPECT_EQ(c.utf16.size(), Utf16Length(c.utf8)) << c.what;
    }
}

// What is no UTF-8 is refused, never passed on with a stand-in.
TEST(Utf16Test, RefusesWhatIsNoUtf8) {
    const char* const refused[] = {
        "\x80",                   // a continuation byte alone
        "abc\xC3",                // cut short at the end
        "\xC3(",                  // a lead byte without its continuation
        "\xE6\x97(",              // cut short inside
        "\xC0\x80",               // an overlong NUL
        "\xC1\xBF",               // an overlong ASCII letter
        "\xE0\x80\xAF",           // an overlong slash
        "\xF0\x80\x80\xAF",       // an overlong slash in four bytes
        "\xED\xA0\x80",           // a surrogate written as a character
        "\xED\xBF\xBF",           // the last surrogate
        "\xF4\x90\x80\x80",       // above U+10FFFF
        "\xF8\x88\x80\x80\x80",   // a five-byte form
        "\xFF",                   // never in UTF-8
        "C:\\Users\\Jos\xE9\\",   // Windows-1252, not UTF-8
    };
    for (const char* text : refused) {
        uint16_t out[16] = {'x', 'y'};
        EXPECT_FALSE(Utf16FromUtf8(text, out, 16)) << text;
        EXPECT_EQ(0, out[0]) << "no part of a refused text is left";
        EXPECT_FALSE(IsUtf8BeyondAscii(text)) << text;
    }
}

TEST(Utf16Test, RefusesAnUnpairedSurrogate) {
    const std::u16string refused[] = {
        std::u16string(1, (char16_t)0xD83D),                         // high alone at the end
        std::u16string(1, (char16_t)0xDD11) + u"a",                  // low alone
        std::u16string(1, (char16_t)0xD83D) + u"a",                  // high before a letter
        std::u16string(2, (char16_t)0xD83D),                         // two highs
        u"ok" + std::u16string(1, (char16_t)0xDC00),                 // low at the end
    };
    for (const std::u16string& text : refused) EXPECT_EQ("(refused)", Narrow(text));
}

// The longest path the Win32 calls take is 259 units: in UTF-8 it fits the
// program's path buffers whatever the characters, and one unit more is
// refused on the way to Windows.
TEST(Utf16Test, TheLongestPathAndOneMore) {
    const uint32_t longest = WidePathCapacity - 1;
    struct Kind {
        const char* what;
        std::string utf8;
        std::u16string utf16;
    } kinds[] = {
        {"ASCII", "a", u"a"},
        {"Greek", "\xCE\xA9", u"\u03A9"},
        {"Japanese", "\xE6\x97\xA5", u"\u65E5"},
    };
    for (const Kind& k : kinds) {
        std::string path = Repeat(k.utf8, longest);
        std::u16string wide = Repeat(k.utf16, longest);
        ASSERT_LT(path.size(), PathBufferSize) << k.what;
        EXPECT_EQ(wide, Wide(path.c_str())) << k.what;
        EXPECT_EQ(path, Narrow(wide)) << k.what;
        EXPECT_EQ(u"(refused)", Wide((path + k.utf8).c_str())) << k.what;
    }
    // The worst case fills the path buffer but for one byte.
    std::string japanese = Repeat("\xE6\x97\xA5", longest);
    EXPECT_EQ(PathBufferSize - 1 - 3, japanese.size());
    // Characters beyond the BMP take two units each: 129 of them and a letter.
    std::string keys = Repeat("\xF0\x9F\x94\x91", 129) + "a";
    EXPECT_EQ(Repeat(u"\U0001F511", 129) + u"a", Wide(keys.c_str()));
    EXPECT_EQ(u"(refused)", Wide((keys + "\xF0\x9F\x94\x91").c_str()));
}

// At the edge of each buffer: the terminator needs its own place, and a
// character is never split.
TEST(Utf16Test, TheEdgeOfEachBuffer) {
    EXPECT_EQ(u"ab", Wide("ab", 3));
    EXPECT_EQ(u"(refused)", Wide("abc", 3));
    EXPECT_EQ(u"a\U0001F511", Wide("a\xF0\x9F\x94\x91", 4));
    EXPECT_EQ(u"(refused)", Wide("a\xF0\x9F\x94\x91", 3));
    EXPECT_EQ(u"(refused)", Wide("", 0));
    EXPECT_EQ("\xE6\x97\xA5", Narrow(u"\u65E5", 4));
    EXPECT_EQ("(refused)", Narrow(u"\u65E5", 3));
    EXPECT_EQ("(refused)", Narrow(u"a\u65E5", 4));
    EXPECT_EQ("(refused)", Narrow(u"", 0));
}

TEST(Utf16Test, TellsPathsBeyondAsciiFromOtherTexts) {
    EXPECT_TRUE(IsUtf8BeyondAscii("Exported to C:\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\alice.csv"));
    EXPECT_TRUE(IsUtf8BeyondAscii("\xE6\x97\xA5"));
    EXPECT_FALSE(IsUtf8BeyondAscii("Exported to C:\\alice.csv"));
    EXPECT_FALSE(IsUtf8BeyondAscii(""));
    EXPECT_FALSE(IsUtf8BeyondAscii("Waiting for the safe\x85"));  // the code page's ellipsis
    EXPECT_FALSE(IsUtf8BeyondAscii("Caf\xE9 \xD0\x98"));          // code page before UTF-8
}

}  // namespace
