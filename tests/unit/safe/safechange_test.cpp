// A change made again on entries that someone else changed meanwhile: each
// kind of change against each kind of change made elsewhere.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "safe/safechange.h"
#ifdef HC_ALLOC_FAILURES
#include "tests/unit/safe/allocfail.h"
#endif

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

// What making a change tells of the edits that were added, into lost.
ChangeOutcome LostEditsTo(StringList* lost) {
    ChangeOutcome outcome;
    outcome.lostEdits = lost;
    return outcome;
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
const std::string Y = "Club\tmember\ty", X = "Forum\tme\tx", XTheirs = "Forum\tme\ttheirs";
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
    // The same change made there too.
    {"made the same edit of E1", {E1Mine, E2, E3}},
    {"added X too", {E1, E2, E3, X}},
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
        // An entry that is there already is not added twice.
        {"add X", ChangeAdd, {X},
         {{E1, E2, E3, X}, {E1, E2, E3, Y, X}, {E1Theirs, E2, E3, X}, {E1, E2Theirs, E3, X},
          {E2, E3, X}, {E1, E3, X}, {X}, {E1Mine, E2, E3, X}, {E1, E2, E3, X}},
         {}},
        // An edit of an entry changed or deleted elsewhere is added, and said,
        // unless the same edit stands there already.
        {"edit E1", ChangeReplace, {E1, E1Mine},
         {{E1Mine, E2, E3}, {E1Mine, E2, E3, Y}, {E1Theirs, E2, E3, E1Mine}, {E1Mine, E2Theirs, E3},
          {E2, E3, E1Mine}, {E1Mine, E3}, {E1Mine}, {E1Mine, E2, E3}, {E1Mine, E2, E3, X}},
         {{}, {}, {"Bank"}, {}, {"Bank"}, {}, {"Bank"}, {}, {}}},
        // A delete skips what is gone and keeps what was changed elsewhere.
        {"delete E1", ChangeDelete, {E1},
         {{E2, E3}, {E2, E3, Y}, {E1Theirs, E2, E3}, {E2Theirs, E3}, {E2, E3}, {E3}, {},
          {E1Mine, E2, E3}, {E2, E3, X}},
         {}},
        {"delete E1 and E2", ChangeDelete, {E1, E2},
         {{E3}, {E3, Y}, {E1Theirs, E3}, {E2Theirs, E3}, {E3}, {E3}, {}, {E1Mine, E3}, {E3, X}},
         {}},
    };
    for (const Mine& m : mine) {
        for (size_t i = 0; i < OtherCount; ++i) {
            SCOPED_TRACE(std::string(m.name) + " on " + Others[i].name);
            StringList entries, lost;
            Fill(entries, Others[i].now);
            SafeChange* change = MakeChange(m.kind, m.texts);
            EXPECT_TRUE(MakeChange(entries, *change, LostEditsTo(&lost)));
            EXPECT_EQ(m.results[i], Items(entries));
            EXPECT_EQ(m.lost[i], Items(lost));
            FreeChange(change);
        }
    }
}

