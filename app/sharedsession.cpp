// What a log-in does about a safe that others change too: each save makes
// the user's changes on the safe as it is now, a look at the safe shows what
// others did, and Undo takes the user's own changes back one by one, each as
// a change of its own on the safe as it is now, which Redo makes again. The
// windows are reached only through `ui`.
#include <stdio.h>
#include <string.h>
#include "app/application.h"
#include "app/sessionui.h"
#include "res/captions.h"
#include "safe/conflictcopy.h"
#include "safe/fileio.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/sharedsafe.h"
#include "safe/shareio.h"

namespace {

const char OtherPasswordLogOutText[] =
    "The safe was changed elsewhere with another master password.\r\n"
    "You have been logged out; log in with the new master password.";
const char OtherPasswordQuestion[] =
    "The safe was changed elsewhere with another master password.\r\n"
    "Log in again with the new master password?";
const char OtherPasswordCaption[] = "Another master password";
const char WrongPasswordText[] = "User could not be logged on.\r\nPlease re-check password";
const char UnsavedBackupStem[] = ".unsaved";

// The entries on screen, unsaved changes and all, under the master password
// and in the format of this log-in, in the first free NAME.unsaved.bak,
// NAME.unsaved-2.bak, ... beside the safe; false when none could be written.
bool KeepUnsavedBackup(const char* path, const StringList& entries, const char* password,
                       const SafeFormat& format, char* kept) {
    return FreeCompanionPath(path, UnsavedBackupStem, false, kept) &&
           SaveSafeFile(kept, entries, password, &format);
}

void ShowListFromElsewhere(const SessionUi* ui, const StringList& previous) {
    RebuildKeepingView(ui, previous);
    if (ui->showUpdatedElsewhere) ui->showUpdatedElsewhere();
}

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

}  // namespace

void RebuildKeepingView(const SessionUi* ui, const StringList& previous) {
    if (ui->reloadList)
        ui->reloadList(previous);
    else
        ui->refreshList();
}

CommitResult SafeApplication::CommitSafe(const char* name, const char* pass, StringList* lostEdits,
                                         bool showRebased, StringList* leftAlone,
                                         const SafeFormat* chosenFormat) {
    char path[PathBufferSize];
    SafePathFor(name, path);
    SafeCommit commit;
    commit.path = path;
    // The logged-in user's own safe is changed as it is now; any other one
    // (a user being created) is replaced whatever it holds.
    commit.readPassword = LoggedIn() && strcmp(name, userName) == 0 ? password : nullptr;
    commit.writePassword = pass;
    commit.entries = &entries;
    commit.pending = &shared.pending;
    commit.known = &shared.known;
    commit.lostEdits = lostEdits;
    StringList leftThere;
    ChangeList made;
    commit.leftAlone = &leftThere;
    commit.made = &made;
    StringList previous;
    commit.previous = &previous;
    SafeDigest knownDigestBefore = shared.known;
    // A user being created gets the 1.0 format; the own safe keeps its own.
    bool ownSafe = commit.readPassword != nullptr;
    SafeFormat format = chosenFormat ? *chosenFormat : ownSafe ? shared.format : SafeFormat();
    commit.format = &format;
    commit.formatChosen = chosenFormat != nullptr;
    bool wasStrong = shared.format.strong;
    CommitResult result = CommitSharedSafe(commit);
    if (ownSafe && (result == CommitSaved || commit.rebased)) shared.format = format;
    if (ownSafe && shared.format.strong != wasStrong && ui->showKeyFormat) ui->showKeyFormat(true, shared.format.strong);
    // A save made on another version than the one this desk knew: the
    // entries of that version the safe lacks now, other than those this
    // desk's changes took away. That version is previous with the changes
    // made since taken back, so these are the entries of previous that the
    // saved ones lack, less those the changes added. The version itself is
    // put together only when there are any.
    StringList lacking, knownBefore;
    bool lackingWhole = false;
    if (commit.rebased && showRebased && result == CommitSaved) {
        StringList addedSince, lackingBefore;
        for (uint32_t i = 0; i < shared.sinceKnown.count; ++i) {
            const SafeChange& change = *shared.sinceKnown.items[i];
            if (change.kind == ChangeAdd)
                addedSince.AppendAll(change.texts);
            if (change.kind == ChangeReplace && change.texts.count == 2) addedSince.Append(change.texts.items[1]);
        }
        lackingWhole = EntriesLacking(previous, entries, lackingBefore) &&
                       EntriesLacking(lackingBefore, addedSince, lacking);
        if (lackingWhole && lacking.count > 0)
            lackingWhole = knownBefore.AppendAll(previous) && TakeBackChanges(knownBefore, shared.sinceKnown);
    }
    if (result == CommitSaved) {
        // The pending changes were made on the safe as it was found: what
        // Undo and Redo keep follows what they came to there.
        if (commit.rebased) {
            RenewUndoRecords(made);
            if (leftAlone) leftAlone->Exchange(leftThere);
        }
        shared.pending.Clear();
        // What was written is the version known now.
        shared.sinceKnown.Clear();
    }
    if (result == CommitOtherPassword && !SameDigest(commit.refused, shared.refused)) {
        // Timed from here; the looks decide whether it is another password.
        shared.refused = commit.refused;
        shared.refusedSince = TheShareOps.milliseconds();
        shared.refusalTold = false;
    }
    // A save made on a safe that lacks entries of the version this desk
    // knew, other than those its own changes took away (a sync client put
    // another version in its place), keeps that version as a backup, as a
    // look does, and offers this desk's entries back.
    char kept[PathBufferSize] = "";
    StringList mine;
    if (lackingWhole && !KeepWhatALookLacks(path, knownBefore, knownDigestBefore, lacking, kept, mine))
        kept[0] = '\0';
    if (commit.rebased && showRebased) ShowListFromElsewhere(ui, previous);
    if (commit.rebased && commit.dropped > 0) TellDroppedEntries(commit.dropped, commit.droppedKept);
    if (kept[0] != '\0') OfferBackWhatALookLacked(kept, mine);
    if (commit.backupsHeld) TellBackupsHeld(commit.backupAside);
    return result;
}

