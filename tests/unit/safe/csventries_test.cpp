// CSV import and export: the header layouts that other programs write, the
// quoting and separators of RFC 4180, the encodings, every reason a row is
// refused, duplicates, and export then import giving the same entries.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "safe/csv.h"
#include "safe/csventries.h"
#include "safe/securezero.h"

namespace {

std::vector<std::string> Texts(const StringList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.count; ++i) out.push_back(list.GetAt(i));
    return out;
}

// A CsvImportPlan copied into standard types, so that a test can compare whole lists and a failure
// prints their contents.
struct Planned {
    CsvPlanResult result;
    std::vector<std::string> added;
    uint32_t skipped;
    std::vector<std::string> refused;  // as DescribeRefusedRow says them
    std::vector<std::string> columns;
};

// Plans an import of csv into a safe already holding the entries in safe. An entry is one string:
// description, user name and password joined by tabs. Length is passed along with the data, so a
// NUL inside csv reaches the parser.
Planned Plan(const std::string& csv, const std::vector<std::string>& safe = {}) {
    StringList safeEntries;
    for (const std::string& e : safe) safeEntries.Append(e.c_str());
    CsvImportPlan plan;
    Planned out;
    out.result = PlanCsvImport(csv.data(), csv.size(), safeEntries, plan);
    out.added = Texts(plan.add);
    out.skipped = plan.skipped;
    // Each refused row becomes its message, so one comparison covers the line number, the field
    // and the reason.
    for (uint32_t i = 0; i < plan.refusedCount; ++i) {
        char line[200];
        DescribeRefusedRow(plan.refused[i], line, sizeof line);
        out.refused.push_back(line);
    }
    out.columns = Texts(plan.columns);
    return out;
}

// A fixture that cannot be read does not fail here: the text naming its path is returned, and the
// calling test plans that text as if it were CSV.
std::string ReadFixture(const std::string& name) {
    std::string path = std::string(HC_FIXTURE_DIR) + "/csv/" + name;
    char* data = nullptr;
    size_t length = 0;
    if (!ReadCsvFile(path.c_str(), &data, &length)) return "(cannot read " + path + ")";
    // The copy has to be taken first, as the buffer is wiped and then freed. The caller owns what
    // ReadCsvFile hands out.
    std::string text(data, length);
    SecureZero(data, length);
    free(data);
    return text;
}

// Entries are in tab-joined form, so two tabs in a row mean an empty user name, as in the entry
// for shop.example.
struct LayoutCase {
    const char* file;
    std::vector<std::string> added;
    std::vector<std::string> refused;
};

TEST(CsvImport, ReadsTheHeaderLayoutsOfOtherProgramsExports) {
    const LayoutCase cases[] = {
        {"name-url-username-password-note.csv",
         {"Bank\tfrank\ts3cret", "Mail\tfrank@mail.example\tpa,ss"}, {}},
        // No description column: the host of the web address stands for it.
        {"url-username-password-realm-guid-times.csv",
         {"accounts.example.com\tfrank\ts3cret", "shop.example\t\tonly-a-password"}, {}},
        {"title-url-username-password-notes-otp.csv",
         {"Bank\tfrank\ts3cret", "Forum\tfred\tsay \"hi\""}, {}},
        // UTF-8 with a byte order mark, kept in the code page; a note with
        // no user name or password is refused.
        {"folder-favorite-type-name-login.csv",
         {"Caf\xE9\tfrank\tp\x80ss"},
         {"line 3: it has neither a user name nor a password"}},
        {"url-username-password-totp-extra-name-grouping.csv",
         {"Bank\tfrank\ts3cret"},
         {"line 3: it has neither a user name nor a password"}},
        {"title-url-username-password-otp-favorite.csv", {"Bank\tfrank\ts3cret"}, {}},
        {"username-username2-title-password-category.csv", {"Bank\tfrank\ts3cret"}, {}},
        // The user name falls back to the e-mail where the user name is empty.
        {"type-name-url-email-username-password-vault.csv",
         {"Bank\tfrank@bank.example\ts3cret", "Mail\tfrank\tm41l"}, {}},
        {"semicolon-name-url-username-password.csv",
         {"Bank\tfrank\ts3;cret", "Mail\tfrank\tm41l"}, {}},
    };
    // The trace names the fixture in any failure. A wrong result ends the whole test, because the
    // lists of an unready plan would say nothing; differing lists are reported and the next
    // fixture still runs.
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.file);
        Planned p = Plan(ReadFixture(c.file));
        ASSERT_EQ(CsvPlanReady, p.result);
        EXPECT_EQ(c.added, p.added);
        EXPECT_EQ(c.refused, p.refused);
        EXPECT_EQ(0u, p.skipped);
    }
}

