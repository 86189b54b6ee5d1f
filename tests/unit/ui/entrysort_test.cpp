// Ordering of the entry list: the comparison on a list of entries, the
// cache a sort uses in its place, and the header-click toggle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "safe/safefile.h"
#include "safe/stringlist.h"
#include "ui/entrysort.h"

namespace {

class EntrySortTest : public ::testing::Test {
protected:
    StringList entries;

    void Add(const std::string& entry) { ASSERT_TRUE(entries.Append(entry.c_str())); }
};

TEST_F(EntrySortTest, ComparesTheFieldOfEachModeLikeUnsignedStrcmp) {
    Add("Zeta\tzed\tpw1");          // 0
    Add("alpha\tAdam\tpw2");        // 1
    Add("\xC3\xA9t\xC3\xA9\tbob\tPW");      // 2: beyond ASCII
    Add("Bank\tbob\t");             // 3: empty password
    Add("Banking\tcarol\tpw1");     // 4
    Add("only-description");        // 5: no user name, no password

    struct Case {
        intptr_t a, b, mode;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {0, 1, 0, -1, "upper-case Z before lower-case a"},
        {0, 1, 1, 1, "descending negates"},
        {2, 1, 0, 1, "byte above 127 after every ASCII byte"},
        {2, 0, 1, -1, "descending byte above 127"},
        {3, 4, 0, -1, "a prefix before the longer text"},
        {4, 3, 0, 1, "the longer text after its prefix"},
        {3, 4, 1, 1, "prefix, descending"},
        {1, 0, 2, -1, "user names: Adam before zed"},
        {1, 0, 3, 1, "user names descending"},
        {2, 3, 2, 0, "equal user names, no secondary key"},
        {2, 3, 3, 0, "equal user names descending"},
        {5, 1, 2, -1, "a missing user name is empty"},
        {0, 4, 4, 0, "equal passwords"},
        {3, 0, 4, -1, "empty password first"},
        {2, 1, 4, -1, "PW before pw2"},
        {2, 1, 5, 1, "PW before pw2, descending"},
        {0, 0, 0, 0, "an entry equals itself"},
        {0, 99, 0, 0, "no entry 99"},
        {99, 0, 3, 0, "no entry 99, first"},
        {-1, 0, 0, 0, "negative item data"},
        {0, 1, 6, 0, "mode past the last"},
        {0, 1, -1, 0, "negative mode"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CompareEntries(entries, c.a, c.b, c.mode)) << c.why;
}

TEST_F(EntrySortTest, WithNoEntriesEveryIndexIsMissing) {
    EXPECT_EQ(0, CompareEntries(entries, 0, 1, 0));
    SortKeys keys;
    ASSERT_TRUE(keys.Build(entries, 2));
    EXPECT_EQ(0, keys.Compare(0, 1));
}

// The cache, and the comparison of two texts that places one row in a
// sorted list, must order exactly as the comparison they stand in for, also
// where the fields are cut to the longest a safe keeps, missing, extra or
// empty.
TEST_F(EntrySortTest, CachedKeysAndTextsGiveTheComparisonsResultsForEveryPairAndMode) {
    std::string longA(300, 'x');
    std::string longB = longA;
    longB[280] = 'y';  // differs only past the bytes kept
    std::string longC = longA.substr(0, MaxFieldLength);
    std::string longD = longA.substr(0, MaxFieldLength - 1);
    const std::vector<std::string> texts = {
        "Zeta\tzed\tpw1",
        "alpha\tAdam\tpw2",
        "\xC3\xA9t\xC3\xA9\tbob\t\xC3\xBF",
        "\xE2\x82\xAC\t\xC5\xB8\t\xC3\x9F",
        "\xF0\x9F\x98\x80\t\xD0\x96\t\xC3\xA9",
        "Bank\tbob\t",
        "Banking\tcarol\tpw1",
        "only-description",
        "",
        "\t\t",
        "a\tb\tc\td\te",
        "\t\tpw1",
        longA + "\t" + longA + "\t" + longA,
        longB + "\t" + longB + "\t" + longB,
        longC + "\t" + longC + "\t" + longC,
        longD + "\t" + longD + "\t" + longD,
        "a\t" + longA,
        "a\t\t" + longB,
    };
    for (const std::string& t : texts) Add(t);
    const intptr_t n = (intptr_t)texts.size();

    for (bool codePage : {true, false}) {
        for (int mode = 0; mode <= 5; ++mode) {
            SortKeys keys;
            ASSERT_TRUE(keys.Build(entries, mode, codePage));
            for (intptr_t a = -1; a <= n; ++a)
                for (intptr_t b = -1; b <= n; ++b)
                    ASSERT_EQ(CompareEntries(entries, a, b, mode, codePage), keys.Compare(a, b))
                        << "mode " << mode << ", entries " << a << " and " << b << ", " << codePage;
            for (intptr_t a = 0; a < n; ++a)
                for (intptr_t b = 0; b < n; ++b)
                    ASSERT_EQ(CompareEntries(entries, a, b, mode, codePage),
                              CompareEntryTexts(texts[(size_t)a].c_str(), texts[(size_t)b].c_str(),
                                                mode, codePage))
                        << "mode " << mode << ", texts " << a << " and " << b << ", " << codePage;
        }
    }
    EXPECT_EQ(0, CompareEntryTexts("a", "b", 6));
    // The cut-off of a 1.0 safe: equal within the bytes a 1.0 field keeps.
    EXPECT_EQ(0, CompareEntries(entries, 12, 13, 0));
    EXPECT_EQ(0, CompareEntries(entries, 12, 14, 2));
    EXPECT_EQ(1, CompareEntries(entries, 12, 15, 4));
    // A strong safe's field holds more, and all of it counts.
    EXPECT_EQ(-1, CompareEntries(entries, 12, 13, 0, false));
    EXPECT_EQ(1, CompareEntries(entries, 12, 14, 2, false));
}

// Windows-1252 (the code page of the native build) puts its letters beyond
// ASCII in another order than their code points: a 1.0 safe's rows sort as
// its file's bytes do, a strong safe's by code point.
TEST_F(EntrySortTest, ACodePageSafeSortsByItsBytesAStrongSafeByCodePoints) {
    Add("\xC3\xA9" "a\tu\tp");        // 0: é  (1252: E9, U+00E9)
    Add("\xE2\x82\xAC" "a\tu\tp");    // 1: €  (1252: 80, U+20AC)
    Add("\xC5\xB8" "a\tu\tp");        // 2: Ÿ  (1252: 9F, U+0178)
    Add("\xC3\x9F" "a\tu\tp");        // 3: ß  (1252: DF, U+00DF)
    Add("za\tu\tp");                    // 4: ASCII before them all
    Add("\xC3\xA9" "b\tu\tp");        // 5: é, then a later letter
    struct Order {
        bool codePage;
        std::vector<uint32_t> rows;
    };
    const Order orders[] = {
        {true, {4, 1, 2, 3, 0, 5}},
        {false, {4, 3, 0, 5, 2, 1}},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.codePage ? "code page" : "code points");
        SortKeys keys;
        ASSERT_TRUE(keys.Build(entries, 0, order.codePage));
        for (size_t i = 0; i + 1 < order.rows.size(); ++i) {
            EXPECT_EQ(-1, keys.Compare(order.rows[i], order.rows[i + 1])) << i;
            EXPECT_EQ(-1, CompareEntries(entries, order.rows[i], order.rows[i + 1], 0, order.codePage)) << i;
            EXPECT_EQ(1, CompareEntries(entries, order.rows[i], order.rows[i + 1], 1, order.codePage)) << i;
        }
    }
}

TEST_F(EntrySortTest, KeysAreNotBuiltForAnUnknownMode) {
    Add("a\tb\tc");
    SortKeys keys;
    EXPECT_FALSE(keys.Build(entries, 6));
    EXPECT_FALSE(keys.Build(entries, -1));
}

TEST(SortToggle, HeaderClicksFollowTheToggleRule) {
    // Description three times from the default: ascending, descending, ascending.
    int mode = 2;
    mode = NextSortMode(mode, 0);
    EXPECT_EQ(0, mode);
    mode = NextSortMode(mode, 0);
    EXPECT_EQ(1, mode);
    mode = NextSortMode(mode, 0);
    EXPECT_EQ(0, mode);

    struct Case {
        int mode, column, expected;
    };
    const Case cases[] = {
        {1, 1, 2}, {1, 2, 4}, {2, 1, 3}, {3, 1, 2}, {4, 2, 5}, {5, 2, 4},
        {5, 0, 0}, {0, 2, 4}, {3, -1, 3}, {4, 3, 4}, {1, -1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, NextSortMode(c.mode, c.column))
            << "mode " << c.mode << ", column " << c.column;
}

TEST(SortToggle, StoredModesAreClampedIntoRange) {
    EXPECT_EQ(5, ClampSortMode(9));
    EXPECT_EQ(0, ClampSortMode(-3));
    for (int mode = 0; mode <= 5; ++mode) EXPECT_EQ(mode, ClampSortMode(mode));
    // A re-sort (column -1) keeps the stored mode, then the clamp applies.
    EXPECT_EQ(5, ClampSortMode(NextSortMode(9, -1)));
    EXPECT_EQ(0, ClampSortMode(NextSortMode(-3, -1)));
}

}  // namespace
