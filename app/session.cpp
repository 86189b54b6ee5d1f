// Log-in state and entry operations of the application object. Every change
// of the entries rebuilds the list and rewrites the safe at once; a save that
// fails is reported, and the change stays in memory so nothing is lost.
// The windows are reached only through `ui`.
#include <stdlib.h>
#include <string.h>
#include "app/application.h"
#include "app/sessionui.h"
#include "res/resource.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/stringlist.h"

const char SaveFailedText[] =
    "The safe could not be saved.\r\nYour changes are kept only in memory.";

namespace {

const uint32_t NameCapacity = 30;

const char DeleteUserQuestion[] = "Are you sure you want to delete this user?";
const char DeleteEntriesQuestion[] = "Are you sure you want to delete the selected items?";
const char DeleteEntriesCaption[] = "PERMANENT DELETE";
const char ErrorCaption[] = "ERROR";
const char LogInFailedText[] = "User could not be logged on.\r\nPlease re-check password";
const char LogOutUnsavedQuestion[] =
    "The safe could not be saved. If you log out now, the changes made since "
    "it was last saved will be lost.\r\n\r\nLog out and lose these changes?";
const char LogOutCaption[] = "Log Out";

// Copies at most capacity - 1 bytes and always terminates.
void CopyBounded(char* out, const char* text, uint32_t capacity) {
    uint32_t n = 0;
    while (n + 1 < capacity && text[n] != '\0') {
        out[n] = text[n];
        ++n;
    }
    out[n] = '\0';
}

void SetLoggedInCommands(const SessionUi* ui, bool loggedIn) {
    ui->setCommandEnabled(CmdAddEntry, loggedIn);
    ui->setCommandEnabled(CmdLogIn, !loggedIn);
    ui->setCommandEnabled(CmdLogOut, loggedIn);
    ui->setCommandEnabled(CmdSetPassword, loggedIn);
    ui->setCommandEnabled(CmdFind, loggedIn);
}

void ReportSaveFailure(const SessionUi* ui, HWND owner) {
    ui->showError(owner, SaveFailedText, ErrorCaption);
}

// Description, tab, username, tab, password, as one heap string that the
// caller owns; null when memory runs out.
char* BuildEntry(const char* description, const char* user, const char* pass) {
    StringList fields;
    char* entry = nullptr;
    if (fields.Append(description) && fields.Append(user) && fields.Append(pass))
        entry = fields.Join("\t");
    return entry;
}

}  // namespace

bool SafeApplication::SaveSafe(const char* name, const char* pass) {
    char path[PathBufferSize];
    SafePathFor(name, path);
    return SaveSafeFile(path, entries, pass);
}

bool SafeApplication::LoadSafe(const char* name, const char* pass, bool keepEntries) {
    char path[PathBufferSize];
    SafePathFor(name, path);
    return LoadSafeFile(path, pass, keepEntries, entries);
}

bool SafeApplication::LogIn(const char* name, const char* pass) {
    if (!LoadSafe(name, pass, true)) return false;
    ui->refreshList();
    CopyBounded(userName, name, NameCapacity);
    CopyBounded(password, pass, FieldBufferSize);
    SetLoggedInCommands(ui, true);
    loggedIn = 1;
    unsavedChanges = 0;
    return true;
}

bool SafeApplication::LogOut() {
    return LogOutOver(ui->mainWindow());
}

bool SafeApplication::LogOutOver(HWND owner) {
    if (!loggedIn) return true;
    // The entries are written once more. If that fails while they hold
    // changes no save has written, the user decides whether to lose them;
    // with nothing unsaved the safe on disk is already whole.
    if (!SaveSafe(userName, password) && unsavedChanges &&
        !ui->askYesNo(owner, LogOutUnsavedQuestion, LogOutCaption))
        return false;
    EndLogIn();
    return true;
}

bool SafeApplication::LogOutUnattended() {
    if (!loggedIn) return true;
    // Nobody is there to answer: changes that cannot be written keep the
    // user logged in, and the failure waits on screen.
    if (!SaveSafe(userName, password) && unsavedChanges) {
        ReportSaveFailure(ui, ui->mainWindow());
        return false;
    }
    EndLogIn();
    return true;
}

void SafeApplication::EndLogIn() {
    SetLoggedInCommands(ui, false);
    entries.Truncate(0);
    ui->refreshList();
    SecureZero(password, sizeof password);
    loggedIn = 0;
    unsavedChanges = 0;
    ScrubStack();
}

// Writes the entries after a change; a failure is reported and remembered.
void SafeApplication::SaveChange(HWND owner) {
    if (SaveSafe(userName, password)) {
        unsavedChanges = 0;
    } else {
        unsavedChanges = 1;
        ReportSaveFailure(ui, owner);
    }
}

bool SafeApplication::SetPassword(HWND owner, const char* name, const char* pass) {
    // Own copies: the arguments may be the very buffers that log-out empties.
    char newName[NameCapacity];
    char newPass[FieldBufferSize];
    CopyBounded(newName, name, NameCapacity);
    CopyBounded(newPass, pass, FieldBufferSize);

    bool saved = false;
    if (loggedIn) {
        // Until the safe is written under the new password, the old one
        // stays the one that opens it.
        saved = SaveSafe(newName, newPass);
        if (saved) {
            CopyBounded(userName, newName, NameCapacity);
            CopyBounded(password, newPass, FieldBufferSize);
            unsavedChanges = 0;
            // Nothing is unsaved now, so this logs out whatever its save does.
            LogOutOver(owner);
        } else {
            ReportSaveFailure(ui, owner);
        }
    } else if (!SafeExists(newName) || ui->askYesNo(owner, DeleteUserQuestion, newName)) {
        // entries is empty while nobody is logged in: an empty safe, which
        // replaces an old one in one step or not at all.
        saved = SaveSafe(newName, newPass);
        if (!saved) ReportSaveFailure(ui, owner);
    }
    if (saved && !loggedIn && !LogIn(newName, newPass))
        ui->showError(owner, LogInFailedText, ErrorCaption);
    SecureZero(newPass, sizeof newPass);
    return saved && loggedIn;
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
    }
    return true;
}

bool SafeApplication::AddEntry(const char* description, const char* user, const char* pass) {
    if (!loggedIn) return false;
    char* entry = BuildEntry(description, user, pass);
    if (!entry) return false;
    if (!entries.Append(entry, true)) {
        SecureZero(entry, strlen(entry));
        free(entry);
        return false;
    }
    ui->refreshList();
    SaveChange(ui->mainWindow());
    return true;
}

bool SafeApplication::ReplaceEntry(uint32_t index, const char* description, const char* user,
                                   const char* pass) {
    if (!loggedIn) return false;
    char* entry = BuildEntry(description, user, pass);
    if (!entry) return false;
    entries.ReplaceAt(index, entry, true);
    ui->refreshList();
    SaveChange(ui->mainWindow());
    return true;
}

void SafeApplication::DeleteSelectedEntries(HWND owner) {
    if (!loggedIn) return;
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
    // From the top down, so that the lower indexes stay valid.
    for (int i = rows - 1; i >= 0; --i) {
        if (!marked[i]) continue;
        entries.RemoveAt(static_cast<uint32_t>(i));
    }
    ui->refreshList();
    SaveChange(ui->mainWindow());
    free(marked);
}
