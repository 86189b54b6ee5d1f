#include "safe/entryfields.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

struct NotesCase {
    const char* written;  // as an edit control gives it
    const char* stored;
    const char* read;     // as it comes back
};

TEST(EntryFields, NotesKeepLineBreaksTabsAndBackslashes) {
    const NotesCase cases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"one\r\ntwo", "one\\ntwo", "one\ntwo"},
        {"one\ntwo\n", "one\\ntwo\\n", "one\ntwo\n"},
        {"lone\rcr", "lone\\ncr", "lone\ncr"},
        {"a\tb", "a\\tb", "a\tb"},
        {"C:\\dir\\n", "C:\\\\dir\\\\n", "C:\\dir\\n"},
        {"\r\n\r\n", "\\n\\n", "\n\n"},
        {"\xD0\x9A\xD0\xBE\xD0\xB4\r\n\xF0\x9F\x94\x91", "\xD0\x9A\xD0\xBE\xD0\xB4\\n\xF0\x9F\x94\x91",
         "\xD0\x9A\xD0\xBE\xD0\xB4\n\xF0\x9F\x94\x91"},
    };
    for (const NotesCase& c : cases) {
        char stored[64], read[64];
        ASSERT_TRUE(EscapeNotes(c.written, stored, sizeof stored)) << c.written;
        EXPECT_STREQ(c.stored, stored);
        EXPECT_EQ(nullptr, strpbrk(stored, "\t\r\n"));
        ASSERT_TRUE(UnescapeNotes(stored, read, sizeof read));
        EXPECT_STREQ(c.read, read);
    }
}

TEST(EntryFields, EscapesRefuseWhatDoesNotFitOrIsNoEscape) {
    char out[5];
    EXPECT_FALSE(EscapeNotes("a\nbc", out, sizeof out));  // "a\nbc" needs 6 bytes
    EXPECT_STREQ("", out);
    EXPECT_TRUE(EscapeNotes("a\nb", out, sizeof out));
    const char* bad[] = {"a\\", "a\\x", "\\r"};
    for (const char* b : bad) {
        char read[16];
        EXPECT_FALSE(UnescapeNotes(b, read, sizeof read)) << b;
        EXPECT_STREQ("", read);
    }
}

TEST(EntryFields, FieldsAreFoundByPosition) {
    const char* entry = "Bank\talice\tpw\thttps://bank.example\tline\\nnext\t0123456789abcdef\t1790000000";
    EXPECT_EQ(FullFieldCount, EntryFieldCount(entry));
    EXPECT_EQ(ClassicFieldCount, EntryFieldCount("a\tb\tc"));
    EXPECT_EQ(ClassicFieldCount, EntryFieldCount("\t\t"));
    char id[EntryIdSize];
    ASSERT_TRUE(CopyEntryField(entry, FieldId, id, sizeof id));
    EXPECT_STREQ("0123456789abcdef", id);
    char small[4];
    EXPECT_FALSE(CopyEntryField(entry, FieldDescription, small, sizeof small));
    EXPECT_STREQ("", small);
    uint32_t n = 9;
    EXPECT_EQ(nullptr, EntryFieldAt("a\tb\tc", FieldWebAddress, &n));
    EXPECT_EQ(0u, n);

    EntryFields* f = (EntryFields*)malloc(sizeof(EntryFields));
    ASSERT_TRUE(ReadEntryFields(entry, f));
    EXPECT_STREQ("Bank", f->description);
    EXPECT_STREQ("alice", f->userName);
    EXPECT_STREQ("pw", f->password);
    EXPECT_STREQ("https://bank.example", f->webAddress);
    EXPECT_STREQ("line\nnext", f->notes);
    ASSERT_TRUE(ReadEntryFields("Mail\tbob\tsecret", f));
    EXPECT_STREQ("secret", f->password);
    EXPECT_STREQ("", f->webAddress);
    EXPECT_STREQ("", f->notes);
    ClearEntryFields(f);
    free(f);
}

TEST(EntryFields, BuildsThreeOrSevenFieldsAndRefusesUnstorableOnes) {
    EntryFields* f = (EntryFields*)calloc(1, sizeof(EntryFields));
    strcpy(f->description, "Bank");
    strcpy(f->userName, "alice");
    strcpy(f->password, "p\\w");
    strcpy(f->webAddress, "https://bank.example");
    strcpy(f->notes, "codes:\r\n1\t2");
    char* classic = BuildEntryText(*f, ClassicFieldCount, nullptr, nullptr);
    ASSERT_NE(nullptr, classic);
    EXPECT_STREQ("Bank\talice\tp\\w", classic);
    char* full = BuildEntryText(*f, FullFieldCount, "00000000000000ff", "42");
    ASSERT_NE(nullptr, full);
    EXPECT_STREQ("Bank\talice\tp\\w\thttps://bank.example\tcodes:\\n1\\t2\t00000000000000ff\t42", full);
    EXPECT_EQ(nullptr, BuildEntryText(*f, FullFieldCount, nullptr, "42"));
    EXPECT_EQ(nullptr, BuildEntryText(*f, 5, "1", "2"));
    strcpy(f->password, "two\r\nlines");
    EXPECT_EQ(nullptr, BuildEntryText(*f, ClassicFieldCount, nullptr, nullptr));
    free(classic);
    free(full);
    free(f);
}

TEST(EntryFields, TheSameEntryToTheUserWhateverItsIdAndTime) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"a\tb\tc\tu\tn\t0000000000000001\t1", "a\tb\tc\tu\tn\t0000000000000002\t9", true},
        {"a\tb\tc", "a\tb\tc\t\t\t0000000000000001\t1", true},
        {"a\tb\tc\tu\tn\t1\t1", "a\tb\tc\tu\tN\t1\t1", false},
        {"a\tb\tc", "a\tb\tcc", false},
        {"a\tb\tc\tu", "a\tb\tc", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.same, SameShownFields(c.a, c.b)) << c.a << " / " << c.b;
        EXPECT_EQ(c.same, SameShownFields(c.b, c.a)) << c.b << " / " << c.a;
    }
}

TEST(EntryFields, IdsAreNewHexAndTimesDecimal) {
    char a[EntryIdSize], b[EntryIdSize];
    ASSERT_TRUE(NewEntryId(a));
    ASSERT_TRUE(NewEntryId(b));
    EXPECT_EQ(16u, strlen(a));
    EXPECT_EQ(strspn(a, "0123456789abcdef"), 16u);
    EXPECT_STRNE(a, b);
    char t[EntryChangedSize];
    EntryChangedText(18446744073709551615ull, t);
    EXPECT_STREQ("18446744073709551615", t);
    EntryChangedText(0, t);
    EXPECT_STREQ("0", t);
}

}  // namespace
