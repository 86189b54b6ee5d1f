// CSV import and export: the header layouts that other programs write, the
// quoting and separators of RFC 4180, the encodings, every reason a row is
// refused, duplicates, and export then import giving the same entries.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

#include "safe/csv.h"
#include "safe/csventries.h"
#include "safe/entryfields.h"
#include "safe/securezero.h"

namespace {

// Hands CSV text to the import planner and entries to the exporter, and compares the outcome as
// plain strings. Plan carries most import tests: it builds the safe's list, calls PlanCsvImport
// and turns the resulting plan into the texts a report would show. PlanFull does the same for
// entries of seven fields, whose id and change time ShownOfFull checks and cuts off so that
// expected values need not contain them. Exported runs the other way, and the round-trip tests
// feed its text back into the planner. The last tests write real files and examine their contents
// and who may open them.
std::vector<std::string> Texts(const StringList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.count; ++i) out.push_back(list.GetAt(i));
    return out;
}

// Owns copies of everything, since the plan it is drawn from ends with the call to Plan.
struct Planned {
    CsvPlanResult result;
    std::vector<std::string> added;
    uint32_t skipped;
    std::vector<std::string> refused;  // as DescribeRefusedRow says them
    std::vector<std::string> columns;
    std::string notKept;   // as DescribeNotKept says it
    std::string encoding;  // as DescribeEncoding says it
    std::string strong;    // as DescribeStrongWouldKeep says it
};

// The shown fields of entries of seven fields, as stored (the notes
// escaped), each checked to end with an id of 16 lowercase hexadecimal
// digits and a change time in decimal seconds.
std::vector<std::string> ShownOfFull(const StringList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.count; ++i) {
        std::string text = list.GetAt(i);
        EXPECT_EQ(FullFieldCount, EntryFieldCount(text.c_str())) << text;
        size_t idAt = std::string::npos;
        // Steps over the shown fields so that idAt ends on the tab before the id. In
        // "Mail\tm\tp\t\t" followed by a tab and the id, the tabs stand at 4, 6, 8, 9 and 10;
        // cutting at 10 leaves the five shown fields, the last two empty.
        for (int tabs = 0; tabs < ShownFieldCount; ++tabs) {
            idAt = text.find('\t', idAt + 1);  // npos + 1 is 0
            if (idAt == std::string::npos) break;
        }
        // An entry with too few tabs is passed on whole, so the comparison in the test prints it,
        // and the cuts below are not tried on it.
        if (idAt == std::string::npos) {
            out.push_back(text);
            continue;
        }
        // The id takes the 16 characters after the tab, the next tab stands at idAt + 17 and the
        // time runs from idAt + 18 to the end. A shorter id would draw that tab into the cut and
        // fail the check for hexadecimal digits.
        std::string id = text.substr(idAt + 1, 16), changed = text.substr(idAt + 18);
        EXPECT_EQ(std::string::npos, id.find_first_not_of("0123456789abcdef")) << id;
        EXPECT_EQ(16u, id.size());
        EXPECT_FALSE(changed.empty());
        EXPECT_EQ(std::string::npos, changed.find_first_not_of("0123456789")) << changed;
        out.push_back(text.substr(0, idAt));
    }
    return out;
}

// The plan of csv against the safe's entries, into entries of fieldCount
// fields, as the report says it (the shown fields of entries of seven); the
// planned entries themselves into *added when it is given.
Planned Plan(const std::string& csv, const std::vector<std::string>& safe = {},
             int fieldCount = ClassicFieldCount, StringList* added = nullptr) {
    StringList safeEntries;
    for (const std::string& e : safe) safeEntries.Append(e.c_str());
    CsvImportPlan plan;
    Planned out;
    // The size is passed along with the data, so a NUL byte inside the text reaches the planner
    // instead of ending it.
    out.result = PlanCsvImport(csv.data(), csv.size(), safeEntries, fieldCount, plan);
    out.added = fieldCount == FullFieldCount ? ShownOfFull(plan.add) : Texts(plan.add);
    out.skipped = plan.skipped;
    for (uint32_t i = 0; i < plan.refusedCount; ++i) {
        char line[200];
        DescribeRefusedRow(plan.refused[i], line, sizeof line);
        out.refused.push_back(line);
    }
    out.columns = Texts(plan.columns);
    // The text is allocated for the caller, who frees it; null means that memory ran out, which
    // the substitute text makes visible in a failed comparison.
    char* notKept = DescribeNotKept(plan);
    out.notKept = notKept != nullptr ? notKept : "(no memory)";
    free(notKept);
    // One buffer serves two descriptions in turn, so the first is copied into out before the
    // second overwrites it.
    char text[200];
    DescribeEncoding(plan, text, sizeof text);
    out.encoding = text;
    DescribeStrongWouldKeep(plan, text, sizeof text);
    out.strong = text;
    // Comes last because it takes the entries out of the plan: done before out.added is filled,
    // the texts would be read from the caller's former list.
    if (added != nullptr) added->Exchange(plan.add);
    return out;
}

std::string ReadFixture(const std::string& name) {
    std::string path = std::string(HC_FIXTURE_DIR) + "/csv/" + name;
    char* data = nullptr;
    size_t length = 0;
    // The substitute text has no password column, so a test that plans it stops at its check for
    // CsvPlanReady.
    if (!ReadCsvFile(path.c_str(), &data, &length)) return "(cannot read " + path + ")";
    std::string text(data, length);
    // The buffer holds passwords, so it is wiped before it is freed; the returned string is a
    // separate copy.
    SecureZero(data, length);
    free(data);
    return text;
}

