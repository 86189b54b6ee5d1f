// Entries to and from CSV files (see csventries.h).
//
// The rules of a row:
//   - the description is the first non-empty of the description columns,
//     or else the host of the first non-empty web address column;
//   - the user name and the password are the first non-empty of theirs;
//   - into a strong safe's entry, the web address is the first non-empty
//     of the address columns, and the notes those of the notes columns:
//     one as it is, several each after its column's name, one a line;
//   - a field is refused for a NUL byte, then for bytes that are not UTF-8
//     in a UTF-8 file, then (into a 1.0 safe) for a character the safe's
//     code page cannot hold, then for a tab or line break (the notes keep
//     theirs), then for being longer than the safe keeps; a row with
//     neither a user name nor a password is refused too;
//   - every other cell that holds something is counted under its column as
//     not kept, so that the report can say what stays in the file;
//   - a row whose shown fields an entry of the safe has already, or an
//     earlier row gave, is skipped.
// The entries are UTF-8 whatever the file's encoding: a file in the code
// page is converted.
// Texts hold passwords: every buffer that held one is wiped before it is
// freed.
#include "safe/csventries.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "safe/asciitext.h"
#include "safe/codepage.h"
#include "safe/csv.h"
#include "safe/csvfile.h"
#include "safe/fileio.h"
#include "safe/pathtext.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/utf16.h"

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

// The row's cell in column, "" for none (-1, or a row shorter than the
// header).
const char* FieldAt(const StringList& row, int column) {
    const char* field = column >= 0 ? row.GetAt((uint32_t)column) : nullptr;
    return field != nullptr ? field : "";
}

// The host of a web address: after the scheme, before the path, without
// the user and the port.
void HostOf(const char* address, char* out, size_t size) {
    while (*address == ' ') address++;
    const char* start = strstr(address, "://");
    start = start != nullptr ? start + 3 : address;
    const char* end = start + strcspn(start, "/?#");
    for (const char* p = start; p < end; ++p) {
        // The last '@' before the path wins. This comes before the search for the port, because
        // the user part can hold a colon of its own.
        if (*p == '@') start = p + 1;
    }
    const char* colon = static_cast<const char*>(memchr(start, ':', (size_t)(end - start)));
    if (colon != nullptr) end = colon;
    size_t n = (size_t)(end - start);
    // A longer host is cut to fit with its NUL; size must be at least 1.
    if (n >= size) n = size - 1;
    memcpy(out, start, n);
    out[n] = '\0';
}

// The n bytes of code-page text as UTF-8, from malloc; null when memory
// runs out.
char* Utf8OfCodePage(const char* text, size_t n) {
    uint32_t capacity = (uint32_t)n * 3 + 1;  // three bytes a byte at most
    char* out = static_cast<char*>(malloc(capacity));
    uint32_t length = 0;
    if (out != nullptr && !Utf8FromAnsi(text, (uint32_t)n, out, capacity, &length)) {
        SecureZero(out, capacity);
        free(out);
        out = nullptr;
    }
    return out;
}

// The field in UTF-8 into *out (from malloc): as it is in a UTF-8 file,
// converted from the code page otherwise. False with why set when it is
// not UTF-8 in a UTF-8 file; false with why left as it was when memory
// runs out.
bool Utf8Field(const char* field, bool utf8, char** out, CsvRefusal* why) {
    size_t length = strlen(field);
    if (utf8 && !IsUtf8(field, length)) {
        *why = RefusedNotUtf8;
        return false;
    }
    *out = utf8 ? DupBytes(field, (uint32_t)length) : Utf8OfCodePage(field, length);
    return *out != nullptr;
}

