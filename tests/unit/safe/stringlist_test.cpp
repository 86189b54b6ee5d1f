/*
 * Checks StringList, a growable array of C strings it owns, and the copy helpers DupString and
 * DupBytes. Many tests build a list with Fill, run an operation and compare what Items reads back;
 * strings the list hands out are freed by the test or given back to a list. Ownership is checked
 * through pointer identity: a string passed with true is stored as it is, one passed with false is
 * copied. The growth tests also read and overwrite the list's count and capacity directly. Tests
 * that make allocations fail exist only when HC_ALLOC_FAILURES is defined.
 */
#include "safe/stringlist.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#ifdef HC_ALLOC_FAILURES
#include "allocfail.h"
#endif

namespace {

// Each item is read as a C string, so one holding a NUL byte would come back cut short; such items
// are compared with memcmp instead.
std::vector<std::string> Items(const StringList& list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.count; ++i)
        out.push_back(list.GetAt(i));
    return out;
}

// The list copies each string, so the vector may be a temporary. A failed ASSERT_TRUE returns from
// this helper only, and the calling test carries on with a partly filled list.
void Fill(StringList& list, const std::vector<std::string>& items)
{
    for (const auto& s : items)
        ASSERT_TRUE(list.Append(s.c_str()));
}

// Takes ownership of s and frees it, so the argument must be a heap string nobody else will free.
// Null becomes "<null>", which makes a failed call show up as a mismatch rather than a crash.
std::string TakeString(char* s)
{
    std::string out = s ? s : "<null>";
    free(s);
    return out;
}

struct SplitCase {
    // Also becomes the test name suffix, so it has to be unique in the table and made of letters
    // and digits.
    const char* name;
    std::string text;
    const char* delimiter;
    std::vector<std::string> pieces;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTable, GivesThePieces)
{
    const SplitCase& c = GetParam();
    StringList list;
    ASSERT_TRUE(list.Split(c.text.c_str(), c.delimiter));
    EXPECT_EQ(Items(list), c.pieces);
}

