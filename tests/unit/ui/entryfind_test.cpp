// Looking for a text in the entries: which fields are searched, letter case
// by the code page's rules, and the order of the rows with the wrap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/entryfind.h"

namespace {

// Upper case by Windows-1252's rules, as CharUpperBuffA gives them there.
void UpperCase1252(char* text, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
        unsigned char c = (unsigned char)text[i];
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            c = (unsigned char)(c - 0x20);
        else if (c == 0x9A || c == 0x9C || c == 0x9E)
            c = (unsigned char)(c - 0x10);
        else if (c == 0xFF)
            c = 0x9F;
        text[i] = (char)c;
    }
}

TEST(EntryFind, DescriptionAndUserNameInAnyCaseNeverThePassword) {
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
        {"\xC9" "cole\tj\xE9r\xF4me\tx", "\xE9" "COLE", true},    // accented letters
        {"\xC9" "cole\tj\xE9r\xF4me\tx", "J\xC9R\xD4", true},
        {"\xC9" "cole\tj\xE9r\xF4me\tx", "ecole", false},         // no accent is not the same letter
        {"\x8A" "koda\tx\ty", "\x9A" "KODA", true},
        {"Mail\tbob\tsecret", "", true},
        {"", "a", false},
        {"only a description", "DESCRIPTION", true},
        {"no user\t", "user", true},
        {"\tBOB\tpw", "bob", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.found, EntryContains(c.entry, c.text, UpperCase1252))
            << "[" << c.entry << "] [" << c.text << "]";

    // A field of any length is searched to its end.
    std::string longField(5000, 'x');
    EXPECT_TRUE(EntryContains((longField + "NEEDLE\tu\tp").c_str(), "needle", UpperCase1252));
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
    FindRows rows = {(int)shown.entries.size(), RowEntry, &shown, UpperCase1252};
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

    FindRows none = {0, RowEntry, &shown, UpperCase1252};
    EXPECT_EQ(-1, FindNextRow(none, -1, "bank"));
}

}  // namespace
