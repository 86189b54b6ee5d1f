// The fields of an entry: where each starts, and the escaping that lets the
// notes keep line breaks and tabs in a text whose fields are split at tabs
// and whose entries are split at CR LF.
#include "safe/entryfields.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "safe/passwordgen.h"
#include "safe/safetext.h"
#include "safe/securezero.h"

void ClearEntryFields(EntryFields* fields) { SecureZero(fields, sizeof *fields); }

// An empty text still counts as one field, and a tab at the end opens one more: "a\tb\t" has
// three.
int EntryFieldCount(const char* entry) {
    // strchr passes the bytes between the tabs many at a time.
    int n = 1;
    for (const char* p = strchr(entry, '\t'); p != nullptr; p = strchr(p + 1, '\t')) ++n;
    return n;
}

const char* EntryFieldAt(const char* entry, int index, uint32_t* length) {
    const char* p = entry;
    // Each round steps past one tab. In "a\tb" index 1 stops at "b", while index 2 finds no second
    // tab and gives null. A field that is present but empty gives a pointer that is not null, with
    // length 0.
    for (int i = 0; i < index; ++i) {
        p = strchr(p, '\t');
        if (p == nullptr) {
            *length = 0;
            return nullptr;
        }
        ++p;
    }
    *length = (uint32_t)strcspn(p, "\t");
    return p;
}

bool CopyEntryField(const char* entry, int index, char* out, uint32_t capacity) {
    if (capacity == 0) return false;
    // Emptied first, so that an absent field and one that is too long both leave out empty.
    out[0] = '\0';
    uint32_t n = 0;
    const char* p = EntryFieldAt(entry, index, &n);
    if (p == nullptr) return true;
    // One byte is kept for the NUL: a capacity of 4 takes a field of three bytes.
    if (n >= capacity) return false;
    memcpy(out, p, n);
    out[n] = '\0';
    return true;
}

bool EscapeNotes(const char* text, char* out, uint32_t capacity) {
    uint32_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        char escape = 0;
        if (*p == '\r' && p[1] == '\n') continue;  // the LF that follows is the break
        // A CR on its own is a break too, so it comes back from UnescapeNotes as LF.
        if (*p == '\n' || *p == '\r') escape = 'n';
        else if (*p == '\t') escape = 't';
        else if (*p == '\\') escape = '\\';
        uint32_t need = escape ? 2 : 1;
        // An escape goes in whole or not at all, and a byte stays free for the NUL: with n at 1
        // and a capacity of 3, a tab no longer fits.
        if (n + need >= capacity) {
            SecureZero(out, n);
            if (capacity > 0) out[0] = '\0';
            return false;
        }
        if (escape) {
            out[n++] = '\\';
            out[n++] = escape;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = '\0';
    return true;
}

bool UnescapeNotes(const char* stored, char* out, uint32_t capacity) {
    uint32_t n = 0;
    bool ok = capacity > 0;
    for (const char* p = stored; ok && *p != '\0'; ++p) {
        char c = *p;
        if (c == '\\') {
            // A backslash at the very end brings p to the NUL, which is no known escape. The loop
            // then tests ok before it reads *p again, so nothing past the NUL is read.
            ++p;
            if (*p == 'n') c = '\n';
            else if (*p == 't') c = '\t';
            else if (*p == '\\') c = '\\';
            else ok = false;
        }
        if (ok && n + 1 >= capacity) ok = false;
        if (ok) out[n++] = c;
    }
    if (!ok) {
        SecureZero(out, n);
        if (capacity > 0) out[0] = '\0';
        return false;
    }
    out[n] = '\0';
    return true;
}

bool IsStorableField(const char* text) {
    return strpbrk(text, "\t\r\n") == nullptr;
}

bool ReadEntryFields(const char* entry, EntryFields* fields) {
    char* plain[4] = {fields->description, fields->userName, fields->password, fields->webAddress};
    bool ok = true;
    // The copy stands before "&& ok", so one field that does not fit does not keep the others from
    // being filled.
    for (int i = 0; i < 4; ++i) ok = CopyEntryField(entry, i, plain[i], FieldTextSize) && ok;
    uint32_t n = 0;
    const char* notes = EntryFieldAt(entry, FieldNotes, &n);
    fields->notes[0] = '\0';
    if (notes != nullptr && n > 0) {
        char stored[NotesTextSize];
        ok = CopyEntryField(entry, FieldNotes, stored, sizeof stored) &&
             UnescapeNotes(stored, fields->notes, sizeof fields->notes) && ok;
        SecureZero(stored, sizeof stored);
    }
    return ok;
}

char* BuildEntryText(const EntryFields& fields, int count, const char* id, const char* changed) {
    if (count != ClassicFieldCount && count != FullFieldCount) return nullptr;
    if (count == FullFieldCount && (id == nullptr || changed == nullptr)) return nullptr;
    const char* plain[4] = {fields.description, fields.userName, fields.password, fields.webAddress};
    // The web address and the notes are checked even when count is 3 and they are left out, so
    // either can still make the result null.
    for (int i = 0; i < 4; ++i)
        if (!IsStorableField(plain[i])) return nullptr;
    char notes[NotesTextSize];
    if (!EscapeNotes(fields.notes, notes, sizeof notes)) return nullptr;
    // With a count of 3, id and changed may be null here: both loops below stop at count and never
    // reach them.
    const char* parts[FullFieldCount] = {plain[0], plain[1], plain[2], plain[3], notes, id, changed};
    size_t total = 0;
    // The extra byte is the tab after a field or the NUL after the last: "a", "b" and "c" take
    // six.
    for (int i = 0; i < count; ++i) total += strlen(parts[i]) + 1;
    char* entry = (char*)malloc(total);
    if (entry != nullptr) {
        char* out = entry;
        for (int i = 0; i < count; ++i) {
            size_t n = strlen(parts[i]);
            memcpy(out, parts[i], n);
            out += n;
            *out++ = i + 1 < count ? '\t' : '\0';
        }
    }
    SecureZero(notes, sizeof notes);
    return entry;
}

bool SameShownFields(const char* a, const char* b) { return CompareShownFields(a, b) == 0; }

bool NewEntryId(char out[EntryIdSize]) {
    uint8_t bytes[8];
    RandomSource source = SystemRandomSource();
    if (!source.fill(source.context, bytes, sizeof bytes)) {
        out[0] = '\0';
        return false;
    }
    static const char digits[] = "0123456789abcdef";
    // The high half of a byte goes first and a leading zero is kept, so 0x0a becomes "0a" and the
    // id is 16 digits long.
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[16] = '\0';
    return true;
}

void EntryChangedText(uint64_t seconds, char out[EntryChangedSize]) {
    snprintf(out, EntryChangedSize, "%llu", (unsigned long long)seconds);
}
