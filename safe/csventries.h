// Entries to and from the CSV files that browsers and password managers
// import and export. The columns are found by the names in the header line,
// in any letter case; each row becomes an entry (description, user name,
// password) or is refused with its line number and the reason. Nothing here
// touches a safe: the caller adds the planned entries as one change.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "safe/stringlist.h"

// Why a row of the file cannot become an entry.
enum CsvRefusal : uint8_t {
    RefusedCharacter,  // a character the safe's code page cannot hold
    RefusedTooLong,    // a field over the longest the safe keeps
    RefusedLineBreak,  // a tab, CR or LF in a field
    RefusedEmpty,      // neither a user name nor a password
    RefusedNulByte,    // a NUL byte in a field
    RefusedUnclosed,   // a quoted field runs to the end of the file
};

// The fields of an entry, in its order.
enum CsvEntryField : uint8_t { FieldDescription, FieldUserName, FieldPassword };

struct CsvRefusedRow {
    uint32_t line = 0;  // where the row starts; the header is line 1
    CsvRefusal why = RefusedEmpty;
    CsvEntryField field = FieldDescription;
    uint32_t character = 0;  // the code point, for RefusedCharacter
};

enum CsvPlanResult {
    CsvPlanReady,
    CsvPlanNoHeader,          // an empty file
    CsvPlanNoPasswordColumn,  // columns holds the header's names
    CsvPlanNoMemory,
};

struct CsvImportPlan {
    StringList add;        // the entries to add, in file order
    uint32_t skipped = 0;  // rows identical to an entry of the safe or an earlier row
    CsvRefusedRow* refused = nullptr;
    uint32_t refusedCount = 0;
    uint32_t refusedCapacity = 0;
    // The header's column names, comma-separated, for a file with no
    // password column.
    StringList columns;

    CsvImportPlan() = default;
    ~CsvImportPlan() { Release(); }
    CsvImportPlan(const CsvImportPlan&) = delete;
    CsvImportPlan& operator=(const CsvImportPlan&) = delete;
    void Release();
};

// Plans the import of the length bytes at data against the entries of the
// safe (whole texts: description, tab, user name, tab, password). The text
// is UTF-8 (with or without a byte order mark) when it is well-formed
// UTF-8, and in the code page of the safe otherwise.
CsvPlanResult PlanCsvImport(const char* data, size_t length, const StringList& safeEntries, CsvImportPlan& plan);

// One line saying why row was refused, such as
// "line 7: the password holds U+043F, which the safe cannot hold", into
// out (size bytes).
void DescribeRefusedRow(const CsvRefusedRow& row, char* out, size_t size);

// The entries as CSV in UTF-8 with a byte order mark, with the header
// "name,url,username,password" (url empty) and CR LF line ends, into *text
// and *length (from malloc; the caller wipes and frees it). False when
// memory runs out or an entry's text cannot be converted.
bool ExportCsvText(const StringList& entries, char** text, size_t* length);

// Reads the file at path whole (at most 64 MiB) into *data and *length
// (from malloc; the caller wipes and frees it). False when it cannot be
// read or is larger.
bool ReadCsvFile(const char* path, char** data, size_t* length);
// Writes the length bytes at data as the file at path in one step: into a
// new file beside it first, which then replaces it. False, with the old
// file untouched and nothing left beside it, when that fails.
bool WriteCsvFile(const char* path, const char* data, size_t length);
