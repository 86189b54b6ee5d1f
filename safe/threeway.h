// A merge of two versions of a safe against the version both came from (the
// base): what the other side added comes in, what it deleted goes, what it
// edited replaces the entry, and this side's own changes since the base stay.
// Entries are named by their whole text; an entry that left a side while
// another with the same description came in is taken as edited.
#pragma once
#include <stdint.h>
#include "safe/safechange.h"
#include "safe/stringlist.h"

struct ThreeWayResult {
    // Mine in its order, with theirs' changes made on it.
    StringList merged;
    // Entries of theirs that came in: their adds, and their edits that
    // replaced an entry or that a delete of mine did not take away.
    StringList cameIn;
    // Entries of mine that went: theirs deleted or edited them.
    StringList wentAway;
    // Theirs' version of an entry both sides edited differently, kept
    // beside mine (which merged holds too).
    StringList bothKept;
    // Entries mine added, or edited to, since the base that theirs lacks.
    StringList lacking;
    // The base shared too little with theirs: merged is the union of mine
    // and theirs, and nothing went.
    bool noBase = false;
};

// out emptied, as a merge starts.
void ClearThreeWayResult(ThreeWayResult& out);

// Whether two entries have the same description (the text before the first
// tab).
bool SameDescription(const char* a, const char* b);
// Whether base can stand as the version theirs came from: they share at
// least a quarter of the entries of the smaller of the two.
bool BaseFits(const StringList& base, const StringList& theirs);
// Merges theirs into mine against base as above, into out (emptied first).
// False when memory ran out.
bool MergeThreeWays(const StringList& base, const StringList& mine, const StringList& theirs,
                    ThreeWayResult& out);