// What each change comes to on entries as they are now: the entries, the
// edits that had to be added, the entries a strict change (an Undo or a
// Redo) left as it found them, and the part of the change that was made.
TEST(RebaseTest, WhatEachChangeMakesAndLeavesAlone) {
    const struct Case {
        const char* name;
        Texts now;
        ChangeKind kind;
        Texts texts;
        bool strict;
        Texts after, lost, leftAlone;
        ChangeKind madeKind;
        Texts made;
    } cases[] = {
        {"edit", Base, ChangeReplace, {E1, E1Mine}, false,
         {E1Mine, E2, E3}, {}, {}, ChangeReplace, {E1, E1Mine}},
        {"edit of an entry deleted there", {E2, E3}, ChangeReplace, {E1, E1Mine}, false,
         {E2, E3, E1Mine}, {"Bank"}, {}, ChangeAdd, {E1Mine}},
        {"edit made there too", {E1Mine, E2, E3}, ChangeReplace, {E1, E1Mine}, false,
         {E1Mine, E2, E3}, {}, {}, ChangeReplace, {}},
        {"add of an entry there", {E1, E2, E3, X}, ChangeAdd, {X}, false,
         {E1, E2, E3, X}, {}, {}, ChangeAdd, {}},
        {"add of two, one there", {E1, E2, E3, X}, ChangeAdd, {X, Y}, false,
         {E1, E2, E3, X, Y}, {}, {}, ChangeAdd, {Y}},
        {"add of one text twice, there once", {E1, X}, ChangeAdd, {X, X}, false,
         {E1, X, X}, {}, {}, ChangeAdd, {X}},
        {"delete of two, one gone", {E2, E3}, ChangeDelete, {E1, E2}, false,
         {E3}, {}, {}, ChangeDelete, {E2}},
        // An Undo or a Redo: an entry that is not as the change left it is
        // left as it is, and named.
        {"strict edit", {E1Mine, E2, E3}, ChangeReplace, {E1Mine, E1}, true,
         {E1, E2, E3}, {}, {}, ChangeReplace, {E1Mine, E1}},
        {"strict edit of an entry changed there", {E1Theirs, E2, E3}, ChangeReplace, {E1Mine, E1}, true,
         {E1Theirs, E2, E3}, {}, {"Bank"}, ChangeReplace, {}},
        {"strict edit of an entry deleted there", {E2, E3}, ChangeReplace, {E1Mine, E1}, true,
         {E2, E3}, {}, {"Bank"}, ChangeReplace, {}},
        {"strict edit made there too", {E1, E2, E3}, ChangeReplace, {E1Mine, E1}, true,
         {E1, E2, E3}, {}, {}, ChangeReplace, {}},
        {"strict delete of an entry changed there", {E1, E2, E3, XTheirs}, ChangeDelete, {X}, true,
         {E1, E2, E3, XTheirs}, {}, {"Forum"}, ChangeDelete, {}},
        {"strict delete of two, one gone", {E1, X, E3}, ChangeDelete, {X, Y}, true,
         {E1, E3}, {}, {"Club"}, ChangeDelete, {X}},
        {"strict add of an entry there", Base, ChangeAdd, {E1}, true,
         Base, {}, {}, ChangeAdd, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringList entries, lost, leftAlone;
        ChangeList made;
        Fill(entries, c.now);
        SafeChange* change = MakeChange(c.kind, c.texts);
        change->strict = c.strict;
        change->serial = 7;
        ChangeOutcome outcome;
        outcome.lostEdits = &lost;
        outcome.leftAlone = &leftAlone;
        outcome.made = &made;
        EXPECT_TRUE(MakeChange(entries, *change, outcome));
        EXPECT_EQ(c.after, Items(entries));
        EXPECT_EQ(c.lost, Items(lost));
        EXPECT_EQ(c.leftAlone, Items(leftAlone));
        ASSERT_EQ(1u, made.count);
        EXPECT_EQ(c.madeKind, made.items[0]->kind);
        EXPECT_EQ(c.made, Items(made.items[0]->texts));
        EXPECT_EQ(7u, made.items[0]->serial);
        EXPECT_EQ(c.made.empty(), EmptyChange(*made.items[0]));
        FreeChange(change);
    }
}

TEST(RebaseTest, EveryChangeOfAListGetsItsMadePart) {
    ChangeList changes, made;
    StringList deleted;
    Fill(deleted, {E2});
    ASSERT_TRUE(changes.Push(NewAddChange(X.c_str())));
    ASSERT_TRUE(changes.Push(NewDeleteChange(deleted)));
    ASSERT_TRUE(changes.Push(NewReplaceChange(E3.c_str(), Y.c_str())));
    for (uint32_t i = 0; i < changes.count; ++i) changes.items[i]->serial = 10 + i;
    StringList entries;
    Fill(entries, {E1, X});
    ChangeOutcome outcome;
    outcome.made = &made;
    EXPECT_TRUE(MakeChanges(entries, changes, outcome));
    EXPECT_EQ((Texts{E1, X, Y}), Items(entries));
    ASSERT_EQ(3u, made.count);
    EXPECT_EQ(Texts{}, Items(made.items[0]->texts)) << "X was there";
    EXPECT_EQ(Texts{}, Items(made.items[1]->texts)) << "E2 was gone";
    EXPECT_EQ(ChangeAdd, made.items[2]->kind) << "the edit of a gone entry was added";
    EXPECT_EQ(Texts{Y}, Items(made.items[2]->texts));
    for (uint32_t i = 0; i < made.count; ++i) EXPECT_EQ(10 + i, made.items[i]->serial);
}

TEST(RebaseTest, AChangeIsNamedByItsKindAndItsEntry) {
    const std::string longName(40, 'n');
    const struct {
        ChangeKind kind;
        Texts texts;
        std::string name;  // empty: nothing to name
    } cases[] = {
        {ChangeAdd, {X}, "Add of Forum"},
        {ChangeAdd, {X, Y, E1}, "Add of 3 Entries"},
        {ChangeDelete, {E1}, "Delete of Bank"},
        {ChangeDelete, {E1, E2}, "Delete of 2 Entries"},
        {ChangeReplace, {E1, E2Theirs}, "Edit of Mail"},  // by what the entry became
        {ChangeAdd, {"\tu\tp"}, "Add of 1 Entry"},
        {ChangeReplace, {E1, "\tu\tp"}, "Edit of 1 Entry"},
        {ChangeDelete, {longName + "\tu\tp"}, "Delete of " + longName.substr(0, 32) + "..."},
        {ChangeAdd, {}, ""},
        {ChangeDelete, {}, ""},
        {ChangeReplace, {E1}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SafeChange* change = MakeChange(c.kind, c.texts);
        char name[80] = "x";
        EXPECT_EQ(!c.name.empty(), DescribeChange(*change, name, sizeof name));
        EXPECT_EQ(c.name, std::string(name));
        // A small buffer gets as much as fits, always ended.
        char small[8];
        memset(small, 'z', sizeof small);
        DescribeChange(*change, small, sizeof small);
        EXPECT_LT(strlen(small), sizeof small);
        FreeChange(change);
    }
}

// Native only: the Windows build links operator new in statically, and its
// nothrow form ends the program there when the heap refuses, as a change
// comes from it.
#if defined(HC_ALLOC_FAILURES) && !defined(_WIN32)
// Wherever memory runs out, making a change says so and frees what it held;
// with enough memory it comes to the whole result.
TEST(RebaseTest, AChangeThatRunsOutOfMemorySaysSo) {
    const struct {
        const char* name;
        ChangeKind kind;
        Texts texts;
        bool strict;
        Texts after;
    } cases[] = {
        {"add of two, one there", ChangeAdd, {X, E1}, false, {E1, E2, E3, X}},
        {"edit", ChangeReplace, {E1, E1Mine}, false, {E1Mine, E2, E3}},
        {"edit of an entry gone", ChangeReplace, {Y, X}, false, {E1, E2, E3, X}},
        {"strict edit of an entry gone", ChangeReplace, {Y, X}, true, {E1, E2, E3}},
        {"strict delete of two, one gone", ChangeDelete, {E2, Y}, true, {E1, E3}},
    };
    for (const auto& c : cases) {
        bool whole = false;
        for (int allowed = 0; !whole; ++allowed) {
            SCOPED_TRACE(std::string(c.name) + ", allocations allowed: " + std::to_string(allowed));
            ASSERT_LT(allowed, 200);
            StringList entries, lost, leftAlone;
            ChangeList made;
            Fill(entries, Base);
            SafeChange* change = MakeChange(c.kind, c.texts);
            change->strict = c.strict;
            ChangeOutcome outcome;
            outcome.lostEdits = &lost;
            outcome.leftAlone = &leftAlone;
            outcome.made = &made;
            {
                AllocationFailures failures(allowed);
                whole = MakeChange(entries, *change, outcome);
            }
            if (whole) {
                EXPECT_EQ(c.after, Items(entries));
                EXPECT_EQ(1u, made.count);
            }
            FreeChange(change);
        }
    }
}
#endif

TEST(RebaseTest, SeveralChangesAreMadeInTheirOrder) {
    ChangeList changes;
    ASSERT_TRUE(changes.Push(NewAddChange(X.c_str())));
    ASSERT_TRUE(changes.Push(NewReplaceChange(X.c_str(), Y.c_str())));
    StringList deleted;
    Fill(deleted, {E2});
    ASSERT_TRUE(changes.Push(NewDeleteChange(deleted)));
    StringList entries, lost;
    Fill(entries, {E1Theirs, E2, E3});
    EXPECT_TRUE(MakeChanges(entries, changes, LostEditsTo(&lost)));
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
    ASSERT_TRUE(MakeChange(entries, *change, ChangeOutcome()));
    EXPECT_EQ((Texts{E2, E1}), Items(entries));
    FreeChange(change);

    Fill(one, {E1, E1, E1});
    change = NewDeleteChange(one);
    ASSERT_TRUE(MakeChange(entries, *change, ChangeOutcome()));
    EXPECT_EQ((Texts{E2}), Items(entries));
    FreeChange(change);

    // A replace takes the first of equal entries and leaves the second.
    Fill(entries, {E1, E2, E1});
    change = NewReplaceChange(E1.c_str(), E1Mine.c_str());
    ASSERT_TRUE(MakeChange(entries, *change, ChangeOutcome()));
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
    ASSERT_TRUE(MakeChange(entries, *change, ChangeOutcome()));
    // Of each pair, the first one is removed.
    for (int i = 0; i < 5000; ++i) {
        bool gone = i < 2500 && (i + 2500) % 3 == 0;
        if (!gone) expected.push_back(all[i]);
    }
    EXPECT_EQ(expected, Items(entries));
    FreeChange(change);
}

TEST(TextTallyTest, EachTextIsTakenAsOftenAsTheListHoldsIt) {
    // Text k is there k % 4 times; every text is asked for four times.
    StringList list;
    Texts asked;
    for (int k = 0; k < 3000; ++k) {
        std::string text = "Site" + std::to_string(k) + "\tu\tp";
        for (int n = 0; n < k % 4; ++n) ASSERT_TRUE(list.Append(text.c_str()));
        asked.push_back(text);
    }
    ASSERT_TRUE(list.Append(""));
    TextTally tally;
    ASSERT_TRUE(tally.Build(list));
    for (int k = 0; k < 3000; ++k)
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(n < k % 4, tally.Take(asked[(size_t)k].c_str())) << asked[(size_t)k] << " taken " << n;
    EXPECT_TRUE(tally.Take(""));
    EXPECT_FALSE(tally.Take(""));
    EXPECT_FALSE(tally.Take("Site1\tu\tq")) << "a text not there";

    StringList none;
    ASSERT_TRUE(tally.Build(none));
    EXPECT_FALSE(tally.Take("Site1\tu\tp")) << "built again, from an empty list";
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
        ASSERT_TRUE(MakeChange(entries, *change, ChangeOutcome()));
        EXPECT_EQ(c.after, Items(entries));
        change->serial = 3;
        SafeChange* inverse = InverseChange(*change);
        ASSERT_NE(nullptr, inverse);
        EXPECT_EQ(3u, inverse->serial) << "the inverse is tied to its change";
        ASSERT_TRUE(MakeChange(entries, *inverse, ChangeOutcome()));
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

TEST(RebaseTest, ChangesAsMadeAreTakenBackToTheEntriesBefore) {
    const Texts base = {E1, E2, E1, E3};
    const struct {
        const char* name;
        std::vector<std::pair<ChangeKind, Texts>> changes;
    } cases[] = {
        {"an add", {{ChangeAdd, {E1Mine}}}},
        {"a delete of one of two equal entries", {{ChangeDelete, {E1}}}},
        {"a delete of both", {{ChangeDelete, {E1, E1}}}},
        {"an edit of one of two equal entries", {{ChangeReplace, {E1, E1Mine}}}},
        {"an edit, then a delete of what it made", {{ChangeReplace, {E2, E2Theirs}}, {ChangeDelete, {E2Theirs}}}},
        {"an add of several, one of them there already", {{ChangeAdd, {E3, E1Theirs}}}},
        {"everything, one after another",
         {{ChangeAdd, {E1Mine}}, {ChangeReplace, {E1Mine, E1Theirs}}, {ChangeDelete, {E1, E3}}, {ChangeAdd, {E3}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringList entries;
        Fill(entries, base);
        ChangeList made;
        for (const auto& step : c.changes) {
            SafeChange* change = MakeChange(step.first, step.second);
            // The changes as they were made: an add of an entry there already
            // counts once more, as the program appends every entry it adds.
            if (step.first == ChangeAdd)
                for (const std::string& t : step.second) ASSERT_TRUE(entries.Append(t.c_str()));
            else
                ASSERT_TRUE(MakeChange(entries, *change, ChangeOutcome()));
            ASSERT_TRUE(made.Push(change));
        }
        ASSERT_TRUE(TakeBackChanges(entries, made));
        Texts back = Items(entries), expected = base;
        std::sort(back.begin(), back.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, back);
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