// Whether the UTF-8 text may be a field of an entry of three fields: each
// character one of the code page's, no tab or line break, no longer than a
// 1.0 safe keeps in the code page.
bool FitsClassicField(const char* text, CsvRefusedRow* refusal) {
    size_t length = strlen(text);
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i) ascii = (unsigned char)text[i] < 0x80;
    // Every code page holds ASCII as it is.
    uint32_t codePageLength = ascii ? (uint32_t)length : 0;
    if (!ascii) {
        // Two bytes a character is the most any code page takes.
        uint32_t capacity = (uint32_t)length * 2 + 1;
        char* inCodePage = static_cast<char*>(malloc(capacity));
        if (inCodePage == nullptr) return false;  // refusal->why stays RefusedEmpty
        uint32_t refused = 0;
        bool held = AnsiFromUtf8(text, (uint32_t)length, inCodePage, capacity, &codePageLength, &refused);
        SecureZero(inCodePage, capacity);
        free(inCodePage);
        if (!held) {
            refusal->why = RefusedCharacter;
            refusal->character = refused;
            return false;
        }
    }
    if (strpbrk(text, "\t\r\n") != nullptr) {
        refusal->why = RefusedLineBreak;
        return false;
    }
    if (codePageLength > MaxFieldLength) {
        refusal->why = RefusedTooLong;
        return false;
    }
    return true;
}

// How many UTF-16 units the editor holds text in: each line break as
// CR LF.
uint32_t EditorUnits(const char* text) {
    uint32_t units = Utf16Length(text);
    for (const char* p = text; *p != '\0'; ++p) {
        bool pairedCr = *p == '\r' && p[1] == '\n';
        bool pairedLf = *p == '\n' && p > text && p[-1] == '\r';
        if ((*p == '\r' || *p == '\n') && !pairedCr && !pairedLf) units++;
    }
    return units;
}

// Whether the UTF-8 text may be field which of an entry of seven fields:
// no tab or line break but in the notes, no more UTF-16 units than the
// editor takes.
bool FitsFullField(const char* text, CsvEntryField which, CsvRefusedRow* refusal) {
    if (which != FieldNotes && strpbrk(text, "\t\r\n") != nullptr) {
        refusal->why = RefusedLineBreak;
        return false;
    }
    if (EditorUnits(text) > (which == FieldNotes ? MaxNotesUnits : MaxFieldUnits)) {
        refusal->why = RefusedTooLong;
        return false;
    }
    return true;
}

bool AddRefusal(CsvImportPlan& plan, const CsvRefusedRow& row) {
    if (plan.refusedCount == plan.refusedCapacity) {
        // Grows from 0 to 16, 48, 112 and so on. Rows hold line numbers and reasons but no field
        // text, so realloc may move them without a wipe.
        uint32_t wanted = plan.refusedCapacity * 2 + 16;
        CsvRefusedRow* bigger = static_cast<CsvRefusedRow*>(realloc(plan.refused, wanted * sizeof(CsvRefusedRow)));
        if (bigger == nullptr) return false;
        // Stored after the null check, because a failed realloc leaves the old block in place and
        // Release still has to free it.
        plan.refused = bigger;
        plan.refusedCapacity = wanted;
    }
    plan.refused[plan.refusedCount++] = row;
    return true;
}

// A refused row lets the import go on; RowNoMemory ends it.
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

// What the rows of one import share: the entries' layout, and for entries
// of seven fields the fields of one row at a time and the time of the
// import.
struct RowTarget {
    int fieldCount;
    EntryFields* fields;
    char changed[EntryChangedSize];
};

