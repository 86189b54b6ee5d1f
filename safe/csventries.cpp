// Entries to and from CSV files (see csventries.h).
//
// The rules of a row:
//   - the description is the first non-empty of the description columns,
//     or else the host of the first non-empty web address column;
//   - the user name and the password are the first non-empty of theirs;
//   - a field is refused for a NUL byte, then for a character the safe's
//     code page cannot hold, then for a tab or line break, then for being
//     longer than the safe keeps; a row with neither a user name nor a
//     password is refused too;
//   - a row whose entry the safe holds already, or an earlier row gave, is
//     skipped.
// Texts hold passwords: every buffer that held one is wiped before it is
// freed.
#include "safe/csventries.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "safe/asciitext.h"
#include "safe/codepage.h"
#include "safe/csv.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/securezero.h"

namespace {

const char* const DescriptionColumns[] = {"name", "title", "description", "account", "site"};
const char* const AddressColumns[] = {"url", "login_uri", "website", "web site"};
const char* const UserColumns[] = {"username", "user name", "login", "login_username", "email", "user"};
const char* const PasswordColumns[] = {"password", "login_password", "pass"};
const int MaxColumnsOfAKind = 6;
const size_t LargestCsvFile = 64u << 20;

// The columns of each kind in the header, in the order of the names above;
// -1 where there is none.
struct CsvColumns {
    int description[MaxColumnsOfAKind];
    int address[MaxColumnsOfAKind];
    int user[MaxColumnsOfAKind];
    int password[MaxColumnsOfAKind];
};

// A header name against a column name: letter case and surrounding spaces
// do not count.
bool SameColumnName(const char* header, const char* name) {
    while (*header == ' ') header++;
    size_t n = strlen(header);
    while (n > 0 && header[n - 1] == ' ') n--;
    return strlen(name) == n && SameAsciiLetters(header, name, n);
}

void FindColumns(const StringList& header, const char* const* names, int nameCount, int* out) {
    for (int k = 0; k < MaxColumnsOfAKind; ++k) out[k] = -1;
    for (int k = 0; k < nameCount; ++k) {
        for (uint32_t i = 0; i < header.count; ++i) {
            if (SameColumnName(header.GetAt(i), names[k])) {
                out[k] = (int)i;
                break;
            }
        }
    }
}

bool AnyColumn(const int* columns) {
    for (int k = 0; k < MaxColumnsOfAKind; ++k) {
        if (columns[k] >= 0) return true;
    }
    return false;
}

// The first non-empty field of the row among columns, or "".
const char* FirstFilled(const StringList& row, const int* columns) {
    for (int k = 0; k < MaxColumnsOfAKind; ++k) {
        if (columns[k] < 0) continue;
        const char* field = row.GetAt((uint32_t)columns[k]);
        if (field != nullptr && field[0] != '\0') return field;
    }
    return "";
}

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
        if (size == 0) break;  // the whole file was checked before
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
    *out = text;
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
    const char* description = FirstFilled(row, columns.description);
    if (description[0] == '\0') {
        HostOf(FirstFilled(row, columns.address), host, sizeof host);
        description = host;
    }
    const char* raw[3] = {description, FirstFilled(row, columns.user), FirstFilled(row, columns.password)};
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
    return strcmp(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

struct Candidate {
    const char* text;
    uint32_t index;
};

int CompareCandidates(const void* a, const void* b) {
    const Candidate* x = static_cast<const Candidate*>(a);
    const Candidate* y = static_cast<const Candidate*>(b);
    int order = strcmp(x->text, y->text);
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
            bool again = i > 0 && strcmp(candidates[i - 1].text, c.text) == 0;
            bool inSafe = bsearch(&c.text, safeSorted, safeEntries.count, sizeof(char*), CompareTexts) != nullptr;
            if (again || inSafe) skip[c.index] = true;
        }
        // From the end, so that the indexes before stay valid.
        for (uint32_t i = n; i-- > 0;) {
            if (!skip[i]) continue;
            plan.add.RemoveAt(i);
            plan.skipped++;
        }
    }
    free(safeSorted);
    free(candidates);
    free(skip);
    return ok;
}

