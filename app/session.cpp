// Log-in state and entry operations of the application object. Every change
// of the entries is shown in the list and saved at once, made on the safe as
// it is now (app/safesave.cpp); a save that fails is reported, and the
// change stays in memory so nothing is lost. The windows are reached only
// through `ui`.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include "app/application.h"
#include "app/safesave.h"
#include "app/sessionui.h"
#include "app/statustext.h"
#include "res/resource.h"
#include "res/captions.h"
#include "safe/backups.h"
#include "safe/entryfields.h"
#include "safe/safechange.h"
#include "safe/fileio.h"
#include "safe/passwordrefusal.h"
#include "safe/safefile.h"
#include "safe/safetext.h"
#include "safe/securezero.h"
#include "safe/sharedsafe.h"
#include "safe/stringlist.h"
#include "safe/strongkey.h"

const char LockedUnsavedText[] =
    "The safe could not be saved, so the changes since it was last saved are kept in memory "
    "while the save is tried again.\r\nLog in again to see them.";

namespace {

const uint32_t NameCapacity = 30;

const char DeleteUserQuestion[] = "Are you sure you want to delete this user?";
const char DeleteEntriesQuestion[] = "Are you sure you want to delete the selected items?";
const char DeleteEntriesCaption[] = "PERMANENT DELETE";
const char LogInFailedText[] = "User could not be logged on.\r\nPlease re-check password";
const char LogOutUnsavedQuestion[] =
    "The safe could not be saved. If you log out now, the changes made since "
    "it was last saved will be lost.\r\n\r\nLog out and lose these changes?";
const char LogOutCaption[] = "Log Out";
const char OtherPasswordSaveLead[] = "The safe was changed elsewhere with another master password.";

// Copies at most capacity - 1 bytes and always terminates.
void CopyBounded(char* out, const char* text, uint32_t capacity) {
    uint32_t n = 0;
    while (n + 1 < capacity && text[n] != '\0') {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

// Compares every byte, so that the time taken does not tell how much of a
// guess was right.
bool SamePassword(const char* a, const char* b, uint32_t capacity) {
    unsigned char differ = 0;
    for (uint32_t i = 0; i < capacity; ++i) {
        differ |= (unsigned char)(a[i] ^ b[i]);
        if (a[i] == '\0' || b[i] == '\0') break;
    }
    return differ == 0;
}

void SetLoggedInCommands(const SessionUi* ui, bool loggedIn) {
    ui->setCommandEnabled(CmdAddEntry, loggedIn);
    ui->setCommandEnabled(CmdLogIn, !loggedIn);
    ui->setCommandEnabled(CmdLogOut, loggedIn);
    ui->setCommandEnabled(CmdSetPassword, loggedIn);
    ui->setCommandEnabled(CmdFind, loggedIn);
    ui->setCommandEnabled(CmdImport, loggedIn);
    ui->setCommandEnabled(CmdExport, loggedIn);
}

// A safe that another program holds, or that cannot be read, is there all
// the same: only one that is not there at all may be created without asking.
bool SafeIsMissing(const char* name) {
    char path[PathBufferSize];
    SafePathFor(name, path);
    return LookForSafe(path) == SafePresenceMissing;
}

// The three fields of a 1.0 entry, on the heap (the struct is large) and
// wiped with it.
EntryFields* NewEntryFields(const char* description, const char* user, const char* pass) {
    EntryFields* fields = static_cast<EntryFields*>(calloc(1, sizeof(EntryFields)));
    if (!fields) return nullptr;
    strncpy(fields->description, description, FieldTextSize - 1);
    strncpy(fields->userName, user, FieldTextSize - 1);
    strncpy(fields->password, pass, FieldTextSize - 1);
    return fields;
}

void FreeEntryFields(EntryFields* fields) {
    if (!fields) return;
    ClearEntryFields(fields);
    free(fields);
}

// The list after a change of the entries: the changed rows alone where the
// window can follow, else rebuilt.
void ShowAdded(const SessionUi* ui, uint32_t index) {
    if (!ui->entryAdded || !ui->entryAdded(index)) ui->refreshList();
}

void ShowReplaced(const SessionUi* ui, uint32_t index) {
    if (!ui->entryReplaced || !ui->entryReplaced(index)) ui->refreshList();
}

void ShowRemoved(const SessionUi* ui, const bool* removed, uint32_t count) {
    if (!ui->entriesRemoved || !ui->entriesRemoved(removed, count)) ui->refreshList();
}

}  // namespace

void SafeApplication::SetSessionState(SessionState next) {
    if (next != SessionLocked) lockedEntries.Truncate(0);
    state = next;
}

bool SafeApplication::LogIn(const char* name, const char* pass, SharedLoadResult* why) {
    if (Locked()) {
        // Only the locked user, with the master password the changes wait
        // under, comes back to them; the safe is not read.
        if (why) *why = SharedLoadRefused;
        if (strcmp(name, userName) != 0 || !SamePassword(pass, password, FieldBufferSize)) return false;
        if (why) *why = SharedLoadDone;
        entries.Exchange(lockedEntries);
        SetSessionState(SessionLoggedIn);
        SetLoggedInCommands(ui, true);
        ui->refreshList();
        ShowUndoState();
        return true;
    }
    char path[PathBufferSize];
    SafePathFor(name, path);
    StringList loaded;
    SafeDigest digest;
    uint32_t dropped = 0;
    char droppedKept[PathBufferSize];
    SafeFormat format;
    shared.deleted.Truncate(0);
    format.deleted = &shared.deleted;
    bool withoutLock = false;
    SharedLoadResult load =
        LoadSharedSafe(path, pass, loaded, &digest, &dropped, nullptr, droppedKept, &format, &withoutLock);
    if (withoutLock) wentWithoutLock = true;
    if (why) *why = load;
    if (load != SharedLoadDone) return false;
    // What this desk made and saw is another user's: not theirs to be asked about.
    if (strcmp(shared.deskUser, name) != 0) {
        shared.madeHere.Truncate(0);
        for (SafeDigest& seen : shared.seen) seen = SafeDigest();
        for (bool& written : shared.seenWritten) written = false;
        shared.seenNext = 0;
        CopyBounded(shared.deskUser, name, sizeof shared.deskUser);
    }
    shared.sinceKnown.Clear();
    entries.Exchange(loaded);
    shared.known = digest;
    NoteSeenVersion(digest);
    shared.format = format;
    if (ui->showKeyFormat) ui->showKeyFormat(true, format.strong);
    ui->refreshList();
    CopyBounded(userName, name, NameCapacity);
    CopyBounded(password, pass, FieldBufferSize);
    // Copies made while nobody here was logged in may be older than what
    // this log-in reads: their base is the one kept when it last moved on,
    // if any.
    shared.base.Truncate(0);
    shared.baseKnown = false;
    if (CopiesWaiting()) {
        TakeKeptBase();
    } else {
        shared.baseKnown = shared.base.AppendAll(entries);
        KeepBase();
    }
    SetLoggedInCommands(ui, true);
    SetSessionState(SessionLoggedIn);
    if (dropped > 0) TellDroppedEntries(dropped, droppedKept);
    if (format.strong) {
        NoteStrong(userName, true);
    } else if (SeenStrong(userName)) {
        // Told before anything is saved; then saved strong again.
        TellWeakInPlace(ui->mainWindow());
        SaveStrongAgain(ui->mainWindow());
    }
    MergeConflictCopies();
    return true;
}

bool SafeApplication::LogOut() {
    return LogOutOver(ui->mainWindow());
}

bool SafeApplication::LogOutOver(HWND owner) {
    if (Locked()) {
        if (RetryLockedSave()) return true;
        if (!ui->askYesNo(owner, LogOutUnsavedQuestion, LogOutCaption)) return false;
        SetSessionState(SessionLoggedOut);
        EndLogIn();
        return true;
    }
    if (!LoggedIn()) return true;
    // The entries are written once more. If that fails while they hold
    // changes no save has written, the user decides whether to lose them;
    // with nothing unsaved the safe on disk is already whole.
    // A safe under another master password can take none of them: they go
    // to a backup under this log-in's, which the message names.
    CommitResult saved = CommitSafe(SaveOrder{userName, password});
    if (saved != CommitSaved && HasUnsavedChanges()) {
        bool kept = saved == CommitOtherPassword && KeepUnsavedForLogOut(owner, OtherPasswordSaveLead);
        if (!kept && !ui->askYesNo(owner, LogOutUnsavedQuestion, LogOutCaption)) return false;
    }
    EndLogIn();
    return true;
}

bool SafeApplication::LogOutUnattended() {
    if (!LoggedIn()) return true;
    // Nobody is there to answer, and nobody may see the entries: changes
    // that cannot be written (nor kept in a backup, with another master
    // password on the safe) are locked away instead of lost.
    CommitResult saved = CommitSafe(SaveOrder{userName, password});
    if (saved != CommitSaved && HasUnsavedChanges() &&
        !(saved == CommitOtherPassword && KeepUnsavedForLogOut(ui->mainWindow(), OtherPasswordSaveLead)))
        Lock();
    else
        EndLogIn();
    return true;
}

void SafeApplication::Lock() {
    lockedEntries.Truncate(0);
    lockedEntries.Exchange(entries);
    SetSessionState(SessionLocked);
    SetLoggedInCommands(ui, false);
    ui->setCommandEnabled(CmdLogOut, true);
    ui->refreshList();
    ShowUndoState();
    ScrubStack();
}

bool SafeApplication::RetryLockedSave() {
    if (!Locked()) return false;
    char path[PathBufferSize];
    SafePathFor(userName, path);
    // Made on the safe as it is now, as any save of the user's; an edit
    // whose entry went elsewhere is added as a new entry, as ever.
    StringList lostEdits;
    SafeCommit commit;
    commit.path = path;
    commit.readPassword = password;
    commit.writePassword = password;
    commit.entries = &lockedEntries;
    commit.pending = &shared.pending;
    commit.known = &shared.known;
    commit.lostEdits = &lostEdits;
    CommitResult result = CommitSharedSafe(commit);
    if (commit.withoutLock) wentWithoutLock = true;
    if (result != CommitSaved) return false;
    // Written: the log-out the lock stood for is complete.
    SetSessionState(SessionLoggedOut);
    EndLogIn();
    return true;
}

void SafeApplication::ReportLocked(HWND owner) {
    ui->showError(owner, LockedUnsavedText, ErrorCaption);
}

void SafeApplication::EndLogIn() {
    SetLoggedInCommands(ui, false);
    entries.Truncate(0);
    ui->refreshList();
    SecureZero(password, sizeof password);
    SetSessionState(SessionLoggedOut);
    shared.pending.Clear();
    shared.undo.Clear();
    shared.redo.Clear();
    shared.known = SafeDigest();
    ForgetRefusal(shared.refusal);
    shared.sinceKnown.Clear();
    // What this desk made and saw stays for the same user's next log-in.
    shared.base.Truncate(0);
    shared.baseKnown = false;
    shared.lastMerge.Clear();
    shared.lastMergeName[0] = '\0';
    shared.toldCopies.Truncate(0);
    shared.format = SafeFormat();
    shared.deleted.Truncate(0);
    ForgetStrongKeys();
    if (ui->showKeyFormat) ui->showKeyFormat(false, false);
    ShowUndoState();
    if (ui->showUnsavedCount) ui->showUnsavedCount(0);
    ScrubStack();
}

bool SafeApplication::SetPassword(HWND owner, const char* name, const char* pass) {
    // Own copies: the arguments may be the very buffers that log-out empties.
    char newName[NameCapacity];
    char newPass[FieldBufferSize];
    CopyBounded(newName, name, NameCapacity);
    CopyBounded(newPass, pass, FieldBufferSize);

    bool saved = false;
    bool changing = LoggedIn();
    RetiredBackups retired;
    // The log-out and log-in around a new master password are no log-out of
    // the user's: what Undo and Redo can take back is kept across them.
    ChangeList undo, redo;
    if (LoggedIn()) {
        // Until the safe is written under the new password, the old one
        // stays the one that opens it. A strong key gets a new salt with it.
        SafeFormat format = shared.format;
        if (format.strong &&
            !NewStrongParams(format.params.memoryKiB, format.params.passes, format.params.lanes, &format.params)) {
            ReportSaveFailure(ui, owner);
            SecureZero(newPass, sizeof newPass);
            return false;
        }
        SaveOrder order{newName, newPass};
        order.format = &format;
        CommitResult result = CommitSafe(order);
        saved = result == CommitSaved;
        // A password changed because it became known must open none of the
        // copies kept beside the safe either.
        if (saved && strcmp(password, newPass) != 0) {
            char path[PathBufferSize];
            SafePathFor(newName, path);
            RetireOldPassword(path, password, newPass, &retired, &format);
            if (retired.withoutLock) wentWithoutLock = true;
        }
        if (saved) {
            CopyBounded(userName, newName, NameCapacity);
            CopyBounded(password, newPass, FieldBufferSize);
            undo.Exchange(shared.undo);
            redo.Exchange(shared.redo);
            // Nothing is unsaved now, so this logs out whatever its save does.
            LogOutOver(owner);
        } else {
            ReportSaveFailure(ui, owner, result, format.strong ? nullptr : &entries);
        }
    } else if (SafeIsMissing(newName) || ui->askYesNo(owner, DeleteUserQuestion, newName)) {
        // entries is empty while nobody is logged in: an empty safe, which
        // replaces an old one in one step or not at all.
        saved = SaveSafe(newName, newPass);
        if (!saved) ReportSaveFailure(ui, owner);
    }
    if (saved && !LoggedIn() && !LogIn(newName, newPass))
        ui->showError(owner, LogInFailedText, ErrorCaption);
    // Only a save put it aside: one that failed left it where it was.
    if (saved && LoggedIn()) {
        shared.undo.Exchange(undo);
        shared.redo.Exchange(redo);
        ShowUndoState();
    }
    if (changing && saved && LoggedIn() && ui->showNote) {
        char note[StatusTextCapacity];
        PasswordChangedText(retired.failed, note, sizeof note);
        ui->showNote(note);
    }
    SecureZero(newPass, sizeof newPass);
    return saved && LoggedIn();
}

bool SafeApplication::GetEntryFields(uint32_t index, char* description, char* user, char* pass) {
    const char* entry = entries.GetAt(index);
    if (!entry) return false;
    StringList fields;
    if (!fields.Split(entry, "\t")) return false;
    char* out[3] = {description, user, pass};
    for (int i = 0; i < 3; ++i) out[i][0] = '\0';
    for (uint32_t i = 0; i < 3; ++i) {
        const char* piece = fields.GetAt(i);
        if (piece) strncpy(out[i], piece, MaxFieldLength);
        out[i][MaxFieldLength] = '\0';
        // A field cut short ends before a whole UTF-8 character.
        size_t n = strlen(out[i]);
        if (piece && strlen(piece) > n)
            while (n > 0 && ((unsigned char)piece[n] & 0xC0) == 0x80) out[i][--n] = '\0';
    }
    return true;
}

bool SafeApplication::GetEntryFields(uint32_t index, EntryFields* fields) {
    const char* entry = entries.GetAt(index);
    if (!entry) return false;
    return ReadEntryFields(entry, fields);
}

bool SafeApplication::FullEntries() const { return LoggedIn() && shared.format.strong; }

char* SafeApplication::NewEntryText(const EntryFields& fields) {
    if (!FullEntries()) return BuildEntryText(fields, ClassicFieldCount, nullptr, nullptr);
    char id[EntryIdSize], changed[EntryChangedSize];
    if (!NewEntryId(id)) return nullptr;
    EntryChangedText((uint64_t)time(nullptr), changed);
    return BuildEntryText(fields, FullFieldCount, id, changed);
}

namespace {

// The first entry the same to the user as entry, or -1.
int64_t FindSameEntry(const StringList& entries, const char* entry) {
    for (uint32_t i = 0; i < entries.count; ++i)
        if (SameShownFields(entries.items[i], entry)) return i;
    return -1;
}

// entry (new, of seven fields) made the edit of old: old's id, its own time.
bool KeepEntryId(const char* old, char** entry) {
    uint32_t idLength = 0, newIdLength = 0;
    const char* id = EntryFieldAt(old, FieldId, &idLength);
    char* at = const_cast<char*>(EntryFieldAt(*entry, FieldId, &newIdLength));
    if (id == nullptr || at == nullptr) return true;
    if (idLength != newIdLength) return false;
    memcpy(at, id, idLength);
    return true;
}

}  // namespace

bool SafeApplication::AddEntry(const char* description, const char* user, const char* pass) {
    EntryFields* fields = NewEntryFields(description, user, pass);
    bool added = fields && AddEntry(*fields);
    FreeEntryFields(fields);
    return added;
}

bool SafeApplication::ReplaceEntry(uint32_t index, const char* description, const char* user,
                                   const char* pass) {
    EntryFields* fields = NewEntryFields(description, user, pass);
    bool replaced = fields && ReplaceEntry(index, *fields);
    FreeEntryFields(fields);
    return replaced;
}

bool SafeApplication::AddEntry(const EntryFields& fields) {
    if (!LoggedIn()) return false;
    char* entry = NewEntryText(fields);
    if (!entry) return false;
    // An entry that is there already is no new one: the same change twice
    // is one change.
    int64_t there = FindSameEntry(entries, entry);
    if (there >= 0) {
        SecureZero(entry, strlen(entry));
        free(entry);
        lastChangedEntry = (uint32_t)there;
        return true;
    }
    SafeChange* change = NewAddChange(entry);
    if (!entries.Append(entry, true)) {
        SecureZero(entry, strlen(entry));
        free(entry);
        FreeChange(change);
        return false;
    }
    RecordChange(change);
    ShowAdded(ui, entries.count - 1);
    SaveChange(ui->mainWindow());
    lastChangedEntry = entries.count - 1;
    return true;
}

bool SafeApplication::AddEntries(const StringList& added) {
    if (!LoggedIn() || added.count == 0) return false;
    SafeChange* change = NewAddManyChange(added);
    if (!change) return false;
    uint32_t before = entries.count;
    if (!entries.AppendAll(added)) {
        FreeChange(change);
        return false;
    }
    RecordChange(change);
    ui->refreshList();
    SaveChange(ui->mainWindow());
    lastChangedEntry = before < entries.count ? before : 0;
    return true;
}

bool SafeApplication::ReplaceEntry(uint32_t index, const EntryFields& fields) {
    if (!LoggedIn()) return false;
    char* entry = NewEntryText(fields);
    if (!entry) return false;
    // The new text, to find the entry again after a save that made the edit
    // on the safe as someone else left it.
    const char* old = entries.GetAt(index);
    if (old && !KeepEntryId(old, &entry)) {
        WipeAndFreeText(entry);
        return false;
    }
    char* edited = DupString(entry);
    if (old && SameShownFields(old, entry)) {
        // Nothing changed: nothing to save or to undo.
        SecureZero(entry, strlen(entry));
        free(entry);
        if (edited) {
            SecureZero(edited, strlen(edited));
            free(edited);
        }
        lastChangedEntry = index;
        return true;
    }
    if (old) RecordChange(NewReplaceChange(old, entry));
    entries.ReplaceAt(index, entry, true);
    ShowReplaced(ui, index);
    SaveChange(ui->mainWindow());
    lastChangedEntry = index;
    if (edited) {
        int64_t at = FindEntryText(entries, edited);
        if (at >= 0) lastChangedEntry = (uint32_t)at;
        SecureZero(edited, strlen(edited));
        free(edited);
    }
    return true;
}

void SafeApplication::DeleteSelectedEntries(HWND owner) {
    if (!LoggedIn()) return;
    int rows = ui->rowCount();
    if (rows <= 0 || ui->selectedCount() <= 0) return;
    if (!ui->askYesNo(owner, DeleteEntriesQuestion, DeleteEntriesCaption)) return;

    bool* marked = static_cast<bool*>(calloc(static_cast<size_t>(rows), sizeof(bool)));
    if (!marked) return;
    for (int row = 0; row < rows; ++row) {
        if (!ui->rowSelected(row)) continue;
        uint32_t index;
        if (!ui->rowEntryIndex(row, &index)) {
            free(marked);
            return;
        }
        if (index < static_cast<uint32_t>(rows)) marked[index] = true;
    }
    StringList removed;
    uint64_t now = (uint64_t)time(nullptr);
    for (int i = 0; i < rows; ++i) {
        const char* entry = entries.GetAt(static_cast<uint32_t>(i));
        if (marked[i] && entry) removed.Append(entry);
        // Its record goes with the safe, for the merges of other desks.
        if (marked[i] && entry) RecordDeletedEntry(shared.deleted, entry, now);
    }
    if (removed.count > 0) RecordChange(NewDeleteChange(removed));
    // From the top down, so that the lower indexes stay valid.
    for (int i = rows - 1; i >= 0; --i) {
        if (!marked[i]) continue;
        entries.RemoveAt(static_cast<uint32_t>(i));
    }
    ShowRemoved(ui, marked, static_cast<uint32_t>(rows));
    SaveChange(ui->mainWindow());
    free(marked);
}
