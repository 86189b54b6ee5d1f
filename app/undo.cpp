// Undo and Redo: the user's own changes of this log-in taken back one by
// one, each as a change of its own on the safe as it is now, saved at once,
// and made again by Redo. An entry changed or deleted elsewhere since is
// left as it is, and the user is told. The windows are reached only
// through `ui`.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "app/application.h"
#include "app/sessionui.h"
#include "safe/idmerge.h"
#include "safe/safechange.h"
#include "safe/safetext.h"
#include "safe/stringlist.h"

namespace {

const uint32_t ItemTextSize = 80;

// The newest change of list that changes something, or null.
const SafeChange* NewestToTakeBack(const ChangeList& list) {
    for (uint32_t i = list.count; i > 0; --i)
        if (!EmptyChange(*list.items[i - 1])) return list.items[i - 1];
    return nullptr;
}

void DropEmptyNewest(ChangeList& list) {
    while (list.count > 0 && EmptyChange(*list.items[list.count - 1])) FreeChange(list.PopLast());
}

// "Undo Delete of Bank" into out (ItemTextSize bytes); false when the list
// holds nothing to take back.
bool NameItem(const char* verb, const ChangeList& list, char* out) {
    const SafeChange* newest = NewestToTakeBack(list);
    char name[ItemTextSize - 8];
    if (!newest || !DescribeChange(*newest, name, sizeof name)) return false;
    snprintf(out, ItemTextSize, "%s %s", verb, name);
    return true;
}

// The entry of list with made's serial becomes what was made: for Undo the
// change as made, for Redo (inverse) the change that takes it back.
void RenewRecord(ChangeList& list, const SafeChange& made, bool inverse) {
    for (uint32_t i = 0; i < list.count; ++i) {
        if (list.items[i]->serial != made.serial) continue;
        SafeChange* renewed = inverse ? InverseChange(made) : CopyChange(made);
        if (!renewed) return;
        renewed->serial = made.serial;
        FreeChange(list.items[i]);
        list.items[i] = renewed;
        return;
    }
}

// In a strong safe, the entries change brings back (an add, or the new
// side of a replace) changed at now, as the user's own changes are: the
// merges of other desks go by the times, and a delete's record is older.
// One this desk made stays marked so under its new time.
bool StampBroughtBack(SafeChange& change, uint64_t now, const StringList& deleted, StringList& madeHere) {
    if (change.kind == ChangeDelete) return true;
    for (uint32_t i = change.kind == ChangeReplace ? 1 : 0; i < change.texts.count; ++i) {
        char* stamped = EntryBroughtBackAt(change.texts.items[i], now, deleted);
        if (!stamped) return false;
        char mark[EntryMarkSize];
        EntryMark(change.texts.items[i], mark);
        bool made = FindEntryText(madeHere, mark) >= 0;
        change.texts.ReplaceAt(i, stamped, true);
        EntryMark(change.texts.items[i], mark);
        if (made && !madeHere.Append(mark)) return false;
    }
    return true;
}

}  // namespace

void SafeApplication::RecordChange(SafeChange* change) {
    if (!change) return;
    change->serial = ++shared.lastSerial;
    // What this desk made, to ask about when a look finds it gone.
    char mark[EntryMarkSize];
    if (change->kind == ChangeAdd)
        for (uint32_t i = 0; i < change->texts.count; ++i) {
            EntryMark(change->texts.items[i], mark);
            shared.madeHere.Append(mark);
        }
    if (change->kind == ChangeReplace && change->texts.count == 2) {
        EntryMark(change->texts.items[1], mark);
        shared.madeHere.Append(mark);
    }
    SafeChange* forUndo = CopyChange(*change);
    SafeChange* asMade = CopyChange(*change);
    if (asMade) shared.sinceKnown.Push(asMade);
    shared.pending.Push(change);
    if (forUndo) shared.undo.Push(forUndo);
    shared.redo.Clear();
    // A merge is taken back only until the user's next change.
    shared.lastMerge.Clear();
    ShowUndoState();
}

void SafeApplication::RecordMerge(SafeChange* change) {
    if (!change) return;
    change->serial = ++shared.lastSerial;
    SafeChange* asMade = CopyChange(*change);
    if (asMade) shared.sinceKnown.Push(asMade);
    shared.pending.Push(change);
}

void SafeApplication::ShowUndoState() {
    if (ui->showUndoMerge) {
        char item[ItemTextSize + sizeof shared.lastMergeName];
        snprintf(item, sizeof item, "Undo Merge of %s", shared.lastMergeName);
        ui->showUndoMerge(LoggedIn() && shared.lastMerge.count > 0 ? item : nullptr);
    }
    if (!ui->showUndoRedo) return;
    char undoItem[ItemTextSize], redoItem[ItemTextSize];
    bool canUndo = LoggedIn() && NameItem("Undo", shared.undo, undoItem);
    bool canRedo = LoggedIn() && NameItem("Redo", shared.redo, redoItem);
    ui->showUndoRedo(canUndo ? undoItem : nullptr, canRedo ? redoItem : nullptr);
}

