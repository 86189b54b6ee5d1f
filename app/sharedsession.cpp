// What a log-in does about a safe that others change too: each save makes
// the user's changes on the safe as it is now, a look at the safe shows what
// others did, and Undo takes the user's own changes back one by one, each as
// a change of its own. The windows are reached only through `ui`.
#include <stdio.h>
#include <string.h>
#include "app/application.h"
#include "app/sessionui.h"
#include "safe/fileio.h"
#include "safe/safechange.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/sharedsafe.h"
#include "safe/shareio.h"

namespace {

const char ErrorCaption[] = "ERROR";
const char OtherPasswordLogOutText[] =
    "The safe was changed elsewhere with another master password.\r\n"
    "You have been logged out; log in with the new master password.";
const char OtherPasswordQuestion[] =
    "The safe was changed elsewhere with another master password.\r\n"
    "Log in again with the new master password?";
const char OtherPasswordCaption[] = "Another master password";
const char WrongPasswordText[] = "User could not be logged on.\r\nPlease re-check password";
const char UnsavedBackupSuffix[] = ".unsaved";

// The entries on screen, unsaved changes and all, under the master password
// of this log-in, in the first free NAME.unsaved.bak, NAME.unsaved-2.bak, ...
// beside the safe; false when none could be written.
bool KeepUnsavedBackup(const char* path, const StringList& entries, const char* password, char* kept) {
    for (int n = 1; n < 100; ++n) {
        char suffix[32];
        if (n == 1)
            snprintf(suffix, sizeof suffix, "%s.bak", UnsavedBackupSuffix);
        else
            snprintf(suffix, sizeof suffix, "%s-%d.bak", UnsavedBackupSuffix, n);
        if (!SafeCompanionPath(path, suffix, kept)) return false;
        if (!TheShareOps.fileMissing(kept)) continue;
        return SaveSafeFile(kept, entries, password);
    }
    return false;
}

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
    if (result == CommitOtherPassword && !SameDigest(commit.refused, shared.refused)) {
        // Timed from here; the looks decide whether it is another password.
        shared.refused = commit.refused;
        shared.refusedSince = TheShareOps.milliseconds();
        shared.refusalTold = false;
    }
    if (commit.rebased && showRebased) ShowListFromElsewhere(ui, previous);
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
        SharedLoadResult load = LoadSharedSafe(path, pass, fresh, &digest, &dropped);
        if (load != SharedLoadDone) {
            SecureZero(pass, sizeof pass);
            ui->showError(owner, WrongPasswordText, ErrorCaption);
            continue;
        }
        // The changes no save could write, made on the safe as it is now and
        // saved under the new master password.
        if (!ApplyChanges(fresh, shared.pending, nullptr)) {
            SecureZero(pass, sizeof pass);
            shared.refusalTold = false;  // asked again at the next look
            return ElsewhereAgainSoon;
        }
        StringList previous;
        previous.Exchange(entries);
        entries.Exchange(fresh);
        shared.known = digest;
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
    if (unsavedChanges || shared.pending.count > 0)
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
    bool written = KeepUnsavedBackup(path, entries, password, kept);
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
    if (!loggedIn) return ElsewhereNothing;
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
        if (result == CommitSaved) unsavedChanges = 0;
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
    switch (LoadSharedSafe(path, password, fresh, &digest, &dropped, &now)) {
    case SharedLoadDone: break;
    case SharedLoadMissing: return ElsewhereNothing;
    case SharedLoadBusy:
    case SharedLoadUnreadable: return ElsewhereAgainSoon;
    case SharedLoadRefused: return TimeRefusal(now);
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
