/*
 * Makes, records, reverses and describes adds, edits and deletes on a list of entry texts.
 * MakeChange applies one change and, when the outcome asks for it, pushes the part that really
 * took effect, which can be less than was wanted or of another kind. InverseChange turns a change
 * around, while TakeBackChanges undoes a whole list directly. Adds and deletes of many texts are
 * matched through TextTally, a hash table in which each text can be taken once; an edit looks for
 * its old text by a plain scan.
 */
#include "safe/safechange.h"

#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "safe/entryfields.h"
#include "safe/securezero.h"

namespace {

// A change of kind with copies of texts.
SafeChange* NewChange(ChangeKind kind, const StringList& texts) {
    SafeChange* change = new (std::nothrow) SafeChange;
    if (!change) return nullptr;
    change->kind = kind;
    if (!change->texts.AppendAll(texts)) {
        FreeChange(change);
        return nullptr;
    }
    return change;
}

// Only the text before the first tab goes out, so the later fields of an entry stay out of the
// report. A null out counts as success: nobody wants the names.
bool AppendDescription(StringList* out, const char* entry) {
    if (!out) return true;
    const char* tab = strchr(entry, '\t');
    uint32_t n = tab ? (uint32_t)(tab - entry) : (uint32_t)strlen(entry);
    return out->AppendBytes(entry, n);
}

int CompareTexts(const void* a, const void* b) {
    return strcmp(*(const char* const*)a, *(const char* const*)b);
}

// The part of change that was made: an empty change of kind with its
// serial, filled in as the change goes. Null when nobody asked for it.
SafeChange* StartMade(const ChangeOutcome& outcome, ChangeKind kind, const SafeChange& change) {
    // Null also comes back when memory ran out, so callers test outcome.made as well to tell the
    // two apart.
    if (!outcome.made) return nullptr;
    SafeChange* made = NewChange(kind, StringList());
    if (made) made->serial = change.serial;
    return made;
}

// Hands the made part to outcome; false when memory ran out.
bool FinishMade(const ChangeOutcome& outcome, SafeChange* made) {
    if (!outcome.made) return true;
    // Push takes made over even when it fails, so no caller may use or free it after this.
    return made && outcome.made->Push(made);
}

bool AbandonMade(SafeChange* made) {
    FreeChange(made);
    return false;
}

// Appends each text that entries do not hold already; an entry there takes
// one equal text, so that texts which are there once and added twice
// leave two.
bool AddEntries(StringList& entries, const StringList& texts, SafeChange* made) {
    // A single text needs no count of duplicates, so a scan does without building the tally.
    if (texts.count == 1) {
        for (uint32_t i = 0; i < entries.count; ++i)
            if (SameShownFields(entries.items[i], texts.items[0])) return true;
        return entries.Append(texts.items[0]) && (!made || made->texts.Append(texts.items[0]));
    }
    TextTally there;
    there.byShownFields = true;
    if (!there.Build(entries)) return false;
    // Whatever stands from this index on was appended here, which is just what made has to name.
    uint32_t before = entries.count;
    for (uint32_t i = 0; i < texts.count; ++i) {
        if (there.Take(texts.items[i])) continue;
        if (!entries.Append(texts.items[i])) return false;
    }
    // The tally holds the strings that were there, which appending leaves
    // where they are.
    for (uint32_t i = before; made && i < entries.count; ++i)
        if (!made->texts.Append(entries.items[i])) return false;
    return true;
}

// Removes one entry of each text in removed, found by exact text; texts that
// are not there are skipped, and named in leftAlone when it is not null.
bool RemoveEntries(StringList& entries, const StringList& removed, SafeChange* made,
                   StringList* leftAlone) {
    if (removed.count == 0) return true;
    TextTally tally;
    if (!tally.Build(removed)) return false;
    // Kept entries move down in place. Since kept never passes i, no entry is overwritten before
    // it was looked at.
    uint32_t kept = 0;
    bool whole = true;
    for (uint32_t i = 0; i < entries.count; ++i) {
        char* entry = entries.items[i];
        if (tally.Take(entry)) {
            // Counted as made before it goes; a copy that cannot be kept
            // still goes, and the failure is reported at the end.
            if (made && !made->texts.Append(entry)) whole = false;
            // Entry texts can hold passwords, so the bytes are wiped before the heap gets them
            // back.
            SecureZero(entry, strlen(entry));
            free(entry);
        } else {
            entries.items[kept++] = entry;
        }
    }
    // These slots still point to strings that were freed or moved down; nulled, they cannot lead
    // to a second free.
    for (uint32_t i = kept; i < entries.count; ++i) entries.items[i] = nullptr;
    entries.count = kept;
    // Texts not taken by now matched no entry. With A, A and B to remove and one A and no B there,
    // A and B are named.
    if (leftAlone) {
        // Named in the order of their texts, whatever order they came in.
        StringList missing;
        for (uint32_t i = 0; i < tally.count; ++i)
            if (!tally.taken[i] && !missing.Append(tally.texts[i])) whole = false;
        if (missing.count > 1) qsort(missing.items, missing.count, sizeof(char*), CompareTexts);
        for (uint32_t i = 0; i < missing.count; ++i)
            if (!AppendDescription(leftAlone, missing.items[i])) whole = false;
    }
    return whole;
}

// Three outcomes: the old text is there and is replaced; the edit is left undone because its
// result stands or the change is strict; or the new text is added as an entry of its own.
bool MakeReplace(StringList& entries, const SafeChange& change, const ChangeOutcome& outcome) {
    const StringList& texts = change.texts;
    if (texts.count != 2) return FinishMade(outcome, StartMade(outcome, ChangeReplace, change));
    int64_t at = FindEntryText(entries, texts.items[0]);
    if (at >= 0) {
        // The record is filled before the entry is replaced, so running out of memory here leaves
        // entries as they were.
        SafeChange* made = StartMade(outcome, ChangeReplace, change);
        if (outcome.made && (!made || !made->texts.Append(texts.items[0]) ||
                             !made->texts.Append(texts.items[1])))
            return AbandonMade(made);
        char* replacement = DupString(texts.items[1]);
        if (!replacement) return AbandonMade(made);
        entries.ReplaceAt((uint32_t)at, replacement, true);
        return FinishMade(outcome, made);
    }
    // The entry is not as this change found it. Where its result stands
    // already, the same edit was made elsewhere.
    bool resultStands = FindEntryText(entries, texts.items[1]) >= 0;
    // A strict edit names the entry it did not find; one whose result stands already has nothing
    // to report.
    if (resultStands || change.strict) {
        if (!resultStands && !AppendDescription(outcome.leftAlone, texts.items[0])) return false;
        return FinishMade(outcome, StartMade(outcome, ChangeReplace, change));
    }
    // Recorded as an add, not an edit, since no old entry went away: its inverse then removes the
    // new text and does not bring back an old one.
    SafeChange* made = StartMade(outcome, ChangeAdd, change);
    if (outcome.made && (!made || !made->texts.Append(texts.items[1]))) return AbandonMade(made);
    if (!entries.Append(texts.items[1]) || !AppendDescription(outcome.lostEdits, texts.items[1]))
        return AbandonMade(made);
    return FinishMade(outcome, made);
}

}  // namespace