void SafeApplication::UndoLastMerge(HWND owner) {
    if (!LoggedIn() || shared.lastMerge.count == 0) return;
    StringList changed, leftAlone, previous;
    if (!changed.AppendAll(entries) || !previous.AppendAll(entries)) return;
    ChangeList inverses;
    for (uint32_t i = shared.lastMerge.count; i > 0; --i) {
        SafeChange* change = InverseChange(*shared.lastMerge.items[i - 1]);
        if (!change) return;
        change->strict = true;
        ChangeOutcome outcome;
        outcome.leftAlone = &leftAlone;
        if (!MakeChange(changed, *change, outcome)) {
            FreeChange(change);
            return;
        }
        inverses.Push(change);
    }
    shared.lastMerge.Clear();
    entries.Exchange(changed);
    // In the order they were made, each handed on.
    for (uint32_t i = 0; i < inverses.count; ++i) RecordMerge(inverses.items[i]);
    inverses.count = 0;
    ShowUndoState();
    RebuildKeepingView(ui, previous);
    SaveChange(owner, &leftAlone);
}

void SafeApplication::RenewUndoRecords(const ChangeList& made) {
    for (uint32_t i = 0; i < made.count; ++i) {
        const SafeChange& m = *made.items[i];
        if (m.serial == 0) continue;
        RenewRecord(shared.undo, m, false);
        RenewRecord(shared.redo, m, true);
    }
    ShowUndoState();
}

// madeHere holds marks, not texts: an entry this desk made is marked again
// as it was written in the new layout, beside its old mark.
void SafeApplication::FitMarksLikeEntries(const StringList& from, const StringList& to) {
    TextTally made;
    if (from.count != to.count || !made.Build(shared.madeHere)) return;
    char mark[EntryMarkSize];
    for (uint32_t i = 0; i < from.count; ++i) {
        EntryMark(from.items[i], mark);
        if (!made.Take(mark)) continue;
        EntryMark(to.items[i], mark);
        shared.madeHere.Append(mark);
    }
}

void SafeApplication::FitRecordsLikeEntries(const StringList& from, const StringList& to, bool strong) {
    uint32_t count = shared.undo.count + shared.redo.count;
    StringList** lists = (StringList**)malloc((count + 1) * sizeof(StringList*));
    bool fitted = lists != nullptr;
    if (fitted) {
        uint32_t n = 0;
        for (uint32_t i = 0; i < shared.undo.count; ++i) lists[n++] = &shared.undo.items[i]->texts;
        for (uint32_t i = 0; i < shared.redo.count; ++i) lists[n++] = &shared.redo.items[i]->texts;
        fitted = FitTextsLikeEntries(lists, n, from, to, strong, (uint64_t)time(nullptr));
        free(lists);
    }
    FitMarksLikeEntries(from, to);
    // Records of the old layout would find no entry: none is better.
    if (!fitted) {
        shared.undo.Clear();
        shared.redo.Clear();
    }
    ShowUndoState();
}

void SafeApplication::UndoLastChange(HWND owner) {
    if (LoggedIn()) TakeBackNewest(owner, true);
}

void SafeApplication::RedoLastChange(HWND owner) {
    if (LoggedIn()) TakeBackNewest(owner, false);
}

// Undo makes the inverse of the newest change Undo keeps, and hands what
// Redo would make again to Redo; Redo makes the newest change Redo keeps
// again, and hands what it made to Undo. Each is made by the rules of a safe
// someone else changed, strictly: the entries are found by their text, and
// one changed or deleted elsewhere since is left as it is.
void SafeApplication::TakeBackNewest(HWND owner, bool undo) {
    ChangeList& from = undo ? shared.undo : shared.redo;
    ChangeList& to = undo ? shared.redo : shared.undo;
    DropEmptyNewest(from);
    if (from.count == 0) {
        ShowUndoState();
        return;
    }
    const SafeChange& newest = *from.items[from.count - 1];
    SafeChange* change = undo ? InverseChange(newest) : CopyChange(newest);
    if (!change) return;
    change->strict = true;
    change->serial = ++shared.lastSerial;
    uint64_t now = (uint64_t)time(nullptr);
    if (FullEntries() && !StampBroughtBack(*change, now, shared.deleted, shared.madeHere)) {
        FreeChange(change);
        return;
    }
    // The rows still name the entries as they were.
    StringList changed, leftAlone;
    ChangeList made;
    ChangeOutcome outcome;
    outcome.leftAlone = &leftAlone;
    outcome.made = &made;
    if (!changed.AppendAll(entries) || !MakeChange(changed, *change, outcome) || made.count != 1) {
        FreeChange(change);
        return;
    }
    SafeChange* done = made.PopLast();
    // What it took away leaves the records of its delete, as a delete does.
    if (FullEntries() && done->kind == ChangeDelete)
        for (uint32_t i = 0; i < done->texts.count; ++i) RecordDeletedEntry(shared.deleted, done->texts.items[i], now);
    SafeChange* asMade = CopyChange(*done);
    if (asMade) shared.sinceKnown.Push(asMade);
    SafeChange* kept = undo ? InverseChange(*done) : done;
    if (undo) FreeChange(done);
    FreeChange(from.PopLast());
    shared.lastMerge.Clear();
    if (kept) {
        kept->serial = change->serial;
        to.Push(kept);
    }
    entries.Exchange(changed);
    shared.pending.Push(change);
    ShowUndoState();
    RebuildKeepingView(ui, changed);
    SaveChange(owner, &leftAlone);
}