ElsewhereCheck SafeApplication::TimeRefusal(const SafeDigest& refused) {
    uint32_t ms = TheShareOps.milliseconds();
    if (!SameDigest(refused, shared.refused)) {
        shared.refused = refused;
        shared.refusedSince = ms;
        shared.refusalTold = false;
    }
    char path[PathBufferSize];
    SafePathFor(userName, path);
    if (JudgeRefusal(SafeRecordWhole(path), ms - shared.refusedSince) == RefusalLookAgain) {
        if (ui->lookAgainSoon) ui->lookAgainSoon();
        return ElsewhereAgainSoon;
    }
    shared.refusalTold = true;
    return OnOtherMasterPassword();
}

ElsewhereCheck SafeApplication::OnOtherMasterPassword() {
    char path[PathBufferSize];
    SafePathFor(userName, path);
    HWND owner = ui->mainWindow();
    char pass[FieldBufferSize];
    while (ui->askMasterPassword && ui->askYesNo(owner, OtherPasswordQuestion, OtherPasswordCaption) &&
           ui->askMasterPassword(owner, userName, pass, sizeof pass)) {
        StringList fresh;
        SafeDigest digest;
        uint32_t dropped = 0;
        SafeFormat format;
        SharedLoadResult load = LoadSharedSafe(path, pass, fresh, &digest, &dropped, nullptr, nullptr, &format);
        if (load != SharedLoadDone) {
            SecureZero(pass, sizeof pass);
            ui->showError(owner, WrongPasswordText, ErrorCaption);
            continue;
        }
        // The changes no save could write, made on the safe as it is now and
        // saved under the new master password.
        ChangeList made;
        ChangeOutcome outcome;
        outcome.made = &made;
        if (!MakeChanges(fresh, shared.pending, outcome)) {
            SecureZero(pass, sizeof pass);
            shared.refusalTold = false;  // asked again at the next look
            return ElsewhereAgainSoon;
        }
        StringList previous;
        previous.Exchange(entries);
        entries.Exchange(fresh);
        RenewUndoRecords(made);
        shared.known = digest;
        shared.sinceKnown.Exchange(made);
        if (format.strong != shared.format.strong && ui->showKeyFormat) ui->showKeyFormat(true, format.strong);
        shared.format = format;
        strcpy(password, pass);
        SecureZero(pass, sizeof pass);
        shared.refused = SafeDigest();
        shared.refusalTold = false;
        ShowListFromElsewhere(ui, previous);
        if (shared.pending.count > 0) SaveChange(owner);
        return ElsewhereReloaded;
    }
    SecureZero(pass, sizeof pass);
    // Declined: what the screen holds that no save wrote goes to a backup
    // first, and the message names it.
    if (HasUnsavedChanges())
        KeepUnsavedForLogOut(owner, OtherPasswordLogOutText);
    else
        ui->showError(owner, OtherPasswordLogOutText, ErrorCaption);
    EndLogIn();
    return ElsewhereLoggedOut;
}

bool SafeApplication::KeepUnsavedForLogOut(HWND owner, const char* lead) {
    char path[PathBufferSize];
    SafePathFor(userName, path);
    char kept[PathBufferSize];
    bool written = KeepUnsavedBackup(path, entries, password, shared.format, kept);
    char text[PathBufferSize + 400];
    if (written)
        snprintf(text, sizeof text,
                 "%s\r\nYour changes that could not be saved are kept in %s, under the master "
                 "password you logged in with.",
                 lead, LastPathComponent(kept));
    else
        snprintf(text, sizeof text, "%s\r\nYour changes that could not be saved could not be kept in a backup.",
                 lead);
    ui->showError(owner, text, ErrorCaption);
    return written;
}

