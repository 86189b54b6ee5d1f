// The text of a safe in each layout: the 1.0 format's code page at its edge,
// layout 2 of the strong format and its records of deleted entries, and
// layout 1 read and written again as layout 2.
#include <gtest/gtest.h>
#include <string.h>
#include <time.h>

#include <string>

#include "safe/codepage.h"
#include "safe/entryfields.h"
#include "safe/safefile.h"
#include "safe/safetext.h"
#include "safe/strongkey.h"
#include "safe/strongsafe.h"
#include "tests/unit/safe/codec_support.h"

namespace {

const char Password[] = "correct horse";

// Appending the literal "\0" would add nothing, since a C string of that kind has length 0; a
// string built of one zero character does add it. The stored length counts this ending byte.
std::string Nul(const std::string& text) { return text + std::string(1, '\0'); }

struct SafeTextTest : ::testing::Test {
    // The scratch directory must stay declared before the path below: members are initialized in
    // the order of their declaration, and the path is made from it.
    ScratchDir scratch;
    std::string safe = scratch.File("user.SAFE");
    SafeFormat strong;
    StringList list;

    // A fatal failure here makes gtest skip the test body but still run TearDown. The parameters
    // made here serve both the strong saves and WriteLayout.
    void SetUp() override {
        strong.strong = true;
        ASSERT_TRUE(NewStrongParams(64, 1, 1, &strong.params));
    }
    void TearDown() override { ForgetStrongKeys(); }

    // A null format writes the 1.0 safe; a pointer to the fixture's strong format writes layout 2.
    bool Save(const Entries& entries, const SafeFormat* format) {
        StringList source;
        FillList(source, entries);
        return SaveSafeFile(safe.c_str(), source, Password, format);
    }
    // Each load replaces what the fixture's list held, so a test that compares two loads must copy
    // the items out first. Both pointers may be null when the caller doesn't need the format or
    // the count of entries left out.
    bool Load(SafeFormat* format = nullptr, uint32_t* dropped = nullptr) {
        return LoadSafeFile(safe.c_str(), Password, true, list, dropped, format);
    }
    // Writes the record directly because SaveSafeFile cannot produce layout 1: given a format read
    // from such a file, it still writes layout 2. The text must already be in the encoding of the
    // layout asked for, as nothing converts it here.
    bool WriteLayout(uint32_t layout, const std::string& text) {
        std::string plain = Nul(text);
        return WriteStrongRecord(safe.c_str(), plain.data(), plain.size(), Password, strong.params, nullptr,
                                 nullptr, layout);
    }
};

// Every byte the code page maps, in every field: the load gives UTF-8, and
// the save writes the very file again.
TEST_F(SafeTextTest, A10SafeOfEveryByteTheCodePageMapsIsWrittenAgainByteForByte) {
    // Collects the bytes that survive the way to UTF-8 and back as themselves. Zero is left out
    // because it ends the text, and tab, CR and LF because they separate fields and entries. A
    // byte that has no mapping, or that comes back as another, could not be written again
    // unchanged and is skipped.
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        if (b == '\t' || b == '\r' || b == '\n') continue;
        char one = (char)b, utf8[8], back[8];
        uint32_t n = 0, m = 0, refused = 0;
        if (Utf8FromAnsi(&one, 1, utf8, sizeof utf8, &n) && AnsiFromUtf8(utf8, n, back, sizeof back, &m, &refused) &&
            m == 1 && back[0] == one)
            bytes += one;
    }
    // Printable ASCII from 0x20 to 0x7E is 95 bytes, and 0xA0 to 0xFF is 96. Without this floor a
    // conversion that failed for every byte would leave nothing to store and the test would prove
    // nothing.
    ASSERT_GE(bytes.size(), 95u + 96u) << "ASCII and the letters of the code page's upper half at least";
    Entries stored;
    // Pieces of 40 bytes keep each field far below the 260 characters beyond which a load leaves
    // an entry out. With 191 bytes this makes five entries, the last from 31 bytes. The added x
    // and p make the three fields differ, so that fields changing places would show.
    for (size_t at = 0; at < bytes.size(); at += 40) {
        std::string piece = bytes.substr(at, 40);
        stored.push_back(piece + "\t" + piece + "x\t" + "p" + piece);
    }
    // The file comes from ReferenceRecord, not from SaveSafeFile, so a fault shared by the save
    // and the load cannot hide itself.
    std::string file = ReferenceRecord(Nul(JoinedText(stored)), Password);
    ASSERT_TRUE(WriteWholeFile(safe, file));
    SafeFormat format;
    ASSERT_TRUE(Load(&format));
    EXPECT_FALSE(format.strong);
    EXPECT_EQ(ListItems(list), Utf8Entries(stored));
    // A 1.0 load adds no id and no time; entries get those only when they are fitted to the strong
    // format.
    for (uint32_t i = 0; i < list.count; ++i) EXPECT_EQ(EntryFieldCount(list.items[i]), 3);
    ASSERT_TRUE(SaveSafeFile(safe.c_str(), list, Password));
    EXPECT_TRUE(ReadWholeFile(safe) == file) << "the 1.0 safe is byte for byte what it was";

