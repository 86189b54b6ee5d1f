// Entries to and from CSV files (see csventries.h).
//
// The rules of a row:
//   - the description is the first non-empty of the description columns,
//     or else the host of the first non-empty web address column;
//   - the user name and the password are the first non-empty of theirs;
//   - a field is refused for a NUL byte, then for bytes that are not UTF-8
//     in a UTF-8 file, then for a character the safe's code page cannot
//     hold, then for a tab or line break, then for being longer than the
//     safe keeps; a row with neither a user name nor a password is refused
//     too;
//   - every other cell that holds something is counted under its column as
//     not kept, so that the report can say what stays in the file;
//   - a row whose entry the safe holds already, or an earlier row gave, is
//     skipped.
// Texts hold passwords: every buffer that held one is wiped before it is
// freed.
#include "safe/csventries.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "safe/asciitext.h"
#include "safe/codepage.h"
#include "safe/safetext.h"
#include "safe/csv.h"
#include "safe/csvfile.h"
#include "safe/fileio.h"
#include "safe/pathtext.h"
#include "safe/safefile.h"
#include "safe/securezero.h"

namespace {

// What a column of another program's export holds. Only the description,
// the user name and the password have a place in an entry; the others are
// named so that a file's columns are known for what they are.
enum ColumnKind : uint8_t {
    KindDescription,
    KindAddress,
    KindUserName,
    KindPassword,
    KindNotes,
    KindOneTimePassword,
    KindFolder,
    KindCount,
};

struct ColumnName {
    ColumnKind kind;
    const char* name;
};

// The header names the exports of browsers and password managers write,
// matched in any letter case after trimming. Where a file has several
// columns of a kind, the one named first here counts first for each row.
const ColumnName ColumnNames[] = {
    {KindDescription, "name"},
    {KindDescription, "title"},
    {KindDescription, "description"},
    {KindDescription, "account"},
    {KindDescription, "site"},
    {KindDescription, "account name"},
    {KindDescription, "item name"},
    {KindAddress, "url"},
    {KindAddress, "login_uri"},
    {KindAddress, "website"},
    {KindAddress, "web site"},
    {KindAddress, "web address"},
    {KindAddress, "uri"},
    {KindAddress, "login url"},
    {KindAddress, "login_url"},
    {KindAddress, "hostname"},
    {KindAddress, "origin"},
    {KindUserName, "username"},
    {KindUserName, "user name"},
    {KindUserName, "login"},
    {KindUserName, "login_username"},
    {KindUserName, "login name"},
    {KindUserName, "login_name"},
    {KindUserName, "email"},
    {KindUserName, "e-mail"},
    {KindUserName, "email address"},
    {KindUserName, "user"},
    {KindUserName, "user id"},
    {KindUserName, "userid"},
    {KindPassword, "password"},
    {KindPassword, "login_password"},
    {KindPassword, "login password"},
    {KindPassword, "pass"},
    {KindPassword, "pwd"},
    {KindPassword, "passwd"},
    {KindNotes, "notes"},
    {KindNotes, "note"},
    {KindNotes, "comments"},
    {KindNotes, "comment"},
    {KindNotes, "extra"},
    {KindOneTimePassword, "totp"},
    {KindOneTimePassword, "otpauth"},
    {KindOneTimePassword, "login_totp"},
    {KindOneTimePassword, "otp"},
    {KindOneTimePassword, "otpsecret"},
    {KindFolder, "folder"},
    {KindFolder, "grouping"},
    {KindFolder, "group"},
    {KindFolder, "category"},
    {KindFolder, "vault"},
    {KindFolder, "tags"},
};
const int ColumnNameCount = (int)(sizeof ColumnNames / sizeof ColumnNames[0]);
const int MaxColumnsOfAKind = 16;
const size_t LargestCsvFile = 64u << 20;

// The header's columns of each kind, in the order of the names above; -1
// after the last.
struct CsvColumns {
    int of[KindCount][MaxColumnsOfAKind];
};

// The header name without the spaces and tabs around it: where it starts,
// and its length in *length.
const char* TrimmedName(const char* header, size_t* length) {
    while (*header == ' ' || *header == '\t') header++;
    size_t n = strlen(header);
    while (n > 0 && (header[n - 1] == ' ' || header[n - 1] == '\t')) n--;
    *length = n;
    return header;
}

// A header name against a column name: letter case and surrounding spaces
// and tabs do not count.
bool SameColumnName(const char* header, const char* name) {
    size_t n;
    header = TrimmedName(header, &n);
    return strlen(name) == n && SameAsciiLetters(header, name, n);
}

void FindColumns(const StringList& header, CsvColumns& columns) {
    int found[KindCount] = {};
    for (int k = 0; k < KindCount; ++k) {
        for (int i = 0; i < MaxColumnsOfAKind; ++i) columns.of[k][i] = -1;
    }
    for (int k = 0; k < ColumnNameCount; ++k) {
        ColumnKind kind = ColumnNames[k].kind;
        for (uint32_t i = 0; i < header.count && found[kind] < MaxColumnsOfAKind; ++i) {
            if (SameColumnName(header.GetAt(i), ColumnNames[k].name)) columns.of[kind][found[kind]++] = (int)i;
        }
    }
}

// The first column among columns where the row holds something, or -1.
int FirstFilled(const StringList& row, const int* columns) {
    for (int k = 0; k < MaxColumnsOfAKind && columns[k] >= 0; ++k) {
        const char* field = row.GetAt((uint32_t)columns[k]);
        if (field != nullptr && field[0] != '\0') return columns[k];
    }
    return -1;
}

const char* FieldAt(const StringList& row, int column) { return column >= 0 ? row.GetAt((uint32_t)column) : ""; }

// The host of a web address: after the scheme, before the path, without
// the user and the port.
void HostOf(const char* address, char* out, size_t size) {
    while (*address == ' ') address++;
    const char* start = strstr(address, "://");
    start = start != nullptr ? start + 3 : address;
    const char* end = start + strcspn(start, "/?#");
    for (const char* p = start; p < end; ++p) {
        if (*p == '@') start = p + 1;
    }
    const char* colon = static_cast<const char*>(memchr(start, ':', (size_t)(end - start)));
    if (colon != nullptr) end = colon;
    size_t n = (size_t)(end - start);
    if (n >= size) n = size - 1;
    memcpy(out, start, n);
    out[n] = '\0';
}

// The UTF-8 field as UTF-16 into wide (enough units for its length).
uint32_t WideOfUtf8(const char* text, size_t length, uint16_t* wide) {
    uint32_t n = 0;
    size_t at = 0;
    while (at < length) {
        uint32_t size;
        uint32_t point = DecodeUtf8(text + at, length - at, &size);
        if (size == 0) break;  // the field was checked before
        at += size;
        if (point >= 0x10000) {
            point -= 0x10000;
            wide[n++] = (uint16_t)(0xD800 + (point >> 10));
            wide[n++] = (uint16_t)(0xDC00 + (point & 0x3FF));
        } else {
            wide[n++] = (uint16_t)point;
        }
    }
    return n;
}

// The first character of the n units at wide that the code page cannot
// hold, as a code point; 0 when there is none.
uint32_t FirstUnheldCharacter(const uint16_t* wide, uint32_t n) {
    char one[8];
    uint32_t length;
    for (uint32_t i = 0; i < n;) {
        uint32_t units = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < n ? 2 : 1;
        if (!AnsiFromWide(wide + i, units, one, sizeof one, &length)) {
            if (units == 1) return wide[i];
            return 0x10000 + (((uint32_t)wide[i] - 0xD800) << 10) + ((uint32_t)wide[i + 1] - 0xDC00);
        }
        i += units;
    }
    return 0;
}

// A field of the row made ready for the safe: converted into the code page
// when the file is UTF-8, and checked. *out (from malloc) holds the text
// when the result is true; otherwise refusal says why.
bool PrepareField(const char* field, bool utf8, CsvEntryField which, char** out, CsvRefusedRow* refusal) {
    size_t length = strlen(field);
    char* text = nullptr;
    uint32_t textLength = 0;
    if (utf8 && !IsUtf8(field, length)) {
        refusal->why = RefusedNotUtf8;
        refusal->field = which;
        return false;
    }
    if (utf8 && length > 0) {
        uint16_t* wide = static_cast<uint16_t*>(malloc(length * sizeof(uint16_t)));
        // Two bytes a unit is the most any code page takes.
        uint32_t capacity = (uint32_t)length * 2 + 1;
        text = static_cast<char*>(malloc(capacity));
        if (wide == nullptr || text == nullptr) {
            free(wide);
            free(text);
            return false;
        }
        uint32_t units = WideOfUtf8(field, length, wide);
        bool held = AnsiFromWide(wide, units, text, capacity, &textLength);
        if (!held) {
            refusal->why = RefusedCharacter;
            refusal->character = FirstUnheldCharacter(wide, units);
        }
        SecureZero(wide, length * sizeof(uint16_t));
        free(wide);
        if (!held) {
            SecureZero(text, capacity);
            free(text);
            refusal->field = which;
            return false;
        }
    } else {
        text = DupBytes(field, (uint32_t)length);
        if (text == nullptr) return false;
        textLength = (uint32_t)length;
    }
    bool ok = true;
    if (strpbrk(text, "\t\r\n") != nullptr) {
        refusal->why = RefusedLineBreak;
        ok = false;
    } else if (textLength > MaxFieldLength) {
        refusal->why = RefusedTooLong;
        ok = false;
    }
    if (!ok) {
        refusal->field = which;
        SecureZero(text, textLength);
        free(text);
        return false;
    }
    // Checked in the code page; held as the program holds text, in UTF-8.
    uint32_t capacity = textLength * 3 + 1, utf8Length = 0;
    char* held = static_cast<char*>(malloc(capacity));
    ok = held != nullptr && Utf8FromAnsi(text, textLength, held, capacity, &utf8Length);
    SecureZero(text, textLength);
    free(text);
    if (!ok) {
        free(held);
        return false;
    }
    *out = held;
    return true;
}

bool AddRefusal(CsvImportPlan& plan, const CsvRefusedRow& row) {
    if (plan.refusedCount == plan.refusedCapacity) {
        uint32_t wanted = plan.refusedCapacity * 2 + 16;
        CsvRefusedRow* bigger = static_cast<CsvRefusedRow*>(realloc(plan.refused, wanted * sizeof(CsvRefusedRow)));
        if (bigger == nullptr) return false;
        plan.refused = bigger;
        plan.refusedCapacity = wanted;
    }
    plan.refused[plan.refusedCount++] = row;
    return true;
}

enum RowOutcome { RowAdded, RowRefused, RowNoMemory };

// Counts, for each column of the row that holds something, that no entry
// keeps it, but for the columns in kept.
void CountNotKept(const StringList& row, const int* kept, int keptCount, CsvImportPlan& plan) {
    for (uint32_t i = 0; i < row.count && i < plan.columns.count; ++i) {
        if (row.GetAt(i)[0] == '\0') continue;
        bool isKept = false;
        for (int k = 0; k < keptCount && !isKept; ++k) isKept = kept[k] == (int)i;
        if (!isKept) plan.notKeptRows[i]++;
    }
}

// The entry of one row into plan.add, or its refusal into plan.refused.
RowOutcome PlanRow(const StringList& row, uint32_t line, bool holdsNul, bool utf8, const CsvColumns& columns,
                   CsvImportPlan& plan) {
    CsvRefusedRow refusal;
    refusal.line = line;
    if (holdsNul) {
        refusal.why = RefusedNulByte;
        return AddRefusal(plan, refusal) ? RowRefused : RowNoMemory;
    }
    char host[FieldBufferSize * 4];
    int kept[3] = {FirstFilled(row, columns.of[KindDescription]), FirstFilled(row, columns.of[KindUserName]),
                   FirstFilled(row, columns.of[KindPassword])};
    const char* description = FieldAt(row, kept[0]);
    if (kept[0] < 0) {
        // The host stands for the description; the address is kept only
        // when it is the host alone.
        int address = FirstFilled(row, columns.of[KindAddress]);
        HostOf(FieldAt(row, address), host, sizeof host);
        if (address >= 0 && strcmp(host, FieldAt(row, address)) == 0) kept[0] = address;
        description = host;
    }
    const char* raw[3] = {description, FieldAt(row, kept[1]), FieldAt(row, kept[2])};
    char* fields[3] = {nullptr, nullptr, nullptr};
    refusal.why = RefusedEmpty;
    bool refused = false;
    for (int i = 0; i < 3 && !refused; ++i) {
        refusal.why = RefusedEmpty;
        if (!PrepareField(raw[i], utf8, (CsvEntryField)i, &fields[i], &refusal)) {
            refused = true;
            if (refusal.why == RefusedEmpty) {  // memory ran out, nothing else
                for (char* f : fields) WipeAndFreeText(f);
                return RowNoMemory;
            }
        }
    }
    if (!refused && fields[1][0] == '\0' && fields[2][0] == '\0') {
        refusal.why = RefusedEmpty;
        refused = true;
    }
    RowOutcome outcome = RowAdded;
    if (refused) {
        outcome = AddRefusal(plan, refusal) ? RowRefused : RowNoMemory;
    } else {
        CountNotKept(row, kept, 3, plan);
        size_t n = strlen(fields[0]) + strlen(fields[1]) + strlen(fields[2]) + 3;
        char* entry = static_cast<char*>(malloc(n));
        if (entry == nullptr) {
            outcome = RowNoMemory;
        } else {
            snprintf(entry, n, "%s\t%s\t%s", fields[0], fields[1], fields[2]);
            if (!plan.add.Append(entry, true)) {
                WipeAndFreeText(entry);
                outcome = RowNoMemory;
            }
        }
    }
    for (char* f : fields) WipeAndFreeText(f);
    SecureZero(host, sizeof host);
    return outcome;
}

int CompareTexts(const void* a, const void* b) {
    return CompareShownFields(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

struct Candidate {
    const char* text;
    uint32_t index;
};

int CompareCandidates(const void* a, const void* b) {
    const Candidate* x = static_cast<const Candidate*>(a);
    const Candidate* y = static_cast<const Candidate*>(b);
    int order = CompareShownFields(x->text, y->text);
    if (order != 0) return order;
    return x->index < y->index ? -1 : x->index > y->index ? 1 : 0;
}

// Leaves out of plan.add each entry the safe holds or an earlier row gave,
// counting them as skipped.
bool SkipDuplicates(const StringList& safeEntries, CsvImportPlan& plan) {
    uint32_t n = plan.add.count;
    if (n == 0) return true;
    const char** safeSorted = static_cast<const char**>(malloc((safeEntries.count + 1) * sizeof(char*)));
    Candidate* candidates = static_cast<Candidate*>(malloc(n * sizeof(Candidate)));
    bool* skip = static_cast<bool*>(calloc(n, sizeof(bool)));
    bool ok = safeSorted != nullptr && candidates != nullptr && skip != nullptr;
    if (ok) {
        for (uint32_t i = 0; i < safeEntries.count; ++i) safeSorted[i] = safeEntries.GetAt(i);
        qsort(safeSorted, safeEntries.count, sizeof(char*), CompareTexts);
        for (uint32_t i = 0; i < n; ++i) candidates[i] = {plan.add.GetAt(i), i};
        qsort(candidates, n, sizeof(Candidate), CompareCandidates);
        for (uint32_t i = 0; i < n; ++i) {
            const Candidate& c = candidates[i];
            bool again = i > 0 && CompareShownFields(candidates[i - 1].text, c.text) == 0;
            bool inSafe = bsearch(&c.text, safeSorted, safeEntries.count, sizeof(char*), CompareTexts) != nullptr;
            if (again || inSafe) skip[c.index] = true;
        }
        // In one pass: each kept entry moves down over the skipped ones.
        uint32_t keptCount = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (skip[i]) {
                WipeAndFreeText(plan.add.items[i]);
                plan.skipped++;
            } else {
                plan.add.items[keptCount++] = plan.add.items[i];
            }
        }
        plan.add.count = keptCount;
    }
    free(safeSorted);
    free(candidates);
    free(skip);
    return ok;
}

// Appends the text of an entry's field: UTF-8 already.
bool AppendAsUtf8(SecretBuffer& out, const char* text, size_t length) {
    return length == 0 || CsvAppendField(out, text, length);
}

// Whether the bytes are to be read as UTF-8: they have a byte order mark,
// are all well-formed UTF-8, or hold a well-formed sequence beyond ASCII
// (a text in a code page seldom does by chance).
bool ReadAsUtf8(const char* data, size_t length) {
    if (length >= sizeof Utf8ByteOrderMark && memcmp(data, Utf8ByteOrderMark, sizeof Utf8ByteOrderMark) == 0)
        return true;
    bool malformed = false;
    for (size_t at = 0; at < length;) {
        if ((unsigned char)data[at] < 0x80) {
            at++;
            continue;
        }
        uint32_t size;
        DecodeUtf8(data + at, length - at, &size);
        if (size > 0) return true;
        malformed = true;
        at++;
    }
    return !malformed;
}

}  // namespace

void CsvImportPlan::Release() {
    add.Release();
    columns.Release();
    free(notKeptRows);
    notKeptRows = nullptr;
    readAsCodePage = false;
    free(refused);
    refused = nullptr;
    refusedCount = refusedCapacity = 0;
    skipped = 0;
}

CsvPlanResult PlanCsvImport(const char* data, size_t length, const StringList& safeEntries, CsvImportPlan& plan) {
    plan.Release();
    bool utf8 = ReadAsUtf8(data, length);
    plan.readAsCodePage = !utf8;
    CsvReader reader;
    CsvBegin(reader, data, length);
    StringList header;
    uint32_t line = 0;
    bool holdsNul = false;
    CsvRecordResult read = CsvNextRecord(reader, header, &line, &holdsNul);
    if (read == CsvNoMemory) return CsvPlanNoMemory;
    if (read != CsvRecord) return CsvPlanNoHeader;

    CsvColumns columns;
    FindColumns(header, columns);
    // The first line of a file with no header is a row: none of it is
    // kept, so that no message can show it. A row whose password is
    // "password" names a password column too, but a header names another
    // column of the table as well.
    int known = 0;
    for (int k = 0; k < KindCount; ++k) {
        for (int i = 0; i < MaxColumnsOfAKind && columns.of[k][i] >= 0; ++i) known++;
    }
    if (columns.of[KindPassword][0] < 0 || known < 2) return CsvPlanNoPasswordColumn;
    plan.columns.Exchange(header);
    plan.notKeptRows = static_cast<uint32_t*>(calloc(plan.columns.count + 1, sizeof(uint32_t)));
    if (plan.notKeptRows == nullptr) return CsvPlanNoMemory;

    StringList row;
    for (;;) {
        read = CsvNextRecord(reader, row, &line, &holdsNul);
        if (read == CsvEnd) break;
        if (read == CsvNoMemory) return CsvPlanNoMemory;
        if (read == CsvUnclosedQuote) {
            CsvRefusedRow refusal;
            refusal.line = line;
            refusal.why = RefusedUnclosed;
            if (!AddRefusal(plan, refusal)) return CsvPlanNoMemory;
            break;
        }
        if (PlanRow(row, line, holdsNul, utf8, columns, plan) == RowNoMemory) return CsvPlanNoMemory;
    }
    return SkipDuplicates(safeEntries, plan) ? CsvPlanReady : CsvPlanNoMemory;
}

void DescribeRefusedRow(const CsvRefusedRow& row, char* out, size_t size) {
    static const char* const FieldNames[] = {"the description", "the user name", "the password"};
    const char* field = FieldNames[row.field <= FieldPassword ? row.field : 0];
    switch (row.why) {
    case RefusedCharacter:
        snprintf(out, size, "line %lu: %s holds U+%04lX, which the safe cannot hold", (unsigned long)row.line,
                 field, (unsigned long)row.character);
        break;
    case RefusedTooLong:
        snprintf(out, size, "line %lu: %s is longer than %lu characters", (unsigned long)row.line, field,
                 (unsigned long)MaxFieldLength);
        break;
    case RefusedLineBreak:
        snprintf(out, size, "line %lu: %s holds a tab or a line break", (unsigned long)row.line, field);
        break;
    case RefusedEmpty:
        snprintf(out, size, "line %lu: it has neither a user name nor a password", (unsigned long)row.line);
        break;
    case RefusedNulByte:
        snprintf(out, size, "line %lu: a field holds a NUL byte", (unsigned long)row.line);
        break;
    case RefusedUnclosed:
        snprintf(out, size, "line %lu: a quoted field is not closed before the end of the file",
                 (unsigned long)row.line);
        break;
    case RefusedNotUtf8:
        snprintf(out, size, "line %lu: %s is not UTF-8, as the rest of the file is", (unsigned long)row.line,
                 field);
        break;
    }
}

void ExpectedPasswordColumns(char* out, size_t size) {
    size_t at = 0;
    out[0] = '\0';
    for (int k = 0; k < ColumnNameCount; ++k) {
        if (ColumnNames[k].kind != KindPassword) continue;
        int n = snprintf(out + at, size - at, "%s%s", at > 0 ? ", " : "", ColumnNames[k].name);
        if (n < 0 || (size_t)n >= size - at) break;
        at += (size_t)n;
    }
}

void DescribeEncoding(const CsvImportPlan& plan, char* out, size_t size) {
    if (!plan.readAsCodePage) {
        out[0] = '\0';
        return;
    }
    char name[40];
    CsvCodePageName(name, sizeof name);
    snprintf(out, size, "Read as %s", name);
}

char* DescribeNotKept(const CsvImportPlan& plan) {
    SecretBuffer text;
    bool ok = true;
    for (uint32_t i = 0; ok && i < plan.columns.count; ++i) {
        uint32_t rows = plan.notKeptRows != nullptr ? plan.notKeptRows[i] : 0;
        if (rows == 0) continue;
        char count[48];
        snprintf(count, sizeof count, " (%lu row%s)", (unsigned long)rows, rows == 1 ? "" : "s");
        size_t n;
        const char* name = TrimmedName(plan.columns.GetAt(i), &n);
        char unnamed[32];
        if (n == 0) {
            snprintf(unnamed, sizeof unnamed, "column %lu", (unsigned long)i + 1);
            name = unnamed;
            n = strlen(unnamed);
        }
        ok = (text.length == 0 ? text.Append("Not kept: ", 10) : text.Append(", ", 2)) && text.Append(name, n) &&
             text.Append(count, strlen(count));
    }
    ok = ok && (text.data != nullptr || text.Append("", 0));
    if (!ok) return nullptr;
    char* out = text.data;
    text.data = nullptr;
    text.length = text.capacity = 0;
    return out;
}

bool ExportCsvText(const StringList& entries, char** text, size_t* length) {
    SecretBuffer out;
    bool ok = out.Append(Utf8ByteOrderMark, sizeof Utf8ByteOrderMark) && out.Append("name,url,username,password\r\n", 28);
    for (uint32_t i = 0; ok && i < entries.count; ++i) {
        const char* entry = entries.GetAt(i);
        const char* tab1 = strchr(entry, '\t');
        const char* tab2 = tab1 != nullptr ? strchr(tab1 + 1, '\t') : nullptr;
        const char* end = entry + strlen(entry);
        const char* userStart = tab1 != nullptr ? tab1 + 1 : end;
        const char* userEnd = tab2 != nullptr ? tab2 : end;
        const char* passStart = tab2 != nullptr ? tab2 + 1 : end;
        ok = AppendAsUtf8(out, entry, (size_t)((tab1 != nullptr ? tab1 : end) - entry)) && out.Append(",,", 2) &&
             AppendAsUtf8(out, userStart, (size_t)(userEnd - userStart)) && out.Append(',') &&
             AppendAsUtf8(out, passStart, (size_t)(end - passStart)) && out.Append("\r\n", 2);
    }
    if (!ok) return false;
    *text = out.data;
    *length = out.length;
    out.data = nullptr;
    out.length = out.capacity = 0;
    return true;
}

bool ReadCsvFile(const char* path, char** data, size_t* length) {
    SafeFile* file = TheFileOps.openRead(path, nullptr);
    if (file == nullptr) return false;
    SecretBuffer text;
    bool ok = true;
    char chunk[65536];
    for (;;) {
        size_t n = TheFileOps.read(file, chunk, sizeof chunk);
        if (n == 0) break;
        if (text.length + n > LargestCsvFile || !text.Append(chunk, n)) {
            ok = false;
            break;
        }
    }
    SecureZero(chunk, sizeof chunk);
    TheFileOps.close(file);
    if (!ok) return false;
    if (text.data == nullptr && !text.Append("", 0)) return false;
    *data = text.data;
    *length = text.length;
    text.data = nullptr;
    text.length = text.capacity = 0;
    return true;
}

// Creates a new empty file beside path, named "~" and four hex digits,
// readable by its owner alone, and stores its path in sibling
// (PathBufferSize bytes).
static bool CreateOwnerOnlySibling(const char* path, char* sibling) {
    static const uint32_t Attempts = 64;
    static uint32_t serial = 0;
    char dir[PathBufferSize];
    DirectoryOf(path, dir);
    if (strlen(dir) + 6 > PathBufferSize) return false;
    uint32_t start = (uint32_t)time(nullptr) * 2654435761u + serial++ * 40503u;
    for (uint32_t i = 0; i < Attempts; ++i) {
        snprintf(sibling, PathBufferSize, "%s~%04x", dir, (unsigned)((start + i) & 0xFFFF));
        if (CsvCreateOwnerOnlyFile(sibling)) return true;
    }
    return false;
}

bool WriteCsvFile(const char* path, const char* data, size_t length) {
    char sibling[PathBufferSize];
    if (strlen(path) >= PathBufferSize || !CreateOwnerOnlySibling(path, sibling)) return false;
    SafeFile* file = TheFileOps.openWrite(sibling, nullptr);
    bool ok = file != nullptr;
    if (ok) {
        ok = TheFileOps.write(file, data, length) == length && TheFileOps.flush(file);
        ok = TheFileOps.close(file) && ok;
    }
    ok = ok && TheFileOps.renameReplace(sibling, path, nullptr);
    if (!ok) TheFileOps.removeFile(sibling, nullptr);
    return ok;
}
