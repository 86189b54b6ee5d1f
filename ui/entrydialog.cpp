// The entry editor (dialog 114): a new entry, or the first selected row's
// entry, typed or changed and handed to AddEntry or ReplaceEntry.
#include <windows.h>
#include <commctrl.h>
#include "res/resource.h"
#include "res/captions.h"
#include "safe/passwordgen.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "ui/entrycheck.h"
#include "ui/modalwindows.h"
#include "ui/secretedit.h"
#include "ui/typedtext.h"
#include "ui/ui.h"
#include "ui/uihost.h"

namespace {

const int FieldCapacity = FieldBufferSize;

const char AddCaption[] = "Add a new account and password to the safe";
const char EditCaption[] = "Edit this account and password in your safe";
const char UnstorableFieldText[] = "An entry cannot contain tab characters or line breaks.";
const char NotStoredText[] =
    "Nobody is logged in any more, so the entry was not stored.\r\nLog in and enter it again.";
// The edits' labels, which name them in a refusal.
const char DescriptionField[] = "Description of account";
const char UserNameField[] = "User Name for account";
const char PasswordField[] = "Password for account";

// What the editor starts with and what was typed; one run at a time.
// accepted is set only by the editor's own OK: a modal loop ended by
// anything else stores nothing.
struct EntryEditBuffers {
    char description[FieldCapacity];
    char userName[FieldCapacity];
    char password[FieldCapacity];
    int add;
    int accepted;
};

EntryEditBuffers editBuffers;

void WipeEditBuffers() {
    SecureZero(&editBuffers, sizeof editBuffers);
}

const int FieldEdits[] = {IDC_DESCRIPTION, IDC_USERNAME, IDC_PASSWORD};

INT_PTR OnEntryInit(HWND dialog) {
    MarkHoldsTyping(dialog);
    for (int edit : FieldEdits) {
        SendDlgItemMessageA(dialog, edit, EM_LIMITTEXT, FieldCapacity - 1, 0);
        PrepareSecretEdit(dialog, edit);
    }
    SetSecretEditText(dialog, IDC_DESCRIPTION, editBuffers.description);
    SetSecretEditText(dialog, IDC_USERNAME, editBuffers.userName);
    SetSecretEditText(dialog, IDC_PASSWORD, editBuffers.password);
    SetWindowTextA(dialog, editBuffers.add ? AddCaption : EditCaption);
    return TRUE;
}

// Fields are stored joined by tabs and line breaks with no escape, and in
// the code page, so a field that holds what cannot be stored is refused
// rather than altered: the editor stays open as typed.
void OnEntryOk(HWND dialog) {
    if (!TakeTypedText(dialog, IDC_DESCRIPTION, DescriptionField, editBuffers.description, FieldCapacity) ||
        !TakeTypedText(dialog, IDC_USERNAME, UserNameField, editBuffers.userName, FieldCapacity) ||
        !TakeTypedText(dialog, IDC_PASSWORD, PasswordField, editBuffers.password, FieldCapacity))
        return;
    if (!IsStorableEntryField(editBuffers.description) || !IsStorableEntryField(editBuffers.userName) ||
        !IsStorableEntryField(editBuffers.password)) {
        MessageBoxA(dialog, UnstorableFieldText, ErrorCaption, MB_OK | MB_ICONERROR);
        return;
    }
    editBuffers.accepted = 1;
    EndDialog(dialog, IDOK);
}

// A new random password over what the password edit holds; nothing is
// stored until OK, which takes the focus, so that Enter stores the entry
// rather than making another password.
void OnGenerate(HWND dialog) {
    char generated[GeneratedPasswordLength + 1];
    if (GeneratePassword(SystemRandomSource(), generated, sizeof generated)) {
        SetSecretEditText(dialog, IDC_PASSWORD, generated);
        SendMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(dialog, IDOK), TRUE);
    } else {
        MessageBeep(MB_ICONERROR);
    }
    SecureZero(generated, sizeof generated);
}

INT_PTR OnEntryCommand(HWND dialog, WORD command) {
    switch (command) {
    case IDOK: OnEntryOk(dialog); break;
    case IDC_GENERATE: OnGenerate(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    default: break;
    }
    return TRUE;
}

INT_PTR OnEntryDestroy(HWND dialog) {
    for (int edit : FieldEdits) WipeSecretEdit(dialog, edit);
    UnmarkHoldsTyping(dialog);
    return FALSE;
}

INT_PTR CALLBACK EntryDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return OnEntryInit(dialog);
    case WM_COMMAND: return OnEntryCommand(dialog, LOWORD(wParam));
    case WM_DESTROY: return OnEntryDestroy(dialog);
    default: return FALSE;
    }
}

// The editor for a new entry, or for the entry at index (found is false
// when no entry was found to edit).
bool RunEntryDialog(HWND owner, bool add, bool found, uint32_t index) {
    WipeEditBuffers();
    const UiHost* host = TheUiHost();
    if (!host->loggedIn()) return false;
    if (!add) {
        if (!found || !host->entryFields(index, editBuffers.description, editBuffers.userName,
                                         editBuffers.password)) {
            WipeEditBuffers();
            return false;
        }
    }
    editBuffers.add = add ? 1 : 0;
    // A Unicode window: its edits hold what was typed as typed.
    bool accepted =
        RunModalDialogW(IDD_ENTRY, owner, EntryDialogProc, 0) == IDOK && editBuffers.accepted;
    // The log-out waits for the editor, but should it have come meanwhile,
    // the user learns that what was typed is not in the safe.
    if (accepted && !host->loggedIn()) {
        MessageBoxA(owner, NotStoredText, ErrorCaption, MB_OK | MB_ICONERROR);
        accepted = false;
    }
    if (accepted) {
        // The row of the new or edited entry is focused, not selected, so
        // its password stays masked.
        bool done = add ? host->addEntry(editBuffers.description, editBuffers.userName,
                                         editBuffers.password)
                        : host->replaceEntry(index, editBuffers.description, editBuffers.userName,
                                             editBuffers.password);
        if (done) FocusEntryRow(host->lastChangedEntry());
    }
    WipeEditBuffers();
    return accepted;
}

}  // namespace

// Edit: the first selected row from the top, or the row menu's row.
bool OpenEntryDialog(HWND owner, bool add) {
    if (add) return RunEntryDialog(owner, true, false, 0);
    return OpenEntryDialogForRow(owner, CurrentRow(TheUiHost()->listView(), false));
}

bool OpenEntryDialogForRow(HWND owner, int row) {
    LPARAM data = 0;
    bool found = row >= 0 && RowItemData(TheUiHost()->listView(), row, &data);
    return RunEntryDialog(owner, false, found, (uint32_t)data);
}