// A text with n delimiter matches gives n + 1 pieces, empty ones included, so even an empty text
// gives one piece. Matching goes from the left and resumes after each match: "aaa" by "aa" matches
// at 0 and leaves "" and "a", while "aaaa" matches at 0 and 2 and leaves three empty pieces.
INSTANTIATE_TEST_SUITE_P(
    StringList, SplitTable,
    ::testing::Values(
        SplitCase{"TwoFields", "a\tb", "\t", {"a", "b"}},
        SplitCase{"LoneTab", "\t", "\t", {"", ""}},
        SplitCase{"TrailingTab", "a\t", "\t", {"a", ""}},
        SplitCase{"LeadingTab", "\ta", "\t", {"", "a"}},
        SplitCase{"EmptyText", "", "\t", {""}},
        SplitCase{"NoDelimiter", "abc", "\t", {"abc"}},
        SplitCase{"ThreeFields", "desc\tuser\tpass", "\t", {"desc", "user", "pass"}},
        SplitCase{"LoneCrAndLfStay", "a\rb\nc\r\nd", "\r\n", {"a\rb\nc", "d"}},
        SplitCase{"CrLfEmptyMiddle", "a\r\n\r\nb", "\r\n", {"a", "", "b"}},
        SplitCase{"CrLfAtEnd", "a\r\n", "\r\n", {"a", ""}},
        SplitCase{"CrBeforeCrLf", "a\r\r\nb", "\r\n", {"a\r", "b"}},
        SplitCase{"LeftmostNonOverlapping", "aaa", "aa", {"", "a"}},
        SplitCase{"FourAsByTwo", "aaaa", "aa", {"", "", ""}},
        SplitCase{"DelimiterLongerThanText", "ab", "abc", {"ab"}},
        SplitCase{"HighBytes", "\xE9\t\xFF\x80", "\t", {"\xE9", "\xFF\x80"}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Null text differs from empty text: it succeeds with no piece at all, whereas "" adds one empty
// piece. The bound of 10 shows that a null pointer is not read whatever length is claimed.
TEST(StringListSplit, NullTextSucceedsAndAddsNothing)
{
    StringList list;
    list.Append("kept");
    EXPECT_TRUE(list.Split(nullptr, "\t"));
    EXPECT_TRUE(list.SplitBytes(nullptr, "\t", 10));
    // A null text is looked at before the delimiter.
    EXPECT_TRUE(list.Split(nullptr, ""));
    EXPECT_EQ(Items(list), std::vector<std::string>{"kept"});
}

TEST(StringListSplit, EmptyDelimiterFailsAndAddsNothing)
{
    StringList list;
    list.Append("kept");
    EXPECT_FALSE(list.Split("a\tb", ""));
    EXPECT_FALSE(list.SplitBytes("a\tb", "", 3));
    EXPECT_EQ(Items(list), std::vector<std::string>{"kept"});
}

TEST(StringListSplit, BoundAndNulEndTheText)
{
    struct Case {
        // Held as std::string with an explicit length where needed, because a plain literal would
        // end at its first NUL. It must have at least bound bytes, since the loop copies that many
        // from it.
        std::string bytes;
        uint32_t bound;
        const char* delimiter;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a\tb\tc", 3, "\t", {"a", "b"}},
        {"a\tb\tc", 2, "\t", {"a", ""}},
        {"a\tb\tc", 0, "\t", {""}},
        // A delimiter that would run past the bound is not recognised.
        {"a\r\nb", 2, "\r\n", {"a\r"}},
        {std::string("a\tb\0c\td", 7), 7, "\t", {"a", "b"}},
        {std::string("\0\t", 2), 2, "\t", {""}},
    };
    for (const Case& c : cases) {
        StringList list;
        // The bytes are copied to a buffer of exactly the bound, so a read
        // past it is caught by the sanitizers.
        std::vector<char> buffer(c.bytes.begin(), c.bytes.begin() + c.bound);
        // An empty vector's data() may be null, and null text adds no pieces, so a bound of 0
        // passes "" to get the single empty piece expected.
        ASSERT_TRUE(list.SplitBytes(c.bound ? buffer.data() : "", c.delimiter, c.bound));
        EXPECT_EQ(Items(list), c.pieces) << "bound " << c.bound;
    }
}

TEST(StringListSplit, AppendsAfterExistingItems)
{
    StringList list;
    Fill(list, {"x", "y"});
    ASSERT_TRUE(list.Split("a\tb\tc", "\t"));
    EXPECT_EQ(Items(list), (std::vector<std::string>{"x", "y", "a", "b", "c"}));
}

// Joining with the same delimiter must restore the text exactly, including for "ab" and "a", which
// also occur as ordinary letters in it. The fixed seed makes a failing round repeatable.
TEST(StringListSplit, JoinUndoesSplit)
{
    std::mt19937 rng(7);
    const char alphabet[] = "ab\t\r\n";
    const char* delimiters[] = {"\t", "\r\n", "ab", "a"};
    for (int round = 0; round < 500; ++round) {
        std::string text;
        size_t length = rng() % 40;
        // The modulus 5 leaves out the alphabet's closing NUL, which would otherwise end the text
        // early.
        for (size_t i = 0; i < length; ++i)
            text += alphabet[rng() % 5];
        const char* d = delimiters[rng() % 4];
        StringList list;
        ASSERT_TRUE(list.Split(text.c_str(), d));
        EXPECT_EQ(TakeString(list.Join(d)), text) << "delimiter " << d;
    }
}

TEST(StringListJoin, Cases)
{
    // An empty list joins to an allocated empty string, not null, so null is left to mean failure.
    // A null delimiter acts like an empty one.
    StringList empty;
    char* joined = empty.Join("\t");
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined, "");
    free(joined);
    EXPECT_EQ(TakeString(empty.Join(nullptr)), "");

    StringList one;
    Fill(one, {"only"});
    joined = one.Join("\r\n");
    EXPECT_STREQ(joined, "only");
    // Even a single item is joined into a new string; were it the list's own pointer, the free
    // below would leave the list with a dangling item.
    EXPECT_NE(joined, one.GetAt(0));
    free(joined);

    StringList three;
    Fill(three, {"a", "", "b"});
    EXPECT_EQ(TakeString(three.Join("\r\n")), "a\r\n\r\nb");
    EXPECT_EQ(TakeString(three.Join(nullptr)), "ab");
    EXPECT_EQ(TakeString(three.Join("")), "ab");
    EXPECT_EQ(Items(three), (std::vector<std::string>{"a", "", "b"}));
}

TEST(StringListCollapse, LeavesTheJoinedItemAlone)
{
    StringList list;
    Fill(list, {"a", "b", "c"});
    ASSERT_TRUE(list.Collapse("\t"));
    EXPECT_EQ(Items(list), std::vector<std::string>{"a\tb\tc"});

    // Collapsing an empty list raises its count from 0 to 1, because the empty joined string is
    // stored as an item.
    StringList empty;
    ASSERT_TRUE(empty.Collapse("\t"));
    EXPECT_EQ(Items(empty), std::vector<std::string>{""});
}

// A full list grows to 2 * (count + 1) slots: 0 to 2, 2 to 6, 6 to 14, 14 to 30. Copying and
// ownership-taking appends must follow the same steps.
TEST(StringListGrowth, CapacityRunsFromTheCount)
{
    // Expected capacity after k appends, for k = 1, 2, ...
    const uint32_t expected[] = {2, 2, 6, 6, 6, 6, 14, 14, 14, 14, 14, 14, 14, 14, 30, 30};
    StringList byCopy, byTake;
    EXPECT_EQ(byCopy.items, nullptr);
    EXPECT_EQ(byCopy.capacity, 0u);
    for (uint32_t k = 1; k <= 16; ++k) {
        ASSERT_TRUE(byCopy.AppendBytes("x", 1));
        ASSERT_TRUE(byTake.Append(DupString("y"), true));
        EXPECT_EQ(byCopy.capacity, expected[k - 1]) << k << " appends";
        EXPECT_EQ(byTake.capacity, expected[k - 1]) << k << " appends";
        EXPECT_EQ(byCopy.count, k);
    }
    // Items 17 to 30 fill the existing slots without growth; the 31st finds the list full and
    // gives 2 * 31 = 62.
    for (uint32_t k = 17; k <= 30; ++k)
        ASSERT_TRUE(byCopy.Append("x"));
    EXPECT_EQ(byCopy.capacity, 30u);
    ASSERT_TRUE(byCopy.Append("x"));
    EXPECT_EQ(byCopy.capacity, 62u);
}

// The slot limit is reached by setting the fields directly; the list is
// given back its real state before it is destroyed.
TEST(StringListGrowth, RefusesTwoToTheThirtySlots)
{
    StringList list;
    Fill(list, {"a"});
    char** realItems = list.items;
    const uint32_t realCapacity = list.capacity, realCount = list.count;

    const uint32_t full = (1u << 29) - 1;  // the next capacity would be 2^30
    // From here to the restore the fields claim slots that do not exist. Only EXPECT checks may
    // stand in between, as a failing ASSERT would return early and destroy the list in this state.
    list.capacity = full;
    list.count = full;
    EXPECT_FALSE(list.Grow());
    char* s = DupString("mine");
    EXPECT_FALSE(list.Append(s, true));
    EXPECT_FALSE(list.AppendBytes("b", 1));
    EXPECT_EQ(list.items, realItems);
    EXPECT_EQ(list.capacity, full);
    EXPECT_EQ(list.count, full);
    EXPECT_STREQ(s, "mine");  // still the caller's
    free(s);

    list.capacity = realCapacity;
    list.count = realCount;
}

#ifdef HC_ALLOC_FAILURES
TEST(StringListGrowth, GrowsToJustBelowTheLimit)
{
    StringList list;
    Fill(list, {"a"});
    const uint32_t realCapacity = list.capacity, realCount = list.count;
    // One less than the refused capacity: 2 * (2^29 - 2 + 1) = 2^30 - 2, which passes the limit
    // check and reaches the allocator.
    list.capacity = list.count = (1u << 29) - 2;
    {
        AllocationFailures none(0);
        EXPECT_FALSE(list.Grow());
    }
    // The request was made, for 2^30 - 2 slots, and refused by the heap.
    EXPECT_EQ(LastRefusedSize(), size_t((1u << 30) - 2) * sizeof(char*));
    EXPECT_EQ(list.capacity, (1u << 29) - 2);
    list.capacity = realCapacity;
    list.count = realCount;
}
#endif

TEST(StringListAccess, PastTheEnd)
{
    StringList list;
    EXPECT_EQ(list.PopLast(), nullptr);
    Fill(list, {"a", "b"});
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(UINT32_MAX), nullptr);

    // ExchangeAt past the end returns null and does not take the string even when passed true,
    // unlike ReplaceAt below, which frees it.
    char* s = DupString("s");
    EXPECT_EQ(list.ExchangeAt(2, s, true), nullptr);
    EXPECT_EQ(list.ExchangeAt(2, s, false), nullptr);
    free(s);  // still the caller's

    list.RemoveAt(2);
    list.Truncate(2);
    // Truncating to more than the count changes nothing; it never lengthens the list.
    list.Truncate(5);
    // Handed over past the end, the string is freed by ReplaceAt (a leak
    // here shows under the leak checker).
    list.ReplaceAt(2, DupString("t"), true);
    list.ReplaceAt(2, const_cast<char*>("u"), false);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
}

TEST(StringListAccess, PopLastHandsOverTheItem)
{
    StringList list;
    Fill(list, {"a", "b"});
    // The popped string now belongs to the test. It needs no free here because the append below
    // gives it back, and the equal pointers show that no copy was made on the way.
    char* last = list.PopLast();
    EXPECT_STREQ(last, "b");
    EXPECT_EQ(list.count, 1u);
    // The list takes it back with ownership, as a collapsed entry is moved.
    ASSERT_TRUE(list.Append(last, true));
    EXPECT_EQ(list.GetAt(1), last);
}

TEST(StringListAccess, ExchangeAndReplace)
{
    StringList list;
    Fill(list, {"a", "b", "c"});

    const char* text = "copied";
    // The cast only satisfies the parameter type: with false the literal is copied, never stored
    // or freed. The old item passes to the caller, which must free it.
    char* old = list.ExchangeAt(1, const_cast<char*>(text), false);
    EXPECT_EQ(TakeString(old), "b");
    EXPECT_STREQ(list.GetAt(1), "copied");
    EXPECT_NE(list.GetAt(1), text);

    char* mine = DupString("taken");
    old = list.ExchangeAt(0, mine, true);
    EXPECT_EQ(TakeString(old), "a");
    EXPECT_EQ(list.GetAt(0), mine);

    list.ReplaceAt(2, DupString("z"), true);
    list.ReplaceAt(1, const_cast<char*>("y"), false);
    // Giving a slot its own item back keeps it alive.
    list.ReplaceAt(0, list.GetAt(0), true);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"taken", "y", "z"}));
}