// The file's notes-like cells of the row that hold something into *notes
// (from malloc, in the file's encoding), their columns into kept (room for
// MaxColumnsOfAKind) and how many in *keptCount: one cell as it is, several
// each after its column's name, one a line.
bool JoinNotes(const StringList& row, const StringList& header, const int* columns, char** notes, int* kept,
               int* keptCount) {
    SecretBuffer joined;
    int filled = 0;
    for (int k = 0; k < MaxColumnsOfAKind && columns[k] >= 0; ++k)
        if (FieldAt(row, columns[k])[0] != '\0') filled++;
    bool ok = true;
    *keptCount = 0;
    for (int k = 0; ok && k < MaxColumnsOfAKind && columns[k] >= 0; ++k) {
        const char* cell = FieldAt(row, columns[k]);
        if (cell[0] == '\0') continue;
        if (joined.length > 0) ok = joined.Append('\n');
        if (ok && filled > 1) {
            size_t n;
            const char* name = TrimmedName(header.GetAt((uint32_t)columns[k]), &n);
            ok = joined.Append(name, n) && joined.Append(": ", 2);
        }
        ok = ok && joined.Append(cell, strlen(cell));
        kept[(*keptCount)++] = columns[k];
    }
    ok = ok && (joined.data != nullptr || joined.Append("", 0));
    if (!ok) return false;
    *notes = joined.data;
    joined.data = nullptr;
    joined.length = joined.capacity = 0;
    return true;
}

// The entry of seven fields of the prepared fields (UTF-8, the notes with
// their line breaks), with a new id; null when memory or the random source
// fails.
char* FullEntryOf(char* const fields[ShownFieldCount], RowTarget& target) {
    char* into[ShownFieldCount] = {target.fields->description, target.fields->userName, target.fields->password,
                                   target.fields->webAddress, target.fields->notes};
    uint32_t sizes[ShownFieldCount] = {FieldTextSize, FieldTextSize, FieldTextSize, FieldTextSize, NotesTextSize};
    for (int i = 0; i < ShownFieldCount; ++i) {
        size_t n = strlen(fields[i]);
        if (n >= sizes[i]) return nullptr;  // the fields were checked before
        memcpy(into[i], fields[i], n + 1);
    }
    char id[EntryIdSize];
    char* entry = NewEntryId(id) ? BuildEntryText(*target.fields, FullFieldCount, id, target.changed) : nullptr;
    for (int i = 0; i < ShownFieldCount; ++i) SecureZero(into[i], strlen(into[i]));
    return entry;
}

// Marks, for an entry of three fields, whether it leaves a web address or
// notes behind, beside the entry just added to plan.add.
bool MarkLeftBehind(CsvImportPlan& plan, bool more) {
    if (plan.add.count > plan.addHasMoreCapacity) {
        uint32_t wanted = plan.addHasMoreCapacity * 2 + 64;
        bool* bigger = static_cast<bool*>(realloc(plan.addHasMore, wanted * sizeof(bool)));
        if (bigger == nullptr) return false;
        plan.addHasMore = bigger;
        plan.addHasMoreCapacity = wanted;
    }
    plan.addHasMore[plan.add.count - 1] = more;
    return true;
}

