// A change of the entries as the user made it, kept as the texts it was made
// on, so that it can be made again on the entries of a safe that someone
// else has changed meanwhile. Entries are named by their whole text
// (description, tab, user name, tab, password).
#pragma once
#include <stdint.h>
#include "safe/stringlist.h"

enum ChangeKind : uint8_t {
    ChangeAdd,      // texts: the new entries
    ChangeReplace,  // texts: the old entry, then the new one
    ChangeDelete,   // texts: the entries removed
};

struct SafeChange {
    ChangeKind kind = ChangeAdd;
    StringList texts;
};

// An ordered list of changes that owns them; the oldest first.
struct ChangeList {
    SafeChange** items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    ChangeList() = default;
    ~ChangeList() { Clear(); }
    ChangeList(const ChangeList&) = delete;
    ChangeList& operator=(const ChangeList&) = delete;

    // Takes the change; false (and the change freed) when memory runs out.
    bool Push(SafeChange* change);
    // The newest change, handed to the caller; null when there is none.
    SafeChange* PopLast();
    // Hands this list's changes to other and takes other's.
    void Exchange(ChangeList& other);
    void Clear();
};

// New changes on the heap, null when memory runs out. The texts are copied.
SafeChange* NewAddChange(const char* entry);
// Several entries added at once: one change, taken back by one Undo.
SafeChange* NewAddManyChange(const StringList& added);
SafeChange* NewReplaceChange(const char* oldEntry, const char* newEntry);
SafeChange* NewDeleteChange(const StringList& removed);
SafeChange* CopyChange(const SafeChange& change);
// The change that takes change back: an add becomes a delete of the same
// entries, a delete an add, a replace the replace the other way round.
SafeChange* InverseChange(const SafeChange& change);
void FreeChange(SafeChange* change);

// A set of texts in which each can be taken once, looked up in logarithmic
// time, so that matching many entries against many texts stays fast. It
// points into the list it was built from, which must outlive it.
struct TextTally {
    const char** sorted = nullptr;
    bool* taken = nullptr;
    uint32_t count = 0;

    TextTally() = default;
    ~TextTally();
    TextTally(const TextTally&) = delete;
    TextTally& operator=(const TextTally&) = delete;

    bool Build(const StringList& texts);  // false when memory runs out
    // Takes one text equal to text that was not yet taken; false when none
    // is left.
    bool Take(const char* text);
};

// The index of the first entry whose text is exactly text, or -1.
int64_t FindEntryText(const StringList& entries, const char* text);

// Makes change on entries as they are now:
//   - an add appends its entries;
//   - a replace finds the old entry by its exact text and puts the new one
//     in its place; when the old one is no longer there (changed or deleted
//     since), the new one is appended and its description added to
//     lostEdits (when not null), and nothing else is touched;
//   - a delete removes each of its entries found by its exact text; one that
//     is no longer there (deleted, or changed and so kept) is skipped.
// False only when memory ran out; entries may then hold part of the change.
bool ApplyChange(StringList& entries, const SafeChange& change, StringList* lostEdits);
// Every change of the list in order.
bool ApplyChanges(StringList& entries, const ChangeList& changes, StringList* lostEdits);