ElsewhereCheck SafeApplication::CheckSafeElsewhere() {
    if (!LoggedIn()) return ElsewhereNothing;
    char path[PathBufferSize];
    SafePathFor(userName, path);
    SafeDigest now;
    SafeFileState state = DigestSafeFile(path, &now);
    if (state == SafeFileUnreadable) return ElsewhereAgainSoon;
    if (shared.refusalTold && SameDigest(now, shared.refused)) return ElsewhereNothing;
    if (state == SafeFilePresent && shared.refused.known && SameDigest(now, shared.refused))
        return TimeRefusal(now);
    // Changes that no save could write are tried again at every look; a
    // failure is not told again, the status bar counts them.
    if (shared.pending.count > 0) {
        StringList lostEdits;
        CommitResult result = CommitSafe(userName, password, &lostEdits, true);
        if (ui->showUnsavedCount) ui->showUnsavedCount(shared.pending.count);
        if (result == CommitOtherPassword) return TimeRefusal(shared.refused);
        return result == CommitSaved ? ElsewhereReloaded : ElsewhereNothing;
    }
    // A safe that is gone is written again by the next save.
    if (state == SafeFileMissing) return ElsewhereNothing;
    if (SameDigest(now, shared.known)) return ElsewhereNothing;

    StringList fresh;
    SafeDigest digest;
    uint32_t dropped = 0;
    char droppedKept[PathBufferSize];
    SafeFormat format;
    switch (LoadSharedSafe(path, password, fresh, &digest, &dropped, &now, droppedKept, &format)) {
    case SharedLoadDone: break;
    case SharedLoadMissing: return ElsewhereNothing;
    case SharedLoadBusy:
    case SharedLoadUnreadable: return ElsewhereAgainSoon;
    case SharedLoadRefused: return TimeRefusal(now);
    }
    // The version this desk knew is kept before a list that lacks some of
    // its entries is shown.
    char kept[PathBufferSize];
    StringList mine, known;
    const StringList* knownVersion = &entries;
    if (shared.sinceKnown.count > 0) {
        if (!known.AppendAll(entries) || !TakeBackChanges(known, shared.sinceKnown)) return ElsewhereAgainSoon;
        knownVersion = &known;
    }
    StringList lacking;
    if (!EntriesLacking(*knownVersion, fresh, lacking) ||
        !KeepWhatALookLacks(path, *knownVersion, shared.known, lacking, kept, mine))
        return ElsewhereAgainSoon;
    // Changes no save could write yet stay on top of what others did; a list
    // that holds only some of them is not shown (the next save would take it
    // as the whole).
    ChangeList made;
    ChangeOutcome outcome;
    outcome.made = &made;
    if (!MakeChanges(fresh, shared.pending, outcome)) return ElsewhereAgainSoon;
    entries.Exchange(fresh);
    RenewUndoRecords(made);
    shared.known = digest;
    shared.sinceKnown.Exchange(made);
    if (format.strong != shared.format.strong && ui->showKeyFormat) ui->showKeyFormat(true, format.strong);
    shared.format = format;
    shared.refused = SafeDigest();
    shared.refusalTold = false;
    ShowListFromElsewhere(ui, fresh);
    if (dropped > 0) TellDroppedEntries(dropped, droppedKept);
    OfferBackWhatALookLacked(kept, mine);
    return ElsewhereReloaded;
}

void SafeApplication::RecordChange(SafeChange* change) {
    if (!change) return;
    change->serial = ++shared.lastSerial;
    // What this desk made, to ask about when a look finds it gone.
    if (change->kind == ChangeAdd)
        shared.madeHere.AppendAll(change->texts);
    if (change->kind == ChangeReplace && change->texts.count == 2) shared.madeHere.Append(change->texts.items[1]);
    SafeChange* forUndo = CopyChange(*change);
    SafeChange* asMade = CopyChange(*change);
    if (asMade) shared.sinceKnown.Push(asMade);
    shared.pending.Push(change);
    if (forUndo) shared.undo.Push(forUndo);
    shared.redo.Clear();
    ShowUndoState();
}

bool SafeApplication::CanUndo() const {
    return LoggedIn() && NewestToTakeBack(shared.undo) != nullptr;
}

bool SafeApplication::CanRedo() const {
    return LoggedIn() && NewestToTakeBack(shared.redo) != nullptr;
}

void SafeApplication::ShowUndoState() {
    if (!ui->showUndoRedo) return;
    char undoItem[ItemTextSize], redoItem[ItemTextSize];
    bool canUndo = LoggedIn() && NameItem("Undo", shared.undo, undoItem);
    bool canRedo = LoggedIn() && NameItem("Redo", shared.redo, redoItem);
    ui->showUndoRedo(canUndo ? undoItem : nullptr, canRedo ? redoItem : nullptr);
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
    SafeChange* asMade = CopyChange(*done);
    if (asMade) shared.sinceKnown.Push(asMade);
    SafeChange* kept = undo ? InverseChange(*done) : done;
    if (undo) FreeChange(done);
    FreeChange(from.PopLast());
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
