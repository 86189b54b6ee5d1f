/*
 * Turns lists of entries into the plain text that a safe encrypts, checks single lines of such
 * text, and moves entries between two layouts: three fields in the code page for the 1.0 format,
 * seven fields of UTF-8 for a strong safe. Fields are split at tabs and lines joined with CR LF,
 * and a strong text can carry two-field records of deleted entries after its entries. The checks
 * sort a line into entry, record, too long or malformed, and the conversions build heap texts that
 * the caller owns. An entry's id ties the parts together: it lets a deletion record find its
 * entry, so copies of one entry must be given the same id. No state is kept between calls.
 */
#include "safe/safetext.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "safe/codepage.h"
#include "safe/entryfields.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/sha256.h"

namespace {

const char HexDigits[] = "0123456789abcdef";
const uint32_t EmptyTextSize = 76;  // EmptySafeText and its NUL
// The sizes count the terminating NUL; these two are the digits alone, as they stand in a line.
const uint32_t IdLength = EntryIdSize - 1;
const uint32_t ChangedDigits = EntryChangedSize - 1;

// Every line of a strong safe is checked by these: no branch a character.
// Of eight bytes at once, each below 0x80: the high bit of each set when
// that byte is least or above.
uint64_t AtLeast(uint64_t bytes, uint8_t least) { return bytes + 0x0101010101010101ull * (uint8_t)(0x80 - least); }

// Tests eight bytes at a time with AtLeast, which adds 0x80 minus the bound to each byte. For '0'
// (0x30) it adds 0x50: 0x2f becomes 0x7f with the high bit clear, 0x30 becomes 0x80 with it set.
bool IsId(const char* p, uint32_t n) {
    const uint64_t High = 0x8080808080808080ull;
    if (n != IdLength) return false;
    static_assert(IdLength == 16, "an id is two words of digits");
    for (int half = 0; half < 2; ++half) {
        uint64_t x;
        memcpy(&x, p + 8 * half, 8);
        // This must come before the sums: with all bytes below 0x80 the largest sum is 0x7f + 0x50
        // = 0xcf, so nothing carries into the neighbouring byte. Above that a carry would spoil
        // the next byte's answer.
        if (x & High) return false;
        uint64_t digit = AtLeast(x, '0') & ~AtLeast(x, '9' + 1);
        uint64_t letter = AtLeast(x, 'a') & ~AtLeast(x, 'f' + 1);
        // The lower seven bits of digit and letter are leftovers of the sums; the high bits alone
        // hold the answer, and all eight must be set. Capital letters fail, so an id has one
        // spelling and can be compared with memcmp.
        if (((digit | letter) & High) != High) return false;
    }
    return true;
}

// An empty text is no time, and the limit on digits keeps the line within what EntryChangedSize
// buffers hold.
bool IsTime(const char* p, uint32_t n) {
    if (n == 0 || n > ChangedDigits) return false;
    bool bad = false;
    // The unsigned subtraction folds both bounds into one test: '/' is 47, and 47 - 48 wraps to a
    // huge number, which is above 9 just as ':' with 10 is.
    for (uint32_t i = 0; i < n; ++i) bad |= (unsigned)((unsigned char)p[i] - '0') > 9;
    return !bad;
}

// Checks nothing itself: no digits give 0, and a character that is no digit gives a meaningless
// number, not an error. IsTime is the check.
uint64_t TimeOf(const char* p, uint32_t n) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < n; ++i) value = value * 10 + (uint64_t)(p[i] - '0');
    return value;
}

// The UTF-16 units of the UTF-8 text, or of the notes counting an escape as
// the one character it stands for; false when it is no UTF-8, or the notes
// hold an escape that is not one of the three.
bool CountUnits(const char* p, uint32_t n, bool notes, uint32_t* units) {
    uint32_t count = 0;
    for (uint32_t at = 0; at < n;) {
        uint32_t point = 0;
        uint32_t used = DecodeUtf8(p + at, n - at, &point);
        if (used == 0) return false;
        // A backslash as the last byte of the notes has nothing to stand for and is refused, like
        // one before any other character. The pair is two bytes but one unit: a, backslash, n, b
        // are four bytes and count 3.
        if (notes && point == '\\') {
            if (at + 1 >= n || (p[at + 1] != 'n' && p[at + 1] != 't' && p[at + 1] != '\\')) return false;
            used = 2;
        }
        // Code points from 0x10000 up take a surrogate pair in UTF-16, so they count twice.
        count += point >= 0x10000 ? 2 : 1;
        at += used;
    }
    *units = count;
    // The count is stored on success alone; on false the caller's value is as it was.
    return true;
}

