/*
 * Finds the entries one list holds beyond another, and drops from a list those that the other
 * holds in an edited form. The first task goes by the shown fields and ignores ids. The second
 * goes by id and change time, searching a sorted array of them.
 */
#include "safe/entrysets.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "safe/entryfields.h"
#include "safe/safechange.h"

bool EntriesLacking(const StringList& from, const StringList& in, StringList& out) {
    // Entries the same to the user are the same entry, whatever their ids.
    TextTally present;
    present.byShownFields = true;
    if (!present.Build(in)) return false;
    for (uint32_t i = 0; i < from.count; ++i)
        if (!present.Take(from.items[i]) && !out.Append(from.items[i])) return false;
    return true;
}

namespace {

struct IdChange {
    char id[EntryIdSize];
    uint64_t changed;
};

// Both the sort and the search use this order; bsearch finds nothing reliably in an array sorted
// otherwise.
int CompareIds(const void* a, const void* b) {
    return strcmp(static_cast<const IdChange*>(a)->id, static_cast<const IdChange*>(b)->id);
}

// The id and change time of a seven-field entry; false for any other.
bool ReadIdChange(const char* entry, IdChange* out) {
    char changed[EntryChangedSize];
    if (EntryFieldCount(entry) != FullFieldCount || !CopyEntryField(entry, FieldId, out->id, sizeof out->id) ||
        out->id[0] == '\0' || !CopyEntryField(entry, FieldChanged, changed, sizeof changed))
        return false;
    out->changed = strtoull(changed, nullptr, 10);
    return true;
}

}  // namespace

bool DropEditedIn(const StringList& now, StringList& mine) {
    if (mine.count == 0 || now.count == 0) return true;
    IdChange* held = static_cast<IdChange*>(malloc(sizeof(IdChange) * now.count));
    if (held == nullptr) return false;
    uint32_t n = 0;
    // n moves on only after a successful read, so the next entry overwrites a slot left half
    // filled.
    for (uint32_t i = 0; i < now.count; ++i)
        if (ReadIdChange(now.items[i], &held[n])) ++n;
    qsort(held, n, sizeof *held, CompareIds);
    // Counting down keeps a removal from shifting entries still to be visited.
    for (uint32_t i = mine.count; i-- > 0;) {
        IdChange own;
        if (!ReadIdChange(mine.items[i], &own)) continue;
        const IdChange* found = static_cast<const IdChange*>(bsearch(&own, held, n, sizeof *held, CompareIds));
        // Equal times count as held: an own change at 100 goes when now has 100 or 120, and stays
        // when it has 90.
        if (found != nullptr && found->changed >= own.changed) mine.RemoveAt(i);
    }
    free(held);
    return true;
}