    // The program's text of a letter of the upper half is UTF-8.
    ASSERT_TRUE(WriteWholeFile(safe, ReferenceRecord(Nul("caf\xe9\tu\tp"), Password)));
    ASSERT_TRUE(Load());
    // Byte E9 stands for U+00E9, which UTF-8 splits into C3 (the upper bits, 3) and A9 (the lower
    // six, 0x29).
    EXPECT_EQ(ListItems(list), Entries({"caf\xc3\xa9\tu\tp"}));
}

// The refused save must leave the file alone, and FindTextRefusal must then name the same obstacle
// from the entries alone. Each case ends by saving those entries in the strong format, which shows
// that only the code page stood in the way.
TEST_F(SafeTextTest, A10SaveRefusesACharacterTheCodePageLacksAndSaysWhichAndWhere) {
    ASSERT_TRUE(Save({"Bank\talice\tb1"}, nullptr));
    const std::string before = ReadWholeFile(safe);
    struct Case {
        const char* name;
        Entries entries;
        // Counted from 0, so the Cyrillic case, whose first entry is fine, expects 1.
        uint32_t entry;
        int field;
        // The code point, not its bytes: D0 96 gives 0x10 * 64 + 0x16 = 0x416.
        uint32_t character;
        const char* message;
    } cases[] = {
        {"Cyrillic in a password", {"Bank\talice\tb1", "Mail\tal\tpa\xd0\x96ss"}, 1, FieldPassword, 0x416,
         "The safe cannot keep the character U+0416 of the password of \"Mail\": a strong key keeps every character."},
        {"an emoji in a description", {"Fun \xf0\x9f\x98\x80\tu\tp"}, 0, FieldDescription, 0x1F600,
         "The safe cannot keep the character U+1F600 of the description of \"Fun \xf0\x9f\x98\x80\": a strong key "
         "keeps every character."},
        {"Greek capital omega in a user name", {"Shop\t\xce\xa9mega\tp"}, 0, FieldUserName, 0x3A9,
         "The safe cannot keep the character U+03A9 of the user name of \"Shop\": a strong key keeps every "
         "character."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringList entries;
        FillList(entries, c.entries);
        EXPECT_FALSE(SaveSafeFile(safe.c_str(), entries, Password));
        EXPECT_TRUE(ReadWholeFile(safe) == before) << "the safe stays as it was";
        TextRefusal refusal;
        ASSERT_TRUE(FindTextRefusal(entries, &refusal));
        EXPECT_EQ(refusal.entry, c.entry);
        EXPECT_EQ(refusal.field, c.field);
        EXPECT_EQ(refusal.character, c.character);
        char message[512];
        TextRefusalMessage(entries, refusal, message, sizeof message);
        EXPECT_STREQ(message, c.message);
        // The same entries go into a strong safe as they are.
        ASSERT_TRUE(FitEntriesToFormat(entries, true, 1700000000));
        ASSERT_TRUE(SaveSafeFile(safe.c_str(), entries, Password, &strong));
        ASSERT_TRUE(Load());
        // Compared with the list after fitting, because FitEntriesToFormat changed it in place:
        // the entries now carry ids and times, and these must survive as well.
        EXPECT_EQ(ListItems(list), ListItems(entries));
        // Puts the 1.0 safe back for the next case, which again expects the bytes taken before the
        // loop. This relies on equal entries and an equal password giving an equal file.
        ASSERT_TRUE(Save({"Bank\talice\tb1"}, nullptr));
    }
    StringList plain;
    FillList(plain, {"Bank\talice\tb1", "caf\xc3\xa9\tu\tp"});
    TextRefusal refusal;
    EXPECT_FALSE(FindTextRefusal(plain, &refusal));
}

// Whatever the characters, layout 2 keeps them and the five fields exactly.
TEST_F(SafeTextTest, Layout2KeepsEveryCharacterAndAllFiveFields) {
    // The letter takes two bytes, so this field is 260 characters but 520 bytes. A limit counted
    // in bytes would refuse or cut it.
    std::string cyrillic260;
    for (int i = 0; i < 260; ++i) cyrillic260 += "\xd0\xaf";
    struct Case {
        const char* name;
        const char* fields[5];
    } cases[] = {
        {"Cyrillic", {"\xd0\x9f\xd0\xbe\xd1\x87\xd1\x82\xd0\xb0", "\xd0\xb8\xd0\xb2\xd0\xb0\xd0\xbd",
                      "\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c", "https://\xd0\xbf\xd0\xbe\xd1\x87\xd1\x82\xd0\xb0.example",
                      "\xd0\x97\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x82\xd0\xba\xd0\xb0"}},
        {"Greek", {"\xce\xa4\xcf\x81\xce\xac\xcf\x80\xce\xb5\xce\xb6\xce\xb1", "\xce\xa9mega", "\xce\xb1\xce\xb2\xce\xb3",
                   "", ""}},
        {"CJK", {"\xe9\x8a\x80\xe8\xa1\x8c", "\xe5\xb1\xb1\xe7\x94\xb0", "\xe5\xaf\x86\xe7\xa0\x81", "",
                 "\xe3\x83\xa1\xe3\x83\xa2"}},
        {"emoji with surrogate pairs", {"Fun \xf0\x9f\x98\x80", "u", "\xf0\x9f\x94\x91\xf0\x9f\x90\x89", "", "\xf0\x9f\x8e\x89"}},
        {"combining marks", {"Cafe\xcc\x81", "n\xcc\x83", "a\xcc\x8a\xcc\x81", "", ""}},
        {"right to left", {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7", "p", "", "\xd7\x90 1 \xd7\x91"}},
        {"a field of 260 characters", {"long", cyrillic260.c_str(), "p", "", ""}},
        {"notes of several lines with tabs and backslashes",
         {"Recovery", "al", "pw", "https://example.org/a?b=c",
          "codes:\n\t1111-2222\n\t3333\\4444\n\nC:\\Users\\al\\\\share\n"}},
        {"nothing but the description", {"d", "", "", "", ""}},
    };
    StringList entries;
    for (const Case& c : cases) {
        EntryFields* fields = new EntryFields;
        ClearEntryFields(fields);
        // The order must match that of the texts in Case, since the loop below pairs them by
        // index.
        char* into[5] = {fields->description, fields->userName, fields->password, fields->webAddress, fields->notes};
        for (int i = 0; i < 5; ++i) strcpy(into[i], c.fields[i]);
        char id[EntryIdSize], time[EntryChangedSize];
        ASSERT_TRUE(NewEntryId(id));
        // The loop variable is a reference into the array, so the subtraction gives the index of
        // the case. The nine entries get times from 1700000000 to 1700000008.
        EntryChangedText(1700000000 + (&c - cases), time);
        char* entry = BuildEntryText(*fields, FullFieldCount, id, time);
        ASSERT_NE(entry, nullptr) << c.name;
        ASSERT_TRUE(entries.Append(entry, true));
        delete fields;
    }
    ASSERT_TRUE(SaveSafeFile(safe.c_str(), entries, Password, &strong));
    // The little-endian number at byte 12 of a strong file is its layout.
    EXPECT_EQ(LittleU32(ReadWholeFile(safe), 12), 2u);
    SafeFormat read;
    // Starts at a value the load must overwrite, so a count that was never set cannot pass for
    // zero.
    uint32_t dropped = 9;
    ASSERT_TRUE(Load(&read, &dropped));
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(read.layout, 2u);
    EXPECT_EQ(ListItems(list), ListItems(entries));
    EntryFields* fields = new EntryFields;
    // Equal entry texts alone would not show damage done while BuildEntryText made them, as both
    // lists would carry it. Reading the fields back compares them with the original texts. The one
    // object serves all cases, so an empty field must also clear what the case before left there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ReadEntryFields(list.items[&c - cases], fields));
        EXPECT_STREQ(fields->description, c.fields[0]);
        EXPECT_STREQ(fields->userName, c.fields[1]);
        EXPECT_STREQ(fields->password, c.fields[2]);
        EXPECT_STREQ(fields->webAddress, c.fields[3]);
        EXPECT_STREQ(fields->notes, c.fields[4]);
    }
    ClearEntryFields(fields);
    delete fields;
}

// Layout 1 (code-page text, three fields) still opens: its entries get
// seven fields, the same ids at every load; the next save writes layout 2.
TEST_F(SafeTextTest, Layout1IsReadAndWrittenAgainAsLayout2) {
    // The text is in the code page: E9 and E4 are single bytes here and become C3 A9 and C3 A4 on
    // loading. The last two entries are equal on purpose.
    ASSERT_TRUE(WriteLayout(1, "Bank \xe9pargne\talice\tp\xe4ss\r\nMail\tal\tm2\r\nMail\tal\tm2"));
    SafeFormat read;
    ASSERT_TRUE(Load(&read));
    EXPECT_TRUE(read.strong);
    // The format tells what the file holds, although the entries in memory already have seven
    // fields.
    EXPECT_EQ(read.layout, 1u);
    ASSERT_EQ(list.count, 3u);
    Entries first = ListItems(list);
    EXPECT_EQ(ClassicFields(first), Entries({"Bank \xc3\xa9pargne\talice\tp\xc3\xa4ss", "Mail\tal\tm2", "Mail\tal\tm2"}));
    for (const std::string& e : first) EXPECT_EQ(CheckFullLine(e.data(), (uint32_t)e.size()), LineEntry) << e;
    EXPECT_NE(first[1], first[2]) << "two equal entries are two entries, with ids of their own";
    // The file holds no ids and is not written between the two loads, so ids drawn at random on
    // each load would differ here.
    ASSERT_TRUE(Load());
    EXPECT_EQ(ListItems(list), first) << "the same ids at every load";

    ASSERT_TRUE(SaveSafeFile(safe.c_str(), list, Password, &read));
    EXPECT_EQ(LittleU32(ReadWholeFile(safe), 12), 2u);
    ASSERT_TRUE(Load(&read));
    EXPECT_EQ(read.layout, 2u);
    // The ids given while reading layout 1 are the ones stored; the save does not hand out new
    // ones.
    EXPECT_EQ(ListItems(list), first);
}

// A new master password rewrites a strong file byte for byte in its own
// layout; a 1.0 file given the strong key becomes layout 2, converted.
TEST_F(SafeTextTest, ARekeyKeepsAStrongLayoutAndConvertsA10Safe) {
    const std::string layout1 = "Bank \xe9pargne\talice\tp1";
    ASSERT_TRUE(WriteLayout(1, layout1));
    ASSERT_TRUE(Load());
    Entries before = ListItems(list);
    ASSERT_EQ(RekeySafeFile(safe.c_str(), Password, "new one"), RekeyDone);
    StringList loaded;
    SafeFormat read;
    ASSERT_TRUE(LoadSafeFile(safe.c_str(), "new one", true, loaded, nullptr, &read));
    EXPECT_EQ(read.layout, 1u);
    EXPECT_EQ(ListItems(loaded), before) << "the same text, so the same ids";
    // The number at byte 64 is the length of the text with its ending zero: 21 + 1 = 22 here.
    // Conversion to layout 2 would have made it longer, with UTF-8, an id and a time.
    EXPECT_EQ(LittleU32(ReadWholeFile(safe), 64), layout1.size() + 1);
    ForgetStrongKeys();

    // The second description has 261 characters, one more than a load accepts.
    Entries classic = {"Bank \xe9pargne\talice\tp1", std::string(261, 'u') + "\tx\ty", "Mail\tal\tm2"};
    ASSERT_TRUE(WriteWholeFile(safe, ReferenceRecord(Nul(JoinedText(classic)), Password)));
    // The old and new passwords are equal; passing the strong parameters is what asks for the
    // conversion.
    ASSERT_EQ(RekeySafeFile(safe.c_str(), Password, Password, nullptr, &strong.params), RekeyDone);
    uint32_t dropped = 0;
    ASSERT_TRUE(Load(&read, &dropped));
    EXPECT_TRUE(read.strong);
    EXPECT_EQ(read.layout, 2u);
    EXPECT_EQ(dropped, 1u) << "the entry a load leaves out is still in the file, and still left out";
    EXPECT_EQ(ClassicFields(ListItems(list)), Entries({"Bank \xc3\xa9pargne\talice\tp1", "Mail\tal\tm2"}));
}

// The records of deleted entries: saved with the safe for 90 days, none for
// an entry that is there again, and a load adds the file's to the caller's.
TEST_F(SafeTextTest, RecordsOfDeletedEntriesAreKeptNinetyDaysAndUnited) {
    // The save takes no time as an argument, so the ages below must be counted from the real
    // clock.
    uint64_t now = (uint64_t)time(nullptr);
    Entries kept = FullEntries({"Mail\tal\tm2"});
    StringList deleted;
    ASSERT_TRUE(RecordDeletedEntry(deleted, FullEntry("Old\tu\tp", 7).c_str(), now - 100));
    ASSERT_TRUE(RecordDeletedEntry(deleted, FullEntry("Older\tu\tp", 8).c_str(), now - DeletedRecordSeconds - 100));
    ASSERT_TRUE(RecordDeletedEntry(deleted, kept[0].c_str(), now - 50));  // deleted, then undone
    ASSERT_TRUE(RecordDeletedEntry(deleted, FullEntry("Old\tu\tp", 7).c_str(), now - 10));  // the later time stays
    // Four calls leave three records because the two for "Old" share an id and become one with the
    // later time.
    ASSERT_EQ(deleted.count, 3u);
    ASSERT_TRUE(RecordDeletedEntry(deleted, "a\tb\tc", now));
    EXPECT_EQ(deleted.count, 3u) << "an entry of three fields leaves no record";
    SafeFormat format = strong;
    format.deleted = &deleted;
    ASSERT_TRUE(Save(kept, &format));

    StringList found;
    FillList(found, {"00000000000000aa\t" + std::to_string(now - 5)});
    SafeFormat read;
    read.deleted = &found;
    ASSERT_TRUE(Load(&read));
    EXPECT_EQ(ListItems(list), kept);
    // Of the three records saved, "Older" is past its 90 days and the one for "Mail" belongs to an
    // entry still present, so only "Old" remains, after the caller's own record. Made with the
    // number 7, it has the id ending in 8.
    EXPECT_EQ(ListItems(found), Entries({"00000000000000aa\t" + std::to_string(now - 5),
                                         "0000000000000008\t" + std::to_string(now - 10)}));
    // A 1.0 safe keeps no records.
    StringList none;
    read.deleted = &none;
    ASSERT_TRUE(SaveSafeFile(safe.c_str(), list, Password, nullptr));
    ASSERT_TRUE(Load(&read));
    EXPECT_EQ(none.count, 0u);
}

// The texts Undo and Redo keep follow the entries to another layout: a text
// an entry had becomes what that entry was written as, id and all (the last
// fitting of equal ones); any other is fitted alike wherever it stands; a
// text already of the layout stays.
TEST(FitTextsLikeEntries, TextsBecomeWhatTheirEntriesWereWrittenAs) {
    StringList entries, from, to;
    FillList(entries, {"Bank\talice\tb1", "Mail\tal\tm1", "Bank\talice\tb1"});
    // Item by item, the first list receives the text each entry had and the second the text it was
    // given. FitTextsLikeEntries needs the two as such a pair.
    ASSERT_TRUE(FitEntriesToFormat(entries, true, 1700000000, &from, &to));
    ASSERT_EQ(3u, from.count);
    EXPECT_EQ(ListItems(to), ListItems(entries));
    StringList added, replaced, deleted;
    FillList(added, {"Mail\tal\tm1", "Gone\tu\tg1"});
    FillList(replaced, {"Gone\tu\tg1", "Bank\talice\tb1"});
    FillList(deleted, {"Shop\ts\tp\t\t\t00000000000000a1\t1700000000"});
    StringList* lists[] = {&added, &replaced, &deleted};
    // The time differs from that of the first fitting, so a text fitted afresh instead of looked
    // up in the pair would not equal its entry.
    ASSERT_TRUE(FitTextsLikeEntries(lists, 3, from, to, true, 1700000005));
    EXPECT_STREQ(entries.items[1], added.items[0]);
    EXPECT_STREQ(entries.items[2], replaced.items[1]) << "the later of two equal entries";
    EXPECT_EQ(FullFieldCount, EntryFieldCount(added.items[1]));
    EXPECT_STREQ(added.items[1], replaced.items[0]) << "one text fitted alike in every record";
    for (uint32_t i = 0; i < entries.count; ++i) EXPECT_STRNE(entries.items[i], added.items[1]);
    EXPECT_EQ(Entries({"Shop\ts\tp\t\t\t00000000000000a1\t1700000000"}), ListItems(deleted));

    // And back: the first three fields, as the 1.0 save keeps them.
    StringList back, backFrom, backTo;
    // Works on a copy, because the fitting changes its list in place.
    back.AppendAll(entries);
    ASSERT_TRUE(FitEntriesToFormat(back, false, 1700000010, &backFrom, &backTo));
    StringList* again[] = {&added, &replaced, &deleted};
    ASSERT_TRUE(FitTextsLikeEntries(again, 3, backFrom, backTo, false, 1700000010));
    EXPECT_EQ(Entries({"Mail\tal\tm1", "Gone\tu\tg1"}), ListItems(added));
    EXPECT_EQ(Entries({"Gone\tu\tg1", "Bank\talice\tb1"}), ListItems(replaced));
    // Going back to the 1.0 format also cuts a text that belongs to no entry: its id and time are
    // gone for good.
    EXPECT_EQ(Entries({"Shop\ts\tp"}), ListItems(deleted));
}

// A 1.0 safe keeps an entry whole only without a web address and notes and
// with three fields the code page holds.
TEST(ClassicKeepsEntry, OnlyThreeFieldsOfTheCodePage) {
    const struct {
        // An id and a time do not count against an entry; the second case has both and is kept.
        // Its euro sign is a separate literal from the 5 because a hex escape takes in every hex
        // digit that follows.
        const char* entry;
        bool kept;
    } cases[] = {
        {"Bank\talice\tb1", true},
        {"caf\xc3\xa9\tu\t\xe2\x82\xac" "5\t\t\t00000000000000a1\t1700000000", true},
        {"Bank\talice\tb1\thttps://bank.example\t\t00000000000000a1\t1700000000", false},
        {"Bank\talice\tb1\t\tPIN\\n1234\t00000000000000a1\t1700000000", false},
        {"Bank\talice\tpa\xd0\x96ss\t\t\t00000000000000a1\t1700000000", false},
        {"\xe4\xb8\xad\talice\tb1", false},
        {"Key\talice\t\xf0\x9f\x94\x91\t\t\t00000000000000a1\t1700000000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(c.kept, ClassicKeepsEntry(c.entry));
    }
    // The length counts too: a user name of 261 characters is refused although the code page holds
    // each of them.
    std::string long261(261, 'a');
    EXPECT_FALSE(ClassicKeepsEntry(("Bank\t" + long261 + "\tb1").c_str()));
}

}  // namespace