struct LayoutCase {
    const char* file;
    std::vector<std::string> added;
    std::vector<std::string> refused;
};

// Columns are found by the names in the header, whatever their position or number. Each file gives
// entries of three fields, and the zero for skipped shows that no row was taken for a repeat.
TEST(CsvImport, ReadsTheHeaderLayoutsOfOtherProgramsExports) {
    const LayoutCase cases[] = {
        {"name-url-username-password-note.csv",
         {"Bank\tfrank\ts3cret", "Mail\tfrank@mail.example\tpa,ss"}, {}},
        // No description column: the host of the web address stands for it.
        {"url-username-password-realm-guid-times.csv",
         {"accounts.example.com\tfrank\ts3cret", "shop.example\t\tonly-a-password"}, {}},
        {"title-url-username-password-notes-otp.csv",
         {"Bank\tfrank\ts3cret", "Forum\tfred\tsay \"hi\""}, {}},
        // UTF-8 with a byte order mark; a note with no user name or
        // password is refused.
        {"folder-favorite-type-name-login.csv",
         {"Caf\xC3\xA9\tfrank\tp\xE2\x82\xACss"},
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

// A quoted field may hold the separator, line breaks and quotes written twice: "fr""ank" gives
// fr"ank. Where semicolons separate, a comma is ordinary text, so Bank, main;frank;a,b is three
// fields. The code-page case turns single bytes into UTF-8: E9 becomes C3 A9, and 80, the euro
// sign, becomes E2 82 AC.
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
         {"Caf\xC3\xA9\tfran\xC3\xA7ois\t\xE2\x82\xAC\xC5\xA1"}, {}},
        {"not UTF-8: the code page's bytes, converted", "name,user,password\nCaf\xE9,fran\xE7ois,\x80pw\n",
         {"Caf\xC3\xA9\tfran\xC3\xA7ois\t\xE2\x82\xACpw"}, {}},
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
    std::string longField(261, 'x');
    std::string longest(260, 'y');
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
    // One reason is given for each refused row, with the line where the row begins. A character is
    // named by its code point: the bytes D0 BF are U+043F, and F0 9F 94 91 are U+1F511.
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
    // The length is given because the constructor that takes only a pointer would stop at the NUL
    // after "fr". The 1 taken off is the NUL that ends the literal itself.
    std::string csv(bytes, sizeof bytes - 1);
    Planned p = Plan(csv);
    ASSERT_EQ(CsvPlanReady, p.result);
    EXPECT_EQ(std::vector<std::string>({"Mail\tm\tp"}), p.added);
    EXPECT_EQ(std::vector<std::string>({"line 2: a field holds a NUL byte"}), p.refused);
}

TEST(CsvImport, SkipsRowsTheSafeHoldsOrAnEarlierRowGave) {
    // Mail is in the safe already and the third row repeats the first, which makes two skipped.
    // The last row differs in its password alone and is still a new entry: all three fields have
    // to match.
    Planned p = Plan("name,username,password\nBank,frank,pw\nMail,m,p\nBank,frank,pw\nBank,frank,other\n",
                     {"Mail\tm\tp", "Shop\ts\tq"});
    ASSERT_EQ(CsvPlanReady, p.result);
    EXPECT_EQ(std::vector<std::string>({"Bank\tfrank\tpw", "Bank\tfrank\tother"}), p.added);
    EXPECT_EQ(2u, p.skipped);
}

struct ExporterCase {
    const char* exporter;
    std::string csv;
    std::vector<std::string> added;
    std::vector<std::string> refused;
    std::string notKept;
};

// The header lines other programs' exports write, each with rows such as
// they hold, the entries each must give and what is said to be left out.
TEST(CsvImport, EveryExportersLayoutGivesItsEntriesAndNamesWhatIsNotKept) {
    // The text for what is not kept names unused columns in the order of the header, each with the
    // number of added rows that hold something there; a column that is empty throughout, such as
    // httpRealm, is not named. A value that was used does not count either: the e-mail that stands
    // in for an empty user name is left out, while the one beside a user name makes "email (1
    // row)". Likewise "shop.example" survives whole as a description, but an address with a scheme
    // and path loses them and is counted.
    const ExporterCase cases[] = {
        {"user names under Login Name, descriptions under Account",
         "\"Account\",\"Login Name\",\"Password\",\"Web Site\",\"Comments\"\r\n"
         "\"Bank\",\"frank\",\"s3cret\",\"https://bank.example/login\",\"PIN is 4711\"\r\n"
         "\"Forum\",\"fred\",\"\",\"https://forum.example\",\"\"\r\n",
         {"Bank\tfrank\ts3cret", "Forum\tfred\t"}, {},
         "Not kept: Web Site (2 rows), Comments (1 row)"},
        {"groups, TOTP and times",
         "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\",\"Created\"\n"
         "\"Root/Banking\",\"Bank\",\"frank\",\"s3cret\",\"https://bank.example\",\"\","
         "\"otpauth://totp/Bank?secret=JBFHX9CSUMMI2IFV\",\"0\",\"2026-11-02T10:00:00Z\",\"2025-01-15T09:30:00Z\"\n"
         "\"Root\",\"Mail\",\"frank@mail.example\",\"m41l!\",\"https://mail.example\",\"recovery: 1234-5678\",\"\","
         "\"1\",\"2026-10-01T08:00:00Z\",\"2025-01-15T09:31:00Z\"\n",
         {"Bank\tfrank\ts3cret", "Mail\tfrank@mail.example\tm41l!"}, {},
         "Not kept: Group (2 rows), URL (2 rows), Notes (1 row), TOTP (1 row), Icon (2 rows), "
         "Last Modified (2 rows), Created (2 rows)"},
        {"name, url, username, password, note in UTF-8",
         "name,url,username,password,note\r\n"
         "accounts.example.com,https://accounts.example.com/signin,frank,s3cret,\r\n"
         "Caf\xC3\xA9 Shop,https://shop.example/,fran\xC3\xA7ois,p\xE2\x82\xACss,gift card 1234\r\n",
         {"accounts.example.com\tfrank\ts3cret", "Caf\xC3\xA9 Shop\tfran\xC3\xA7ois\tp\xE2\x82\xACss"}, {},
         "Not kept: url (2 rows), note (1 row)"},
        {"no description column: the host of the address stands for it",
         "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\",\"timeCreated\","
         "\"timeLastUsed\",\"timePasswordChanged\"\n"
         "\"https://accounts.example.com\",\"frank\",\"s3cret\",,\"https://accounts.example.com\","
         "\"{5ec0d3a2-8f1e-4b7a-9c2d-0a1b2c3d4e5f}\",\"1700000000000\",\"1700000100000\",\"1700000000000\"\n"
         "\"https://shop.example:8443\",\"\",\"only-a-password\",,\"\","
         "\"{6ec0d3a2-8f1e-4b7a-9c2d-0a1b2c3d4e5f}\",\"1700000000000\",\"1700000000000\",\"1700000000000\"\n",
         {"accounts.example.com\tfrank\ts3cret", "shop.example\t\tonly-a-password"}, {},
         "Not kept: url (2 rows), formActionOrigin (1 row), guid (2 rows), timeCreated (2 rows), "
         "timeLastUsed (2 rows), timePasswordChanged (2 rows)"},
        {"Title, URL, Username, Password, Notes, OTPAuth",
         "Title,URL,Username,Password,Notes,OTPAuth\n"
         "bank.example (frank),https://bank.example/,frank,s3cret,,"
         "otpauth://totp/bank.example:frank?secret=JBFHX9CSUMMI2IFV&issuer=bank.example\n",
         {"bank.example (frank)\tfrank\ts3cret"}, {}, "Not kept: URL (1 row), OTPAuth (1 row)"},
        {"login_ columns, a note of recovery codes over lines, a secure note",
         "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp\n"
         "Banking,1,login,Bank,\"Recovery codes:\n1111-2222\n3333-4444\",PIN: 4711,0,https://bank.example,frank,"
         "s3cret,JBFHX9CSUMMI2IFV\n"
         ",,note,Wi-Fi,The guest network key is on the router,,0,,,,\n",
         {"Bank\tfrank\ts3cret"}, {"line 5: it has neither a user name nor a password"},
         "Not kept: folder (1 row), favorite (1 row), type (1 row), notes (1 row), fields (1 row), "
         "reprompt (1 row), login_uri (1 row), login_totp (1 row)"},
        {"url first, extra and grouping",
         "url,username,password,totp,extra,name,grouping,fav\n"
         "https://bank.example,frank,s3cret,,\"Security question: first pet? Rex\",Bank,Finance,0\n"
         "http://sn,,,,\"NoteType:Server Notes\",Router notes,Secure Notes,0\n",
         {"Bank\tfrank\ts3cret"}, {"line 3: it has neither a user name nor a password"},
         "Not kept: url (1 row), extra (1 row), grouping (1 row), fav (1 row)"},
        {"Title, Url, Username, Password, OTPAuth, Favorite, Archived, Tags, Notes",
         "Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes\n"
         "Bank,https://bank.example,frank,s3cret,,false,false,finance,\n",
         {"Bank\tfrank\ts3cret"}, {},
         "Not kept: Url (1 row), Favorite (1 row), Archived (1 row), Tags (1 row)"},
        {"three user name columns, the first counts",
         "username,username2,username3,title,password,note,url,category,otpSecret\n"
         "frank,frank@bank.example,,Bank,s3cret,,https://bank.example,Finance,\n",
         {"Bank\tfrank\ts3cret"}, {}, "Not kept: username2 (1 row), url (1 row), category (1 row)"},
        {"email where the user name is empty",
         "type,name,url,email,username,password,note,totp,createTime,modifyTime,vault\n"
         "login,Bank,https://bank.example,frank@bank.example,,s3cret,,,1700000000,1700000100,Personal\n"
         "login,Mail,https://mail.example,frank@mail.example,frank,m41l,,,1700000000,1700000100,Personal\n",
         {"Bank\tfrank@bank.example\ts3cret", "Mail\tfrank\tm41l"}, {},
         "Not kept: type (2 rows), url (2 rows), email (1 row), createTime (2 rows), modifyTime (2 rows), "
         "vault (2 rows)"},
        {"Login and Pwd",
         "Name,Url,MatchUrl,Login,Pwd,Note,Folder,RfFieldsV2\n"
         "Bank,https://bank.example/login,https://bank.example/,frank,s3cret,,/Finance,\n",
         {"Bank\tfrank\ts3cret"}, {}, "Not kept: Url (1 row), MatchUrl (1 row), Folder (1 row)"},
        {"Web Site and E-mail with semicolons; an address that is a host alone is kept",
         "Web Site;E-mail;Password;Comment\n"
         "shop.example;frank@mail.example;s3cret;\n"
         "https://www.bank.example/login;frank@bank.example;b4nk;branch 12\n",
         {"shop.example\tfrank@mail.example\ts3cret", "www.bank.example\tfrank@bank.example\tb4nk"}, {},
         "Not kept: Web Site (1 row), Comment (1 row)"},
        {"names trimmed and in any case",
         " TITLE ,\tuser name\t,  Login Password ,EMAIL\n"
         "Bank,frank,s3cret,\n",
         {"Bank\tfrank\ts3cret"}, {}, ""},
    };
    for (const ExporterCase& c : cases) {
        SCOPED_TRACE(c.exporter);
        Planned p = Plan(c.csv);
        ASSERT_EQ(CsvPlanReady, p.result);
        EXPECT_EQ(c.added, p.added);
        EXPECT_EQ(c.refused, p.refused);
        EXPECT_EQ(c.notKept, p.notKept);
        // These texts are ASCII or valid UTF-8, so there is no reading in a code page to report.
        EXPECT_EQ("", p.encoding);
    }
}

TEST(CsvImport, TheNotKeptColumnsCountTheRowsThatHoldSomethingThere) {
    std::string csv = "\"Account\",\"Comments\",\"Login Name\",\"Password\",\"Web Site\"\r\n";
    // The two columns get different counts so that a mix-up would show. Comments are filled where
    // i is a multiple of 5 below 185, which is 0 to 180 and makes 37; addresses are filled for i
    // from 0 to 211, which makes 212. The columns also stand in another order than name, user and
    // password, so they must be found by name.
    for (int i = 0; i < 250; ++i) {
        std::string n = std::to_string(i);
        csv += "Site " + n + "," + (i % 5 == 0 && i < 185 ? "note " + n : "") + ",user" + n + ",pw" + n + "," +
               (i < 212 ? "https://site" + n + ".example" : "") + "\r\n";
    }
    // A refused row's columns are told with its refusal, not here.
    csv += "Refused,kept nowhere,,,https://refused.example\r\n";
    Planned p = Plan(csv);
    ASSERT_EQ(CsvPlanReady, p.result);
    EXPECT_EQ(250u, p.added.size());
    EXPECT_EQ(std::vector<std::string>({"line 252: it has neither a user name nor a password"}), p.refused);
    EXPECT_EQ("Not kept: Comments (37 rows), Web Site (212 rows)", p.notKept);
}

// A UTF-8 file with some rows saved in the code page: those rows are
// refused, never the whole file read in the code page.
TEST(CsvImport, RowsThatAreNotUtf8InAUtf8FileAreRefused) {
    // "Stra\xC3\x9F" is parted from the "e" after it because e is a hexadecimal digit and would
    // become part of the escape. The valid sequences in the first and last rows make this a UTF-8
    // file, so a lone E9 byte is an error of its own row.
    Planned p = Plan(
        "name,username,password\n"
        "Stra\xC3\x9F" "e,frank,Stra\xC3\x9F" "e-pw\n"
        "Caf\xE9,frank,pw\n"
        "Shop,s,\xE9t\xE9\n"
        "Mail,m\xC3\xBCller,m41l\n");
    ASSERT_EQ(CsvPlanReady, p.result);
    EXPECT_EQ(std::vector<std::string>({"Stra\xC3\x9F" "e\tfrank\tStra\xC3\x9F" "e-pw", "Mail\tm\xC3\xBCller\tm41l"}),
              p.added);
    EXPECT_EQ(std::vector<std::string>({
                  "line 3: the description is not UTF-8, as the rest of the file is",
                  "line 4: the password is not UTF-8, as the rest of the file is",
              }),
              p.refused);
    EXPECT_EQ("", p.encoding);
}

TEST(CsvImport, AFileNotUtf8AtAllIsReadInTheCodePageAndSaysSo) {
    // The same E9 byte that refuses a row in a UTF-8 file is converted here, where the file has no
    // valid sequence beyond ASCII. The change of reading applies to the whole text and is reported
    // once.
    Planned p = Plan("name,username,password\nCaf\xE9,fran\xE7ois,\x80pw\nBank,frank,s3cret\n");
    ASSERT_EQ(CsvPlanReady, p.result);
    EXPECT_EQ(std::vector<std::string>({"Caf\xC3\xA9\tfran\xC3\xA7ois\t\xE2\x82\xACpw", "Bank\tfrank\ts3cret"}),
              p.added);
    EXPECT_TRUE(p.refused.empty());
    EXPECT_EQ("Read as Windows-1252", p.encoding);
    // ASCII alone is the same in either: nothing to say.
    EXPECT_EQ("", Plan("name,username,password\nBank,frank,s3cret\n").encoding);
}

// The first line of a file with no header is a row: its values stay out
// of the plan, so no message can show them.
TEST(CsvImport, AFileWithNoHeaderLineIsRefusedWithoutAnyOfItsValues) {
    // The second text does begin with column names but has none for a password, and is refused in
    // the same way. In the third, the word password stands among the values of a first row, which
    // must not be enough to make that row a header.
    const char* files[] = {
        "Work,GitHub,alice,keeper-pw1,https://github.example,\nHome,Mail,bob,keeper-pw2,,\n",
        "title,notes\r\nBank,remember the PIN\r\n",
        // A first row whose password is one of the names of the column.
        "Work,GitHub,alice,password,https://github.example,\nHome,Mail,bob,keeper-pw2,,\n",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        StringList none;
        // The planner is called directly, because the test looks at the plan itself rather than at
        // the texts that Plan makes from it.
        CsvImportPlan plan;
        EXPECT_EQ(CsvPlanNoPasswordColumn, PlanCsvImport(file, strlen(file), none, plan));
        EXPECT_EQ(0u, plan.columns.count);
        EXPECT_EQ(0u, plan.add.count);
        EXPECT_EQ(0u, plan.refusedCount);
    }
    // The accepted names in the order a message lists them. The list says what was expected, so it
    // needs nothing from the refused file.
    char expected[160];
    ExpectedPasswordColumns(expected, sizeof expected);
    EXPECT_EQ("password, login_password, login password, pass, pwd, passwd", std::string(expected));
}

TEST(CsvImport, EmptyFilesAndAHeaderAlone) {
    // A byte order mark alone and blank lines alone count as no header, just as an empty text
    // does. A header with no rows is different: the plan is ready and simply has nothing to add.
    EXPECT_EQ(CsvPlanNoHeader, Plan("").result);
    EXPECT_EQ(CsvPlanNoHeader, Plan("\xEF\xBB\xBF").result);
    EXPECT_EQ(CsvPlanNoHeader, Plan("\r\n\r\n").result);
    Planned header = Plan("name,username,password\r\n");
    EXPECT_EQ(CsvPlanReady, header.result);
    EXPECT_TRUE(header.added.empty());
    EXPECT_TRUE(header.refused.empty());
}

// The export of the entries; "(no export)" when there is none.
std::string Exported(const std::vector<std::string>& texts) {
    StringList entries;
    for (const std::string& t : texts) entries.Append(t.c_str());
    char* text = nullptr;
    size_t length = 0;
    // On success the text comes in an allocated buffer with its length, and freeing it is up to
    // the caller. It holds passwords in the clear, so it is wiped first, after the copy has been
    // made.
    if (!ExportCsvText(entries, &text, &length)) return "(no export)";
    std::string csv(text, length);
    SecureZero(text, length);
    free(text);
    return csv;
}

TEST(CsvExport, WritesUtf8WithAByteOrderMarkAndQuotesWhereNeeded) {
    // A comma, a quote, a leading space or a semicolon brings quotes around a field, the semicolon
    // too although the separator is a comma; characters beyond ASCII alone do not. The columns url
    // and note are written for entries of three fields as well, and stay empty.
    EXPECT_EQ(
        "\xEF\xBB\xBFname,url,username,password,note\r\n"
        "\"Bank, main\",,\"fr\"\"ank\",\xE2\x82\xACuro,\r\n"
        "\" Padded\",,\"semi;colon\",plain,\r\n"
        "Caf\xC3\xA9,,,,\r\n",
        Exported({"Bank, main\tfr\"ank\t\xE2\x82\xACuro", " Padded\tsemi;colon\tplain", "Caf\xC3\xA9\t\t"}));
}

TEST(CsvExport, ImportingAnExportGivesBackTheSameEntries) {
    // Each of these has a user name or a password. An entry with neither can be exported but would
    // not come back, since the import refuses such a row.
    const std::vector<std::string> entries = {
        "Bank, main\tfr\"ank\t\xE2\x82\xACuro \"quoted\"",
        " Padded \tsemi;colon\t, comma first",
        "Caf\xC3\xA9\tfran\xC3\xA7ois\t\xC3\xBF\xC2\xA0\xC5\xB8",
        "Only a user\tfrank\t",
        "\t\tonly a password",
    };
    std::string csv = Exported(entries);
    Planned back = Plan(csv);
    EXPECT_EQ(CsvPlanReady, back.result);
    EXPECT_EQ(entries, back.added);
    EXPECT_TRUE(back.refused.empty());
    // Against the safe it came from, nothing is new.
    Planned again = Plan(csv, entries);
    EXPECT_TRUE(again.added.empty());
    EXPECT_EQ(5u, again.skipped);
}

// added receives the complete entries, with id and time, while the returned texts hold only the
// shown fields.
Planned PlanFull(const std::string& csv, const std::vector<std::string>& safe, StringList& added) {
    return Plan(csv, safe, FullFieldCount, &added);
}

struct FullCase {
    const char* what;
    std::string csv;
    std::vector<std::string> added;  // the five shown fields as stored
    std::vector<std::string> refused;
    std::string notKept;
};

// Into a strong safe's entries: the web address, the notes and every
// character are kept.
TEST(CsvImportStrong, KeepsTheWebAddressTheNotesAndEveryCharacter) {
    // The longest notes allowed and one unit more. Lengths count units and not characters: an
    // emoji takes two, so 259 letters and one emoji make 261 and are refused. A line break counts
    // as CR LF even when the file has LF alone, so 9999 letters and one break make 10001, which is
    // over the limit.
    std::string longNotes(MaxNotesUnits, 'n');
    std::string tooLongNotes(MaxNotesUnits + 1, 'n');
    // Notes are stored on one line with escapes: a line break becomes \n, a tab \t and a backslash
    // \\. When several notes-like columns of a row hold text, each part is led by its column's
    // name and the Notes column comes first, even where the header puts Comments before it; a
    // single filled column is stored without a name. Tabs and breaks are refused in the other
    // fields, the web address included.
    const FullCase cases[] = {
        {"name, url, username, password, note",
         "name,url,username,password,note\r\n"
         "Bank,https://bank.example/login,frank,s3cret,\"Recovery codes:\r\n1111-2222\r\n3333-4444\"\r\n"
         "Mail,,m,p,\r\n",
         {"Bank\tfrank\ts3cret\thttps://bank.example/login\tRecovery codes:\\n1111-2222\\n3333-4444",
          "Mail\tm\tp\t\t"},
         {}, ""},
        {"characters no code page holds: Cyrillic, CJK, an emoji, right-to-left, a combining mark",
         "name,username,password,notes\n"
         "\xD0\x91\xD0\xB0\xD0\xBD\xD0\xBA,\xE6\x97\xA5\xE6\x9C\xAC,\xF0\x9F\x94\x91\xD0\xBF\xD0\xB0\xD1\x80,"
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D e\xCC\x81\n",
         {"\xD0\x91\xD0\xB0\xD0\xBD\xD0\xBA\t\xE6\x97\xA5\xE6\x9C\xAC\t\xF0\x9F\x94\x91\xD0\xBF\xD0\xB0\xD1\x80\t\t"
          "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D e\xCC\x81"},
         {}, ""},
        {"several notes-like columns, each after its name, one a line; tabs and backslashes kept",
         "Account,Login Name,Password,Web Site,Comments,Notes,Extra\n"
         "Bank,frank,s3cret,https://bank.example,PIN 4711,\"a\tb\",C:\\dir\n"
         "Mail,m,p,,,only this one,\n",
         {"Bank\tfrank\ts3cret\thttps://bank.example\tNotes: a\\tb\\nComments: PIN 4711\\nExtra: C:\\\\dir",
          "Mail\tm\tp\t\tonly this one"},
         {}, ""},
        {"the first address counts, the other is not kept; no description: the host",
         "url,username,password,origin,grouping\n"
         "https://shop.example:8443/a,frank,pw,https://other.example,Shops\n",
         {"shop.example\tfrank\tpw\thttps://shop.example:8443/a\t"}, {},
         "Not kept: origin (1 row), grouping (1 row)"},
        {"a row shorter than the header: its last columns are empty",
         "name,url,username,password,note,extra\nBank,https://bank.example,frank,s3cret\n",
         {"Bank\tfrank\ts3cret\thttps://bank.example\t"}, {}, ""},
        {"a file in the code page, converted",
         "name,url,username,password,note\nCaf\xE9,https://caf\xE9.example,fran\xE7ois,\x80pw,\xE9t\xE9\n",
         {"Caf\xC3\xA9\tfran\xC3\xA7ois\t\xE2\x82\xACpw\thttps://caf\xC3\xA9.example\t\xC3\xA9t\xC3\xA9"}, {}, ""},
        {"the limits: 260 units a field, ten thousand for the notes; line breaks only in the notes",
         "name,url,username,password,note\n"
         "Long,,frank," + std::string(MaxFieldUnits, 'p') + "," + longNotes + "\n"       // line 2
         "Longer,,frank," + std::string(MaxFieldUnits + 1, 'p') + ",\n"                  // line 3
         "Emoji,,frank," + std::string(MaxFieldUnits - 1, 'p') + "\xF0\x9F\x94\x91,\n"  // line 4: 261 units
         "Notes,,frank,pw," + tooLongNotes + "\n"                                         // line 5
         "Lines,,frank,pw,\"" + std::string(MaxNotesUnits - 1, 'n') + "\n\"\n"          // lines 6, 7: LF as CR LF
         "Address,\"https://a.example/\nx\",frank,pw,\n"                                  // lines 8 and 9
         "Address,\"https://a.example/\tx\",frank,pw,\n"                                  // line 10
         "Nothing,https://a.example,,,only notes\n"                                       // line 11
         "Bad,https://a.example,frank,pw,\xC3\n"                                          // line 12
         "Mail,https://mail.example,,p\xC3\xA4ss,\n",                                     // line 13
         {"Long\tfrank\t" + std::string(MaxFieldUnits, 'p') + "\t\t" + longNotes,
          "Mail\t\tp\xC3\xA4ss\thttps://mail.example\t"},
         {"line 3: the password is longer than 260 characters",
          "line 4: the password is longer than 260 characters",
          "line 5: the notes are longer than 10000 characters",
          "line 6: the notes are longer than 10000 characters",
          "line 8: the web address holds a tab or a line break",
          "line 10: the web address holds a tab or a line break",
          "line 11: it has neither a user name nor a password",
          "line 12: the notes are not UTF-8, as the rest of the file is"},
         ""},
    };
    for (const FullCase& c : cases) {
        SCOPED_TRACE(c.what);
        StringList added;
        // A new list for each case, because the plan's entries are exchanged into it.
        Planned p = PlanFull(c.csv, {}, added);
        ASSERT_EQ(CsvPlanReady, p.result);
        EXPECT_EQ(c.added, p.added);
        EXPECT_EQ(c.refused, p.refused);
        EXPECT_EQ(c.notKept, p.notKept);
        EXPECT_EQ("", p.strong) << "a strong safe keeps all there is to keep";
    }
}

TEST(CsvImportStrong, EachEntryHasItsOwnId) {
    StringList added;
    Planned p = PlanFull("name,username,password\nA,a,1\nB,b,2\nC,c,3\n", {}, added);
    // Stops the test when the count is wrong, because the comparisons at the end use three
    // indices.
    ASSERT_EQ(3u, added.count);
    std::vector<std::string> ids;
    for (uint32_t i = 0; i < added.count; ++i) {
        uint32_t n = 0;
        // Gives a pointer into the entry and a length: the id is followed by a tab and not by a
        // NUL, so the string must be built from both.
        const char* id = EntryFieldAt(added.GetAt(i), FieldId, &n);
        ASSERT_TRUE(id != nullptr);
        ids.push_back(std::string(id, n));
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], ids[2]);
}

