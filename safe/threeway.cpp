#include "safe/threeway.h"

#include <string.h>

#include <new>

#include "safe/entrysets.h"

namespace {

size_t DescriptionLength(const char* entry) {
    const char* tab = strchr(entry, '\t');
    return tab ? (size_t)(tab - entry) : strlen(entry);
}

// One side's changes from the base: what left it, and for each, the index
// in added of the entry it was edited to, or -1 for a delete.
struct SideChanges {
    StringList removed;
    StringList added;
    int64_t* editedTo = nullptr;
    bool* addPaired = nullptr;
    ~SideChanges() {
        delete[] editedTo;
        delete[] addPaired;
    }
};

bool Diff(const StringList& base, const StringList& side, SideChanges& out) {
    if (!EntriesLacking(base, side, out.removed) || !EntriesLacking(side, base, out.added)) return false;
    out.editedTo = new (std::nothrow) int64_t[out.removed.count + 1];
    out.addPaired = new (std::nothrow) bool[out.added.count + 1]();
    if (!out.editedTo || !out.addPaired) return false;
    for (uint32_t r = 0; r < out.removed.count; ++r) {
        out.editedTo[r] = -1;
        for (uint32_t a = 0; a < out.added.count; ++a) {
            if (out.addPaired[a] || !SameDescription(out.removed.items[r], out.added.items[a])) continue;
            out.editedTo[r] = a;
            out.addPaired[a] = true;
            break;
        }
    }
    return true;
}

// The edit side made of entry, or null when it deleted it.
const char* EditOf(const SideChanges& side, const char* entry) {
    for (uint32_t r = 0; r < side.removed.count; ++r)
        if (strcmp(side.removed.items[r], entry) == 0)
            return side.editedTo[r] < 0 ? nullptr : side.added.items[side.editedTo[r]];
    return nullptr;
}

bool MergeAsUnion(const StringList& mine, const StringList& theirs, ThreeWayResult& out) {
    out.noBase = true;
    return out.merged.AppendAll(mine) && EntriesLacking(theirs, mine, out.cameIn) &&
           out.merged.AppendAll(out.cameIn);
}

}  // namespace

void ClearThreeWayResult(ThreeWayResult& out) {
    out.merged.Truncate(0);
    out.cameIn.Truncate(0);
    out.wentAway.Truncate(0);
    out.bothKept.Truncate(0);
    out.lacking.Truncate(0);
    out.noBase = false;
}

bool SameDescription(const char* a, const char* b) {
    size_t n = DescriptionLength(a);
    return n == DescriptionLength(b) && memcmp(a, b, n) == 0;
}

bool BaseFits(const StringList& base, const StringList& theirs) {
    if (base.count == 0) return false;
    StringList gone;
    if (!EntriesLacking(base, theirs, gone)) return false;
    uint64_t shared = base.count - gone.count;
    uint64_t smaller = base.count < theirs.count ? base.count : theirs.count;
    return shared > 0 && 4 * shared >= smaller;
}

bool MergeThreeWays(const StringList& base, const StringList& mine, const StringList& theirs,
                    ThreeWayResult& out) {
    ClearThreeWayResult(out);
    if (!BaseFits(base, theirs)) return MergeAsUnion(mine, theirs, out);
    SideChanges mineSide, theirSide;
    if (!Diff(base, mine, mineSide) || !Diff(base, theirs, theirSide)) return false;
    if (!out.merged.AppendAll(mine)) return false;
    TextTally mineRemoved, mineAdded;
    if (!mineRemoved.Build(mineSide.removed) || !mineAdded.Build(mineSide.added)) return false;
    for (uint32_t r = 0; r < theirSide.removed.count; ++r) {
        const char* old = theirSide.removed.items[r];
        const char* now = theirSide.editedTo[r] < 0 ? nullptr : theirSide.added.items[theirSide.editedTo[r]];
        // The same text already in mine (added or edited to there too).
        bool mineHasNow = now && mineAdded.Take(now);
        if (!mineRemoved.Take(old)) {
            // Untouched by mine: theirs' delete or edit is made.
            int64_t at = FindEntryText(out.merged, old);
            if (at < 0) continue;
            if (!out.wentAway.Append(old)) return false;
            if (now && !mineHasNow) {
                if (!out.cameIn.Append(now)) return false;
                char* copy = DupString(now);
                if (!copy) return false;
                out.merged.ReplaceAt((uint32_t)at, copy, true);
            } else {
                out.merged.RemoveAt((uint32_t)at);
            }
            continue;
        }
        // Mine deleted or edited it too. A delete of theirs leaves mine as it
        // is; an edit of theirs stays against a delete of mine, and beside a
        // different edit of mine.
        if (!now || mineHasNow) continue;
        bool editedHere = EditOf(mineSide, old) != nullptr;
        if (!out.merged.Append(now) || !(editedHere ? out.bothKept : out.cameIn).Append(now)) return false;
    }
    for (uint32_t a = 0; a < theirSide.added.count; ++a) {
        if (theirSide.addPaired[a]) continue;
        const char* added = theirSide.added.items[a];
        if (mineAdded.Take(added)) continue;
        if (!out.merged.Append(added) || !out.cameIn.Append(added)) return false;
    }
    return EntriesLacking(mineSide.added, theirs, out.lacking);
}
