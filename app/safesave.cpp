// The save of the entries: every save is made on the safe as it is now, so
// that what others wrote meanwhile stays (safe/sharedsafe.h). What the save
// found on the way is told after it: the list as it is now, entries left
// out, a version of this desk's that the safe lacks, backups that could not
// be moved on. The windows are reached only through `ui`.
#include "app/safesave.h"

#include <stdio.h>
#include <string.h>
#include "app/application.h"
#include "app/statustext.h"
#include "res/captions.h"
#include "safe/backups.h"
#include "safe/entrysets.h"
#include "safe/fileio.h"
#include "safe/passwordrefusal.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/entryfields.h"
#include "safe/safetext.h"
#include "safe/securezero.h"
#include "safe/shareio.h"

const char SaveFailedText[] =
    "The safe could not be saved.\r\nYour changes are kept only in memory.";

namespace {

const char OtherPasswordSaveText[] =
    "The safe was changed elsewhere with another master password.\r\n"
    "Your last change was not saved.";

// One message for the entries an Undo or Redo found changed or deleted
// elsewhere: the first few by name, then how many more.
void ReportLeftAlone(const SessionUi* ui, HWND owner, const StringList& names) {
    const uint32_t named = 5;
    char text[named * (FieldTextSize + 8) + 200];
    size_t n = 0;
    for (uint32_t i = 0; i < names.count && i < named; ++i) {
        const char* joiner = i == 0 ? "" : (i + 1 == names.count ? " and " : ", ");
        n += snprintf(text + n, sizeof text - n, "%s\"%.*s\"", joiner, (int)(FieldTextSize - 1),
                      names.items[i]);
    }
    if (names.count > named)
        n += snprintf(text + n, sizeof text - n, " and %u more", (unsigned)(names.count - named));
    bool one = names.count == 1;
    snprintf(text + n, sizeof text - n,
             " %s changed or deleted elsewhere since.\r\n%s left as %s there and not taken back.",
             one ? "was" : "were", one ? "It is" : "They are", one ? "it is" : "they are");
    ui->showError(owner, text, ErrorCaption);
    SecureZero(text, sizeof text);
}

// The entries the changes since the known version added.
void AddedSinceKnown(const ChangeList& sinceKnown, StringList& added) {
    for (uint32_t i = 0; i < sinceKnown.count; ++i) {
        const SafeChange& change = *sinceKnown.items[i];
        if (change.kind == ChangeAdd) added.AppendAll(change.texts);
        if (change.kind == ChangeReplace && change.texts.count == 2) added.Append(change.texts.items[1]);
    }
}

// What a save found on the way, told after it, in this order: the list as
// the safe holds it now, the entries a load of it left out, and backups
// that could not be moved on.
void TellWhatTheSaveFound(SafeApplication* app, const SafeCommit& commit, bool showRebased,
                          const StringList& previous) {
    if (commit.rebased && showRebased) ShowListFromElsewhere(app->ui, previous);
    if (commit.rebased && commit.dropped > 0) app->TellDroppedEntries(commit.dropped, commit.droppedKept);
    if (commit.backupsHeld) app->TellBackupsHeld(commit.backupAside);
}

}  // namespace

void RebuildKeepingView(const SessionUi* ui, const StringList& previous) {
    if (ui->reloadList)
        ui->reloadList(previous);
    else
        ui->refreshList();
}

void ShowListFromElsewhere(const SessionUi* ui, const StringList& previous) {
    RebuildKeepingView(ui, previous);
    if (ui->showUpdatedElsewhere) ui->showUpdatedElsewhere();
}

void ReportSaveFailure(const SessionUi* ui, HWND owner, CommitResult result, const StringList* classic) {
    TextRefusal refusal;
    if (result == CommitFailed && classic != nullptr && FindTextRefusal(*classic, &refusal)) {
        char text[FieldTextSize + 200];
        TextRefusalMessage(*classic, refusal, text, sizeof text);
        ui->showError(owner, text, ErrorCaption);
        SecureZero(text, sizeof text);
        return;
    }
    ui->showError(owner, result == CommitOtherPassword ? OtherPasswordSaveText : SaveFailedText,
                  ErrorCaption);
}