// Only the tables are freed. The strings in texts belong to the list given to Build, which must
// keep them alive as long as the tally is used.
TextTally::~TextTally() {
    free(texts);
    free(hashes);
    free(taken);
    free(slots);
}

namespace {

uint32_t HashText(const char* text, bool shownFields) {
    uint32_t hash = 2166136261u;  // FNV-1a
    int tabs = 0;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        // The fields the user sees; an absent one counts as empty.
        if (shownFields && *p == '\t' && ++tabs == ShownFieldCount) break;
        hash = (hash ^ *p) * 16777619u;
    }
    // Adds the tabs of absent fields. With five shown fields, "a\tb" gets three more and hashes
    // like "a\tb\t\t\t", so entries that look the same meet in one run of slots.
    if (shownFields)
        for (; tabs < ShownFieldCount - 1; ++tabs) hash = (hash ^ '\t') * 16777619u;
    return hash;
}

}  // namespace

// Set byShownFields before this call, as the stored hashes depend on it. Calling again replaces
// the earlier tables.
bool TextTally::Build(const StringList& list) {
    free(texts);
    free(hashes);
    free(taken);
    free(slots);
    count = 0;
    // At most half the slots in use keeps the runs of probing short.
    uint32_t size = 16;
    while (size < list.count * 2u && size < 0x80000000u) size *= 2;
    // At least one element, because malloc(0) may return null, which would look like a failure.
    size_t n = list.count ? list.count : 1;
    texts = (const char**)malloc(n * sizeof(char*));
    hashes = (uint32_t*)malloc(n * sizeof(uint32_t));
    taken = (bool*)calloc(n, sizeof(bool));
    slots = (uint32_t*)calloc(size, sizeof(uint32_t));
    if (!texts || !hashes || !taken || !slots) return false;
    // size is a power of two, so the mask replaces a division: 9 texts give 32 slots and the mask
    // 31.
    mask = size - 1;
    for (uint32_t i = 0; i < list.count; ++i) {
        texts[i] = list.items[i];
        hashes[i] = HashText(texts[i], byShownFields);
        uint32_t slot = hashes[i] & mask;
        while (slots[slot] != 0) slot = (slot + 1) & mask;
        // Stored one higher than the index, as zero marks a free slot.
        slots[slot] = i + 1;
    }
    // Set last, so that after a failed Build the count is zero and Take does not touch the tables.
    count = list.count;
    return true;
}

