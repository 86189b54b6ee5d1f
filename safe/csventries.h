// Entries to and from the CSV files that browsers and password managers
// import and export. The columns are found by the names in the header line,
// in any letter case; each row becomes an entry (description, user name,
// password, and in a strong safe's layout the web address and the notes too)
// or is refused with its line number and the reason. Nothing here touches a
// safe: the caller adds the planned entries as one change.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "safe/entryfields.h"
#include "safe/stringlist.h"

// Why a row of the file cannot become an entry.
enum CsvRefusal : uint8_t {
    RefusedCharacter,  // a character the safe's code page cannot hold
    RefusedTooLong,    // a field over the longest the safe keeps
    RefusedLineBreak,  // a tab, CR or LF in a field other than the notes
    RefusedEmpty,      // neither a user name nor a password
    RefusedNulByte,    // a NUL byte in a field
    RefusedUnclosed,   // a quoted field runs to the end of the file
    RefusedNotUtf8,    // bytes that are not UTF-8 in a file that is UTF-8 elsewhere
};

// The field of an entry a refusal names (one of the five shown).
typedef EntryFieldIndex CsvEntryField;

struct CsvRefusedRow {
    uint32_t line = 0;  // where the row starts; the header is line 1
    CsvRefusal why = RefusedEmpty;
    CsvEntryField field = FieldDescription;
    uint32_t character = 0;  // the code point, for RefusedCharacter
};

enum CsvPlanResult {
    CsvPlanReady,
    CsvPlanNoHeader,          // an empty file
    // The first line names no password column: it is no header line, or
    // not one of a layout that holds passwords. No value of it is kept.
    CsvPlanNoPasswordColumn,
    CsvPlanNoMemory,
};

// The most refused rows a report lists; the others are counted ("and N
// more"), so that a report stays short whatever the file holds.
const uint32_t ListedRefusedRows = 500;

struct CsvImportPlan {
    StringList add;        // the entries to add, in file order
    uint32_t skipped = 0;  // rows identical to an entry of the safe or an earlier row
    CsvRefusedRow* refused = nullptr;
    uint32_t refusedCount = 0;
    uint32_t refusedCapacity = 0;
    // The bytes were not UTF-8, so the file was read in the code page.
    bool readAsCodePage = false;
    // The header's column names, and for each the rows of the plan (added
    // or skipped) that hold something in it that no entry keeps.
    StringList columns;
    uint32_t* notKeptRows = nullptr;
    // Planned into entries of three fields: of the entries to add, how
    // many have a web address or notes in the file that a strong safe's
    // entry would keep.
    uint32_t strongWouldKeep = 0;
    bool* addHasMore = nullptr;  // for each of add, while it is planned
    uint32_t addHasMoreCapacity = 0;

    CsvImportPlan() = default;
    ~CsvImportPlan() { Release(); }
    CsvImportPlan(const CsvImportPlan&) = delete;
    CsvImportPlan& operator=(const CsvImportPlan&) = delete;
    void Release();
};

// Plans the import of the length bytes at data against the entries of the
// safe (entry texts as safe/entryfields.h holds them, in UTF-8), into
// entries of fieldCount fields: ClassicFieldCount for a 1.0 safe, whose
// every character must be one of the code page's, or FullFieldCount for a
// strong safe, which keeps every character, the web address and the notes
// (each entry with a new id and the time now). A row is skipped when an
// entry of the safe or an earlier row has the same shown fields. The text
// is UTF-8 when it has a byte order mark or holds any well-formed UTF-8
// sequence beyond ASCII; a row of such a file with other bytes is refused,
// never read in another encoding. A file with no such sequence is in the
// code page of the safe.
CsvPlanResult PlanCsvImport(const char* data, size_t length, const StringList& safeEntries, int fieldCount,
                            CsvImportPlan& plan);
// The same into entries of three fields.
inline CsvPlanResult PlanCsvImport(const char* data, size_t length, const StringList& safeEntries,
                                   CsvImportPlan& plan) {
    return PlanCsvImport(data, length, safeEntries, ClassicFieldCount, plan);
}

// The column names a header line must hold one of for a file to be
// imported, comma-separated, into out (size bytes).
void ExpectedPasswordColumns(char* out, size_t size);

// "Read as Windows-1252" (with the code page's name) when the file was read
// in the code page, or "", into out (size bytes).
void DescribeEncoding(const CsvImportPlan& plan, char* out, size_t size);

// "A strong key would keep the web addresses and notes of 3 entries: ..."
// with the way to turn it on, when the plan's entries of three fields leave
// some behind, or "", into out (size bytes).
void DescribeStrongWouldKeep(const CsvImportPlan& plan, char* out, size_t size);

// "Not kept: Comments (37 rows), Web Site (212 rows)": each column that
// holds something no entry keeps, with its count of rows; "" when there is
// none. From malloc (the caller frees it); null when memory runs out.
char* DescribeNotKept(const CsvImportPlan& plan);

// One line saying why row was refused, such as
// "line 7: the password holds U+043F, which the safe cannot hold", into
// out (size bytes).
void DescribeRefusedRow(const CsvRefusedRow& row, char* out, size_t size);

// The entries (UTF-8, of three fields or seven) as CSV in UTF-8 with a byte
// order mark, with the header "name,url,username,password,note" (url and
// note empty for an entry of three fields), the notes' line breaks as CR LF
// inside their quoted field, and CR LF line ends, into *text and *length
// (from malloc; the caller wipes and frees it). False when memory runs out
// or an entry's fields cannot be read.
bool ExportCsvText(const StringList& entries, char** text, size_t* length);

// Reads the file at path whole (at most 64 MiB) into *data and *length
// (from malloc; the caller wipes and frees it). False when it cannot be
// read or is larger.
bool ReadCsvFile(const char* path, char** data, size_t* length);
// Writes the length bytes at data as the file at path in one step: into a
// new file beside it first, readable by its owner alone, which then
// replaces it. False, with the old file untouched and nothing left beside
// it, when that fails.
bool WriteCsvFile(const char* path, const char* data, size_t length);
