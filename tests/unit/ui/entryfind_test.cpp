// Looking for a text in the entries: which fields are searched, letter case
// for every letter, and the order of the rows with the wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/entryfind.h"

namespace {

// Upper case as CharUpperBuffW gives it for the letters the cases use:
// ASCII, Latin-1, Latin Extended-A's pairs, Greek and Cyrillic.
void UpperCase(uint16_t* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        uint16_t c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = (uint16_t)(c - 0x20);
        else if (c >= 0x100 && c <= 0x17F && (c & 1))
            c = (uint16_t)(c - 1);
        else if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
            c = (uint16_t)(c - 0x20);
        else if (c >= 0x430 && c <= 0x44F)
            c = (uint16_t)(c - 0x20);
        else if (c >= 0x450 && c <= 0x45F)
            c = (uint16_t)(c - 0x50);
        text[i] = c;
    }
}
TEST(EntryFind, DescriptionUserNameWebAddressAndNotesInAnyCaseNeverThePassword) {
    struct Case {
        const char* entry;
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"Bank\talice01\tb4nk!", "bank", true},
        {"Bank\talice01\tb4nk!", "ANK", true},
        {"Bank\talice01\tb4nk!", "Alice0", true},
        {"Bank\talice01\tb4nk!", "LICE01", true},
        {"Bank\talice01\tb4nk!", "b4nk", false},   // the password alone holds it
        {"Bank\talice01\tb4nk!", "bankalice", false},
        {"Bank\talice01\tb4nk!", "bank\talice", false},   // not across the fields
        {"Bank\talice01\tb4nk!", "banks", false},
        {"\xC3\x89" "cole\tj\xC3\xA9r\xC3\xB4me\tx", "\xC3\xA9" "COLE", true},    // accented letters
        {"\xC3\x89" "cole\tj\xC3\xA9r\xC3\xB4me\tx", "J\xC3\x89R\xC3\x94", true},
        {"\xC3\x89" "cole\tj\xC3\xA9r\xC3\xB4me\tx", "ecole", false},         // no accent is not the same letter
        {"\xC5\xA0" "koda\tx\ty", "\xC5\xA1" "KODA", true},
        // Cyrillic and Greek in any case
        {"\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0\tx\ty", "\xD0\xBF\xD0\x9E\xD0\xA7", true},
        {"Mail\t\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1\tpw", "\xCE\x91\xCE\x9B\xCE\xA6", true},
        {"\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0\tx\ty", "\xD0\xBF\xD0\xB0", false},
        // an emoji, a pair of surrogates, is found whole
        {"Fun \xF0\x9F\x98\x80\tx\ty", "\xF0\x9F\x98\x80", true},
        {"Fun \xF0\x9F\x98\x80\tx\ty", "\xF0\x9F\x98\x81", false},
        {"Mail\tbob\tsecret", "", true},
        {"", "a", false},
        {"only a description", "DESCRIPTION", true},
        {"no user\t", "user", true},
        {"\tBOB\tpw", "bob", true},
        // the web address and the notes of a strong safe's entry, the notes
        // as written, never as stored
        {"Bank\tal\tpw\thttps://Bank.example\tcodes\\n1234\tid\t5", "BANK.EXAMPLE", true},
        {"Bank\tal\tpw\thttps://x\trecovery CODES\\nline two\t0123456789abcdef\t5", "recovery codes", true},
        {"Bank\tal\tpw\thttps://x\tone\\ntwo\t0123456789abcdef\t5", "one\ntwo", true},
        {"Bank\tal\tpw\thttps://x\tone\\ntwo\t0123456789abcdef\t5", "one\\ntwo", false},
        {"Bank\tal\tpw\thttps://x\ta\\\\b\t0123456789abcdef\t5", "a\\b", true},
        {"Bank\tal\tpw\thttps://x\ta\\tb\t0123456789abcdef\t5", "a\tb", true},
        {"Bank\tal\tpw\thttps://x\tnotes\t0123456789abcdef\t5", "0123456789", false},   // not the id
        {"Bank\tal\tpw\thttps://x\tnotes\t0123456789abcdef\t1700000000", "17000", false},   // nor the time
        {"Bank\tal\tsecret\thttps://x\tnotes\tid\t5", "secret", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, EntryContains(c.entry, c.text, UpperCase))
            << "[" << c.entry << "] [" << c.text << "]";

    // A field of any length is searched to its end.
    std::string longField(5000, 'x');
    EXPECT_TRUE(EntryContains((longField + "NEEDLE\tu\tp").c_str(), "needle", UpperCase));
}

struct Rows {
    std::vector<const char*> entries;
};

const char* RowEntry(void* context, int row) {
    return static_cast<Rows*>(context)->entries[(size_t)row];
}

TEST(EntryFind, NextRowAfterTheFocusedOneWrappingAtTheEnd) {
    Rows shown = {{
        "Bank\talice\tpw",      // 0
        "Mail\tbob\tbank",      // 1: "bank" only in the password
        "Shop\tbanker\tpw",     // 2
        nullptr,                // 3: unreadable, skipped
        "Club\tmember\tpw",     // 4
        "Online banking\tal\tpw",   // 5
    }};
    FindRows rows = {(int)shown.entries.size(), RowEntry, &shown, UpperCase};
    struct Case {
        int after;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {-1, "BANK", 0},   // no focused row: from the top
        {0, "bank", 2},
        {2, "bank", 5},
        {5, "bank", 0},    // the wrap
        {4, "club", 4},    // round to the focused row itself
        {3, "al", 5},
        {-1, "nowhere", -1},
        {2, "", -1},
        {17, "bank", 0},   // a focused row beyond the list counts as none
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, FindNextRow(rows, c.after, c.text)) << c.after << " " << c.text;

    FindRows none = {0, RowEntry, &shown, UpperCase};
    EXPECT_EQ(-1, FindNextRow(none, -1, "bank"));
}

}  // namespace