bool TextTally::Take(const char* text) {
    if (count == 0) return false;
    uint32_t hash = HashText(text, byShownFields);
    // Equal texts lie on one run of slots; the first not yet taken is taken.
    for (uint32_t slot = hash & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
        uint32_t i = slots[slot] - 1;
        // A taken text is passed over but keeps its slot; emptying it would break the run and hide
        // equal texts behind it. Comparing hashes first spares most text comparisons.
        if (taken[i] || hashes[i] != hash) continue;
        if (byShownFields ? !SameShownFields(texts[i], text) : strcmp(texts[i], text) != 0) continue;
        taken[i] = true;
        return true;
    }
    return false;
}

int64_t FindEntryText(const StringList& entries, const char* text) {
    for (uint32_t i = 0; i < entries.count; ++i)
        if (strcmp(entries.items[i], text) == 0) return i;
    return -1;
}

// Owns change from the call on and frees it on failure. Null is refused, so the result of a New
// function can be passed unchecked.
bool ChangeList::Push(SafeChange* change) {
    if (!change) return false;
    if (count == capacity) {
        uint32_t wanted = capacity ? capacity * 2 : 8;
        SafeChange** bigger = (SafeChange**)realloc(items, wanted * sizeof *items);
        if (!bigger) {
            FreeChange(change);
            return false;
        }
        items = bigger;
        capacity = wanted;
    }
    items[count++] = change;
    return true;
}

// The caller owns the change now; Clear frees only what lies below count.
SafeChange* ChangeList::PopLast() {
    if (count == 0) return nullptr;
    return items[--count];
}

// Only pointers and counts change places, so this needs no memory and cannot fail.
void ChangeList::Exchange(ChangeList& other) {
    SafeChange** otherItems = other.items;
    uint32_t otherCount = other.count, otherCapacity = other.capacity;
    other.items = items;
    other.count = count;
    other.capacity = capacity;
    items = otherItems;
    count = otherCount;
    capacity = otherCapacity;
}

void ChangeList::Clear() {
    for (uint32_t i = 0; i < count; ++i) FreeChange(items[i]);
    free(items);
    items = nullptr;
    count = capacity = 0;
}

SafeChange* NewAddChange(const char* entry) {
    SafeChange* change = NewChange(ChangeAdd, StringList());
    if (change && !change->texts.Append(entry)) {
        FreeChange(change);
        return nullptr;
    }
    return change;
}

SafeChange* NewAddManyChange(const StringList& added) {
    return NewChange(ChangeAdd, added);
}

// The order matters: the old text is item 0 and the new one item 1 wherever an edit is read.
SafeChange* NewReplaceChange(const char* oldEntry, const char* newEntry) {
    SafeChange* change = NewChange(ChangeReplace, StringList());
    if (change && (!change->texts.Append(oldEntry) || !change->texts.Append(newEntry))) {
        FreeChange(change);
        return nullptr;
    }
    return change;
}

SafeChange* NewDeleteChange(const StringList& removed) {
    return NewChange(ChangeDelete, removed);
}


SafeChange* CopyChange(const SafeChange& change) {
    SafeChange* copy = NewChange(change.kind, change.texts);
    if (copy) {
        copy->strict = change.strict;
        copy->serial = change.serial;
    }
    return copy;
}