// Where the fields of the n bytes at p start and end: up to max of them;
// the count found (max + 1 when there are more).
int SplitFields(const char* p, uint32_t n, int max, const char** starts, uint32_t* lengths) {
    // There is one field more than there are tabs, so an empty line has one empty field, and a
    // line ending in a tab has an empty last field.
    int count = 0;
    uint32_t from = 0;
    for (;;) {
        // After a tab at the very end from equals n: there is nothing to search, and the last
        // field gets length 0.
        const char* tab = from < n ? (const char*)memchr(p + from, '\t', n - from) : nullptr;
        uint32_t end = tab != nullptr ? (uint32_t)(tab - p) : n;
        // Tested before the store, so a line with too many tabs cannot write past the caller's
        // arrays of max elements. The result max + 1 then fails the callers' test for an exact
        // count.
        if (count == max) return max + 1;
        starts[count] = p + from;
        lengths[count] = end - from;
        ++count;
        if (tab == nullptr) return count;
        from = end + 1;
    }
}

// Makes an id from the line itself instead of a random one, so converting the same 1.0 text again
// gives the same ids. The index is hashed too, which tells equal lines at different places apart.
// The first 8 bytes of the SHA-256 become 16 hex digits.
void IdOfLine(const char* p, uint32_t n, uint32_t index, char id[EntryIdSize]) {
    static const char Purpose[] = "entry id of layout 1";
    // Laid out byte by byte, lowest first, so that the id does not depend on the byte order of the
    // machine. Index 258 gives 2, 1, 0, 0.
    uint8_t where[4] = {(uint8_t)index, (uint8_t)(index >> 8), (uint8_t)(index >> 16), (uint8_t)(index >> 24)};
    Sha256 hash;
    hash.Start();
    // The size includes the NUL of Purpose. Any change to these three inputs or their order
    // changes the ids of converted entries.
    hash.Feed(Purpose, sizeof Purpose);
    hash.Feed(where, sizeof where);
    hash.Feed(p, n);
    uint8_t digest[Sha256Size];
    hash.Finish(digest);
    for (int i = 0; i < 8; ++i) {
        id[2 * i] = HexDigits[digest[i] >> 4];
        id[2 * i + 1] = HexDigits[digest[i] & 15];
    }
    id[16] = '\0';
    // The digest and the hash state come from a line that holds a password.
    SecureZero(digest, sizeof digest);
    SecureZero(&hash, sizeof hash);
}

// Which field of entry holds the character point.
void FindFieldOf(const char* entry, uint32_t point, int* field) {
    // Leaves *field as it is when no field holds the character, so the caller sets a default
    // first.
    for (int i = 0; i < ClassicFieldCount; ++i) {
        uint32_t n = 0;
        const char* p = EntryFieldAt(entry, i, &n);
        for (uint32_t at = 0; p != nullptr && at < n;) {
            uint32_t c = 0, used = DecodeUtf8(p + at, n - at, &c);
            if (used == 0) break;
            if (c == point) {
                *field = i;
                return;
            }
            at += used;
        }
    }
}

// Writes the first fields of an entry of UTF-8 into out (capacity bytes)
// in the code page; false with refusal filled when a character has no form.
bool PutClassicFields(const char* entry, uint32_t index, char* out, uint32_t capacity, uint32_t* written,
                      TextRefusal* refusal) {
    uint32_t at = 0;
    // An entry of other than seven fields is written whole, as it is.
    int count = EntryFieldCount(entry) == FullFieldCount ? ClassicFieldCount : 1;
    for (int field = 0; field < count; ++field) {
        uint32_t n = 0;
        const char* p = EntryFieldAt(entry, field, &n);
        // With count 1 the single pass takes the whole entry, tabs included, in place of its first
        // field.
        if (count == 1) n = (uint32_t)strlen(entry);
        if (field > 0) out[at++] = '\t';
        uint32_t got = 0, refused = 0;
        if (!AnsiFromUtf8(p, n, out + at, capacity - at, &got, &refused)) {
            refusal->entry = index;
            refusal->field = field;
            refusal->character = refused;
            // A whole entry was converted as field 0, so the field that really holds the character
            // has to be looked up for the message.
            if (count == 1) FindFieldOf(entry, refused, &refusal->field);
            return false;
        }
        at += got;
    }
    *written = at;
    return true;
}

// Used by both qsort and bsearch, whose elements are pointers to text. It reads exactly the 16
// digits and needs no NUL after them, so an id inside an entry can be compared with the start of a
// record.
int CompareIds(const void* a, const void* b) { return memcmp(*(const char* const*)a, *(const char* const*)b, IdLength); }

