// Two versions of a strong safe merged by the ids of their entries: each
// kind of change on either side, the same entry changed on both, a delete
// against an edit in both orders of time, no base, an id the base never
// had, and ids that stand twice in a damaged file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "safe/entryfields.h"
#include "safe/idmerge.h"

namespace {

typedef std::vector<std::string> Texts;

// An entry of seven fields: its id is 16 copies of the digit idDigit.
std::string E(const char* description, const char* password, char idDigit, int changed) {
    // The text runs description, user "al", password, two empty fields, id, time. The three tabs
    // in a row make the two empty fields; with one fewer, the id would stand in the wrong field
    // and CopyEntryField would not find it under FieldId.
    return std::string(description) + "\tal\t" + password + "\t\t\t" + std::string(16, idDigit) + "\t" +
           std::to_string(changed);
}
// The record of the entry of id idDigit deleted at time.
std::string R(char idDigit, int time) { return std::string(16, idDigit) + "\t" + std::to_string(time); }

// The base entries are all changed at 100. The edits below are at 200 or 300 and the delete
// records of the table at 150 or 250, so a row picks which side is later by its choice of
// constants.
const std::string Bank = E("Bank", "b1", '1', 100), Mail = E("Mail", "m2", '2', 100), Shop = E("Shop", "s3", '3', 100);
// Same id and same second, different password: the times cannot decide between these two. The pair
// at 300 is for rows where one side must be later.
const std::string BankMine = E("Bank", "mine", '1', 200), BankTheirs = E("Bank", "theirs", '1', 200);
const std::string BankMineLater = E("Bank", "mine", '1', 300), BankTheirsLater = E("Bank", "theirs", '1', 300);
// Id 4 is not in Base, so these are additions. CardTheirs is the same entry with another password
// and a later time.
const std::string Card = E("Card", "c4", '4', 200), CardTheirs = E("Card", "c4-theirs", '4', 300);
// The same description, user and password as Card under another id and time, as when one entry is
// typed in on two machines.
const std::string CardElsewhere = E("Card", "c4", '5', 250);
// Theirs' version of an entry kept beside mine gets an id of its own,
// written "new" here.
const std::string BankTheirsBeside = E("Bank", "theirs", 'n', 200);
// Club is a different entry that carries Bank's id. ClubBeside is how Seen writes it once the
// merge has given it an id of its own.
const std::string Club = E("Club", "c5", '1', 200), ClubBeside = E("Club", "c5", 'n', 200);
// Constants of one file are initialized in the order they are defined, so Base must stay below the
// entries it copies and above the tables that copy it.
const Texts Base = {Bank, Mail, Shop};

// The first five lists go into MergeByIds and the last four are what it must give. Those four are
// compared sorted, so the order written in a row carries no meaning; the order of mine's entries
// is checked separately in the test.
struct IdMergeCase {
    const char* name;
    Texts base, mine, theirs, mineDeleted, theirsDeleted;
    Texts merged, cameIn, wentAway, bothKept;
};

// With a base, a change on one side wins, and differing changes on both keep both, even at 200
// against 300. Without one, or for an id the base lacks, the later time wins: Bank at 100 gives
// way to BankTheirs at 200, and only a tie keeps both. A delete is weighed against an edit by
// time: an edit at 200 outlives a record of 150 and falls to one of 250. When theirs replaces an
// entry, its text is in cameIn and mine's old text in wentAway.
const IdMergeCase Cases[] = {
    {"nothing changed", Base, Base, Base, {}, {}, Base, {}, {}, {}},
    {"theirs added", Base, Base, {Bank, Mail, Shop, Card}, {}, {}, {Bank, Mail, Shop, Card}, {Card}, {}, {}},
    {"mine added", Base, {Bank, Mail, Shop, Card}, Base, {}, {}, {Bank, Mail, Shop, Card}, {}, {}, {}},
    {"theirs deleted", Base, Base, {Bank, Shop}, {}, {R('2', 150)}, {Bank, Shop}, {}, {Mail}, {}},
    {"mine deleted", Base, {Bank, Shop}, Base, {R('2', 150)}, {}, {Bank, Shop}, {}, {}, {}},
    {"theirs edited", Base, Base, {BankTheirs, Mail, Shop}, {}, {}, {BankTheirs, Mail, Shop}, {BankTheirs},
     {Bank}, {}},
    {"mine edited", Base, {BankMine, Mail, Shop}, Base, {}, {}, {BankMine, Mail, Shop}, {}, {}, {}},
    {"theirs edited back to the base's fields", Base, {BankMine, Mail, Shop}, {E("Bank", "b1", '1', 250), Mail, Shop},
     {}, {}, {BankMine, Mail, Shop}, {}, {}, {}},
    {"both edited alike at other times", Base, {BankMine, Mail, Shop}, {BankMineLater, Mail, Shop}, {}, {},
     {BankMine, Mail, Shop}, {}, {}, {}},
    {"both edited differently", Base, {BankMine, Mail, Shop}, {BankTheirsLater, Mail, Shop}, {}, {},
     {BankMine, Mail, Shop, E("Bank", "theirs", 'n', 300)}, {}, {}, {E("Bank", "theirs", 'n', 300)}},
    {"both edited differently, theirs kept beside before", Base, {BankMine, Mail, Shop, E("Bank", "theirs", 'a', 300)},
     {BankTheirsLater, Mail, Shop}, {}, {}, {BankMine, Mail, Shop, E("Bank", "theirs", 'a', 300)}, {}, {}, {}},
    {"mine deleted, theirs edited later", Base, {Mail, Shop}, {BankTheirs, Mail, Shop}, {R('1', 150)}, {},
     {Mail, Shop, BankTheirs}, {BankTheirs}, {}, {}},
    {"mine deleted, theirs edited before", Base, {Mail, Shop}, {BankTheirs, Mail, Shop}, {R('1', 250)}, {},
     {Mail, Shop}, {}, {}, {}},
    {"mine edited later, theirs deleted", Base, {BankMine, Mail, Shop}, {Mail, Shop}, {}, {R('1', 150)},
     {BankMine, Mail, Shop}, {}, {}, {}},
    {"mine edited before, theirs deleted", Base, {BankMine, Mail, Shop}, {Mail, Shop}, {}, {R('1', 250)},
     {Mail, Shop}, {}, {BankMine}, {}},
    {"an edit and a delete against an add", Base, {BankMine, Shop}, {Bank, Mail, Shop, Card}, {R('2', 150)}, {},
     {BankMine, Shop, Card}, {Card}, {}, {}},
    {"an add against an edit and a delete", Base, {Bank, Mail, Shop, Card}, {BankTheirs, Shop}, {}, {R('2', 150)},
     {BankTheirs, Shop, Card}, {BankTheirs}, {Bank, Mail}, {}},
    {"no base, theirs changed later", {}, {Bank, Mail}, {BankTheirs, Mail}, {}, {}, {BankTheirs, Mail},
     {BankTheirs}, {Bank}, {}},
    {"no base, mine changed later", {}, {BankMineLater, Mail}, {BankTheirs, Mail}, {}, {}, {BankMineLater, Mail},
     {}, {}, {}},
    {"no base, both changed in the same second", {}, {BankMine, Mail}, {BankTheirs, Mail}, {}, {},
     {BankMine, Mail, BankTheirsBeside}, {}, {}, {BankTheirsBeside}},
    {"no base, an id on one side only is an add", {}, {Bank, Mail}, {Mail, Card}, {}, {}, {Bank, Mail, Card},
     {Card}, {}, {}},
    {"no base, a record makes it a delete", {}, {Bank, Mail}, {Mail}, {}, {R('1', 150)}, {Mail}, {}, {Bank}, {}},
    {"an id unknown to the base, theirs later", Base, {Bank, Mail, Shop, Card}, {Bank, Mail, Shop, CardTheirs}, {},
     {}, {Bank, Mail, Shop, CardTheirs}, {CardTheirs}, {Card}, {}},
    {"an id unknown to the base, mine later", Base, {Bank, Mail, Shop, CardTheirs}, {Bank, Mail, Shop, Card}, {},
     {}, {Bank, Mail, Shop, CardTheirs}, {}, {}, {}},
    {"the same entry added on both under two ids", Base, {Bank, Mail, Shop, Card},
     {Bank, Mail, Shop, CardElsewhere}, {}, {}, {Bank, Mail, Shop, Card}, {}, {}, {}},
    {"an id twice in theirs", Base, Base, {Bank, Mail, Shop, Club}, {}, {}, {Bank, Mail, Shop, ClubBeside},
     {ClubBeside}, {}, {}},
    {"an id twice in mine", Base, {Bank, Mail, Shop, Club}, {BankTheirs, Mail, Shop}, {}, {},
     {BankTheirs, Mail, Shop, Club}, {BankTheirs}, {Bank}, {}},
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// type. Failure messages then show the row's name and not the bytes of the struct.
void PrintTo(const IdMergeCase& c, std::ostream* os) { *os << c.name; }

// The ids the inputs of a case hold.
std::set<std::string> KnownIds(const IdMergeCase& c) {
    // Only entries are looked at, not the delete records. An id that stands in a record alone
    // counts as unknown, and Seen would write it as new.
    std::set<std::string> ids;
    for (const Texts* list : {&c.base, &c.mine, &c.theirs})
        for (const std::string& entry : *list) {
            char id[EntryIdSize];
            if (CopyEntryField(entry.c_str(), FieldId, id, sizeof id)) ids.insert(id);
        }
    return ids;
}

// The texts of list, an id none of the inputs had written "new", sorted.
Texts Seen(const StringList& list, const std::set<std::string>& known) {
    // The table cannot foretell the id a merge makes up, so each such id is replaced by sixteen
    // n's, which is what E writes for the digit 'n'. The time behind it stays and is still
    // compared.
    Texts texts;
    for (uint32_t i = 0; i < list.count; ++i) {
        std::string entry = list.items[i];
        char id[EntryIdSize];
        // These are EXPECT and not ASSERT because a function that returns a value cannot use the
        // fatal form.
        EXPECT_TRUE(CopyEntryField(entry.c_str(), FieldId, id, sizeof id));
        EXPECT_EQ(16u, strlen(id)) << entry;
        // The first match is taken, so no description or password in the tables may contain the
        // id's sixteen characters.
        if (!known.count(id)) entry.replace(entry.find(id), 16, std::string(16, 'n'));
        texts.push_back(entry);
    }
    // Sorting comes after the replacement: a made-up id could otherwise put entries with equal
    // leading fields in another order than the expected list has.
    std::sort(texts.begin(), texts.end());
    return texts;
}

// Taken by value, so the constant row of the table is left as it is.
Texts Sorted(Texts texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

// A refused Append returns from Fill only. The test is marked as failed but its caller runs on
// with a shortened list.
void Fill(StringList& list, const Texts& texts) {
    list.Truncate(0);
    for (const std::string& t : texts) ASSERT_TRUE(list.Append(t.c_str()));
}

// A case's name as a test's: its letters and digits, "_" for the rest.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    // GoogleTest accepts only letters, digits and underscores here and needs each name once in a
    // suite, so two rows must differ in more than punctuation. The cast keeps isalnum defined for
    // characters that are negative as char.
    for (const char* p = info.param.name; *p; ++p) name += isalnum((unsigned char)*p) ? *p : '_';
    return name;
}

class IdMerges : public ::testing::TestWithParam<IdMergeCase> {};

// The list deleted goes in with mine's records and comes out with those of both sides, so it is
// read again after the merge, while the expected records are built from the row.
TEST_P(IdMerges, MatchEntriesByIdAndTime) {
    const IdMergeCase& c = GetParam();
    StringList base, mine, theirs, deleted, theirsDeleted;
    Fill(base, c.base);
    Fill(mine, c.mine);
    Fill(theirs, c.theirs);
    Fill(deleted, c.mineDeleted);
    Fill(theirsDeleted, c.theirsDeleted);
    ThreeWayResult out;
    ASSERT_TRUE(MergeByIds(base, mine, theirs, deleted, theirsDeleted, out));
    std::set<std::string> known = KnownIds(c);
    EXPECT_EQ(Sorted(c.merged), Seen(out.merged, known));
    EXPECT_EQ(Sorted(c.cameIn), Seen(out.cameIn, known));
    EXPECT_EQ(Sorted(c.wentAway), Seen(out.wentAway, known));
    EXPECT_EQ(Sorted(c.bothKept), Seen(out.bothKept, known));
    // This holds for the rows with an empty base too: ids and times settle them.
    EXPECT_FALSE(out.noBase) << "nothing is guessed";
    // The records of both sides join, one an id.
    Texts records = c.mineDeleted;
    // Records are compared as whole texts. No row has records on both sides; one that gave the
    // same id two different times would need its expected list worked out by id.
    for (const std::string& r : c.theirsDeleted)
        if (std::find(records.begin(), records.end(), r) == records.end()) records.push_back(r);
    Texts joined;
    for (uint32_t i = 0; i < deleted.count; ++i) joined.push_back(deleted.items[i]);
    EXPECT_EQ(Sorted(records), Sorted(joined));
    // Mine's order holds: its entries still in the merge stand in it as before.
    std::vector<size_t> at;
    // Whole texts are matched, so an entry of mine that was replaced or removed adds no position.
    // Mine of Bank, Mail, Shop, Card merged into BankTheirs, Shop, Card gives 1, 2, which is
    // sorted.
    for (uint32_t i = 0; i < mine.count; ++i)
        for (uint32_t j = 0; j < out.merged.count; ++j)
            if (strcmp(mine.items[i], out.merged.items[j]) == 0) at.push_back(j);
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
}

INSTANTIATE_TEST_SUITE_P(Table, IdMerges, ::testing::ValuesIn(Cases),
                         CaseName<IdMergeCase>);

// Two runs over the same input stand in for two desks. Comparing the whole text of the kept entry
// shows that its new id follows from the input and is not drawn at random. Both record lists are
// empty, so the first run has no records to join into the second one's input.
TEST(IdMerge, AnEntryKeptBesideGetsTheSameIdOnEveryDeskThatMerges) {
    StringList base, mine, theirs, deleted, none;
    Fill(base, Base);
    Fill(mine, {BankMine, Mail, Shop});
    Fill(theirs, {BankTheirs, Mail, Shop});
    ThreeWayResult once, again;
    ASSERT_TRUE(MergeByIds(base, mine, theirs, deleted, none, once));
    ASSERT_TRUE(MergeByIds(base, mine, theirs, deleted, none, again));
    ASSERT_EQ(1u, once.bothKept.count);
    EXPECT_STREQ(once.bothKept.items[0], again.bothKept.items[0]);
    char kept[EntryIdSize], original[EntryIdSize];
    ASSERT_TRUE(CopyEntryField(once.bothKept.items[0], FieldId, kept, sizeof kept));
    ASSERT_TRUE(CopyEntryField(BankTheirs.c_str(), FieldId, original, sizeof original));
    EXPECT_STRNE(original, kept);
    // The ids of the merge are each one entry's.
    std::set<std::string> ids;
    for (uint32_t i = 0; i < once.merged.count; ++i) {
        char id[EntryIdSize];
        ASSERT_TRUE(CopyEntryField(once.merged.items[i], FieldId, id, sizeof id));
        // The insert reports false when the id is already in the set, which would mean two merged
        // entries share it.
        EXPECT_TRUE(ids.insert(id).second) << id;
    }
}

// What a version that another one lacks loses on purpose, and what the
// user is asked about.
struct LackingCase {
    const char* name;
    // The entries in question, the version that lacks them, and its delete records.
    Texts lacking, now, deleted;
    Texts asked;
};

// An entry is asked about unless something later explains its absence. BankMine at 200 is passed
// over when the id now stands at 300, but asked about when it stands at 100. Mail at 100 is
// covered by a record of 150, while BankMineLater at 300 is newer than its record of 250. An entry
// without an id cannot be matched to a record.
const LackingCase LackingCases[] = {
    {"an add the other never had", {Card}, Base, {}, {Card}},
    {"edited elsewhere since", {BankMine}, {BankTheirsLater, Mail, Shop}, {}, {}},
    {"an older version of it put back", {BankMine}, {Bank, Mail, Shop}, {}, {BankMine}},
    {"deleted elsewhere since", {Mail}, {Bank, Shop}, {R('2', 150)}, {}},
    {"changed here after it was deleted elsewhere", {BankMineLater}, {Mail, Shop}, {R('1', 250)}, {BankMineLater}},
    {"an entry of three fields", {"Old\tal\tpw"}, Base, {R('1', 250)}, {"Old\tal\tpw"}},
};

void PrintTo(const LackingCase& c, std::ostream* os) { *os << c.name; }

class LackingEntries : public ::testing::TestWithParam<LackingCase> {};

TEST_P(LackingEntries, AreThoseNotTakenAwayOnPurpose) {
    const LackingCase& c = GetParam();
    StringList lacking, now, deleted, asked;
    Fill(lacking, c.lacking);
    Fill(now, c.now);
    Fill(deleted, c.deleted);
    ASSERT_TRUE(LackingByIds(lacking, now, deleted, asked));
    Texts got;
    for (uint32_t i = 0; i < asked.count; ++i) got.push_back(asked.items[i]);
    // Unlike the merge lists, these are compared unsorted, so a row with several asked entries
    // would have to list them in the order they come out.
    EXPECT_EQ(c.asked, got);
}

INSTANTIATE_TEST_SUITE_P(Table, LackingEntries, ::testing::ValuesIn(LackingCases),
                         CaseName<LackingCase>);

// The new time is now, or one second past the entry's own record if that is not earlier: a record
// of 400 leaves 500, one of 500 gives 501. The record of 900 belongs to id 2 and does not count
// for Bank.
TEST(IdMerge, AnEntryBroughtBackIsChangedAfterItsDelete) {
    struct {
        const char* name;
        Texts deleted;
        uint64_t now;
        std::string expected;
    } cases[] = {
        {"no record", {}, 500, E("Bank", "b1", '1', 500)},
        {"deleted before", {R('1', 400)}, 500, E("Bank", "b1", '1', 500)},
        {"deleted in the same second", {R('1', 500)}, 500, E("Bank", "b1", '1', 501)},
        {"another entry's record", {R('2', 900)}, 500, E("Bank", "b1", '1', 500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringList deleted;
        Fill(deleted, c.deleted);
        char* back = EntryBroughtBackAt(Bank.c_str(), c.now, deleted);
        // A null result must end the test here, since comparing a std::string with a null pointer
        // is undefined.
        ASSERT_TRUE(back);
        EXPECT_EQ(c.expected, back);
        // The text belongs to the caller and is released with free, not delete.
        free(back);
    }
    // The temporary list is gone when this statement ends, while the returned text is read after
    // it.
    char* classic = EntryBroughtBackAt("Old\tal\tpw", 500, StringList());
    ASSERT_TRUE(classic);
    EXPECT_STREQ("Old\tal\tpw", classic) << "no id, no time of its own";
    free(classic);
}

}  // namespace
