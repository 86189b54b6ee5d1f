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
    Add("\xE9t\xE9\tbob\tPW");      // 2: bytes above 127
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
        "\xE9t\xE9\tbob\t\xFF",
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

    for (int mode = 0; mode <= 5; ++mode) {
        SortKeys keys;
        ASSERT_TRUE(keys.Build(entries, mode));
        for (intptr_t a = -1; a <= n; ++a)
            for (intptr_t b = -1; b <= n; ++b)
                ASSERT_EQ(CompareEntries(entries, a, b, mode), keys.Compare(a, b))
                    << "mode " << mode << ", entries " << a << " and " << b;
        for (intptr_t a = 0; a < n; ++a)
            for (intptr_t b = 0; b < n; ++b)
                ASSERT_EQ(CompareEntries(entries, a, b, mode),
                          CompareEntryTexts(texts[(size_t)a].c_str(), texts[(size_t)b].c_str(), mode))
                    << "mode " << mode << ", texts " << a << " and " << b;
    }
    EXPECT_EQ(0, CompareEntryTexts("a", "b", 6));
    // The cut-off: equal within the bytes kept.
    EXPECT_EQ(0, CompareEntries(entries, 10, 11, 0));
    EXPECT_EQ(0, CompareEntries(entries, 10, 12, 2));
    EXPECT_EQ(1, CompareEntries(entries, 10, 13, 4));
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
