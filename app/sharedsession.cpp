// What a log-in does about a safe that others change too: each save makes
// the user's changes on the safe as it is now, a look at the safe shows what
// others did, and Undo takes the user's own changes back one by one, each as
// a change of its own. The windows are reached only through `ui`.
#include <string.h>
#include "app/application.h"
#include "app/sessionui.h"
#include "safe/fileio.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/sharedsafe.h"
#include "safe/shareio.h"

namespace {

const char ErrorCaption[] = "ERROR";
const char OtherPasswordLogOutText[] =
    "The safe was changed elsewhere with another master password.\r\n"
    "You have been logged out; log in with the new master password.";
const char OtherPasswordKeptText[] =
    "The safe was changed elsewhere with another master password.\r\n"
    "Your changes that could not be saved are still in the list.";
// A safe that does not open with the master password is taken as changed
// under another one only when it holds the same bytes this much later.
const uint32_t RefusalSettleMs = 1000;

// The list rebuilt after entries changed from previous, keeping what the
// user had selected where it is still there.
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

}  // namespace

CommitResult SafeApplication::CommitSafe(const char* name, const char* pass, StringList* lostEdits,
                                         bool showRebased) {
    char path[PathBufferSize];
    SafePathFor(name, path);
    SafeCommit commit;
    commit.path = path;
    // The logged-in user's own safe is changed as it is now; any other one
    // (a user being created) is replaced whatever it holds.
    commit.readPassword = loggedIn && strcmp(name, userName) == 0 ? password : nullptr;
    commit.writePassword = pass;
    commit.entries = &entries;
    commit.pending = &shared.pending;
    commit.known = &shared.known;
    commit.lostEdits = lostEdits;
    StringList previous;
    commit.previous = &previous;
    CommitResult result = CommitSharedSafe(commit);
    if (result == CommitSaved) {
        shared.pending.Clear();
        unsavedChanges = 0;
    }
    if (result == CommitOtherPassword) {
        // The caller tells the user; a look at the safe need not again.
        shared.refused = commit.refused;
        shared.refusalTold = true;
    }
    if (commit.rebased && showRebased) ShowListFromElsewhere(ui, previous);
    return result;
}

ElsewhereCheck SafeApplication::CheckSafeElsewhere() {
    if (!loggedIn) return ElsewhereNothing;
    char path[PathBufferSize];
    SafePathFor(userName, path);
    SafeDigest now;
    SafeFileState state = DigestSafeFile(path, &now);
    // A safe that is gone is written again by the next save.
    if (state == SafeFileMissing) return ElsewhereNothing;
    if (state == SafeFileUnreadable) return ElsewhereAgainSoon;
    if (SameDigest(now, shared.known)) return ElsewhereNothing;
    if (shared.refusalTold && SameDigest(now, shared.refused)) return ElsewhereNothing;

    StringList fresh;
    SafeDigest digest;
    uint32_t dropped = 0;
    switch (LoadSharedSafe(path, password, fresh, &digest, &dropped, &now)) {
    case SharedLoadDone: break;
    case SharedLoadMissing: return ElsewhereNothing;
    case SharedLoadBusy: return ElsewhereAgainSoon;
    case SharedLoadRefused: {
        uint32_t ms = TheShareOps.milliseconds();
        if (!SameDigest(now, shared.refused)) {
            shared.refused = now;
            shared.refusedSince = ms;
            shared.refusalTold = false;
            return ElsewhereAgainSoon;
        }
        if (ms - shared.refusedSince < RefusalSettleMs) return ElsewhereAgainSoon;
        shared.refusalTold = true;
        if (unsavedChanges) {
            ui->showError(ui->mainWindow(), OtherPasswordKeptText, ErrorCaption);
            return ElsewhereNothing;
        }
        ui->showError(ui->mainWindow(), OtherPasswordLogOutText, ErrorCaption);
        LogOut();
        return ElsewhereLoggedOut;
    }
    }
    // Changes no save could write yet stay on top of what others did; a list
    // that holds only some of them is not shown (the next save would take it
    // as the whole).
    if (!ApplyChanges(fresh, shared.pending, nullptr)) return ElsewhereAgainSoon;
    entries.Exchange(fresh);
    shared.known = digest;
    shared.refused = SafeDigest();
    shared.refusalTold = false;
    ShowListFromElsewhere(ui, fresh);
    return ElsewhereReloaded;
}

void SafeApplication::RecordChange(SafeChange* change) {
    if (!change) return;
    SafeChange* forUndo = CopyChange(*change);
    shared.pending.Push(change);
    if (forUndo) shared.undo.Push(forUndo);
    ShowUndoState();
}

bool SafeApplication::CanUndo() const {
    return loggedIn && shared.undo.count > 0;
}

void SafeApplication::ShowUndoState() {
    bool available = CanUndo();
    if (available == shared.undoShown || !ui->setUndoAvailable) return;
    ui->setUndoAvailable(available);
    shared.undoShown = available;
}

void SafeApplication::UndoLastChange(HWND owner) {
    if (!loggedIn) return;
    SafeChange* last = shared.undo.PopLast();
    if (!last) return;
    SafeChange* inverse = InverseChange(*last);
    FreeChange(last);
    ShowUndoState();
    if (!inverse) return;
    // Made by the same rules as on a safe someone else changed: the entries
    // are found by their text. The rows still name the entries as they were.
    StringList undone;
    for (uint32_t i = 0; i < entries.count; ++i) undone.Append(entries.items[i]);
    if (undone.count != entries.count || !ApplyChange(undone, *inverse, nullptr)) {
        FreeChange(inverse);
        return;
    }
    entries.Exchange(undone);
    shared.pending.Push(inverse);
    RebuildKeepingView(ui, undone);
    SaveChange(owner);
}
