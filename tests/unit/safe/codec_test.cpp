// The safe file format: what SaveSafeFile writes, byte for byte, and what
// LoadSafeFile makes of well-formed, damaged and malformed files.
#include <gtest/gtest.h>
#include <string.h>

#include "safe/safefile.h"
#include "tests/unit/safe/codec_support.h"

namespace {

const char Password[] = "correct horse";

std::string Nul(const std::string& text) { return text + std::string(1, '\0'); }

struct CodecTest : ::testing::Test {
    ScratchDir scratch;
    std::string safe = scratch.File("user.SAFE");
    StringList list;

    // entries as the file holds them, in the code page; the program holds
    // them in UTF-8.
    bool Save(const Entries& entries, const char* password = Password) {
        StringList source;
        FillList(source, Utf8Entries(entries));
        return SaveSafeFile(safe.c_str(), source, password);
    }
    bool Load(bool keep = true, const char* password = Password) {
        return LoadSafeFile(safe.c_str(), password, keep, list);
    }
    // Loads a file of the given bytes into a list that holds two entries
    // before; returns the load's result.
    bool LoadBytes(const std::string& bytes, const char* password = Password) {
        EXPECT_TRUE(WriteWholeFile(safe, bytes));
        FillList(list, Before());
        return Load(true, password);
    }
    static Entries Before() { return {"old\tentry\tone", "old\tentry\ttwo"}; }
};

TEST_F(CodecTest, EmptyListGivesThe92ByteEmptySafe) {
    ASSERT_EQ(strlen(EmptySafeText), 75u);
    ASSERT_TRUE(Save({}));
    std::string file = ReadWholeFile(safe);
    EXPECT_EQ(file.size(), 92u);
    EXPECT_EQ(file, ReferenceRecord(Nul(EmptySafeText), Password));

    FillList(list, Before());
    ASSERT_TRUE(Load());
    EXPECT_EQ(list.count, 0u);
}

// Sizes of the record for plaintexts around the block size; the file must be
// the one-piece reference, whose pad bytes are zero.
TEST_F(CodecTest, RecordFramingAndZeroPadding) {
    struct Case {
        Entries entries;
        size_t plainLength;
        size_t fileSize;
    } cases[] = {
        {{"a\tb\tc"}, 6, 28},
        {{std::string(29, 'x') + "\t\t"}, 32, 44},
        {{std::string(30, 'x') + "\t\t"}, 33, 60},
        {{"d1\tu1\tp1", "d2\tu2\tp2"}, 8 + 2 + 8 + 1, 4 + 32 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plainLength);
        ASSERT_TRUE(Save(c.entries));
        std::string file = ReadWholeFile(safe);
        std::string plain = Nul(JoinedText(c.entries));
        ASSERT_EQ(plain.size(), c.plainLength);
        EXPECT_EQ(file.size(), c.fileSize);
        EXPECT_EQ(file, ReferenceRecord(plain, Password));
        std::string padded = DecryptRecord(file, Password);
        EXPECT_EQ(padded.substr(0, plain.size()), plain);
        EXPECT_EQ(padded.substr(plain.size()), std::string(padded.size() - plain.size(), '\0'));
        uint32_t total;
        memcpy(&total, file.data() + file.size() - 4, 4);
        EXPECT_EQ(total, file.size());

        ASSERT_TRUE(Load());
        EXPECT_EQ(ListItems(list), Utf8Entries(c.entries));
    }
}

// Plaintexts beyond one chunk are written and read in pieces; the file is
// the same as one written in one piece.
TEST_F(CodecTest, MultiChunkSafeEqualsOnePieceReference) {
    const uint32_t lengths[] = {SafeChunkSize, SafeChunkSize + 1, SafeChunkSize * 2 + SafeChunkSize / 2 + 7};
    for (uint32_t length : lengths) {
        SCOPED_TRACE(length);
        Entries entries = EntriesOfPlainLength(length, length);
        std::string plain = Nul(JoinedText(entries));
        ASSERT_EQ(plain.size(), length);
        ASSERT_TRUE(Save(entries));
        EXPECT_TRUE(ReadWholeFile(safe) == ReferenceRecord(plain, Password));
        ASSERT_TRUE(Load());
        EXPECT_TRUE(ListItems(list) == Utf8Entries(entries));
    }
}

// Separators, lone CRs, the text's end and over-long fields just before, on
// and just after the first chunk boundary.
TEST_F(CodecTest, EntriesAcrossChunkBoundaries) {
    struct Case {
        std::string suffix;
        Entries last;  // what the suffix makes of the entry "a\tb\tc" before it and after it
        bool kept;
    } cases[] = {
        {"\r\nx\ty\tz", {"a\tb\tc", "x\ty\tz"}, true},
        {"\rq\r\nx\ty\tz", {"a\tb\tc\rq", "x\ty\tz"}, true},
        {std::string("\r\0junk", 6), {"a\tb\tc\r"}, true},
        {std::string("\0\r\njunk", 7), {"a\tb\tc"}, true},
        {"\r", {"a\tb\tc\r"}, true},
        // The over-long last field drops "a\tb\tcLLL...".
        {std::string(300, 'L') + "\r\nx\ty\tz", {"x\ty\tz"}, true},
        // Its last field measured across the boundary: 260 bytes are kept, 261 are not.
        {std::string(259, 'L') + "\r\nx\ty\tz", {"a\tb\tc" + std::string(259, 'L'), "x\ty\tz"}, true},
        {std::string(260, 'L') + "\r\nx\ty\tz", {"x\ty\tz"}, true},
        {"\td\r\nx\ty\tz", {}, false},
        {"\r\n", {}, false},
        {"\r\nno tabs\r\nx\ty\tz", {}, false},
    };
    for (uint32_t end : {SafeChunkSize - 2, SafeChunkSize - 1, SafeChunkSize, SafeChunkSize + 1}) {
        // Entries whose text, with "\r\na\tb\tc" after them, ends at `end`.
        Entries prefix = EntriesOfPlainLength(end - 7 + 1, end);
        prefix.push_back("a\tb\tc");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(end) + " " + std::to_string(&c - cases));
            std::string plain = JoinedText(prefix) + c.suffix;
            ASSERT_EQ(plain.size(), end + c.suffix.size());
            EXPECT_EQ(LoadBytes(ReferenceRecord(Nul(plain), Password)), c.kept);
            Entries expected;
            if (c.kept) {
                expected.assign(prefix.begin(), prefix.end() - 1);
                expected.insert(expected.end(), c.last.begin(), c.last.end());
            }
            EXPECT_TRUE(ListItems(list) == Utf8Entries(expected));
        }
    }
}