// Appends the code-page text as UTF-8.
bool AppendAsUtf8(SecretBuffer& out, const char* text, size_t length) {
    if (length == 0) return true;
    uint16_t* wide = static_cast<uint16_t*>(malloc(length * 2 * sizeof(uint16_t)));
    SecretBuffer utf8;
    uint32_t units = 0;
    bool ok = wide != nullptr && WideFromAnsi(text, (uint32_t)length, wide, (uint32_t)length * 2, &units);
    for (uint32_t i = 0; ok && i < units; ++i) {
        uint32_t point = wide[i];
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < units && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (wide[i + 1] - 0xDC00u);
            i++;
        }
        char bytes[4];
        size_t n;
        if (point < 0x80) {
            bytes[0] = (char)point;
            n = 1;
        } else if (point < 0x800) {
            bytes[0] = (char)(0xC0 | (point >> 6));
            bytes[1] = (char)(0x80 | (point & 0x3F));
            n = 2;
        } else if (point < 0x10000) {
            bytes[0] = (char)(0xE0 | (point >> 12));
            bytes[1] = (char)(0x80 | ((point >> 6) & 0x3F));
            bytes[2] = (char)(0x80 | (point & 0x3F));
            n = 3;
        } else {
            bytes[0] = (char)(0xF0 | (point >> 18));
            bytes[1] = (char)(0x80 | ((point >> 12) & 0x3F));
            bytes[2] = (char)(0x80 | ((point >> 6) & 0x3F));
            bytes[3] = (char)(0x80 | (point & 0x3F));
            n = 4;
        }
        ok = utf8.Append(bytes, n);
        SecureZero(bytes, sizeof bytes);
    }
    if (wide != nullptr) SecureZero(wide, length * 2 * sizeof(uint16_t));
    free(wide);
    return ok && CsvAppendField(out, utf8.data != nullptr ? utf8.data : "", utf8.length);
}

}  // namespace

void CsvImportPlan::Release() {
    add.Release();
    columns.Release();
    free(refused);
    refused = nullptr;
    refusedCount = refusedCapacity = 0;
    skipped = 0;
}

CsvPlanResult PlanCsvImport(const char* data, size_t length, const StringList& safeEntries, CsvImportPlan& plan) {
    plan.Release();
    size_t bom = length >= sizeof Utf8ByteOrderMark && memcmp(data, Utf8ByteOrderMark, sizeof Utf8ByteOrderMark) == 0
                     ? sizeof Utf8ByteOrderMark
                     : 0;
    bool utf8 = IsUtf8(data + bom, length - bom);
    CsvReader reader;
    CsvBegin(reader, data, length);
    StringList header;
    uint32_t line = 0;
    bool holdsNul = false;
    CsvRecordResult read = CsvNextRecord(reader, header, &line, &holdsNul);
    if (read == CsvNoMemory) return CsvPlanNoMemory;
    if (read != CsvRecord) return CsvPlanNoHeader;

    CsvColumns columns;
    FindColumns(header, DescriptionColumns, 5, columns.description);
    FindColumns(header, AddressColumns, 4, columns.address);
    FindColumns(header, UserColumns, 6, columns.user);
    FindColumns(header, PasswordColumns, 3, columns.password);
    if (!AnyColumn(columns.password)) {
        for (uint32_t i = 0; i < header.count; ++i) {
            if (!plan.columns.Append(header.GetAt(i))) return CsvPlanNoMemory;
        }
        return CsvPlanNoPasswordColumn;
    }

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
    }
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

bool WriteCsvFile(const char* path, const char* data, size_t length) {
    char sibling[PathBufferSize];
    if (strlen(path) >= PathBufferSize || !CreateSiblingFile(path, sibling)) return false;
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
