// A change made again on entries that someone else changed meanwhile: each
// kind of change against each kind of change made elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "safe/safechange.h"

namespace {

typedef std::vector<std::string> Texts;

void Fill(StringList& list, const Texts& texts) {
    list.Truncate(0);
    for (const std::string& t : texts) ASSERT_TRUE(list.Append(t.c_str()));
}

Texts Items(const StringList& list) {
    Texts texts;
    for (uint32_t i = 0; i < list.count; ++i) texts.push_back(list.items[i]);
    return texts;
}

SafeChange* MakeChange(ChangeKind kind, const Texts& texts) {
    SafeChange* change = new SafeChange;
    change->kind = kind;
    Fill(change->texts, texts);
    return change;
}

const std::string E1 = "Bank\talice\tb1", E2 = "Mail\tal\tm2", E3 = "Shop\tal\ts3";
const std::string E1Mine = "Bank\talice\tmine", E1Theirs = "Bank\talice\ttheirs";
const std::string E2Theirs = "Mail\tal\ttheirs";
const std::string Y = "Club\tmember\ty", X = "Forum\tme\tx";
const Texts Base = {E1, E2, E3};

// The entries as someone else left them, each from Base.
struct Elsewhere {
    const char* name;
    Texts now;
};
const Elsewhere Others[] = {
    {"nothing", Base},
    {"added Y", {E1, E2, E3, Y}},
    {"edited E1", {E1Theirs, E2, E3}},
    {"edited E2", {E1, E2Theirs, E3}},
    {"deleted E1", {E2, E3}},
    {"deleted E2", {E1, E3}},
    {"deleted everything", {}},
};
const size_t OtherCount = sizeof Others / sizeof Others[0];

struct Mine {
    const char* name;
    ChangeKind kind;
    Texts texts;
    // What each change of Others becomes with this one made on it, and the
    // descriptions of edits that had to be added.
    Texts results[OtherCount];
    Texts lost[OtherCount];
};

TEST(RebaseTest, EachKindOfChangeOnEachKindOfChangeElsewhere) {
    const Mine mine[] = {
        {"add X", ChangeAdd, {X},
         {{E1, E2, E3, X}, {E1, E2, E3, Y, X}, {E1Theirs, E2, E3, X}, {E1, E2Theirs, E3, X},
          {E2, E3, X}, {E1, E3, X}, {X}},
         {}},
        // An edit of an entry changed or deleted elsewhere is added, and said.
        {"edit E1", ChangeReplace, {E1, E1Mine},
         {{E1Mine, E2, E3}, {E1Mine, E2, E3, Y}, {E1Theirs, E2, E3, E1Mine}, {E1Mine, E2Theirs, E3},
          {E2, E3, E1Mine}, {E1Mine, E3}, {E1Mine}},
         {{}, {}, {"Bank"}, {}, {"Bank"}, {}, {"Bank"}}},
        // A delete skips what is gone and keeps what was changed elsewhere.
        {"delete E1", ChangeDelete, {E1},
         {{E2, E3}, {E2, E3, Y}, {E1Theirs, E2, E3}, {E2Theirs, E3}, {E2, E3}, {E3}, {}},
         {}},
        {"delete E1 and E2", ChangeDelete, {E1, E2},
         {{E3}, {E3, Y}, {E1Theirs, E3}, {E2Theirs, E3}, {E3}, {E3}, {}},
         {}},
    };
    for (const Mine& m : mine) {
        for (size_t i = 0; i < OtherCount; ++i) {
            SCOPED_TRACE(std::string(m.name) + " on " + Others[i].name);
            StringList entries, lost;
            Fill(entries, Others[i].now);
            SafeChange* change = MakeChange(m.kind, m.texts);
            EXPECT_TRUE(ApplyChange(entries, *change, &lost));
            EXPECT_EQ(m.results[i], Items(entries));
            EXPECT_EQ(m.lost[i], Items(lost));
            FreeChange(change);
        }
    }
}

TEST(RebaseTest, SeveralChangesAreMadeInTheirOrder) {
    ChangeList changes;
    ASSERT_TRUE(changes.Push(NewAddChange(X.c_str())));
    ASSERT_TRUE(changes.Push(NewReplaceChange(X.c_str(), Y.c_str())));
    StringList deleted;
    Fill(deleted, {E2});
    ASSERT_TRUE(changes.Push(NewDeleteChange(deleted)));
    StringList entries, lost;
    Fill(entries, {E1Theirs, E2, E3});
    EXPECT_TRUE(ApplyChanges(entries, changes, &lost));
    EXPECT_EQ((Texts{E1Theirs, E3, Y}), Items(entries));
    EXPECT_EQ(Texts{}, Items(lost));
}

TEST(RebaseTest, EqualEntriesAreTakenOneByOne) {
    // Two equal entries: deleting one leaves the other; deleting two texts
    // of which only one is there leaves none and touches nothing else.
    StringList entries;
    Fill(entries, {E1, E2, E1});
    StringList one;
    Fill(one, {E1});
    SafeChange* change = NewDeleteChange(one);
    ASSERT_TRUE(ApplyChange(entries, *change, nullptr));
    EXPECT_EQ((Texts{E2, E1}), Items(entries));
    FreeChange(change);

    Fill(one, {E1, E1, E1});
    change = NewDeleteChange(one);
    ASSERT_TRUE(ApplyChange(entries, *change, nullptr));
    EXPECT_EQ((Texts{E2}), Items(entries));
    FreeChange(change);

    // A replace takes the first of equal entries and leaves the second.
    Fill(entries, {E1, E2, E1});
    change = NewReplaceChange(E1.c_str(), E1Mine.c_str());
    ASSERT_TRUE(ApplyChange(entries, *change, nullptr));
    EXPECT_EQ((Texts{E1Mine, E2, E1}), Items(entries));
    FreeChange(change);
}

TEST(RebaseTest, ADeleteOfManyEntriesTakesEachOnce) {
    StringList entries, removed;
    Texts all, expected;
    for (int i = 0; i < 5000; ++i) {
        std::string e = "Site" + std::to_string(i % 2500) + "\tu\tp";  // each text twice
        all.push_back(e);
        if (i >= 2500 && i % 3 == 0) removed.Append(e.c_str());
    }
    Fill(entries, all);
    SafeChange* change = NewDeleteChange(removed);
    ASSERT_TRUE(ApplyChange(entries, *change, nullptr));
    // Of each pair, the first one is removed.
    for (int i = 0; i < 5000; ++i) {
        bool gone = i < 2500 && (i + 2500) % 3 == 0;
        if (!gone) expected.push_back(all[i]);
    }
    EXPECT_EQ(expected, Items(entries));
    FreeChange(change);
}

TEST(RebaseTest, TheInverseTakesAChangeBack) {
    const struct {
        const char* name;
        ChangeKind kind;
        Texts texts;
        Texts after;  // Base with the change made
    } cases[] = {
        {"add", ChangeAdd, {X}, {E1, E2, E3, X}},
        {"edit", ChangeReplace, {E2, E1Mine}, {E1, E1Mine, E3}},
        {"delete", ChangeDelete, {E1, E3}, {E2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringList entries;
        Fill(entries, Base);
        SafeChange* change = MakeChange(c.kind, c.texts);
        ASSERT_TRUE(ApplyChange(entries, *change, nullptr));
        EXPECT_EQ(c.after, Items(entries));
        SafeChange* inverse = InverseChange(*change);
        ASSERT_NE(nullptr, inverse);
        ASSERT_TRUE(ApplyChange(entries, *inverse, nullptr));
        // The same entries again; a deleted entry comes back at the end.
        Texts back = Items(entries);
        Texts base = Base;
        std::sort(back.begin(), back.end());
        std::sort(base.begin(), base.end());
        EXPECT_EQ(base, back);
        FreeChange(change);
        FreeChange(inverse);
    }
}

TEST(RebaseTest, AChangeListKeepsItsOrder) {
    ChangeList list;
    for (const char* text : {"1\t\t", "2\t\t", "3\t\t"}) ASSERT_TRUE(list.Push(NewAddChange(text)));
    ASSERT_EQ(3u, list.count);
    SafeChange* last = list.PopLast();
    ASSERT_NE(nullptr, last);
    EXPECT_STREQ("3\t\t", last->texts.items[0]);
    FreeChange(last);
    EXPECT_STREQ("1\t\t", list.items[0]->texts.items[0]);
    EXPECT_STREQ("2\t\t", list.items[1]->texts.items[0]);
    list.Clear();
    EXPECT_EQ(nullptr, list.PopLast());
}

}  // namespace
