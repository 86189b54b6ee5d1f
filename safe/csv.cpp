// Comma-separated values, read and written (see csv.h for the rules).
//
// Fields hold passwords, so every buffer that held one is wiped before it
// is freed, and a record's fields go into a StringList, which wipes too.
#include "safe/csv.h"

#include <string.h>

const char Utf8ByteOrderMark[3] = {'\xEF', '\xBB', '\xBF'};

namespace {

// The separator the first line uses more of outside quotes; a comma when
// neither or both as often.
char SeparatorOf(const char* data, size_t length) {
    size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (size_t i = 0; i < length; ++i) {
        char c = data[i];
        // A doubled quote flips the state twice and so leaves it as it was. Separators and line
        // breaks inside quotes are passed over.
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\r' || c == '\n') break;
        if (c == ',') commas++;
        if (c == ';') semicolons++;
    }
    return semicolons > commas ? ';' : ',';
}

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Past the line end at `at` (CR LF counts once).
size_t SkipLineEnd(const CsvReader& reader, size_t at) {
    if (reader.data[at] == '\r' && at + 1 < reader.length && reader.data[at + 1] == '\n') return at + 2;
    return at + 1;
}

}  // namespace

void CsvBegin(CsvReader& reader, const char* data, size_t length) {
    reader.data = data;
    reader.length = length;
    reader.at = 0;
    reader.line = 1;
    if (length >= sizeof Utf8ByteOrderMark && memcmp(data, Utf8ByteOrderMark, sizeof Utf8ByteOrderMark) == 0)
        reader.at = sizeof Utf8ByteOrderMark;
    // Counted from after the mark, once; the choice then holds for the whole file.
    reader.separator = SeparatorOf(data + reader.at, length - reader.at);
}

// Reads byte by byte in two states, inside quotes and outside, collecting one field at a time.
// reader.at and reader.line carry the position to the next call. Only with CsvRecord are the
// fields complete.
CsvRecordResult CsvNextRecord(CsvReader& reader, StringList& fields, uint32_t* line, bool* holdsNul) {
    fields.Truncate(0);
    *holdsNul = false;
    // Blank lines hold no record.
    while (reader.at < reader.length && IsLineEnd(reader.data[reader.at])) {
        reader.at = SkipLineEnd(reader, reader.at);
        reader.line++;
    }
    if (reader.at >= reader.length) return CsvEnd;
    *line = reader.line;

    SecretBuffer field;
    bool quoted = false;
    // True only before a field's first byte, since a quote opens a quoted field only there. In
    // ab"c the quote is text, and "a"b reads as ab.
    bool fieldStart = true;
    for (;;) {
        // The last record may lack a line end; its last field is then added after the loop. Data
        // ending in a separator gives an empty last field.
        if (reader.at >= reader.length) {
            if (quoted) return CsvUnclosedQuote;
            break;
        }
        char c = reader.data[reader.at];
        if (quoted) {
            if (c == '"') {
                // Two quotes stand for one and the field stays quoted; a single one closes it.
                if (reader.at + 1 < reader.length && reader.data[reader.at + 1] == '"') {
                    if (!field.Append('"')) return CsvNoMemory;
                    reader.at += 2;
                } else {
                    quoted = false;
                    reader.at++;
                }
                continue;
            }
            // A CR followed by LF is not counted here, because the LF counts on the next pass; the
            // pair thus adds one line.
            if (c == '\n' || (c == '\r' && !(reader.at + 1 < reader.length && reader.data[reader.at + 1] == '\n')))
                reader.line++;
            if (c == '\0') *holdsNul = true;
            if (!field.Append(c)) return CsvNoMemory;
            reader.at++;
            continue;
        }
        if (c == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
            reader.at++;
            continue;
        }
        if (c == reader.separator || IsLineEnd(c)) {
            // An empty field has no buffer, and "" stands in so that it still takes its place
            // among the columns.
            if (!fields.AppendBytes(field.data != nullptr ? field.data : "", (uint32_t)field.length))
                return CsvNoMemory;
            // Empties the buffer, so that the next field does not begin with this one's text.
            field.Release();
            fieldStart = true;
            if (c == reader.separator) {
                reader.at++;
                continue;
            }
            reader.at = SkipLineEnd(reader, reader.at);
            reader.line++;
            return CsvRecord;
        }
        if (c == '\0') *holdsNul = true;
        if (!field.Append(c)) return CsvNoMemory;
        fieldStart = false;
        reader.at++;
    }
    if (!fields.AppendBytes(field.data != nullptr ? field.data : "", (uint32_t)field.length)) return CsvNoMemory;
    return CsvRecord;
}

// A size of 0 marks malformed or empty input. The return value alone cannot tell, since a NUL byte
// also gives 0, but with size 1.
uint32_t DecodeUtf8(const char* text, size_t length, uint32_t* size) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (length == 0) {
        *size = 0;
        return 0;
    }
    unsigned char c = p[0];
    uint32_t need, point;
    if (c < 0x80) {
        *size = 1;
        return c;
    } else if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
        point = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        point = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        point = c & 0x07;
    } else {
        *size = 0;
        return 0;
    }
    if (length < need + 1) {
        *size = 0;
        return 0;
    }
    for (uint32_t i = 1; i <= need; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            *size = 0;
            return 0;
        }
        // Each continuation byte adds six bits: C2 A9 gives 2 << 6 | 0x29 = 0xA9.
        point = (point << 6) | (p[i] & 0x3F);
    }
    // Indexed by need, the count of continuation bytes: the smallest code point that requires that
    // many. Anything lower is an overlong form.
    static const uint32_t Least[4] = {0, 0x80, 0x800, 0x10000};
    if (point < Least[need] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        *size = 0;
        return 0;
    }
    *size = need + 1;
    return point;
}

bool IsUtf8(const char* text, size_t length) {
    size_t at = 0;
    while (at < length) {
        uint32_t size;
        DecodeUtf8(text + at, length - at, &size);
        // Without this stop a malformed byte would leave at unchanged and the loop would not end.
        // Empty text never enters it and counts as UTF-8.
        if (size == 0) return false;
        at += size;
    }
    return true;
}

// Both separators call for quotes, so the field reads back whole whichever one the reader picks.
// On false, out may already hold part of the field.
bool CsvAppendField(SecretBuffer& out, const char* field, size_t length) {
    // The length test guards field[0] and field[length - 1] against an empty field.
    bool quote = length > 0 && (field[0] == ' ' || field[length - 1] == ' ');
    for (size_t i = 0; i < length && !quote; ++i) {
        char c = field[i];
        quote = c == ',' || c == ';' || c == '"' || c == '\r' || c == '\n';
    }
    if (!quote) return out.Append(field, length);
    if (!out.Append('"')) return false;
    for (size_t i = 0; i < length; ++i) {
        // Writes the extra quote, and the next line the quote itself: a"b becomes "a""b".
        if (field[i] == '"' && !out.Append('"')) return false;
        if (!out.Append(field[i])) return false;
    }
    return out.Append('"');
}