// Decides which deletion records are still worth writing. It owns the array ids but not the texts,
// which point into the entries: those must not change while the filter is in use.
struct RecordFilter {
    const char** ids = nullptr;  // the ids of the entries, sorted
    uint32_t count = 0;
    ~RecordFilter() { free(ids); }
    bool Kept(const char* record, uint64_t now) const {
        const char* tab = strchr(record, '\t');
        if (tab == nullptr || !IsId(record, (uint32_t)(tab - record))) return false;
        uint64_t time = TimeOf(tab + 1, (uint32_t)strlen(tab + 1));
        // The span is added to the record's time, not subtracted from now, so a record dated later
        // than now does not wrap around and is kept. One exactly DeletedRecordSeconds old is kept
        // as well.
        if (time + DeletedRecordSeconds < now) return false;
        // An id that is among the entries belongs to an entry that exists, so its deletion record
        // is dropped. Without ids there are no entries to look through, and the record stays.
        return ids == nullptr || bsearch(&record, ids, count, sizeof *ids, CompareIds) == nullptr;
    }
};

// The last 4 are the tabs between the five fields.
static_assert(LongestShownFields == 4 * (FieldTextSize - 1) + NotesTextSize - 1 + 4, "five fields at their limits");

}  // namespace

// Exactly two tabs are wanted. Lengths are compared in bytes because this layout is in the code
// page; whether the bytes are sensible characters is not looked at.
SafeLine CheckClassicLine(const char* p, uint32_t n) {
    const char* starts[3];
    uint32_t lengths[3];
    if (SplitFields(p, n, 3, starts, lengths) != 3) return LineMalformed;
    for (int i = 0; i < 3; ++i)
        if (lengths[i] > MaxFieldLength) return LineTooLong;
    return LineEntry;
}

// Nothing is known here about the line's bytes, so ascii is false and each shown field of an entry
// is decoded.
SafeLine CheckFullLine(const char* p, uint32_t n) {
    const char* starts[FullFieldCount];
    uint32_t lengths[FullFieldCount];
    int count = SplitFields(p, n, FullFieldCount, starts, lengths);
    return CheckFullFields(starts, lengths, count, false);
}

// Two fields, an id and a time, are the record of a deleted entry; seven are an entry. Pass ascii
// as true only when all the bytes are known to be below 0x80, since it skips the UTF-8 check.
SafeLine CheckFullFields(const char* const* starts, const uint32_t* lengths, int count, bool ascii) {
    if (count == 2) {
        return IsId(starts[0], lengths[0]) && IsTime(starts[1], lengths[1]) ? LineDeleted : LineMalformed;
    }
    if (count != FullFieldCount || !IsId(starts[FieldId], lengths[FieldId]) ||
        !IsTime(starts[FieldChanged], lengths[FieldChanged]))
        return LineMalformed;
    // Remembered rather than returned at once: a later field may be broken UTF-8, and a malformed
    // line must be reported as that even when an earlier field is too long.
    bool tooLong = false;
    for (int i = 0; i < ShownFieldCount; ++i) {
        bool notes = i == FieldNotes;
        uint32_t units = lengths[i];
        // ASCII is UTF-8 of a unit a byte; only an escape in the notes
        // makes two bytes one unit.
        bool plain = ascii && (!notes || memchr(starts[i], '\\', lengths[i]) == nullptr);
        if (!plain && !CountUnits(starts[i], lengths[i], notes, &units)) return LineMalformed;
        if (units > (notes ? MaxNotesUnits : MaxFieldUnits)) tooLong = true;
    }
    return tooLong ? LineTooLong : LineEntry;
}

