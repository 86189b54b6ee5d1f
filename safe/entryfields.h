// The fields of an entry as the program holds it: one heap string, its
// fields joined by tabs, in UTF-8 whatever the safe's format (a 1.0 safe's
// code-page text is converted where it is read and written).
//
// A 1.0 safe's entries have three fields: description, user name,
// password. A strong safe's have seven: those three, the web address and
// the notes the user sees, then the entry's id and the time of its last
// change. No field holds a tab, CR or LF; the notes keep theirs escaped:
// "\n" a line break, "\t" a tab, "\\" a backslash.
#pragma once
#include <stdint.h>
#include <stddef.h>

enum EntryFieldIndex {
    FieldDescription,
    FieldUserName,
    FieldPassword,
    FieldWebAddress,
    FieldNotes,
    FieldId,       // 16 lowercase hexadecimal digits
    FieldChanged,  // seconds since 1970-01-01 UTC, in decimal
};
const int ClassicFieldCount = 3;  // a 1.0 safe's entry
const int ShownFieldCount = 5;    // the fields the user sees and edits
const int FullFieldCount = 7;     // a strong safe's entry

// How much a field may hold in UTF-16 code units (what an edit control
// counts), and a buffer that holds any such field as UTF-8 with its NUL:
// a code unit takes at most three bytes, and so does an escape in the notes.
const uint32_t MaxFieldUnits = 260;
const uint32_t FieldTextSize = 3 * MaxFieldUnits + 1;
const uint32_t MaxNotesUnits = 10000;
const uint32_t NotesTextSize = 3 * MaxNotesUnits + 1;
const uint32_t EntryIdSize = 17;       // 16 digits and a NUL
const uint32_t EntryChangedSize = 21;  // a 64-bit decimal and a NUL

// The five fields the user sees, each NUL-terminated UTF-8; the notes
// unescaped, with LF line breaks. Holds secrets: wipe it after use.
struct EntryFields {
    char description[FieldTextSize];
    char userName[FieldTextSize];
    char password[FieldTextSize];
    char webAddress[FieldTextSize];
    char notes[NotesTextSize];
};
void ClearEntryFields(EntryFields* fields);

// How many fields entry has (tabs plus one).
int EntryFieldCount(const char* entry);
// Where field index of entry starts, its length in bytes in *length; null
// (and 0) when entry has fewer fields.
const char* EntryFieldAt(const char* entry, int index, uint32_t* length);
// Field index of entry as it is stored (the notes escaped) into out,
// NUL-terminated; empty when the entry has fewer fields. False when out
// (capacity bytes) is too small, with out empty.
bool CopyEntryField(const char* entry, int index, char* out, uint32_t capacity);

// The notes as the user wrote them (CR LF or LF line breaks) in stored form,
// and back (LF line breaks). False when out is too small or, unescaping, an
// escape is not one of the three; out is then empty.
bool EscapeNotes(const char* text, char* out, uint32_t capacity);
bool UnescapeNotes(const char* stored, char* out, uint32_t capacity);

// Whether text may be a field other than the notes: no tab, CR or LF.
bool IsStorableField(const char* text);

// The five shown fields of entry into fields (absent ones empty, the notes
// unescaped). False when a field does not fit or the notes do not unescape.
bool ReadEntryFields(const char* entry, EntryFields* fields);
// A new heap entry of count fields (3 or 7) from fields, with id and changed
// as its last two when count is 7 (then neither may be null); null when
// memory runs out or a field may not be stored. The caller owns it.
char* BuildEntryText(const EntryFields& fields, int count, const char* id, const char* changed);

// Whether a and b hold the same five shown fields (an absent field counts
// as empty): the same entry to the user, whatever its id and time.
bool SameShownFields(const char* a, const char* b);

// A new random id into out (EntryIdSize bytes); false when the system's
// generator fails.
bool NewEntryId(char out[EntryIdSize]);
// seconds as the text of a change time into out (EntryChangedSize bytes).
void EntryChangedText(uint64_t seconds, char out[EntryChangedSize]);