// The entry of one row into plan.add, or its refusal into plan.refused.
RowOutcome PlanRow(const StringList& row, uint32_t line, bool holdsNul, bool utf8, const CsvColumns& columns,
                   RowTarget& target, CsvImportPlan& plan) {
    CsvRefusedRow refusal;
    refusal.line = line;
    if (holdsNul) {
        refusal.why = RefusedNulByte;
        return AddRefusal(plan, refusal) ? RowRefused : RowNoMemory;
    }
    bool full = target.fieldCount == FullFieldCount;
    char host[FieldTextSize * 4];
    int address = FirstFilled(row, columns.of[KindAddress]);
    int kept[3 + 1 + MaxColumnsOfAKind] = {FirstFilled(row, columns.of[KindDescription]),
                                           FirstFilled(row, columns.of[KindUserName]),
                                           FirstFilled(row, columns.of[KindPassword])};
    int keptCount = 3;
    const char* description = FieldAt(row, kept[0]);
    if (kept[0] < 0) {
        // The host stands for the description; the address is kept only
        // when it is the host alone.
        HostOf(FieldAt(row, address), host, sizeof host);
        if (address >= 0 && strcmp(host, FieldAt(row, address)) == 0) kept[0] = address;
        description = host;
    }
    char* notes = nullptr;
    int notesKept = 0;
    if (full) {
        kept[keptCount++] = address;
        if (!JoinNotes(row, plan.columns, columns.of[KindNotes], &notes, kept + keptCount, &notesKept))
            return RowNoMemory;
        keptCount += notesKept;
    }
    const char* raw[ShownFieldCount] = {description, FieldAt(row, kept[1]), FieldAt(row, kept[2]),
                                        full ? FieldAt(row, address) : "", full ? notes : ""};
    char* fields[ShownFieldCount] = {};
    bool refused = false;
    int fieldCount = full ? ShownFieldCount : ClassicFieldCount;
    for (int i = 0; i < fieldCount && !refused; ++i) {
        refusal.why = RefusedEmpty;
        refusal.field = (CsvEntryField)i;
        bool fits = Utf8Field(raw[i], utf8, &fields[i], &refusal.why) &&
                    (full ? FitsFullField(fields[i], (CsvEntryField)i, &refusal) : FitsClassicField(fields[i], &refusal));
        if (!fits) {
            refused = true;
            if (refusal.why == RefusedEmpty) {  // memory ran out, nothing else
                for (char* f : fields) WipeAndFreeText(f);
                WipeAndFreeText(notes);
                return RowNoMemory;
            }
        }
    }
    WipeAndFreeText(notes);
    if (!refused && fields[FieldUserName][0] == '\0' && fields[FieldPassword][0] == '\0') {
        refusal.why = RefusedEmpty;
        refused = true;
    }
    RowOutcome outcome = RowAdded;
    if (refused) {
        outcome = AddRefusal(plan, refusal) ? RowRefused : RowNoMemory;
    } else {
        CountNotKept(row, kept, keptCount, plan);
        char* entry = nullptr;
        if (full) {
            entry = FullEntryOf(fields, target);
        } else {
            size_t n = strlen(fields[0]) + strlen(fields[1]) + strlen(fields[2]) + 3;
            entry = static_cast<char*>(malloc(n));
            if (entry != nullptr) snprintf(entry, n, "%s\t%s\t%s", fields[0], fields[1], fields[2]);
        }
        if (entry == nullptr) {
            outcome = RowNoMemory;
        } else if (!plan.add.Append(entry, true)) {
            WipeAndFreeText(entry);
            outcome = RowNoMemory;
        } else if (!full) {
            bool more = address >= 0 || FirstFilled(row, columns.of[KindNotes]) >= 0;
            if (!MarkLeftBehind(plan, more)) outcome = RowNoMemory;
        }
    }
    for (char* f : fields) WipeAndFreeText(f);
    SecureZero(host, sizeof host);
    return outcome;
}

// An entry by its five shown fields alone: the text up to the tab after
// the notes, without the tabs of empty fields at its end, so that entries
// of three fields and of seven compare as the same when SameShownFields
// says so, whatever ids and times follow.
struct ShownText {
    const char* text;
    uint32_t length;
    uint32_t index;
};

ShownText ShownOf(const char* text, uint32_t index) {
    const char* p = text;
    for (int tabs = 0; *p != '\0'; ++p) {
        if (*p == '\t' && ++tabs == ShownFieldCount) break;
    }
    while (p > text && p[-1] == '\t') p--;
    return {text, (uint32_t)(p - text), index};
}

int CompareShownTexts(const ShownText& x, const ShownText& y) {
    int order = memcmp(x.text, y.text, x.length < y.length ? x.length : y.length);
    if (order != 0) return order;
    return x.length < y.length ? -1 : x.length > y.length ? 1 : 0;
}

int CompareShown(const void* a, const void* b) {
    return CompareShownTexts(*static_cast<const ShownText*>(a), *static_cast<const ShownText*>(b));
}

// In file order among the same.
int CompareCandidates(const void* a, const void* b) {
    const ShownText* x = static_cast<const ShownText*>(a);
    const ShownText* y = static_cast<const ShownText*>(b);
    int order = CompareShownTexts(*x, *y);
    if (order != 0) return order;
    return x->index < y->index ? -1 : x->index > y->index ? 1 : 0;
}

