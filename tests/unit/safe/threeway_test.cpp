// Two versions of a safe merged against the version both came from: each
// kind of change on either side, the same entry changed on both, a delete
// against an edit, and a base that does not fit.
#include <gtest/gtest.h>

#include <ctype.h>

#include <algorithm>
#include <string>
#include <vector>

#include "safe/threeway.h"

namespace {

// Each string is one whole entry, its fields separated by tabs, so two entries are equal only when
// every field is.
typedef std::vector<std::string> Texts;

// Returns void because ASSERT_TRUE leaves the function with a plain return. A failed append
// therefore ends only this helper, and the calling test runs on with a shorter list.
void Fill(StringList& list, const Texts& texts) {
    // Whatever the list held goes first, so that it ends up with exactly the given texts.
    list.Truncate(0);
    for (const std::string& t : texts) ASSERT_TRUE(list.Append(t.c_str()));
}

// Copies the entries out and sorts the copy, so that a comparison ignores order. Duplicates stay
// in, so an entry merged in twice still fails a test.
Texts Sorted(const StringList& list) {
    Texts texts;
    for (uint32_t i = 0; i < list.count; ++i) texts.push_back(list.items[i]);
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Takes its argument by value and sorts that copy, which leaves the expected lists of the shared
// case table as they are.
Texts Sorted(Texts texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

const std::string Bank = "Bank\talice\tb1", Mail = "Mail\tal\tm2", Shop = "Shop\tal\ts3";
// The same first two fields as Bank with another third one: the cases expect the merge to take
// these as edits of Bank, not as unrelated entries.
const std::string BankMine = "Bank\talice\tmine", BankTheirs = "Bank\talice\ttheirs";
const std::string Card = "Card\tal\tc4", Club = "Club\tal\tc5";
// Must stay below the strings above: objects of one source file are initialized in the order they
// are defined, and both this list and the case table copy those strings.
const Texts Base = {Bank, Mail, Shop};

struct MergeCase {
    const char* name;
    Texts base, mine, theirs;
    // What the merge must report besides its result. In the cases, cameIn holds what only theirs
    // brought, wentAway what theirs removed or replaced, bothKept their version of an entry edited
    // differently on both sides, and lacking this side's adds and edits that theirs does not have.
    Texts merged, cameIn, wentAway, bothKept, lacking;
    // True where the base is empty or shares too little with a side. The merge is then a union:
    // nothing goes away, and lacking stays empty even for entries theirs does not have.
    bool noBase;
};

// In "each side on other entries", mine drops Mail and adds Card while theirs edits Bank and adds
// Club. The result is BankTheirs, Shop, Card and Club; Bank went away, Card is lacking in theirs,
// and the delete of Mail is reported nowhere.
const MergeCase Cases[] = {
    {"nothing changed", Base, Base, Base, Base, {}, {}, {}, {}, false},
    {"theirs added", Base, Base, {Bank, Mail, Shop, Card}, {Bank, Mail, Shop, Card}, {Card}, {}, {}, {}, false},
    {"mine added", Base, {Bank, Mail, Shop, Card}, Base, {Bank, Mail, Shop, Card}, {}, {}, {}, {Card}, false},
    {"both added the same", Base, {Bank, Mail, Shop, Card}, {Bank, Mail, Shop, Card}, {Bank, Mail, Shop, Card},
     {}, {}, {}, {}, false},
    {"theirs deleted", Base, Base, {Bank, Shop}, {Bank, Shop}, {}, {Mail}, {}, {}, false},
    {"mine deleted", Base, {Bank, Shop}, Base, {Bank, Shop}, {}, {}, {}, {}, false},
    {"both deleted", Base, {Bank, Shop}, {Bank, Shop}, {Bank, Shop}, {}, {}, {}, {}, false},
    {"theirs edited", Base, Base, {BankTheirs, Mail, Shop}, {BankTheirs, Mail, Shop}, {BankTheirs}, {Bank}, {},
     {}, false},
    {"mine edited", Base, {BankMine, Mail, Shop}, Base, {BankMine, Mail, Shop}, {}, {}, {}, {BankMine}, false},
    {"both edited alike", Base, {BankMine, Mail, Shop}, {BankMine, Mail, Shop}, {BankMine, Mail, Shop}, {}, {},
     {}, {}, false},
    {"both edited differently", Base, {BankMine, Mail, Shop}, {BankTheirs, Mail, Shop},
     {BankMine, BankTheirs, Mail, Shop}, {}, {}, {BankTheirs}, {BankMine}, false},
    {"mine deleted, theirs edited", Base, {Mail, Shop}, {BankTheirs, Mail, Shop}, {BankTheirs, Mail, Shop},
     {BankTheirs}, {}, {}, {}, false},
    {"mine edited, theirs deleted", Base, {BankMine, Mail, Shop}, {Mail, Shop}, {BankMine, Mail, Shop}, {}, {},
     {}, {BankMine}, false},
    {"an edit and a delete against an add", Base, {BankMine, Shop}, {Bank, Mail, Shop, Card},
     {BankMine, Shop, Card}, {Card}, {}, {}, {BankMine}, false},
    {"each side on other entries", Base, {Bank, Shop, Card}, {BankTheirs, Mail, Shop, Club},
     {BankTheirs, Shop, Card, Club}, {BankTheirs, Club}, {Bank}, {}, {Card}, false},
    {"no base", {}, {Bank, Mail}, {Mail, Card}, {Bank, Mail, Card}, {Card}, {}, {}, {}, true},
    {"a base that shares nothing", {Club, Shop, "Old\ta\tb"}, {Bank, Mail}, {Mail, Card},
     {Bank, Mail, Card}, {Card}, {}, {}, {}, true},
    {"a base that shares too little", {Bank, Mail, Shop, "e4\ta\tb", "e5\ta\tb"},
     {Bank, Mail, Shop, "e4\ta\tb", "e5\ta\tb"},
     {Bank, "t1\ta\tb", "t2\ta\tb", "t3\ta\tb", "t4\ta\tb", "t5\ta\tb"},
     {Bank, Mail, Shop, "e4\ta\tb", "e5\ta\tb", "t1\ta\tb", "t2\ta\tb", "t3\ta\tb", "t4\ta\tb", "t5\ta\tb"},
     {"t1\ta\tb", "t2\ta\tb", "t3\ta\tb", "t4\ta\tb", "t5\ta\tb"}, {}, {}, {}, true},
    {"two of three deleted", Base, Base, {Bank, Card}, {Bank, Card}, {Card}, {Mail, Shop}, {}, {}, false},
};

// GoogleTest finds this by argument type and prints the case's name in place of the raw bytes of
// the struct.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class ThreeWayTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ThreeWayTest, MergesAsEachSideChanged) {
    const MergeCase& c = GetParam();
    StringList base, mine, theirs;
    Fill(base, c.base);
    Fill(mine, c.mine);
    Fill(theirs, c.theirs);
    ThreeWayResult out;
    // Stops here when the merge fails, since the lists in out would then mean nothing.
    ASSERT_TRUE(MergeThreeWays(base, mine, theirs, out));
    EXPECT_EQ(Sorted(out.merged), Sorted(c.merged));
    EXPECT_EQ(Sorted(out.cameIn), Sorted(c.cameIn));
    EXPECT_EQ(Sorted(out.wentAway), Sorted(c.wentAway));
    EXPECT_EQ(Sorted(out.bothKept), Sorted(c.bothKept));
    EXPECT_EQ(Sorted(out.lacking), Sorted(c.lacking));
    EXPECT_EQ(out.noBase, c.noBase);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreeWayTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<MergeCase>& info) {
                             std::string name;
                             // A test name may hold only letters, digits and underscores: "no
                             // base" becomes "no_base". The cast keeps isalnum defined for
                             // negative chars. Two case names must not turn into the same text, as
                             // the names have to be unique.
                             for (const char* p = info.param.name; *p; ++p)
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

// The table compares sorted lists, so the order of the result is checked here alone.
TEST(ThreeWay, MineKeepsItsOrderAndAnEditStaysInPlace) {
    StringList base, mine, theirs;
    Fill(base, {Bank, Mail, Shop});
    Fill(mine, {Shop, Bank, Mail, Card});
    Fill(theirs, {Bank, "Mail\tal\tnew", Shop});
    ThreeWayResult out;
    ASSERT_TRUE(MergeThreeWays(base, mine, theirs, out));
    ASSERT_EQ(out.merged.count, 4u);
    // Mail is third in mine but second in base and theirs, so finding the edited text at index 2
    // shows that mine's order was used.
    EXPECT_STREQ(out.merged.items[2], "Mail\tal\tnew");
    EXPECT_STREQ(out.merged.items[3], Card.c_str());
}

}  // namespace