// The same to the user: the five shown fields, whatever the id and time.
TEST(CsvImportStrong, SkipsRowsWithTheShownFieldsOfAnEntryOrAnEarlierRow) {
    StringList added;
    // Each new entry gets an id of its own, so comparing whole entries would never find a repeat.
    // Three rows are skipped: the first Bank row, Mail and the second Shop. Mail shows that an
    // entry of three fields equals one of five whose address and notes are empty. The other two
    // Bank rows each differ in one of those fields and are added.
    Planned p = PlanFull(
        "name,url,username,password,note\n"
        "Bank,https://bank.example,frank,pw,codes\n"  // in the safe, with another id
        "Bank,https://bank.example,frank,pw,\n"       // other notes: new
        "Bank,,frank,pw,codes\n"                      // no address: new
        "Mail,,m,p,\n"                                // as the safe's entry of three fields
        "Shop,,s,q,\n"
        "Shop,,s,q,\n",                               // as an earlier row
        {"Bank\tfrank\tpw\thttps://bank.example\tcodes\t0123456789abcdef\t1700000000", "Mail\tm\tp"}, added);
    ASSERT_EQ(CsvPlanReady, p.result);
    EXPECT_EQ(std::vector<std::string>({"Bank\tfrank\tpw\thttps://bank.example\t", "Bank\tfrank\tpw\t\tcodes",
                                        "Shop\ts\tq\t\t"}),
              p.added);
    EXPECT_EQ(3u, p.skipped);
}

