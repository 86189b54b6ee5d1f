// Comma-separated values as RFC 4180 writes them: records of fields, a
// field in double quotes when it holds the separator, a quote (doubled) or
// a line break. Read leniently, as files from other programs come: the
// separator is a comma or a semicolon, whichever the first line holds more
// of outside quotes; lines end with CR LF, LF or CR; text after a closing
// quote belongs to the field; blank lines hold no record.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include "safe/secretbuffer.h"
#include "safe/stringlist.h"

// The UTF-8 byte order mark, which a reader skips and the writer puts first.
extern const char Utf8ByteOrderMark[3];

struct CsvReader {
    const char* data = nullptr;
    size_t length = 0;
    size_t at = 0;
    char separator = ',';
    uint32_t line = 1;  // of the next byte at `at`
};

// Starts reading the length bytes at data (which must outlive the reader),
// after a byte order mark if there is one, with the separator of the first
// line.
void CsvBegin(CsvReader& reader, const char* data, size_t length);

enum CsvRecordResult {
    CsvRecord,         // fields holds the record's fields
    CsvEnd,            // no record is left
    CsvUnclosedQuote,  // a quoted field runs to the end of the data
    CsvNoMemory,
};
// The next record's fields, replacing what fields held, and the line it
// starts on. A field holding a NUL byte sets *holdsNul (fields stop at it).
CsvRecordResult CsvNextRecord(CsvReader& reader, StringList& fields, uint32_t* line, bool* holdsNul);

// True when the length bytes at text are well-formed UTF-8 (no overlong
// forms, surrogates or code points past U+10FFFF).
bool IsUtf8(const char* text, size_t length);
// The code point of the well-formed UTF-8 at text (at most length bytes)
// and the number of bytes it takes, in *size.
uint32_t DecodeUtf8(const char* text, size_t length, uint32_t* size);
// Appends field to out as one CSV field, quoted when it must be.
bool CsvAppendField(SecretBuffer& out, const char* field, size_t length);