// An edit swaps its two texts, and add and delete trade places. The serial goes along, but strict
// is not carried over. An edit without both texts stays an empty edit.
SafeChange* InverseChange(const SafeChange& change) {
    SafeChange* inverse;
    if (change.kind == ChangeReplace && change.texts.count == 2)
        inverse = NewReplaceChange(change.texts.items[1], change.texts.items[0]);
    else if (change.kind == ChangeReplace)
        inverse = NewChange(ChangeReplace, StringList());
    else
        inverse = NewChange(change.kind == ChangeAdd ? ChangeDelete : ChangeAdd, change.texts);
    if (inverse) inverse->serial = change.serial;
    return inverse;
}

bool EmptyChange(const SafeChange& change) {
    return change.kind == ChangeReplace ? change.texts.count != 2 : change.texts.count == 0;
}

// Gives, for example, "Edit of Mail", "Add of 3 Entries", or "Delete of 1 Entry" when the first
// field is empty.
bool DescribeChange(const SafeChange& change, char* out, uint32_t capacity) {
    if (capacity == 0) return false;
    out[0] = '\0';
    if (EmptyChange(change)) return false;
    const char* kind = change.kind == ChangeAdd ? "Add" : change.kind == ChangeDelete ? "Delete" : "Edit";
    // An edit is named by what the entry became.
    const char* entry = change.texts.items[change.kind == ChangeReplace ? 1 : 0];
    const char* tab = strchr(entry, '\t');
    uint32_t length = tab ? (uint32_t)(tab - entry) : (uint32_t)strlen(entry);
    bool one = change.kind == ChangeReplace || change.texts.count == 1;
    if (one && length > 0) {
        // A longer name shows its first 32 bytes and "...".
        const uint32_t longest = 32;
        bool cut = length > longest;
        snprintf(out, capacity, "%s of %.*s%s", kind, (int)(cut ? longest : length), entry,
                 cut ? "..." : "");
    } else {
        uint32_t n = one ? 1 : change.texts.count;
        snprintf(out, capacity, "%s of %u %s", kind, (unsigned)n, n == 1 ? "Entry" : "Entries");
    }
    return true;
}

void FreeChange(SafeChange* change) {
    delete change;  // the list wipes its texts
}

// False does not mean that entries are untouched: there is no rolling back, and memory can run out
// after some texts went in or out.
bool MakeChange(StringList& entries, const SafeChange& change, const ChangeOutcome& outcome) {
    switch (change.kind) {
    case ChangeAdd: {
        SafeChange* made = StartMade(outcome, ChangeAdd, change);
        if (outcome.made && !made) return false;
        if (!AddEntries(entries, change.texts, made)) return AbandonMade(made);
        return FinishMade(outcome, made);
    }
    case ChangeReplace: return MakeReplace(entries, change, outcome);
    case ChangeDelete: {
        SafeChange* made = StartMade(outcome, ChangeDelete, change);
        if (outcome.made && !made) return false;
        // Only a strict delete names the texts it did not find; otherwise they are skipped
        // silently.
        if (!RemoveEntries(entries, change.texts, made, change.strict ? outcome.leftAlone : nullptr))
            return AbandonMade(made);
        return FinishMade(outcome, made);
    }
    }
    return true;
}

// Stops at the first failure; the changes before it stay made and recorded.
bool MakeChanges(StringList& entries, const ChangeList& changes, const ChangeOutcome& outcome) {
    for (uint32_t i = 0; i < changes.count; ++i)
        if (!MakeChange(entries, *changes.items[i], outcome)) return false;
    return true;
}

bool TakeBackChanges(StringList& entries, const ChangeList& changes) {
    // Last change first, since a later one may build on an earlier. After A to B and B to C, going
    // back finds C, then B, and ends at A; going forward would miss B and stop there.
    for (uint32_t i = changes.count; i > 0; --i) {
        const SafeChange& change = *changes.items[i - 1];
        const StringList& texts = change.texts;
        switch (change.kind) {
        case ChangeAdd:
            if (!RemoveEntries(entries, texts, nullptr, nullptr)) return false;
            break;
        case ChangeDelete:
            // Every one, even where an equal entry stayed.
            if (!entries.AppendAll(texts)) return false;
            break;
        case ChangeReplace: {
            // An edit whose new text is gone, or that lacks its two texts, is skipped without
            // counting as a failure.
            int64_t at = texts.count == 2 ? FindEntryText(entries, texts.items[1]) : -1;
            if (at < 0) break;
            char* old = DupString(texts.items[0]);
            if (!old) return false;
            entries.ReplaceAt((uint32_t)at, old, true);
            break;
        }
        }
    }
    return true;
}