// Into a 1.0 safe the address and the notes stay in the file; the report
// says how many entries a strong key would keep them for, and how.
TEST(CsvImport, SaysWhatAStrongKeyWouldKeep) {
    // Only rows that are added count. In the first case Bank has an address and Mail has notes,
    // which makes 2; Shop has neither, and Old has an address but is in the safe already. With a
    // single entry the text changes to "1 entry", and with none it is empty.
    struct Case {
        const char* what;
        std::string csv;
        std::vector<std::string> safe;
        std::string said;
    } cases[] = {
        {"addresses and notes of rows added; a skipped row does not count",
         "name,url,username,password,note\n"
         "Bank,https://bank.example,frank,pw,\n"
         "Mail,,m,p,recovery codes\n"
         "Shop,,s,q,\n"
         "Old,https://old.example,o,p,\n",
         {"Old\to\tp"},
         "A strong key would keep the web addresses and notes of 2 entries: "
         "turn it on with Passwords > Strong Key before the import"},
        {"one entry", "title,password,comments\nBank,pw,PIN 4711\n", {},
         "A strong key would keep the web addresses and notes of 1 entry: "
         "turn it on with Passwords > Strong Key before the import"},
        {"nothing to keep", "name,username,password\nBank,frank,pw\n", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Planned p = Plan(c.csv, c.safe);
        ASSERT_EQ(CsvPlanReady, p.result);
        EXPECT_EQ(c.said, p.strong);
    }
}

TEST(CsvExport, WritesTheFiveFieldsOfAStrongSafesEntriesWithTheNotesLineBreaks) {
    const std::string cyrillic = "\xD0\x91\xD0\xB0\xD0\xBD\xD0\xBA";
    EXPECT_EQ(
        "\xEF\xBB\xBFname,url,username,password,note\r\n"
        "Bank,https://bank.example/login,frank,s3cret,\"codes:\r\n1111\r\n\"\"q\"\" \\ \tend\"\r\n" +
            cyrillic + ",,m,\xF0\x9F\x94\x91,\r\n"
                       "Old,,o,p,\r\n",
        Exported({"Bank\tfrank\ts3cret\thttps://bank.example/login\tcodes:\\n1111\\n\"q\" \\\\ \\tend"
                  "\t0123456789abcdef\t1700000000",
                  cyrillic + "\tm\t\xF0\x9F\x94\x91\t\t\t00000000000000ff\t1",
                  "Old\to\tp"}));  // three fields: no address, no notes
    // An escape the notes never hold makes no export.
    EXPECT_EQ("(no export)", Exported({"Bank\tfrank\ts3cret\t\tbad \\q\t0123456789abcdef\t1700000000"}));
}

// Export, then import into a strong safe: all five fields and every
// character come back; against the safe they came from, nothing is new.
TEST(CsvExport, AStrongSafesExportImportedIntoAStrongSafeKeepsEveryField) {
    // The five shown fields as stored. The notes end in two line breaks in one entry and begin
    // with a tab and end with a backslash in another, where trimming or a wrong order of escaping
    // would lose something.
    const char* shown[] = {
        "Bank, main\tfr\"ank\t\xE2\x82\xACuro \"quoted\"\thttps://bank.example/a?b=c,d\tline one\\nline \"two\"\\n\\n",
        " Padded \tsemi;colon\t, comma first\t\t\\tindented\\\\",
        "\xD0\x91\xD0\xB0\xD0\xBD\xD0\xBA\t\xE6\x97\xA5\xE6\x9C\xAC\t\xF0\x9F\x94\x91\xF0\x9F\x98\x80\t"
        "https://\xD0\xBF\xD1\x80.example\t\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D e\xCC\x81",
        "Only a user\tfrank\t\t\t",
        "\t\tonly a password\t\t",
    };
    std::vector<std::string> entries, expected;
    for (const char* t : shown) {
        expected.push_back(t);
        // The exporter wants the complete seven fields. The same id and time will do for all of
        // them, because neither is exported or compared.
        entries.push_back(std::string(t) + "\t0123456789abcdef\t1700000000");
    }
    std::string csv = Exported(entries);
    StringList added;
    Planned back = PlanFull(csv, {}, added);
    ASSERT_EQ(CsvPlanReady, back.result);
    EXPECT_EQ(expected, back.added);
    EXPECT_TRUE(back.refused.empty());
    // Bounded by both lists, since the expectations above do not stop the test when the counts
    // differ.
    for (uint32_t i = 0; i < added.count && i < entries.size(); ++i)
        EXPECT_TRUE(SameShownFields(entries[i].c_str(), added.GetAt(i))) << i;
    StringList none;
    // Every row matches an entry by its shown fields, although the safe's entries carry ids that
    // the export does not contain; all five are therefore skipped.
    Planned again = PlanFull(csv, entries, none);
    EXPECT_TRUE(again.added.empty());
    EXPECT_EQ(5u, again.skipped);
}

TEST(CsvFile, WriteReplacesTheFileWholeAndReadGivesItBack) {
    std::string dir = ::testing::TempDir();
    std::string path = dir + "csvfile_test_export.csv";
    // The length is given apart from the text, so the NUL that ends the literal is not written to
    // the file.
    ASSERT_TRUE(WriteCsvFile(path.c_str(), "old", 3));
    ASSERT_TRUE(WriteCsvFile(path.c_str(), "new,longer", 10));
    char* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(ReadCsvFile(path.c_str(), &data, &length));
    EXPECT_EQ("new,longer", std::string(data, length));
    free(data);
    // A file that does not exist makes the read fail. The buffer was freed above, and nothing is
    // freed after this call.
    EXPECT_FALSE(ReadCsvFile((dir + "csvfile_test_missing.csv").c_str(), &data, &length));
    remove(path.c_str());
}

// Whether the file at path can be read and written by its owner alone:
// mode 0600, or on Windows an access list that allows the user and no one
// else (but the system itself, which Wine names in every file's list).
::testing::AssertionResult OwnerOnly(const std::string& path) {
#ifdef _WIN32
    // The descriptor is read into a fixed buffer; one that does not fit makes the call fail and is
    // reported as a failure, not taken for a private file.
    char buffer[4096];
    DWORD needed = 0;
    SECURITY_DESCRIPTOR* descriptor = reinterpret_cast<SECURITY_DESCRIPTOR*>(buffer);
    if (!GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor, sizeof buffer, &needed))
        return ::testing::AssertionFailure() << "no security descriptor";
    BOOL present = FALSE, defaulted = FALSE;
    ACL* acl = nullptr;
    // On Windows a file without an access list, or with a null one, is open to everyone, so both
    // count as failures. That differs from a list with no entries, which lets no one in and is
    // caught after the loop.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted) || !present || acl == nullptr)
        return ::testing::AssertionFailure() << "no access list: everyone may read it";
    HANDLE token;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    char userBuffer[256];
    DWORD size = 0;
    bool known = GetTokenInformation(token, TokenUser, userBuffer, sizeof userBuffer, &size);
    // Closed before the result is looked at, so that the handle is released on the failing path
    // too.
    CloseHandle(token);
    if (!known) return ::testing::AssertionFailure() << "no user";
    // The SID lies inside userBuffer, which therefore has to stay in scope until the loop has
    // finished comparing.
    PSID user = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;
    char systemBuffer[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof systemBuffer;
    CreateWellKnownSid(WinLocalSystemSid, nullptr, systemBuffer, &systemSize);
    bool userAllowed = false;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!GetAce(acl, i, reinterpret_cast<void**>(&ace))) return ::testing::AssertionFailure() << "entry " << i;
        // The type is tested before SidStart is used, because that member is where the SID begins
        // in an entry of this type.
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        PSID sid = &ace->SidStart;
        // An allowed SID must be the user's or the system's; the first other one ends the check
        // and names its entry. The system alone is not enough, so userAllowed is noted separately.
        if (EqualSid(sid, user))
            userAllowed = true;
        else if (!EqualSid(sid, systemBuffer))
            return ::testing::AssertionFailure() << "entry " << i << " allows someone else";
    }
    if (!userAllowed) return ::testing::AssertionFailure() << "the user may not read it";
    return ::testing::AssertionSuccess();
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return ::testing::AssertionFailure() << "no such file";
    // The mask drops the bits for the kind of file and keeps the permissions along with the set-id
    // and sticky bits. A regular file of mode 0100644 is compared as 0644 and fails.
    if ((info.st_mode & 07777) != 0600) return ::testing::AssertionFailure() << "mode " << std::oct << (info.st_mode & 07777);
    return ::testing::AssertionSuccess();