// Leaves out of plan.add each entry the safe holds or an earlier row gave,
// counting them as skipped, and counts the entries left that leave a web
// address or notes behind.
bool SkipDuplicates(const StringList& safeEntries, CsvImportPlan& plan) {
    uint32_t n = plan.add.count;
    if (n == 0) return true;
    ShownText* safeSorted = static_cast<ShownText*>(malloc((safeEntries.count + 1) * sizeof(ShownText)));
    ShownText* candidates = static_cast<ShownText*>(malloc(n * sizeof(ShownText)));
    bool* skip = static_cast<bool*>(calloc(n, sizeof(bool)));
    bool ok = safeSorted != nullptr && candidates != nullptr && skip != nullptr;
    if (ok) {
        for (uint32_t i = 0; i < safeEntries.count; ++i) safeSorted[i] = ShownOf(safeEntries.GetAt(i), i);
        qsort(safeSorted, safeEntries.count, sizeof(ShownText), CompareShown);
        for (uint32_t i = 0; i < n; ++i) candidates[i] = ShownOf(plan.add.GetAt(i), i);
        qsort(candidates, n, sizeof(ShownText), CompareCandidates);
        for (uint32_t i = 0; i < n; ++i) {
            const ShownText& c = candidates[i];
            bool again = i > 0 && CompareShownTexts(candidates[i - 1], c) == 0;
            bool inSafe = bsearch(&c, safeSorted, safeEntries.count, sizeof(ShownText), CompareShown) != nullptr;
            if (again || inSafe) skip[c.index] = true;
        }
        // In one pass: each kept entry moves down over the skipped ones.
        uint32_t keptCount = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (skip[i]) {
                WipeAndFreeText(plan.add.items[i]);
                plan.skipped++;
            } else {
                if (plan.addHasMore != nullptr && plan.addHasMore[i]) plan.strongWouldKeep++;
                plan.add.items[keptCount++] = plan.add.items[i];
            }
        }
        plan.add.count = keptCount;
    }
    free(safeSorted);
    free(candidates);
    free(skip);
    free(plan.addHasMore);
    plan.addHasMore = nullptr;
    plan.addHasMoreCapacity = 0;
    return ok;
}

// Appends the notes (LF line breaks) as one CSV field whose line breaks
// are CR LF.
bool AppendNotesField(SecretBuffer& out, const char* notes) {
    SecretBuffer text;
    bool ok = true;
    for (const char* p = notes; ok && *p != '\0'; ++p) ok = *p == '\n' ? text.Append("\r\n", 2) : text.Append(*p);
    return ok && CsvAppendField(out, text.data != nullptr ? text.data : "", text.length);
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

// The rows after the header into plan.
CsvPlanResult PlanRows(CsvReader& reader, bool utf8, const CsvColumns& columns, RowTarget& target,
                       CsvImportPlan& plan) {
    StringList row;
    uint32_t line = 0;
    bool holdsNul = false;
    for (;;) {
        CsvRecordResult read = CsvNextRecord(reader, row, &line, &holdsNul);
        if (read == CsvEnd) break;
        if (read == CsvNoMemory) return CsvPlanNoMemory;
        if (read == CsvUnclosedQuote) {
            CsvRefusedRow refusal;
            refusal.line = line;
            refusal.why = RefusedUnclosed;
            if (!AddRefusal(plan, refusal)) return CsvPlanNoMemory;
            break;
        }
        if (PlanRow(row, line, holdsNul, utf8, columns, target, plan) == RowNoMemory) return CsvPlanNoMemory;
    }
    return CsvPlanReady;
}


}  // namespace

