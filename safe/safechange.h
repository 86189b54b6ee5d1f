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
    // Made by Undo or Redo: an entry that is no longer as the change left it
    // (changed or deleted elsewhere since) is left as it is, and named.
    bool strict = false;
    // Ties the copies of one change together (the one a save makes again
    // and the one Undo or Redo keeps); 0 for none.
    uint32_t serial = 0;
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
// CopyChange keeps the serial and strictness; InverseChange keeps the serial.
SafeChange* CopyChange(const SafeChange& change);
// The change that takes change back: an add becomes a delete of the same
// entries, a delete an add, a replace the replace the other way round.
SafeChange* InverseChange(const SafeChange& change);
void FreeChange(SafeChange* change);
// A change that changes nothing: no entries, or a replace without its two.
bool EmptyChange(const SafeChange& change);
// What a menu item says of the change, into out (capacity bytes): "Add of
// Bank", "Edit of Mail" (the description it was given), "Delete of 3
// Entries". A long description is cut short. False for an empty change.
bool DescribeChange(const SafeChange& change, char* out, uint32_t capacity);

// A set of texts in which each can be taken once, looked up by a hash of
// the text, so that matching many entries against many texts costs about
// one pass over each. It points into the list it was built from, which must
// outlive it.
struct TextTally {
    const char** texts = nullptr;  // in the order of the list
    uint32_t* hashes = nullptr;
    bool* taken = nullptr;
    uint32_t count = 0;
    uint32_t* slots = nullptr;  // index into texts plus one; 0 is free
    uint32_t mask = 0;          // slots - 1, a power of two less one
    // Set before Build: texts are equal when the user sees them so
    // (SameShownFields), whatever their ids and times.
    bool byShownFields = false;

    TextTally() = default;
    ~TextTally();
    TextTally(const TextTally&) = delete;
    TextTally& operator=(const TextTally&) = delete;

    bool Build(const StringList& list);  // false when memory runs out
    // Takes one text equal to text that was not yet taken; false when none
    // is left.
    bool Take(const char* text);
};

// The index of the first entry whose text is exactly text, or -1.
int64_t FindEntryText(const StringList& entries, const char* text);

// What making changes came to; each part may be null.
struct ChangeOutcome {
    // Descriptions of edits whose entry was gone and that were added.
    StringList* lostEdits = nullptr;
    // Descriptions of entries a strict change found changed or deleted and
    // left as they are.
    StringList* leftAlone = nullptr;
    // For each change, the part of it that was made, with its serial (an
    // edit that was added is an add); empty when nothing was.
    ChangeList* made = nullptr;
};

// Makes change on entries as they are now. The same change made twice is
// one change, and an entry another desk changed is never written over:
//   - an add appends those of its entries that are not there already (an
//     entry identical to one there adds nothing);
//   - a replace finds the old entry by its exact text and puts the new one
//     in its place. When the old one is no longer there (changed or deleted
//     since), nothing else is touched: if the new one stands there already,
//     nothing is done; a strict change names the entry in leftAlone; any
//     other appends the new one and names it in lostEdits;
//   - a delete removes each of its entries found by its exact text; one that
//     is no longer there (deleted, or changed and so kept) is skipped, and
//     named in leftAlone by a strict change.
// False only when memory ran out; entries may then hold part of the change.
bool MakeChange(StringList& entries, const SafeChange& change, const ChangeOutcome& outcome);
// Every change of the list in order.
bool MakeChanges(StringList& entries, const ChangeList& changes, const ChangeOutcome& outcome);
// The entries as they were before changes were made on them, each change
// as it was made there: taken back exactly, newest first. An entry a delete
// took comes back at the end. False when memory runs out.
bool TakeBackChanges(StringList& entries, const ChangeList& changes);
