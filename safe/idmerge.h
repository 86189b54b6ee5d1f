// The merge of two versions of a strong safe of layout 2, whose entries carry
// an id and the time of their last change and whose records of deleted
// entries (id and time) are kept for 90 days: entries are matched by id, so
// that an edit is never taken for a delete and an add.
//
// - An id on both sides with the same shown fields is the same entry: mine.
// - An id on both sides with other fields is an edit. Against a base that
//   holds the id, the side that changed since it wins; when both changed,
//   both are kept (theirs under an id of its own, named in bothKept). With no
//   base, or one that never had the id, the later change time wins and the
//   other goes; it is kept beside only when both changed in the same second,
//   which gives no order. (The copy merged stays beside the safe for a while.)
// - An id on one side only is an add, unless the other side's records hold
//   it: then it is a delete, except that a change later than the delete
//   keeps the entry.
// - An entry of theirs the same to the user as one in the merge (its five
//   shown fields) does not come in again, whatever its id.
// - In a damaged file an id may stand more than once: its first entry is
//   matched, the others are kept on mine's side and come in from theirs
//   under an id of their own unless the merge already shows them.
// The records of deleted entries of both sides join.
#pragma once
#include "safe/stringlist.h"
#include "safe/threeway.h"

struct SafeFormat;  // safe/strongsafe.h
// Whether the entries read from a file of format carry ids and change times
// of their own, and the file the records of deleted entries: layout 2 of the
// strong format (which every save of a strong safe writes).
bool MergesByIds(const SafeFormat& format);

// Merges theirs into mine against base (empty when none is known) as above,
// into out (emptied first; noBase stays false: nothing is guessed). deleted
// holds mine's records of deleted entries and gets theirs' joined to it.
// False when memory ran out.
bool MergeByIds(const StringList& base, const StringList& mine, const StringList& theirs, StringList& deleted,
                const StringList& theirsDeleted, ThreeWayResult& out);

// The entries of lacking (those of a version that now lacks them) that were
// not taken away on purpose, into out (emptied first): not one that now holds
// under its id with a later change time (edited elsewhere since), nor one
// whose id a record in deleted holds from its change time on (deleted since).
// False when memory ran out.
bool LackingByIds(const StringList& lacking, const StringList& now, const StringList& deleted, StringList& out);

// entry as Undo or Redo brings it back at now: with now as its change time,
// or a second after the record of its delete in deleted when that is not
// earlier, so that a merge takes it for a change after the delete. On the
// heap, or null when memory runs out; an entry without an id is copied.
char* EntryBroughtBackAt(const char* entry, uint64_t now, const StringList& deleted);
