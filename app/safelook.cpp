// The look at the safe: whether someone else changed it since this desk
// last read or wrote it, and what they did, shown in the list. Changes no
// save could write yet are tried again first; a safe that no longer opens
// with the master password is timed (safe/passwordrefusal.h) before the
// user is asked for the new one. The windows are reached only through `ui`.
#include <stdio.h>
#include <string.h>
#include "app/application.h"
#include "app/safesave.h"
#include "app/sessionui.h"
#include "res/captions.h"
#include "safe/backups.h"
#include "safe/entrysets.h"
#include "safe/fileio.h"
#include "safe/passwordrefusal.h"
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

}  // namespace

SharedLoadResult SafeApplication::LoadVersion(const char* pass, const SafeDigest* seen, FoundVersion& found) {
    char path[PathBufferSize];
    SafePathFor(userName, path);
    bool withoutLock = false;
    // The version's records of deleted entries join the log-in's.
    found.format.deleted = LoggedIn() ? &shared.deleted : nullptr;
    SharedLoadResult load = LoadSharedSafe(path, pass, found.entries, &found.digest, &found.dropped, seen,
                                           found.droppedKept, &found.format, &withoutLock);
    if (withoutLock) wentWithoutLock = true;
    return load;
}

bool SafeApplication::TakeInVersion(FoundVersion& found, const char* newPassword) {
    // Changes no save could write yet stay on top of what others did; a list
    // that holds only some of them is not shown (the next save would take it
    // as the whole).
    ChangeList made;
    ChangeOutcome outcome;
    outcome.made = &made;
    StringList asRead;
    if (!asRead.AppendAll(found.entries)) return false;
    if (!MakeChanges(found.entries, shared.pending, outcome)) return false;
    if (!TakeAsBase(asRead)) return false;
    NoteSeenVersion(found.digest);
    StringList& previous = found.entries;
    entries.Exchange(previous);
    RenewUndoRecords(made);
    shared.known = found.digest;
    shared.sinceKnown.Exchange(made);
    // A 1.0 file in the place of a strong safe does not make the format.
    found.weakInPlace = !found.format.strong && (shared.format.strong || SeenStrong(userName));
    if (!found.weakInPlace) {
        if (found.format.strong != shared.format.strong && ui->showKeyFormat)
            ui->showKeyFormat(true, found.format.strong);
        shared.format = found.format;
        if (found.format.strong) NoteStrong(userName, true);
    }
    if (newPassword) strcpy(password, newPassword);
    ForgetRefusal(shared.refusal);
    ShowListFromElsewhere(ui, previous);
    return true;
}

ElsewhereCheck SafeApplication::TimeRefusal(const SafeDigest& refused) {
    uint32_t ms = TheShareOps.milliseconds();
    NoteRefusal(shared.refusal, refused, ms);
    char path[PathBufferSize];
    SafePathFor(userName, path);
    if (JudgeRefusalAt(shared.refusal, SafeRecordWhole(path), ms) == RefusalLookAgain) {
        if (ui->lookAgainSoon) ui->lookAgainSoon();
        return ElsewhereAgainSoon;
    }
    shared.refusal.told = true;
    return OnOtherMasterPassword();
}