TEST_F(CodecTest, RoundTripKeepsEveryByteOfEveryField) {
    Entries entries = {
        "\t\t",
        std::string(259, 'D') + "\t" + std::string(259, 'U') + "\t" + std::string(259, 'P'),
        "caf\xE9\t\x80\x81\xFF\tp\xA0ss",
        "lone\rCR\tlone\nLF\tends in CR\r",
        "\nstarts with LF\tx\ty",
    };
    ASSERT_TRUE(Save(entries, "p\xE4ssw\xF6rd"));
    ASSERT_TRUE(Load(true, "p\xE4ssw\xF6rd"));
    EXPECT_EQ(ListItems(list), Utf8Entries(entries));
}

TEST_F(CodecTest, SaveReplacesAnExistingSafe) {
    ASSERT_TRUE(Save({"first\tsave\tx"}));
    ASSERT_TRUE(Save({"second\tsave\ty", "and\tone\tmore"}));
    ASSERT_TRUE(Load());
    EXPECT_EQ(ListItems(list), Utf8Entries((Entries{"second\tsave\ty", "and\tone\tmore"})));
    EXPECT_EQ(FileNames(scratch.path), std::vector<std::string>{"user.SAFE"});
}

TEST_F(CodecTest, BytesBeforeTheRecordAreIgnored) {
    std::string record = ReferenceRecord(Nul("a\tb\tc"), Password);
    EXPECT_TRUE(LoadBytes(std::string("some leading bytes \x01\x02", 21) + record));
    EXPECT_EQ(ListItems(list), Utf8Entries(Entries{"a\tb\tc"}));
}

