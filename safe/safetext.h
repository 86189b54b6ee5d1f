// The text inside a safe file and the entries it holds in memory.
//
// The 1.0 format and layout 1 of the strong format hold code-page text,
// entries of three fields. Layout 2 of the strong format holds UTF-8: entries
// of seven fields (safe/entryfields.h) and the records of entries deleted in
// the last 90 days, each an id and a time, two fields. In every layout the
// lines are joined by CR LF and end with a NUL; a text with no line at all
// is EmptySafeText. In memory an entry is always UTF-8: the code page is
// converted here, where the text is read and written.
#pragma once
#include <stdint.h>
#include "safe/stringlist.h"

const uint32_t StrongLayoutFirst = 1;
const uint32_t StrongLayoutCurrent = 2;
// How long the record of a deleted entry is kept.
const uint64_t DeletedRecordSeconds = 90ull * 24 * 60 * 60;

enum SafeLine {
    LineEntry,
    LineDeleted,    // layout 2 only: the id and time of a deleted entry
    LineTooLong,    // an entry with a field over the limit: a load leaves it out
    LineMalformed,  // no line of its layout: the safe is damaged
};
// A line of the 1.0 format or of layout 1, n bytes of code-page text: three
// fields, none over MaxFieldLength bytes.
SafeLine CheckClassicLine(const char* p, uint32_t n);
// A line of layout 2: seven fields of UTF-8, none of the first four over
// MaxFieldUnits UTF-16 units and the notes (unescaped) not over MaxNotesUnits,
// with an id and a time; or the two of a deleted entry.
SafeLine CheckFullLine(const char* p, uint32_t n);
// The same for a line already split: count fields (FullFieldCount + 1 when
// there are more), each at starts[i] of lengths[i] bytes; with ascii the
// caller knows no byte of the line is 0x80 or above.
SafeLine CheckFullFields(const char* const* starts, const uint32_t* lengths, int count, bool ascii);

// A classic line (checked) as the heap UTF-8 entry the program holds: its
// three fields, or with full all seven, the web address and notes empty, the
// id made from index and the line's bytes (the same line at the same place
// always gets the same id) and changed as its time. Null when memory runs
// out or the code page cannot convert it.
char* EntryFromClassicLine(const char* p, uint32_t n, bool full, uint32_t index, uint64_t changed);

// What a save could not store: the entry (its index), the field
// (EntryFieldIndex) and the character (its code point; 0 when the entry had
// a wrong number of fields or its text was no UTF-8).
struct TextRefusal {
    uint32_t entry = 0;
    int field = 0;
    uint32_t character = 0;
};

// The text a save writes for entries: in the code page, the first three
// fields of each entry of seven and every other entry whole, unless strong; strong, layout 2, where an entry of
// three fields gets a new id and now as its time, followed by the records
// in deleted (when not null) that are younger than DeletedRecordSeconds
// and whose id no entry has. On the heap with its NUL, *length not counting
// it. Null when memory runs out or an entry cannot be stored; then refusal
// (when not null) names it, or its field is -1 when memory ran out.
char* EncodeSafeText(const StringList& entries, const StringList* deleted, bool strong, uint64_t now,
                     uint32_t* length, TextRefusal* refusal);
// entries made the entries of a safe of that format, as a save writes them:
// strong, an entry of three fields gets a new id and now as its time; 1.0,
// an entry of seven keeps its first three. False when memory runs out or no
// id could be made (entries may then be fitted in part). With from and to,
// each entry the fitting changed is appended to from as it was and to to as
// it became.
bool FitEntriesToFormat(StringList& entries, bool strong, uint64_t now, StringList* from = nullptr,
                        StringList* to = nullptr);
// The texts of lists (listCount of them; the records Undo and Redo keep)
// fitted as the entries were: a text one of from becomes what to holds at
// its place (the last of equal ones), so that it is the entry the save
// wrote, id and all; any other is fitted by itself, equal texts alike.
// False when memory runs out or no id could be made (texts may then be
// fitted in part).
bool FitTextsLikeEntries(StringList* const* lists, uint32_t listCount, const StringList& from,
                         const StringList& to, bool strong, uint64_t now);
// Whether a 1.0 safe keeps all of entry: no web address, no notes, and
// three fields the code page holds.
bool ClassicKeepsEntry(const char* entry);
// Whether an entry of seven fields holds a web address or notes, which
// the 1.0 format has no place for.
bool HoldsFieldsBeyondClassic(const StringList& entries);
// The first character of entries that the code page cannot keep, for a
// 1.0 safe; false when there is none.
bool FindTextRefusal(const StringList& entries, TextRefusal* refusal);
// A message for the user about refusal in entries: which character of
// which field of which entry (by its description; no other field's text).
void TextRefusalMessage(const StringList& entries, const TextRefusal& refusal, char* out, uint32_t capacity);

// The plaintext of a 1.0 safe (length bytes, its NUL included) as layout 2,
// every line converted with full, changed now (an entry a load would leave
// out for a field over the limit stays, and a load still leaves it out).
// On the heap; its length with the NUL in *outLength. Null when a line is
// malformed or memory runs out.
char* FullTextFromClassic(const char* text, uint32_t length, uint64_t now, uint32_t* outLength);

// An order of entries by their five shown fields (an absent field counts
// as empty), in which two entries are equal exactly when SameShownFields
// says they are.
int CompareShownFields(const char* a, const char* b);

// The entry of seven fields for a line of three or five in the stored form
// (a line of safetool's), with a new id and now as its time: on the heap, or
// null with *why LineMalformed (no UTF-8 line of three or five fields),
// LineTooLong (a field over the limit) or LineEntry (memory ran out or no id
// could be made).
char* FullEntryOfShownLine(const char* line, uint32_t n, uint64_t now, SafeLine* why);
// How many bytes of entry its five shown fields take, tabs between them.
uint32_t ShownFieldsLength(const char* entry);
// The most that can be: four fields and the notes at their limits.
const uint32_t LongestShownFields = 4 * 3 * 260 + 3 * 10000 + 4;

// The record of entry (of seven fields) deleted at now, added to deleted.
bool RecordDeletedEntry(StringList& deleted, const char* entry, uint64_t now);
// The records of from added to into: one record an id, the later time
// kept. False when memory runs out (into may then lack some).
bool UniteDeletedRecords(StringList& into, const StringList& from);