void CsvImportPlan::Release() {
    add.Release();
    columns.Release();
    free(notKeptRows);
    notKeptRows = nullptr;
    free(addHasMore);
    addHasMore = nullptr;
    addHasMoreCapacity = 0;
    strongWouldKeep = 0;
    readAsCodePage = false;
    free(refused);
    refused = nullptr;
    refusedCount = refusedCapacity = 0;
    skipped = 0;
}

CsvPlanResult PlanCsvImport(const char* data, size_t length, const StringList& safeEntries, int fieldCount,
                            CsvImportPlan& plan) {
    plan.Release();
    if (fieldCount != ClassicFieldCount && fieldCount != FullFieldCount) return CsvPlanNoMemory;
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

    RowTarget target;
    target.fieldCount = fieldCount;
    target.fields = nullptr;
    EntryChangedText((uint64_t)time(nullptr), target.changed);
    if (fieldCount == FullFieldCount) {
        // One row's fields at a time, never one such structure a row.
        target.fields = static_cast<EntryFields*>(calloc(1, sizeof(EntryFields)));
        if (target.fields == nullptr) return CsvPlanNoMemory;
    }
    CsvPlanResult result = PlanRows(reader, utf8, columns, target, plan);
    if (target.fields != nullptr) {
        ClearEntryFields(target.fields);
        free(target.fields);
    }
    if (result != CsvPlanReady) return result;
    return SkipDuplicates(safeEntries, plan) ? CsvPlanReady : CsvPlanNoMemory;
}

void DescribeStrongWouldKeep(const CsvImportPlan& plan, char* out, size_t size) {
    if (plan.strongWouldKeep == 0) {
        out[0] = '\0';
        return;
    }
    snprintf(out, size,
             "A strong key would keep the web addresses and notes of %lu entr%s: "
             "turn it on with Passwords > Strong Key before the import",
             (unsigned long)plan.strongWouldKeep, plan.strongWouldKeep == 1 ? "y" : "ies");
}


void DescribeRefusedRow(const CsvRefusedRow& row, char* out, size_t size) {
    static const char* const FieldNames[] = {"the description", "the user name", "the password",
                                             "the web address", "the notes"};
    const char* field = FieldNames[row.field < ShownFieldCount ? row.field : 0];
    const char* is = row.field == FieldNotes ? "are" : "is";
    switch (row.why) {
    case RefusedCharacter:
        snprintf(out, size, "line %lu: %s holds U+%04lX, which the safe cannot hold", (unsigned long)row.line,
                 field, (unsigned long)row.character);
        break;
    case RefusedTooLong:
        snprintf(out, size, "line %lu: %s %s longer than %lu characters", (unsigned long)row.line, field, is,
                 (unsigned long)(row.field == FieldNotes ? MaxNotesUnits : MaxFieldLength));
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
        snprintf(out, size, "line %lu: %s %s not UTF-8, as the rest of the file is", (unsigned long)row.line,
                 field, is);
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
    static const char Header[] = "name,url,username,password,note\r\n";
    bool ok = out.Append(Utf8ByteOrderMark, sizeof Utf8ByteOrderMark) && out.Append(Header, sizeof Header - 1);
    // One entry's fields at a time, never one such structure an entry.
    EntryFields* fields = static_cast<EntryFields*>(calloc(1, sizeof(EntryFields)));
    ok = ok && fields != nullptr;
    for (uint32_t i = 0; ok && i < entries.count; ++i) {
        ok = ReadEntryFields(entries.GetAt(i), fields) &&
             CsvAppendField(out, fields->description, strlen(fields->description)) && out.Append(',') &&
             CsvAppendField(out, fields->webAddress, strlen(fields->webAddress)) && out.Append(',') &&
             CsvAppendField(out, fields->userName, strlen(fields->userName)) && out.Append(',') &&
             CsvAppendField(out, fields->password, strlen(fields->password)) && out.Append(',') &&
             AppendNotesField(out, fields->notes) && out.Append("\r\n", 2);
    }
    if (fields != nullptr) {
        ClearEntryFields(fields);
        free(fields);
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