ElsewhereCheck SafeApplication::OnOtherMasterPassword() {
    // Not asked over the user's work in another program: the look as they
    // come back to the program asks.
    if (ui->userElsewhere && ui->userElsewhere()) {
        shared.refusal.told = false;
        return ElsewhereNothing;
    }
    HWND owner = ui->mainWindow();
    char pass[FieldBufferSize];
    while (ui->askMasterPassword && ui->askYesNo(owner, OtherPasswordQuestion, OtherPasswordCaption) &&
           ui->askMasterPassword(owner, userName, pass, sizeof pass)) {
        FoundVersion found;
        if (LoadVersion(pass, nullptr, found) != SharedLoadDone) {
            SecureZero(pass, sizeof pass);
            ui->showError(owner, WrongPasswordText, ErrorCaption);
            continue;
        }
        // The changes no save could write, made on the safe as it is now and
        // saved under the new master password.
        bool taken = TakeInVersion(found, pass);
        SecureZero(pass, sizeof pass);
        if (!taken) {
            shared.refusal.told = false;  // asked again at the next look
            return ElsewhereAgainSoon;
        }
        if (found.weakInPlace) {
            TellWeakInPlace(owner);
            SaveStrongAgain(owner);
        } else if (shared.pending.count > 0) {
            SaveChange(owner);
        }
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

// Changes that no save could write are tried again at every look; a
// failure is not told again, the status bar counts them.
ElsewhereCheck SafeApplication::SavePendingAtLook() {
    SaveOrder order{userName, password};
    order.showRebased = true;
    CommitResult result = CommitSafe(order);
    if (ui->showUnsavedCount) ui->showUnsavedCount(shared.pending.count);
    if (result == CommitOtherPassword) return TimeRefusal(shared.refusal.refused);
    return result == CommitSaved ? ElsewhereReloaded : ElsewhereNothing;
}

// The safe, holding now, is another version than the one this desk knew:
// it is loaded, the version this desk knew is kept when the new one lacks
// some of its entries, and the new one is shown.
ElsewhereCheck SafeApplication::ReloadAtLook(const SafeDigest& now) {
    FoundVersion found;
    switch (LoadVersion(password, &now, found)) {
    case SharedLoadDone: break;
    case SharedLoadMissing: return ElsewhereNothing;
    case SharedLoadBusy:
    case SharedLoadUnreadable: return ElsewhereAgainSoon;
    case SharedLoadRefused: return TimeRefusal(now);
    }
    char path[PathBufferSize];
    SafePathFor(userName, path);
    // The version this desk knew is kept before a list that lacks some of
    // its entries is shown.
    char kept[PathBufferSize];
    StringList mine, known;
    const StringList* knownVersion = &entries;
    if (shared.sinceKnown.count > 0) {
        if (!known.AppendAll(entries) || !TakeBackChanges(known, shared.sinceKnown)) return ElsewhereAgainSoon;
        knownVersion = &known;
    }
    // The version this desk knew is kept before a list that lacks some of
    // its entries is shown, and the user decides about the missing entries
    // made on this desk. A version whose bytes this desk read or wrote
    // before is an older one put back.
    char held[PathBufferSize];
    bool putBack = SeenBefore(found.digest) || FindBackupHolding(path, found.digest, held);
    StringList lacking;
    if (!EntriesLacking(*knownVersion, found.entries, lacking) ||
        !KeepWhatALookLacks(path, *knownVersion, shared.known, lacking, kept) || !MadeHereAmong(lacking, mine) ||
        !DropEditedIn(found.entries, mine))
        return ElsewhereAgainSoon;
    StringList knownBefore;
    if (mine.count > 0 && !knownBefore.AppendAll(*knownVersion)) return ElsewhereAgainSoon;
    if (!TakeInVersion(found)) return ElsewhereAgainSoon;
    if (found.dropped > 0) TellDroppedEntries(found.dropped, found.droppedKept);
    OfferBackWhatALookLacked(kept, mine, knownBefore, putBack);
    if (found.weakInPlace && LoggedIn()) {
        TellWeakInPlace(ui->mainWindow());
        SaveStrongAgain(ui->mainWindow());
    }
    return ElsewhereReloaded;
}

// The steps of a look, in their order: a safe that cannot be read now is
// looked at again soon; a refusal the user was told of waits for other
// bytes; one being timed is timed on; pending changes are saved (which
// shows what others did); a safe that is gone or unchanged shows nothing;
// any other version is taken in.
ElsewhereCheck SafeApplication::CheckSafeElsewhere() {
    if (!LoggedIn()) return ElsewhereNothing;
    char path[PathBufferSize];
    SafePathFor(userName, path);
    SafeDigest now;
    SafeFileState state = DigestSafeFile(path, &now);
    if (state == SafeFileUnreadable) return ElsewhereAgainSoon;
    if (RefusalTold(shared.refusal, now)) return ElsewhereNothing;
    if (state == SafeFilePresent && StillRefused(shared.refusal, now)) return TimeRefusal(now);
    if (shared.pending.count > 0) return SavePendingAtLook();
    // A safe that is gone is written again by the next save.
    if (state == SafeFileMissing || SameDigest(now, shared.known)) return ElsewhereNothing;
    return ReloadAtLook(now);
}
