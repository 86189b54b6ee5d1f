#include "safe/safechange.h"

#include <new>
#include <stdlib.h>
#include <string.h>

#include "safe/securezero.h"

namespace {

// A change of kind with copies of texts.
SafeChange* NewChange(ChangeKind kind, const StringList& texts) {
    SafeChange* change = new (std::nothrow) SafeChange;
    if (!change) return nullptr;
    change->kind = kind;
    for (uint32_t i = 0; i < texts.count; ++i) {
        if (!change->texts.Append(texts.items[i])) {
            FreeChange(change);
            return nullptr;
        }
    }
    return change;
}

bool AppendDescription(StringList* out, const char* entry) {
    if (!out) return true;
    const char* tab = strchr(entry, '\t');
    uint32_t n = tab ? (uint32_t)(tab - entry) : (uint32_t)strlen(entry);
    return out->AppendBytes(entry, n);
}

int CompareTexts(const void* a, const void* b) {
    return strcmp(*(const char* const*)a, *(const char* const*)b);
}

// Removes one entry of each text in removed, found by exact text; texts that
// are not there are skipped.
bool RemoveEntries(StringList& entries, const StringList& removed) {
    if (removed.count == 0) return true;
    TextTally tally;
    if (!tally.Build(removed)) return false;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < entries.count; ++i) {
        char* entry = entries.items[i];
        if (tally.Take(entry)) {
            SecureZero(entry, strlen(entry));
            free(entry);
        } else {
            entries.items[kept++] = entry;
        }
    }
    for (uint32_t i = kept; i < entries.count; ++i) entries.items[i] = nullptr;
    entries.count = kept;
    return true;
}

}  // namespace

TextTally::~TextTally() {
    free(sorted);
    free(taken);
}

bool TextTally::Build(const StringList& texts) {
    free(sorted);
    free(taken);
    count = texts.count;
    size_t n = count ? count : 1;
    sorted = (const char**)malloc(n * sizeof(char*));
    taken = (bool*)calloc(n, sizeof(bool));
    if (!sorted || !taken) {
        count = 0;
        return false;
    }
    if (count) memcpy(sorted, texts.items, count * sizeof(char*));
    qsort(sorted, count, sizeof(char*), CompareTexts);
    return true;
}

bool TextTally::Take(const char* text) {
    uint32_t low = 0, high = count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        if (strcmp(sorted[middle], text) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    // Equal texts stand together; the first not yet taken is taken.
    for (; low < count && strcmp(sorted[low], text) == 0; ++low) {
        if (taken[low]) continue;
        taken[low] = true;
        return true;
    }
    return false;
}

int64_t FindEntryText(const StringList& entries, const char* text) {
    for (uint32_t i = 0; i < entries.count; ++i)
        if (strcmp(entries.items[i], text) == 0) return i;
    return -1;
}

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

SafeChange* ChangeList::PopLast() {
    if (count == 0) return nullptr;
    return items[--count];
}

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
    return NewChange(change.kind, change.texts);
}

SafeChange* InverseChange(const SafeChange& change) {
    if (change.kind == ChangeReplace) {
        if (change.texts.count != 2) return nullptr;
        return NewReplaceChange(change.texts.items[1], change.texts.items[0]);
    }
    return NewChange(change.kind == ChangeAdd ? ChangeDelete : ChangeAdd, change.texts);
}

void FreeChange(SafeChange* change) {
    delete change;  // the list wipes its texts
}

bool ApplyChange(StringList& entries, const SafeChange& change, StringList* lostEdits) {
    const StringList& texts = change.texts;
    switch (change.kind) {
    case ChangeAdd:
        for (uint32_t i = 0; i < texts.count; ++i)
            if (!entries.Append(texts.items[i])) return false;
        return true;
    case ChangeReplace: {
        if (texts.count != 2) return true;
        int64_t at = FindEntryText(entries, texts.items[0]);
        if (at < 0) {
            return entries.Append(texts.items[1]) && AppendDescription(lostEdits, texts.items[1]);
        }
        char* replacement = DupString(texts.items[1]);
        if (!replacement) return false;
        entries.ReplaceAt((uint32_t)at, replacement, true);
        return true;
    }
    case ChangeDelete: return RemoveEntries(entries, texts);
    }
    return true;
}

bool ApplyChanges(StringList& entries, const ChangeList& changes, StringList* lostEdits) {
    for (uint32_t i = 0; i < changes.count; ++i)
        if (!ApplyChange(entries, *changes.items[i], lostEdits)) return false;
    return true;
}
