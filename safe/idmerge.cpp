#include "safe/idmerge.h"

#include <stdlib.h>
#include <string.h>

#include "safe/entryfields.h"
#include "safe/safetext.h"
#include "safe/sha256.h"
#include "safe/strongsafe.h"

namespace {

const uint32_t IdLength = EntryIdSize - 1;

// The id of entry, or null when it has none of 16 lowercase hex digits.
const char* IdOf(const char* entry) {
    uint32_t n = 0;
    const char* id = EntryFieldAt(entry, FieldId, &n);
    if (id == nullptr || n != IdLength) return nullptr;
    for (uint32_t i = 0; i < n; ++i)
        if (!((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f'))) return nullptr;
    return id;
}

uint64_t ChangedOf(const char* entry) {
    uint32_t n = 0;
    const char* time = EntryFieldAt(entry, FieldChanged, &n);
    uint64_t value = 0;
    for (uint32_t i = 0; time != nullptr && i < n && time[i] >= '0' && time[i] <= '9'; ++i)
        value = value * 10 + (uint64_t)(time[i] - '0');
    return value;
}

// Where each id of a list is first found.
struct IdIndex {
    struct Slot {
        const char* id;
        uint32_t index;
    };
    Slot* slots = nullptr;
    uint32_t count = 0;
    ~IdIndex() { free(slots); }

    static int Order(const void* a, const void* b) {
        const Slot* x = (const Slot*)a;
        const Slot* y = (const Slot*)b;
        int order = memcmp(x->id, y->id, IdLength);
        return order != 0 ? order : (x->index < y->index ? -1 : x->index > y->index);
    }
    bool Build(const StringList& list) {
        slots = (Slot*)malloc(sizeof *slots * (list.count + 1));
        if (slots == nullptr) return false;
        for (uint32_t i = 0; i < list.count; ++i) {
            const char* id = IdOf(list.items[i]);
            if (id != nullptr) slots[count++] = Slot{id, i};
        }
        qsort(slots, count, sizeof *slots, Order);
        return true;
    }
    // The index of the first entry with id, or -1.
    int64_t Find(const char* id) const {
        uint32_t low = 0, high = count;
        while (low < high) {
            uint32_t mid = low + (high - low) / 2;
            if (memcmp(slots[mid].id, id, IdLength) < 0)
                low = mid + 1;
            else
                high = mid;
        }
        return low < count && memcmp(slots[low].id, id, IdLength) == 0 ? (int64_t)slots[low].index : -1;
    }
    // Whether entry index of the list is the first with its id.
    bool First(const char* id, uint32_t index) const { return Find(id) == (int64_t)index; }
};

// The time of the record of id among records, or false when none holds it.
bool DeletedAt(const StringList& records, const char* id, uint64_t* when) {
    for (uint32_t i = 0; i < records.count; ++i) {
        const char* record = records.items[i];
        if (strncmp(record, id, IdLength) != 0 || record[IdLength] != '\t') continue;
        *when = strtoull(record + IdLength + 1, nullptr, 10);
        return true;
    }
    return false;
}

// Whether the entry was deleted on the side whose records these are, with
// no change of it since.
bool DeletedThere(const StringList& records, const char* entry, const char* id) {
    uint64_t when = 0;
    return DeletedAt(records, id, &when) && ChangedOf(entry) <= when;
}

// entry under an id of its own, made from its text: both desks that merge
// the same two versions give it the same one. On the heap, or null.
char* UnderItsOwnId(const char* entry) {
    char* copy = DupString(entry);
    uint32_t n = 0;
    const char* id = EntryFieldAt(entry, FieldId, &n);
    if (copy == nullptr || id == nullptr || n != IdLength) return copy;
    Sha256 hash;
    hash.Start();
    hash.Feed(entry, strlen(entry));
    uint8_t digest[Sha256Size];
    hash.Finish(digest);
    static const char hex[] = "0123456789abcdef";
    char* at = copy + (id - entry);
    for (uint32_t i = 0; i < IdLength / 2; ++i) {
        at[2 * i] = hex[digest[i] >> 4];
        at[2 * i + 1] = hex[digest[i] & 15];
    }
    return copy;
}

bool ShownInList(const StringList& list, const char* entry) {
    for (uint32_t i = 0; i < list.count; ++i)
        if (SameShownFields(list.items[i], entry)) return true;
    return false;
}

// Appends entry of theirs to merged and to what came in; under an id of its
// own with ownId.
bool Bring(ThreeWayResult& out, StringList& into, const char* entry, bool ownId) {
    char* copy = ownId ? UnderItsOwnId(entry) : DupString(entry);
    return copy != nullptr && out.merged.Append(copy, true) && into.Append(copy);
}

}  // namespace

bool MergesByIds(const SafeFormat& format) { return format.strong && format.layout == StrongLayoutCurrent; }

bool MergeByIds(const StringList& base, const StringList& mine, const StringList& theirs, StringList& deleted,
                const StringList& theirsDeleted, ThreeWayResult& out) {
    ClearThreeWayResult(out);
    IdIndex baseIds, mineIds, theirIds;
    if (!baseIds.Build(base) || !mineIds.Build(mine) || !theirIds.Build(theirs)) return false;
    // Mine in its order, each entry as theirs leaves it.
    StringList both;  // theirs' versions kept beside mine's, added at the end
    for (uint32_t i = 0; i < mine.count; ++i) {
        const char* entry = mine.items[i];
        const char* id = IdOf(entry);
        if (id == nullptr || !mineIds.First(id, i)) {
            if (!out.merged.Append(entry)) return false;
            continue;
        }
        int64_t at = theirIds.Find(id);
        int64_t was = baseIds.Find(id);
        const char* before = was >= 0 ? base.items[was] : nullptr;
        bool changedHere = before == nullptr || !SameShownFields(before, entry);
        if (at < 0) {
            if (DeletedThere(theirsDeleted, entry, id)) {
                if (!out.wentAway.Append(entry)) return false;
                continue;
            }
            if (!out.merged.Append(entry) || (changedHere && !out.lacking.Append(entry))) return false;
            continue;
        }
        const char* other = theirs.items[at];
        if (SameShownFields(entry, other)) {
            if (!out.merged.Append(entry)) return false;
            continue;
        }
        bool theirsWins, keepBoth;
        if (before != nullptr) {
            bool changedThere = !SameShownFields(before, other);
            theirsWins = !changedHere && changedThere;
            keepBoth = changedHere && changedThere;
        } else {
            uint64_t mineTime = ChangedOf(entry), theirTime = ChangedOf(other);
            theirsWins = theirTime > mineTime;
            keepBoth = theirTime == mineTime;
        }
        if (theirsWins) {
            if (!out.wentAway.Append(entry) || !Bring(out, out.cameIn, other, false)) return false;
            continue;
        }
        if (!out.merged.Append(entry) || (changedHere && !out.lacking.Append(entry))) return false;
        if (keepBoth && !both.Append(other)) return false;
    }
    // One the merge shows already (kept beside by an earlier merge of the
    // same copy) is not kept again.
    for (uint32_t i = 0; i < both.count; ++i)
        if (!ShownInList(out.merged, both.items[i]) && !Bring(out, out.bothKept, both.items[i], true)) return false;
    // Theirs' adds, and their edits of entries mine deleted before.
    for (uint32_t i = 0; i < theirs.count; ++i) {
        const char* entry = theirs.items[i];
        const char* id = IdOf(entry);
        bool matched = id != nullptr && theirIds.First(id, i);
        if (matched && mineIds.Find(id) >= 0) continue;
        if (matched && DeletedThere(deleted, entry, id)) continue;
        if (ShownInList(out.merged, entry)) continue;
        if (!Bring(out, out.cameIn, entry, !matched)) return false;
    }
    return UniteDeletedRecords(deleted, theirsDeleted);
}

bool LackingByIds(const StringList& lacking, const StringList& now, const StringList& deleted, StringList& out) {
    out.Truncate(0);
    IdIndex nowIds;
    if (!nowIds.Build(now)) return false;
    for (uint32_t i = 0; i < lacking.count; ++i) {
        const char* entry = lacking.items[i];
        const char* id = IdOf(entry);
        if (id != nullptr) {
            int64_t at = nowIds.Find(id);
            if (at >= 0 && ChangedOf(now.items[at]) > ChangedOf(entry)) continue;
            if (at < 0 && DeletedThere(deleted, entry, id)) continue;
        }
        if (!out.Append(entry)) return false;
    }
    return true;
}

char* EntryBroughtBackAt(const char* entry, uint64_t now, const StringList& deleted) {
    const char* id = IdOf(entry);
    uint32_t n = 0;
    const char* changed = EntryFieldAt(entry, FieldChanged, &n);
    if (id == nullptr || changed == nullptr) return DupString(entry);
    uint64_t when = 0;
    if (DeletedAt(deleted, id, &when) && when >= now) now = when + 1;
    char time[EntryChangedSize];
    EntryChangedText(now, time);
    size_t head = (size_t)(changed - entry), size = head + strlen(time) + 1;
    char* copy = (char*)malloc(size);
    if (copy == nullptr) return nullptr;
    memcpy(copy, entry, head);
    memcpy(copy + head, time, strlen(time) + 1);
    return copy;
}