// Returns a new UTF-8 entry, or null when it cannot be converted or memory runs out. Without full
// it keeps the line's fields, and index and changed are not used.
char* EntryFromClassicLine(const char* p, uint32_t n, bool full, uint32_t index, uint64_t changed) {
    // ASCII is the same bytes in the code page and in UTF-8.
    if (!full && IsAscii(p, n)) return DupBytes(p, n);
    // Three bytes of UTF-8 a byte at most, and the fields a full entry adds;
    // the entry keeps only what it takes.
    const uint32_t Widened = 2 + 1 + IdLength + 1 + ChangedDigits;
    // Computed in 64 bits, since three times a 32-bit length can pass the limit tested next. A
    // line of 5 bytes needs 5 * 3 + 1 = 16 bytes, and Widened more when the entry is to be full.
    uint64_t capacity = (uint64_t)n * 3 + 1 + (full ? Widened : 0);
    if (capacity > UINT32_MAX) return nullptr;
    char stack[4096];
    char* text = capacity <= sizeof stack ? stack : (char*)malloc((size_t)capacity);
    if (text == nullptr) return nullptr;
    uint32_t length = 0;
    bool ok = Utf8FromAnsi(p, n, text, (uint32_t)capacity, &length);
    if (ok && full) {
        char id[EntryIdSize], time[EntryChangedSize];
        IdOfLine(p, n, index, id);
        EntryChangedText(changed, time);
        // The first two tabs leave the web address and the notes empty, the third opens the id:
        // together 2 + 1 + IdLength + 1 + ChangedDigits characters, which is Widened.
        length += (uint32_t)snprintf(text + length, (size_t)capacity - length, "\t\t\t%s\t%s", id, time);
    }
    char* entry = ok ? DupBytes(text, length) : nullptr;
    // After a failed conversion length does not tell how much was written, so the whole buffer is
    // wiped.
    SecureZero(text, ok ? length : (size_t)capacity);
    if (text != stack) free(text);
    return entry;
}

// Works in two passes: the first adds up an upper bound of the size, the second fills one buffer
// of that size. The result ends in a NUL that *length does not count. On failure it returns null
// and leaves *length alone; a refusal field of -1 means the cause was no character of a field.
char* EncodeSafeText(const StringList& entries, const StringList* deleted, bool strong, uint64_t now,
                     uint32_t* length, TextRefusal* refusal) {
    TextRefusal unused;
    if (refusal == nullptr) refusal = &unused;
    const uint32_t Widened = 2 + 1 + IdLength + 1 + ChangedDigits;
    RecordFilter filter;
    uint32_t records = strong && deleted != nullptr ? deleted->count : 0;
    // The ids serve only to drop records of entries that exist, so they are gathered only when
    // there are both records and entries.
    if (records > 0 && entries.count > 0) {
        filter.ids = (const char**)malloc((size_t)entries.count * sizeof *filter.ids);
        if (filter.ids == nullptr) {
            refusal->field = -1;
            return nullptr;
        }
    }
    // Starts at 1 for the NUL. Each line then counts 2 more for its CR LF, and a three-field entry
    // going into a strong text counts the fields it will gain.
    uint64_t total = 1;
    for (uint32_t i = 0; i < entries.count; ++i) {
        int fields = EntryFieldCount(entries.items[i]);
        total += strlen(entries.items[i]) + 2 + (strong && fields == ClassicFieldCount ? Widened : 0);
        if (filter.ids != nullptr) {
            uint32_t n = 0;
            const char* id = EntryFieldAt(entries.items[i], FieldId, &n);
            filter.ids[filter.count] = id != nullptr ? id : "";
            // The slot is claimed only for an id of full length, because CompareIds reads 16
            // bytes; otherwise the next entry overwrites it.
            if (id != nullptr && n == IdLength) filter.count++;
        }
    }
    // Kept searches by halving, so the ids must be in order before the records are written.
    if (filter.ids != nullptr) qsort(filter.ids, filter.count, sizeof *filter.ids, CompareIds);
    // Records that the filter drops later are counted too; that only makes the buffer larger than
    // needed.
    for (uint32_t i = 0; i < records; ++i) total += strlen(deleted->items[i]) + 2;
    // With few or no lines the buffer must still have room for EmptySafeText, which may be copied
    // into it below.
    if (total < EmptyTextSize) total = EmptyTextSize;
    if (total > UINT32_MAX) {
        refusal->field = -1;
        return nullptr;
    }
    char* text = (char*)malloc((size_t)total);
    if (text == nullptr) {
        refusal->field = -1;
        return nullptr;
    }
    uint32_t at = 0;
    bool ok = true;
    for (uint32_t i = 0; ok && i < entries.count; ++i) {
        const char* entry = entries.items[i];
        if (i > 0) {
            text[at++] = '\r';
            text[at++] = '\n';
        }
        if (!strong) {
            uint32_t written = 0;
            ok = PutClassicFields(entry, i, text + at, (uint32_t)total - at, &written, refusal);
            at += written;
            continue;
        }
        size_t n = strlen(entry);
        memcpy(text + at, entry, n);
        at += (uint32_t)n;
        if (EntryFieldCount(entry) == ClassicFieldCount) {
            char id[EntryIdSize], time[EntryChangedSize];
            // A three-field entry gets a new id at each encoding. Callers that keep the list in
            // memory and need the ids to match the file fit it with FitEntriesToFormat first.
            ok = NewEntryId(id);
            EntryChangedText(now, time);
            at += (uint32_t)snprintf(text + at, (size_t)total - at, "\t\t\t%s\t%s", id, time);
            if (!ok) refusal->field = -1;
        }
    }
    bool any = entries.count > 0;
    for (uint32_t i = 0; ok && i < records; ++i) {
        const char* record = deleted->items[i];
        if (!filter.Kept(record, now)) continue;
        // Tests whether a line was written, not the index: skipped records must leave no empty
        // line, and the first line has no CR LF before it.
        if (any) {
            text[at++] = '\r';
            text[at++] = '\n';
        }
        any = true;
        size_t n = strlen(record);
        memcpy(text + at, record, n);
        at += (uint32_t)n;
    }
    if (!ok) {
        WipeAndFree(text, (size_t)total);
        return nullptr;
    }
    // A safe without lines gets a fixed text instead of an empty one; FullTextFromClassic knows it
    // again by comparing. The length is then 75.
    if (!any) {
        memcpy(text, EmptySafeText, EmptyTextSize);
        at = EmptyTextSize - 1;
    }
    text[at] = '\0';
    *length = at;
    return text;
}

