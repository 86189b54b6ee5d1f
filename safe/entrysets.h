// Lists of entries taken as sets that count: an entry held twice is two.
// Built on TextTally (safechange.h), so that a list of any length is
// compared at the cost of hashing each entry once.
#pragma once
#include "safe/stringlist.h"

// Appends to out each entry of from that in lacks: an entry that from holds
// more often than in, as many times more; entries are the same when their
// shown fields are (SameShownFields). False when memory runs out.
bool EntriesLacking(const StringList& from, const StringList& in, StringList& out);

// Removes from mine each entry of seven fields whose id an entry of now
// holds with a change no earlier than its own: now holds another desk's
// edit of it, not its loss. False when memory runs out (mine untouched).
bool DropEditedIn(const StringList& now, StringList& mine);