// A save made on another version than the one this desk knew: the entries
// of that version the safe lacks now, other than those this desk's changes
// took away, into lacking, and that version into knownBefore when there are
// any. That version is previous (the list before the save) with the changes
// made since taken back, so these are the entries of previous that the
// saved ones lack, less those the changes added; the version itself is put
// together only when there are any. False when memory ran out.
bool SafeApplication::LackingSinceKnown(const StringList& previous, StringList& lacking,
                                        StringList& knownBefore) {
    StringList addedSince, lackingBefore;
    AddedSinceKnown(shared.sinceKnown, addedSince);
    bool whole = EntriesLacking(previous, entries, lackingBefore) &&
                 EntriesLacking(lackingBefore, addedSince, lacking);
    if (whole && lacking.count > 0)
        whole = knownBefore.AppendAll(previous) && TakeBackChanges(knownBefore, shared.sinceKnown);
    return whole;
}

CommitResult SafeApplication::CommitSafe(const SaveOrder& order, SaveReport* report) {
    SaveReport unwanted;
    SaveReport& out = report ? *report : unwanted;
    char path[PathBufferSize];
    SafePathFor(order.name, path);
    SafeCommit commit;
    commit.path = path;
    // The logged-in user's own safe is changed as it is now; any other one
    // (a user being created) is replaced whatever it holds.
    commit.readPassword = LoggedIn() && strcmp(order.name, userName) == 0 ? password : nullptr;
    commit.writePassword = order.pass;
    commit.entries = &entries;
    commit.pending = &shared.pending;
    commit.known = &shared.known;
    commit.lostEdits = &out.lostEdits;
    StringList leftThere;
    ChangeList made;
    commit.leftAlone = &leftThere;
    commit.made = &made;
    StringList previous;
    commit.previous = &previous;
    SafeDigest knownDigestBefore = shared.known;
    // A user being created gets the 1.0 format; the own safe keeps its own.
    bool ownSafe = commit.readPassword != nullptr;
    SafeFormat format = order.format ? *order.format : ownSafe ? shared.format : SafeFormat();
    format.deleted = ownSafe ? &shared.deleted : nullptr;
    commit.format = &format;
    commit.formatChosen = order.format != nullptr;
    // A strong safe stays strong: a 1.0 file found in its place is saved
    // over in the strong format.
    commit.keepStrong = ownSafe && format.strong;
    // No save writes costs below the floor: cheaper ones are raised, with
    // a new salt.
    bool raised = format.strong && BelowStrongFloor(format.params);
    if (raised) {
        StrongKeyParams costs = format.params;
        RaiseToStrongFloor(&costs);
        raised = NewStrongParams(costs.memoryKiB, costs.passes, costs.lanes, &format.params);
        commit.formatChosen = true;
    }
    bool wasStrong = shared.format.strong;
    // The version a rebase will be made on, to tell an older one put back.
    SafeDigest onDisk;
    if (ownSafe && order.showRebased && DigestSafeFile(path, &onDisk) != SafeFilePresent) onDisk = SafeDigest();
    CommitResult result = CommitSharedSafe(commit);
    out.rebased = commit.rebased;
    if (commit.withoutLock) wentWithoutLock = true;
    if (ownSafe && (result == CommitSaved || commit.rebased)) shared.format = format;
    if (ownSafe && shared.format.strong != wasStrong && ui->showKeyFormat) ui->showKeyFormat(true, shared.format.strong);
    StringList lacking, knownBefore;
    bool lackingWhole = commit.rebased && order.showRebased && result == CommitSaved &&
                        LackingSinceKnown(previous, lacking, knownBefore);
    // Made on another version: found among the versions this desk read or
    // wrote, it is an older one put back.
    bool putBack = commit.rebased && onDisk.known && SeenBefore(onDisk);
    if (result == CommitSaved) {
        // The pending changes were made on the safe as it was found: what
        // Undo and Redo keep follows what they came to there.
        if (commit.rebased) {
            RenewUndoRecords(made);
            out.leftAlone.Exchange(leftThere);
        }
        shared.pending.Clear();
        // What was written is the version known now.
        shared.sinceKnown.Clear();
        NoteSeenVersion(shared.known, true);
    }
    // Timed from here; the looks decide whether it is another password.
    if (result == CommitOtherPassword) NoteRefusal(shared.refusal, commit.refused, TheShareOps.milliseconds());
    // A save made on a safe that lacks entries of the version this desk
    // knew, other than those its own changes took away (a sync client put
    // another version in its place), keeps that version as a backup, as a
    // look does, and offers this desk's entries back.
    char kept[PathBufferSize] = "";
    if (lackingWhole && !KeepWhatALookLacks(path, knownBefore, knownDigestBefore, lacking, kept))
        kept[0] = '\0';
    TellWhatTheSaveFound(this, commit, order.showRebased, previous);
    StringList mine;
    if (kept[0] != '\0' && !MadeHereAmong(lacking, mine)) mine.Truncate(0);
    // Entries another desk edited are no loss (short of memory, all are asked about).
    DropEditedIn(entries, mine);
    if (kept[0] != '\0') OfferBackWhatALookLacked(kept, mine, knownBefore, putBack);
    if (ownSafe && result == CommitSaved && format.strong) {
        NoteStrong(userName, true);
        if (raised) {
            char note[StatusTextCapacity];
            StrongCostsRaisedText(format.params.memoryKiB, format.params.passes, note, sizeof note);
            ShowSafeNote(note);
        }
        // Saved over a 1.0 file found in the place of the strong safe.
        if (commit.rebased && commit.rebasedOn10 && order.format == nullptr) TellWeakInPlace(ui->mainWindow());
    }
    return result;
}