namespace {

// Whether the fitting to a format changes entry.
bool NeedsFitting(const char* entry, bool strong) {
    // Entries of any other number of fields are left alone in both directions.
    int fields = EntryFieldCount(entry);
    return strong ? fields == ClassicFieldCount : fields == FullFieldCount;
}

// A text before the fitting and what it became; order tells equal ones apart.
struct FittedPair {
    // Both pointers are borrowed from the lists the pairs were made of, which must outlive the
    // pairs and stay unchanged.
    const char* from;
    const char* to;
    uint32_t order;
};

// By text, and of equal texts the later first.
int CompareFitted(const void* a, const void* b) {
    const FittedPair* x = (const FittedPair*)a;
    const FittedPair* y = (const FittedPair*)b;
    int c = strcmp(x->from, y->from);
    if (c != 0) return c;
    // qsort does not keep equal elements in order, so the index decides. The later one goes first
    // because FittedOf stops at the first match.
    return x->order < y->order ? 1 : x->order > y->order ? -1 : 0;
}

// from and to as pairs sorted by CompareFitted, on the heap (null when
// memory runs out or there are none).
FittedPair* SortFitted(const StringList& from, const StringList& to) {
    uint32_t n = from.count < to.count ? from.count : to.count;
    if (n == 0) return nullptr;
    FittedPair* pairs = (FittedPair*)malloc(n * sizeof(FittedPair));
    if (pairs == nullptr) return nullptr;
    for (uint32_t i = 0; i < n; ++i) pairs[i] = FittedPair{from.items[i], to.items[i], i};
    qsort(pairs, n, sizeof(FittedPair), CompareFitted);
    return pairs;
}

// What text became (the later of equal ones), or null when pairs lack it.
const char* FittedOf(const FittedPair* pairs, uint32_t n, const char* text) {
    // Finds the first pair that is not below text. If equal texts stood at 2 and 5 in the list, 5
    // is sorted ahead and its result is returned. With n 0 pairs is not touched and may be null.
    uint32_t low = 0, high = n;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (strcmp(pairs[middle].from, text) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low < n && strcmp(pairs[low].from, text) == 0 ? pairs[low].to : nullptr;
}

// The texts of lists that need fitting and that pairs lack, each once.
bool TextsToFitAlone(StringList* const* lists, uint32_t listCount, const FittedPair* pairs, uint32_t n,
                     bool strong, StringList& alone) {
    StringList found;
    for (uint32_t l = 0; l < listCount; ++l)
        for (uint32_t i = 0; i < lists[l]->count; ++i) {
            const char* text = lists[l]->items[i];
            if (NeedsFitting(text, strong) && FittedOf(pairs, n, text) == nullptr && !found.Append(text))
                return false;
        }
    // Must be handled before sorting: SortFitted returns null for an empty list, which would look
    // like a lack of memory.
    if (found.count == 0) return true;
    // The list is paired with itself merely to sort it; equal texts then stand side by side, and
    // the loop takes the first of each run.
    FittedPair* sorted = SortFitted(found, found);
    if (sorted == nullptr) return false;
    bool ok = true;
    for (uint32_t i = 0; i < found.count && ok; ++i)
        if (i == 0 || strcmp(sorted[i].from, sorted[i - 1].from) != 0) ok = alone.Append(sorted[i].from);
    free(sorted);
    return ok;
}

}  // namespace

// With from and to, each changed text is noted with what it became, at the same index in both
// lists, for FitTextsLikeEntries. On false the entries already reached stay changed, so the caller
// must not go on with the list as if it were the old one.
bool FitEntriesToFormat(StringList& entries, bool strong, uint64_t now, StringList* from, StringList* to) {
    for (uint32_t i = 0; i < entries.count; ++i) {
        const char* entry = entries.items[i];
        if (!NeedsFitting(entry, strong)) continue;
        char* fitted = nullptr;
        if (strong) {
            char id[EntryIdSize], time[EntryChangedSize];
            if (!NewEntryId(id)) return false;
            EntryChangedText(now, time);
            // Room for the entry, three tabs, the id and the time. The NUL counted in sizeof id
            // pays for the tab between id and time, the one in sizeof time for the terminator.
            size_t n = strlen(entry), capacity = n + 3 + sizeof id + sizeof time;
            fitted = (char*)malloc(capacity);
            if (fitted != nullptr) snprintf(fitted, capacity, "%s\t\t\t%s\t%s", entry, id, time);
        } else {
            uint32_t n = 0;
            const char* password = EntryFieldAt(entry, FieldPassword, &n);
            // Cuts right after the password: the web address, notes, id and time are lost.
            // ClassicKeepsEntry tells beforehand whether shown content would go.
            fitted = DupBytes(entry, (uint32_t)(password + n - entry));
        }
        if (fitted == nullptr) return false;
        // Noted before ReplaceAt, while entry still points at the text in the list.
        if (from != nullptr && to != nullptr && (!from->Append(entry) || !to->Append(fitted))) {
            free(fitted);
            return false;
        }
        entries.ReplaceAt(i, fitted, true);
    }
    return true;
}

// Gives copies of entries in other lists the same fitted text, and so the same id, as
// FitEntriesToFormat gave the entries. Fitting each list on its own would draw new ids and the
// copies would no longer match. On false some texts may already be replaced.
bool FitTextsLikeEntries(StringList* const* lists, uint32_t listCount, const StringList& from,
                         const StringList& to, bool strong, uint64_t now) {
    uint32_t n = from.count < to.count ? from.count : to.count;
    FittedPair* pairs = SortFitted(from, to);
    if (n > 0 && pairs == nullptr) return false;
    StringList aloneFrom, aloneTo;
    // Texts without a counterpart in from are fitted once each, so that equal ones in several
    // lists also share one id. aloneTo starts as a copy of aloneFrom and is changed in place,
    // which keeps the indexes of the two parallel.
    bool ok = TextsToFitAlone(lists, listCount, pairs, n, strong, aloneFrom) && aloneTo.AppendAll(aloneFrom) &&
              FitEntriesToFormat(aloneTo, strong, now);
    FittedPair* alone = ok ? SortFitted(aloneFrom, aloneTo) : nullptr;
    // A null here is a failure only when there was something to sort.
    ok = ok && (aloneFrom.count == 0 || alone != nullptr);
    for (uint32_t l = 0; l < listCount && ok; ++l)
        for (uint32_t i = 0; i < lists[l]->count && ok; ++i) {
            const char* text = lists[l]->items[i];
            if (!NeedsFitting(text, strong)) continue;
            const char* fitted = FittedOf(pairs, n, text);
            if (fitted == nullptr) fitted = FittedOf(alone, aloneFrom.count, text);
            char* copy = fitted != nullptr ? DupString(fitted) : nullptr;
            ok = copy != nullptr;
            if (ok) lists[l]->ReplaceAt(i, copy, true);
        }
    free(pairs);
    free(alone);
    return ok;
}

// Tells whether the 1.0 format can hold what is shown of the entry: no web address or notes, and
// three fields that have a form in the code page within MaxFieldLength bytes. The loss of the id
// and the time does not count.
bool ClassicKeepsEntry(const char* entry) {
    uint32_t n = 0;
    if (EntryFieldAt(entry, FieldWebAddress, &n) != nullptr && n > 0) return false;
    if (EntryFieldAt(entry, FieldNotes, &n) != nullptr && n > 0) return false;
    char bytes[FieldTextSize];
    bool kept = true;
    for (int field = 0; field < ClassicFieldCount && kept; ++field) {
        uint32_t got = 0, refused = 0;
        const char* p = EntryFieldAt(entry, field, &n);
        if (p == nullptr) continue;
        // A field over the limit is one a 1.0 load leaves out.
        kept = n < sizeof bytes && AnsiFromUtf8(p, n, bytes, sizeof bytes, &got, &refused) && got <= MaxFieldLength;
    }
    SecureZero(bytes, sizeof bytes);
    return kept;
}

bool HoldsFieldsBeyondClassic(const StringList& entries) {
    for (uint32_t i = 0; i < entries.count; ++i) {
        // Only an entry of seven fields can have a web address or notes.
        if (EntryFieldCount(entries.items[i]) != FullFieldCount) continue;
        uint32_t web = 0, notes = 0;
        EntryFieldAt(entries.items[i], FieldWebAddress, &web);
        EntryFieldAt(entries.items[i], FieldNotes, &notes);
        if (web > 0 || notes > 0) return true;
    }
    return false;
}

// Finds the first character, in the order of entries and fields, that has no form in the code
// page. It changes nothing in the list.
bool FindTextRefusal(const StringList& entries, TextRefusal* refusal) {
    char bytes[FieldTextSize];
    for (uint32_t i = 0; i < entries.count; ++i) {
        for (int field = 0; field < ClassicFieldCount; ++field) {
            uint32_t n = 0, got = 0, refused = 0;
            const char* p = EntryFieldAt(entries.items[i], field, &n);
            if (p == nullptr) continue;
            bool ok = n < sizeof bytes && AnsiFromUtf8(p, n, bytes, sizeof bytes, &got, &refused);
            SecureZero(bytes, sizeof bytes);
            // A field that failed without naming a character, such as one too long for the buffer,
            // is passed over: this looks for characters only.
            if (!ok && refused != 0) {
                refusal->entry = i;
                refusal->field = field;
                refusal->character = refused;
                return true;
            }
        }
    }
    return false;
}

void TextRefusalMessage(const StringList& entries, const TextRefusal& refusal, char* out, uint32_t capacity) {
    static const char* const FieldNames[ShownFieldCount] = {"description", "user name", "password", "web address",
                                                            "notes"};
    char description[FieldTextSize] = "";
    // The index is checked because a refusal need not point at an entry; the description then
    // stays empty.
    if (refusal.entry < entries.count)
        CopyEntryField(entries.items[refusal.entry], FieldDescription, description, sizeof description);
    // Field -1, used when no single field is to blame, falls back to a general word instead of
    // indexing the table.
    const char* field = refusal.field >= 0 && refusal.field < ShownFieldCount ? FieldNames[refusal.field] : "text";
    if (refusal.character != 0) {
        snprintf(out, capacity,
                 "The safe cannot keep the character U+%04X of the %s of \"%s\": a strong key keeps every character.",
                 (unsigned)refusal.character, field, description);
    } else {
        snprintf(out, capacity, "The safe cannot keep the entry \"%s\" as it is.", description);
    }
}

// Rebuilds the plaintext of a 1.0 safe in the strong layout. Returns null when a line is malformed
// or a step fails, with *outLength untouched.
char* FullTextFromClassic(const char* text, uint32_t length, uint64_t now, uint32_t* outLength) {
    const char* nul = (const char*)memchr(text, '\0', length);
    uint32_t n = nul != nullptr ? (uint32_t)(nul - text) : length;
    StringList converted;
    // The text of an empty safe is not lines of entries. The length is compared first, so memcmp
    // runs on exactly 75 bytes; the list then stays empty.
    if (!(n + 1 == EmptyTextSize && memcmp(text, EmptySafeText, n) == 0)) {
        uint32_t index = 0;
        // The bound includes n, so a CR LF at the very end is followed by one more, empty line.
        // That has one field, not three, and makes the whole text malformed.
        for (uint32_t from = 0; from <= n; ++index) {
            const char* crlf = nullptr;
            for (uint32_t i = from; i + 1 < n; ++i) {
                if (text[i] == '\r' && text[i + 1] == '\n') {
                    crlf = text + i;
                    break;
                }
            }
            uint32_t end = crlf != nullptr ? (uint32_t)(crlf - text) : n;
            // Only a malformed line stops the conversion. One with a field over the limit goes on
            // into the new text, so the conversion does not drop entries that a load would leave
            // out.
            if (CheckClassicLine(text + from, end - from) == LineMalformed) return nullptr;
            char* entry = EntryFromClassicLine(text + from, end - from, true, index, now);
            if (entry == nullptr || !converted.Append(entry, true)) {
                // The list did not take the entry, so it is still owned here.
                WipeAndFree(entry, entry ? strlen(entry) : 0);
                return nullptr;
            }
            if (crlf == nullptr) break;
            from = end + 2;
        }
    }
    uint32_t written = 0;
    // Every line holds its id already: nothing is widened, nothing refused.
    char* full = EncodeSafeText(converted, nullptr, true, now, &written, nullptr);
    // Unlike the length from EncodeSafeText, this one counts the NUL: 76 for an empty safe.
    if (full != nullptr) *outLength = written + 1;
    return full;
}

// Takes a line of three or five fields and adds a new id and the time. When it returns null, *why
// tells the cause: LineEntry means that the line was not at fault but the id or memory could not
// be had.
char* FullEntryOfShownLine(const char* line, uint32_t n, uint64_t now, SafeLine* why) {
    *why = LineMalformed;
    int fields = 1;
    for (uint32_t i = 0; i < n; ++i)
        if (line[i] == '\t') fields++;
    if (fields != ClassicFieldCount && fields != ShownFieldCount) return nullptr;
    char id[EntryIdSize], changed[EntryChangedSize];
    *why = LineEntry;
    if (!NewEntryId(id)) return nullptr;
    EntryChangedText(now, changed);
    size_t capacity = (size_t)n + 3 + sizeof id + sizeof changed;
    char* entry = (char*)malloc(capacity);
    if (entry == nullptr) return nullptr;
    // A line of three fields gets two tabs for the empty web address and notes. With the tab
    // before the id these are the 3 in capacity.
    int length = snprintf(entry, capacity, "%.*s%s\t%s\t%s", (int)n, line, fields == ClassicFieldCount ? "\t\t" : "",
                          id, changed);
    *why = CheckFullLine(entry, (uint32_t)length);
    if (*why == LineEntry) return entry;
    WipeAndFree(entry, capacity);
    return nullptr;
}

// Orders by description first and the notes last, by bytes and not by any language's rules. The id
// and the time are left out, so two entries that look the same compare as 0.
int CompareShownFields(const char* a, const char* b) {
    for (int i = 0; i < ShownFieldCount; ++i) {
        uint32_t na = 0, nb = 0;
        const char* fa = EntryFieldAt(a, i, &na);
        const char* fb = EntryFieldAt(b, i, &nb);
        // An empty field is not handed to memcmp, as its pointer may be null; the lengths then
        // decide. They also decide after an equal start: "ab" comes before "abc".
        int order = na > 0 && nb > 0 ? memcmp(fa, fb, na < nb ? na : nb) : 0;
        if (order == 0 && na != nb) order = na < nb ? -1 : 1;
        if (order != 0) return order;
    }
    return 0;
}

uint32_t ShownFieldsLength(const char* entry) {
    uint32_t n = 0;
    const char* notes = EntryFieldAt(entry, FieldNotes, &n);
    // Measured from the start of the entry to the end of the notes, without the tab before the id.
    // The fields a, b, c and two empty ones give 3 letters and 4 tabs, 7.
    return notes != nullptr ? (uint32_t)(notes + n - entry) : (uint32_t)strlen(entry);
}

bool RecordDeletedEntry(StringList& deleted, const char* entry, uint64_t now) {
    uint32_t n = 0;
    const char* id = EntryFieldAt(entry, FieldId, &n);
    if (id == nullptr || !IsId(id, n)) return true;  // an entry of three fields leaves no record
    char record[EntryIdSize + 1 + EntryChangedSize];
    char time[EntryChangedSize];
    EntryChangedText(now, time);
    snprintf(record, sizeof record, "%.*s\t%s", (int)n, id, time);
    StringList one;
    // Goes through UniteDeletedRecords rather than a plain append, so an id already recorded gets
    // the later time instead of a second record.
    return one.Append(record) && UniteDeletedRecords(deleted, one);
}

// Merges from into into, where the later time wins for an id in both. The records already in into
// must start with an id and a tab, since 17 bytes of each are compared unchecked. On false the
// records merged so far remain.
bool UniteDeletedRecords(StringList& into, const StringList& from) {
    for (uint32_t i = 0; i < from.count; ++i) {
        const char* record = from.items[i];
        const char* tab = strchr(record, '\t');
        // A record without a proper id is skipped and does not fail the merge.
        if (tab == nullptr || !IsId(record, (uint32_t)(tab - record))) continue;
        uint64_t time = TimeOf(tab + 1, (uint32_t)strlen(tab + 1));
        bool found = false;
        for (uint32_t j = 0; j < into.count && !found; ++j) {
            // The tab is compared along with the 16 digits, so the time starts right behind it.
            if (memcmp(into.items[j], record, IdLength + 1) != 0) continue;
            found = true;
            const char* there = into.items[j] + IdLength + 1;
            if (TimeOf(there, (uint32_t)strlen(there)) < time) {
                char* copy = DupString(record);
                if (copy == nullptr) return false;
                into.ReplaceAt(j, copy, true);
            }
        }
        if (!found && !into.Append(record)) return false;
    }
    return true;
}