#endif
}

TEST(CsvFile, AnExportIsForItsOwnerAloneNewOrReplacingAFileOpenToOthers) {
    std::string path = ::testing::TempDir() + "csvfile_test_owner.csv";
    // A file left by an earlier run would turn the first write into a replacement, and the case of
    // a new file would go untested.
    remove(path.c_str());
    ASSERT_TRUE(WriteCsvFile(path.c_str(), "first", 5));
    EXPECT_TRUE(OwnerOnly(path)) << "a new file";
    // A file others may read, as another program leaves it.
    remove(path.c_str());
    FILE* open = fopen(path.c_str(), "wb");
    ASSERT_TRUE(open != nullptr);
    fputs("old", open);
    fclose(open);
#ifndef _WIN32
    // The mode is set outright because the one fopen gives depends on the umask: under 077 the
    // file would be 0600 already, and the check after the replacement would prove nothing.
    ASSERT_EQ(0, chmod(path.c_str(), 0644));
#endif
    // Replacing the file must not carry over the permissions of the old one.
    ASSERT_TRUE(WriteCsvFile(path.c_str(), "second", 6));
    EXPECT_TRUE(OwnerOnly(path)) << "a replaced file";
    char* data = nullptr;
    size_t length = 0;
    ASSERT_TRUE(ReadCsvFile(path.c_str(), &data, &length));
    // Reading it back shows that the new contents arrived together with the narrower access.
    EXPECT_EQ("second", std::string(data, length));
    free(data);
    remove(path.c_str());
}

}  // namespace