TEST(StringListAccess, AppendAllCopiesEveryItemAfterTheOwn)
{
    StringList list, other;
    Fill(list, {"a"});
    Fill(other, {"b", "", "c"});
    ASSERT_TRUE(list.AppendAll(other));
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_NE(list.items[1], other.items[0]) << "copies, not the other list's strings";
    // An empty source counts as success and adds nothing.
    ASSERT_TRUE(list.AppendAll(StringList()));
    EXPECT_EQ(list.count, 4u);
}

TEST(StringListAccess, RemoveKeepsOrder)
{
    StringList list;
    Fill(list, {"a", "b", "c", "d"});
    // Removes from the middle, then the last item, then the first, as each closes the gap
    // differently.
    list.RemoveAt(1);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "c", "d"}));
    list.RemoveAt(2);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "c"}));
    list.RemoveAt(0);
    EXPECT_EQ(Items(list), std::vector<std::string>{"c"});
}

TEST(StringListAccess, TruncateKeepsSlotsReleaseDropsThem)
{
    StringList list;
    Fill(list, {"a", "b", "c"});
    list.Truncate(1);
    EXPECT_EQ(Items(list), std::vector<std::string>{"a"});
    list.Truncate(0);
    EXPECT_EQ(list.count, 0u);
    // Three appends took the capacity from 0 to 2 to 6, and truncating to nothing keeps that array
    // for reuse.
    EXPECT_EQ(list.capacity, 6u);
    EXPECT_NE(list.items, nullptr);

    Fill(list, {"d"});
    list.Release();
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(list.capacity, 0u);
    EXPECT_EQ(list.count, 0u);
    // A released list is usable again and grows from the start, so one append gives 2 slots, not
    // the earlier 6.
    Fill(list, {"again"});
    EXPECT_EQ(Items(list), std::vector<std::string>{"again"});
    EXPECT_EQ(list.capacity, 2u);
}

