#include "safe/entrysets.h"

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