struct TextCase {
    const char* what;
    std::string csv;
    std::vector<std::string> added;
    std::vector<std::string> refused;
};

// Entries come out in code page 1252 and in fixed field order, whatever the file used. The UTF-8
// bytes E2 82 AC (the euro sign) become 80 and C5 A1 becomes 9A. In the case that is not UTF-8, E9
// is followed by a comma, which no UTF-8 sequence allows, so the bytes are kept as they are. The
// short row Bank,pw under name,password,username gives Bank, an empty user name, then pw.
TEST(CsvImport, QuotingSeparatorsAndEncodings) {
    const TextCase cases[] = {
        {"quoted commas, doubled quotes and a line break in an unused column",
         "name,username,password,note\r\n\"Bank, main\",\"fr\"\"ank\",\"a,b\",\"x\r\ny\"\r\nMail,m,p,\r\n",
         {"Bank, main\tfr\"ank\ta,b", "Mail\tm\tp"}, {}},
        {"letter case and spaces around the column names, LF line ends, no last line end",
         "  NAME ,User Name,PASS\nBank,frank,pw", {"Bank\tfrank\tpw"}, {}},
        {"semicolons, with commas in the fields",
         "title;login;password\nBank, main;frank;a,b\n", {"Bank, main\tfrank\ta,b"}, {}},
        {"blank lines hold no row", "name,user,password\n\nBank,frank,pw\n\n\n", {"Bank\tfrank\tpw"}, {}},
        {"a short row leaves its last columns empty", "name,password,username\nBank,pw\n", {"Bank\t\tpw"}, {}},
        {"UTF-8 without a byte order mark", "name,user,password\nCaf\xC3\xA9,fran\xC3\xA7ois,\xE2\x82\xAC\xC5\xA1\n",
         {"Caf\xE9\tfran\xE7ois\t\x80\x9A"}, {}},
        {"not UTF-8: the bytes are already the code page's", "name,user,password\nCaf\xE9,fran\xE7ois,\x80pw\n",
         {"Caf\xE9\tfran\xE7ois\t\x80pw"}, {}},
        {"CR alone ends a line", "name,user,password\rBank,frank,pw\r", {"Bank\tfrank\tpw"}, {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        Planned p = Plan(c.csv);
        ASSERT_EQ(CsvPlanReady, p.result);
        EXPECT_EQ(c.added, p.added);
        EXPECT_EQ(c.refused, p.refused);
    }
}

TEST(CsvImport, RefusesEachRowTheSafeCannotHoldWithItsLineAndReason) {
    // One character over the limit of 260, while the next string is exactly at it and must be
    // kept.
    std::string longField(261, 'x');
    std::string longest(260, 'y');
    // The first literal is split before 123 because a hex escape swallows every hex digit that
    // follows it. The unclosed quote must stay in the last row, since such a field runs on to the
    // end of the file.
    std::string csv =
        "name,username,password\n"
        "Cyrillic,frank,\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C" "123\n"  // line 2
        "\xE6\x97\xA5\xE6\x9C\xAC,frank,pass\n"                                   // line 3
        "Shop \xCE\xA9mega,frank,pass\n"                                           // line 4: no look-alike
        "Long," + longField + ",pass\n"                                            // line 5
        "Tab,\"fr\tank\",pass\n"                                                   // line 6
        "\"Two\nlines\",frank,pass\n"                                              // lines 7 and 8
        "Nothing,,\n"                                                              // line 9
        "Longest," + longest + ",pass\n"                                           // line 10: kept
        "Emoji,frank,\xF0\x9F\x94\x91\n"                                          // line 11
        "Open,frank,\"never closed\n";                                             // line 12
    Planned p = Plan(csv);
    ASSERT_EQ(CsvPlanReady, p.result);
    EXPECT_EQ(std::vector<std::string>({"Longest\t" + longest + "\tpass"}), p.added);
    // Each row gives a single message, and for text the safe cannot hold it names the first such
    // character: D0 BF is U+043F, the first letter of that password.
    EXPECT_EQ(std::vector<std::string>({
                  "line 2: the password holds U+043F, which the safe cannot hold",
                  "line 3: the description holds U+65E5, which the safe cannot hold",
                  "line 4: the description holds U+03A9, which the safe cannot hold",
                  "line 5: the user name is longer than 260 characters",
                  "line 6: the user name holds a tab or a line break",
                  "line 7: the description holds a tab or a line break",
                  "line 9: it has neither a user name nor a password",
                  "line 11: the password holds U+1F511, which the safe cannot hold",
                  "line 12: a quoted field is not closed before the end of the file",
              }),
              p.refused);
}

TEST(CsvImport, ANulByteRefusesItsRow) {
    const char bytes[] = "name,username,password\nBank,fr\0ank,pw\nMail,m,p\n";
    // The length is given because building the string from the array alone would stop at the NUL
    // inside it. The 1 taken off is the terminator the compiler adds.
    std::string csv(bytes, sizeof bytes - 1);
    Planned p = Plan(csv);
    ASSERT_EQ(CsvPlanReady, p.result);
    EXPECT_EQ(std::vector<std::string>({"Mail\tm\tp"}), p.added);
    EXPECT_EQ(std::vector<std::string>({"line 2: a field holds a NUL byte"}), p.refused);
}

// A duplicate means the whole entry matches. The Mail row is in the safe already and the third row
// repeats the first, which makes 2 skipped; the last row differs only in its password and is
// added.
TEST(CsvImport, SkipsRowsTheSafeHoldsOrAnEarlierRowGave) {
    Planned p = Plan("name,username,password\nBank,frank,pw\nMail,m,p\nBank,frank,pw\nBank,frank,other\n",
                     {"Mail\tm\tp", "Shop\ts\tq"});
    ASSERT_EQ(CsvPlanReady, p.result);
    EXPECT_EQ(std::vector<std::string>({"Bank\tfrank\tpw", "Bank\tfrank\tother"}), p.added);
    EXPECT_EQ(2u, p.skipped);
}

TEST(CsvImport, AFileWithNoPasswordColumnIsRefusedNamingItsColumns) {
    Planned p = Plan("name,url,username,notes\nBank,https://bank.example,frank,\n");
    EXPECT_EQ(CsvPlanNoPasswordColumn, p.result);
    // The column names are filled in although the plan is not ready, so the caller can show what
    // the file did hold.
    EXPECT_EQ(std::vector<std::string>({"name", "url", "username", "notes"}), p.columns);
    EXPECT_TRUE(p.added.empty());
}

TEST(CsvImport, EmptyFilesAndAHeaderAlone) {
    EXPECT_EQ(CsvPlanNoHeader, Plan("").result);
    // A byte order mark alone counts as an empty file, and blank lines alone do not make a header.
    // A header without rows is different: the plan is ready and has nothing to add.
    EXPECT_EQ(CsvPlanNoHeader, Plan("\xEF\xBB\xBF").result);
    EXPECT_EQ(CsvPlanNoHeader, Plan("\r\n\r\n").result);
    Planned header = Plan("name,username,password\r\n");
    EXPECT_EQ(CsvPlanReady, header.result);
    EXPECT_TRUE(header.added.empty());
    EXPECT_TRUE(header.refused.empty());
}

// The url column is written but left empty, as an entry has no such field. Quotes go around fields
// with a comma, a quote, a semicolon or a leading space; the byte 80 turns into the three UTF-8
// bytes E2 82 AC.
TEST(CsvExport, WritesUtf8WithAByteOrderMarkAndQuotesWhereNeeded) {
    StringList entries;
    entries.Append("Bank, main\tfr\"ank\t\x80uro");
    entries.Append(" Padded\tsemi;colon\tplain");
    entries.Append("Caf\xE9\t\t");
    char* text = nullptr;
    size_t length = 0;
    ASSERT_TRUE(ExportCsvText(entries, &text, &length));
    std::string csv(text, length);
    // The text holds passwords, so it is wiped before it is freed; the caller owns the buffer.
    SecureZero(text, length);
    free(text);
    EXPECT_EQ(
        "\xEF\xBB\xBFname,url,username,password\r\n"
        "\"Bank, main\",,\"fr\"\"ank\",\xE2\x82\xACuro\r\n"
        "\" Padded\",,\"semi;colon\",plain\r\n"
        "Caf\xC3\xA9,,,\r\n",
        csv);
}

TEST(CsvExport, ImportingAnExportGivesBackTheSameEntries) {
    StringList entries;
    // Picked for what a round trip could lose: outer spaces, separators and quotes, bytes above
    // 7F, and entries with empty fields.
    const char* texts[] = {
        "Bank, main\tfr\"ank\t\x80uro \"quoted\"",
        " Padded \tsemi;colon\t, comma first",
        "Caf\xE9\tfran\xE7ois\t\xFF\xA0\x9F",
        "Only a user\tfrank\t",
        "\t\tonly a password",
    };
    for (const char* t : texts) entries.Append(t);
    char* text = nullptr;
    size_t length = 0;
    ASSERT_TRUE(ExportCsvText(entries, &text, &length));
    StringList none;
    CsvImportPlan plan;
    EXPECT_EQ(CsvPlanReady, PlanCsvImport(text, length, none, plan));
    SecureZero(text, length);
    free(text);
    // Compared after the CSV text was wiped and freed, so the plan must hold its own copies and
    // not point into that text.
    EXPECT_EQ(Texts(entries), Texts(plan.add));
    EXPECT_EQ(0u, plan.refusedCount);
    // Against the safe it came from, nothing is new.
    CsvImportPlan again;
    // Reuses text and length, which is why the first buffer had to be freed before this call. With
    // the same entries passed as the safe, all 5 rows count as skipped.
    ASSERT_TRUE(ExportCsvText(entries, &text, &length));
    EXPECT_EQ(CsvPlanReady, PlanCsvImport(text, length, entries, again));
    SecureZero(text, length);
    free(text);
    EXPECT_EQ(0u, again.add.count);
    EXPECT_EQ(5u, again.skipped);
}

TEST(CsvFile, WriteReplacesTheFileWholeAndReadGivesItBack) {
    std::string dir = ::testing::TempDir();
    std::string path = dir + "csvfile_test_export.csv";
    ASSERT_TRUE(WriteCsvFile(path.c_str(), "old", 3));
    // The second write goes over an existing file, and the read below must give just its 10 bytes
    // with nothing of the first.
    ASSERT_TRUE(WriteCsvFile(path.c_str(), "new,longer", 10));
    char* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(ReadCsvFile(path.c_str(), &data, &length));
    EXPECT_EQ("new,longer", std::string(data, length));
    free(data);
    // A missing file makes the read return false; data was freed just above and is not used again.
    EXPECT_FALSE(ReadCsvFile((dir + "csvfile_test_missing.csv").c_str(), &data, &length));
    remove(path.c_str());
}

}  // namespace