TEST(StringListDup, CopiesBytesAsTheyAre)
{
    char* copy = DupBytes("a\0b", 3);
    ASSERT_NE(copy, nullptr);
    // Four bytes are compared for a three-byte copy, to cover the terminator that DupBytes adds. A
    // string comparison would stop at the inner NUL.
    EXPECT_EQ(memcmp(copy, "a\0b\0", 4), 0);
    free(copy);

    copy = DupBytes(nullptr, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], '\0');
    free(copy);

    EXPECT_EQ(TakeString(DupString("\xE9t\xE9")), "\xE9t\xE9");

    StringList list;
    ASSERT_TRUE(list.AppendBytes("x\0y", 3));
    EXPECT_EQ(memcmp(list.GetAt(0), "x\0y\0", 4), 0);
}

#ifdef HC_ALLOC_FAILURES
// Every failure leaves the list as it was, save SplitBytes, which drops only
// its own pieces.
TEST(StringListAllocation, FailuresLeaveTheListAsItWas)
{
    StringList list;
    // Two items fill both slots, so any further append has to grow the array as well as store the
    // item.
    Fill(list, {"a", "b"});
    char** items = list.items;
    {
        // The number is how many allocations may succeed before the rest fail. The limit ends with
        // the block, so later setup such as DupString works again.
        AllocationFailures none(0);
        EXPECT_EQ(DupString("x"), nullptr);
        EXPECT_EQ(DupBytes("x", 1), nullptr);
        EXPECT_FALSE(list.AppendBytes("c", 1));  // the copy fails
        EXPECT_FALSE(list.Append("c"));
        EXPECT_EQ(list.Join("\t"), nullptr);
        EXPECT_FALSE(list.Collapse("\t"));
        EXPECT_EQ(list.ExchangeAt(0, const_cast<char*>("c"), false), nullptr);
        list.ReplaceAt(0, const_cast<char*>("c"), false);
    }
    {
        AllocationFailures growthOnly(1);  // the copy succeeds, growth fails
        EXPECT_FALSE(list.AppendBytes("c", 1));
    }
    char* mine = DupString("mine");
    {
        AllocationFailures none(0);
        EXPECT_FALSE(list.Append(mine, true));
    }
    EXPECT_STREQ(mine, "mine");
    free(mine);

    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(list.items, items);
    EXPECT_EQ(list.capacity, 2u);

    // A copy of a whole list that runs out of memory on its way.
    StringList more;
    Fill(more, {"c", "d"});
    // Two copies plus one growth from 2 slots to 6 need three allocations, so each of these
    // allowances runs out before AppendAll can finish. Items already added must be taken back.
    for (int allowed : {0, 1, 2}) {
        AllocationFailures some(allowed);
        EXPECT_FALSE(list.AppendAll(more)) << allowed;
    }
    EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));

    StringList empty;
    {
        AllocationFailures none(0);
        // Null here means the allocation failed; with memory available an empty list joins to "".
        EXPECT_EQ(empty.Join("\t"), nullptr);
        EXPECT_FALSE(empty.Collapse("\t"));
    }
    EXPECT_EQ(empty.count, 0u);
}

TEST(StringListAllocation, FailedSplitDropsOnlyItsOwnPieces)
{
    StringList list;
    Fill(list, {"x", "y"});
    // Kept to show that the failed split leaves the earlier item itself in place, not an equal
    // copy.
    char* first = list.GetAt(0);
    {
        // First piece, growth to 6 slots and the second piece succeed; the
        // third piece cannot be allocated.
        AllocationFailures after(3);
        EXPECT_FALSE(list.Split("a\tb\tc", "\t"));
    }
    EXPECT_EQ(Items(list), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(list.GetAt(0), first);
    // The same split succeeds once memory is available, giving 2 + 3 = 5 items, so the failure
    // left the list usable.
    ASSERT_TRUE(list.Split("a\tb\tc", "\t"));
    EXPECT_EQ(list.count, 5u);
}
#endif

}  // namespace