// Every way a file can fail verification leaves the list as it was.
TEST_F(CodecTest, FailedVerificationLeavesEntriesUntouched) {
    ASSERT_TRUE(Save({"desc\tuser\tpass", "two\tthree\tfour"}));
    const std::string good = ReadWholeFile(safe);
    auto flip = [&](size_t at) {
        std::string s = good;
        s[at] ^= 0x04;
        return s;
    };
    auto withTotal = [&](uint32_t total) {
        std::string s = good;
        memcpy(&s[s.size() - 4], &total, 4);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* password;
    } cases[] = {
        {"wrong password", good, "correct hors"},
        {"password of another case", good, "Correct horse"},
        {"cipher byte changed", flip(4), Password},
        {"last cipher byte changed", flip(good.size() - 9), Password},
        {"checksum changed", flip(good.size() - 8), Password},
        {"cut by one byte", good.substr(0, good.size() - 1), Password},
        {"cut in the blocks", good.substr(0, 20), Password},
        {"shorter than four bytes", good.substr(0, 3), Password},
        {"empty file", "", Password},
        {"total length beyond the file", withTotal((uint32_t)good.size() + 1), Password},
        {"total length of four", withTotal(4), Password},
        {"total length zero", withTotal(0), Password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(LoadBytes(c.bytes, c.password));
        EXPECT_EQ(ListItems(list), Before());
        EXPECT_FALSE(LoadSafeFile(safe.c_str(), c.password, false, list));
    }
    EXPECT_FALSE(LoadSafeFile(scratch.File("missing.SAFE").c_str(), Password, true, list));
    EXPECT_EQ(ListItems(list), Before());
}

// plainLength is outside the checksum: another value with the same number of
// blocks still verifies, and only that many decrypted bytes are used.
TEST_F(CodecTest, PlainLengthDecidesHowMuchTextIsUsed) {
    std::string plain = Nul("ab\tcd\tef");
    EXPECT_TRUE(LoadBytes(ReferenceRecordWithLength(plain, 7, Password)));
    EXPECT_EQ(ListItems(list), Utf8Entries(Entries{"ab\tcd\te"}));
    EXPECT_TRUE(LoadBytes(ReferenceRecordWithLength(plain, 16, Password)));
    EXPECT_EQ(ListItems(list), Utf8Entries(Entries{"ab\tcd\tef"}));
    // More blocks than the record holds: the checksum is read as ciphertext.
    EXPECT_FALSE(LoadBytes(ReferenceRecordWithLength(plain, 17, Password)));
    EXPECT_EQ(ListItems(list), Before());
}

TEST_F(CodecTest, ZeroLengthRecordVerifiesButCannotBeKept) {
    std::string record("\0\0\0\0" "\0\0\0\0" "\x0c\0\0\0", 12);
    ASSERT_TRUE(WriteWholeFile(safe, record));
    EXPECT_TRUE(Load(false));
    EXPECT_FALSE(LoadBytes(record));
    EXPECT_EQ(list.count, 0u);
}

// Verified text whose entries do not split into three fields empties the list.
TEST_F(CodecTest, MalformedEntriesEmptyTheList) {
    const char* texts[] = {
        "a\tb\tc\r\nno tabs",
        "a\tb\tc\td",
        "a\tb",
        "",
        "a\tb\tc\r\n",
        "Build a better mousetrap and the world will beat a chicken on your doorstep.",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(LoadBytes(ReferenceRecord(Nul(text), Password)));
        EXPECT_EQ(list.count, 0u);
    }
}

// The text ends at its first NUL; a lone CR or LF stays inside its entry.
TEST_F(CodecTest, TextEndsAtItsFirstNul) {
    std::string text = std::string("a\tb\tc\r\nd\te\tf\0g\th\ti", 18);
    EXPECT_TRUE(LoadBytes(ReferenceRecord(Nul(text), Password)));
    EXPECT_EQ(ListItems(list), Utf8Entries((Entries{"a\tb\tc", "d\te\tf"})));
    EXPECT_TRUE(LoadBytes(ReferenceRecord(Nul("a\tb\tc\r"), Password)));
    EXPECT_EQ(ListItems(list), Utf8Entries(Entries{"a\tb\tc\r"}));
}

TEST_F(CodecTest, FieldsOver260BytesDropTheirEntry) {
    std::string f260(260, 'x'), f261(261, 'y');
    Entries stored = {
        "keep\tme\t1",
        f260 + "\t" + f260 + "\t" + f260,
        "u\t" + f261 + "\tp",
        f261 + "\t\t",
        "keep\tme\t2",
        "d\tu\t" + f261,
    };
    EXPECT_TRUE(LoadBytes(ReferenceRecord(Nul(JoinedText(stored)), Password)));
    EXPECT_EQ(ListItems(list), Utf8Entries((Entries{"keep\tme\t1", stored[1], "keep\tme\t2"})));
    // Whoever asks learns how many were left out.
    uint32_t dropped = 99;
    StringList counted;
    EXPECT_TRUE(LoadSafeFile(safe.c_str(), Password, true, counted, &dropped));
    EXPECT_EQ(3u, dropped);
    EXPECT_EQ(ListItems(counted), ListItems(list));
    ASSERT_TRUE(Save({"a\tb\tc"}));
    EXPECT_TRUE(LoadSafeFile(safe.c_str(), Password, true, counted, &dropped));
    EXPECT_EQ(0u, dropped);
}

// The safe that reads as empty is only the exact sentence and its NUL.
TEST_F(CodecTest, EmptySafeTextOnlyAsTheWholePlaintext) {
    EXPECT_TRUE(LoadBytes(ReferenceRecord(Nul(EmptySafeText), Password)));
    EXPECT_EQ(list.count, 0u);
    EXPECT_FALSE(LoadBytes(ReferenceRecord(Nul(std::string(EmptySafeText) + "!"), Password)));
    EXPECT_EQ(list.count, 0u);
}

// A safe written by this program on any platform: the committed file must be
// re-created byte for byte and load back.
// The safes that safetool's tests cannot make with safetool itself: what
// they hold, and that the codec writes them byte for byte.
TEST_F(CodecTest, SafetoolFixturesAreWhatTheCodecWrites) {
    struct Fixture {
        const char* name;
        Entries entries;
        Entries loaded;
    } fixtures[] = {
        {"linebreaks.SAFE",
         {"Mail\tal\tpw1", "Notes\tline one\nline two\tpw2", "Old\tuser\tp\rw3", "Bank\tal\tpw4"},
         {"Mail\tal\tpw1", "Notes\tline one\nline two\tpw2", "Old\tuser\tp\rw3", "Bank\tal\tpw4"}},
        {"dropped.SAFE",
         {"Mail\tal\tpw1", "Long\t" + std::string(261, 'u') + "\tp",
          "Full\t" + std::string(260, 'u') + "\tp", "Longer\tu\t" + std::string(300, 'p')},
         {"Mail\tal\tpw1", "Full\t" + std::string(260, 'u') + "\tp"}},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(std::string(HC_FIXTURE_DIR) + "/" + f.name, &bytes));
        ASSERT_TRUE(Save(f.entries, "pw"));
        EXPECT_TRUE(ReadWholeFile(safe) == bytes);
        EXPECT_TRUE(LoadBytes(bytes, "pw"));
        EXPECT_EQ(ListItems(list), Utf8Entries(f.loaded));
    }
}

TEST_F(CodecTest, GoldenSafeIsRecreatedByteForByte) {
    const Entries entries = {
        "Mail\talice@example.org\tS3cr3t!",
        "Bank \xE9pargne\talice\tp\xE4ss w\xF6rd",
        "\t\t",
        "Forum\t" + std::string(40, 'u') + "\t" + std::string(37, 'p'),
    };
    const char* password = "golden \xA7 master";
    std::string golden;
    ASSERT_TRUE(ReadWholeFile(std::string(HC_FIXTURE_DIR) + "/golden.SAFE", &golden));
    ASSERT_TRUE(Save(entries, password));
    EXPECT_TRUE(ReadWholeFile(safe) == golden);
    EXPECT_TRUE(LoadBytes(golden, password));
    EXPECT_EQ(ListItems(list), Utf8Entries(entries));
}

}  // namespace