bool SafeApplication::SaveSafe(const char* name, const char* pass, const SafeFormat* format) {
    SaveOrder order{name, pass};
    order.format = format;
    return CommitSafe(order) == CommitSaved;
}

// Writes the entries after a change; a failure is reported, and the change
// stays pending for the next save.
// Edits that found their entry changed or deleted elsewhere were added as
// new entries, and an Undo or Redo left such entries as they are: the user
// is told which.
void SafeApplication::SaveChange(HWND owner, StringList* leftAlone) {
    SaveOrder order{userName, password};
    order.showRebased = true;
    SaveReport report;
    CommitResult result = CommitSafe(order, &report);
    // A save that found the safe changed elsewhere names anew the entries
    // the Undo or Redo left alone.
    if (leftAlone && result == CommitSaved && report.rebased) leftAlone->Exchange(report.leftAlone);
    if (result == CommitOtherPassword) {
        // Not yet another master password: a file being written refuses it
        // too. The refusal is timed by the looks, and the change waits.
        TimeRefusal(shared.refusal.refused);
    } else if (result != CommitSaved) {
        ReportSaveFailure(ui, owner, result, shared.format.strong ? nullptr : &entries);
    }
    if (ui->showUnsavedCount) ui->showUnsavedCount(LoggedIn() ? shared.pending.count : 0);
    const StringList& lostEdits = report.lostEdits;
    for (uint32_t i = 0; i < lostEdits.count; ++i) {
        char text[FieldTextSize + 120];
        snprintf(text, sizeof text,
                 "\"%s\" was changed or deleted elsewhere.\r\nYour edit was added as a new entry.",
                 lostEdits.items[i]);
        // The save succeeded: this says what became of the edit.
        if (ui->showInfo)
            ui->showInfo(owner, text, FullTitle());
        else
            ui->showError(owner, text, ErrorCaption);
        SecureZero(text, sizeof text);
    }
    if (leftAlone && leftAlone->count > 0) ReportLeftAlone(ui, owner, *leftAlone);
}
