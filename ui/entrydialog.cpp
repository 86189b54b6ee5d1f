// The entry editor (dialog 114): a new entry, or the first selected row's
// entry, typed or changed and handed to AddEntry or ReplaceEntry.
#include <windows.h>
#include <commctrl.h>
#include "res/resource.h"
#include "res/captions.h"
#include "safe/passwordgen.h"
#include "safe/entryfields.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "ui/entrycheck.h"
#include "ui/modalwindows.h"
#include "ui/secretedit.h"
#include "ui/typedtext.h"
#include "ui/ui.h"
#include "ui/uihost.h"

namespace {

const char AddCaption[] = "Add a new account and password to the safe";
const char EditCaption[] = "Edit this account and password in your safe";
const char UnstorableFieldText[] = "An entry cannot contain tab characters or line breaks.";
const char NotStoredText[] =
    "Nobody is logged in any more, so the entry was not stored.\r\nLog in and enter it again.";
// The edits' labels, which name them in a refusal.
const char DescriptionField[] = "Description of account";
const char UserNameField[] = "User Name for account";
const char PasswordField[] = "Password for account";
const char WebAddressField[] = "Web address";
const char NotesField[] = "Notes";
// In a 1.0 safe, under the two fields it cannot keep. A label with no
// access key, so it is set here rather than in the dialog's template.
const char StrongFieldsNote[] = "Only a safe with a strong key keeps a web address and notes.";

// What the editor starts with and what was typed; one run at a time.
// accepted is set only by the editor's own OK: a modal loop ended by
// anything else stores nothing.
struct EntryEditBuffers {
    EntryFields fields;
    int add;
    int accepted;
    int full;  // the safe keeps the web address, the notes and every character
};

EntryEditBuffers editBuffers;

void WipeEditBuffers() {
    SecureZero(&editBuffers, sizeof editBuffers);
}

// The one-line edits, each with its field and label.
struct LineEdit {
    int control;
    const char* label;
    char* text;
};
const int LineEditCount = 4;
void LineEdits(LineEdit out[LineEditCount]) {
    EntryFields& f = editBuffers.fields;
    out[0] = {IDC_DESCRIPTION, DescriptionField, f.description};
    out[1] = {IDC_USERNAME, UserNameField, f.userName};
    out[2] = {IDC_PASSWORD, PasswordField, f.password};
    out[3] = {IDC_ENTRYWEBADDRESS, WebAddressField, f.webAddress};
}

// The one-line edits the safe keeps: the web address only in a strong one.
int UsedLineEdits() {
    return editBuffers.full ? LineEditCount : ClassicFieldCount;
}

INT_PTR OnEntryInit(HWND dialog) {
    MarkHoldsTyping(dialog);
    // A 1.0 safe keeps neither the web address nor the notes: the line
    // below them says what does, and their edits, which then never hold
    // anything, need no preparing.
    bool full = editBuffers.full != 0;
    LineEdit edits[LineEditCount];
    LineEdits(edits);
    for (int i = 0; i < UsedLineEdits(); ++i) {
        SendDlgItemMessageW(dialog, edits[i].control, EM_LIMITTEXT, MaxFieldUnits, 0);
        PrepareSecretEdit(dialog, edits[i].control);
        SetSecretEditText(dialog, edits[i].control, edits[i].text);
    }
    if (full) {
        SendDlgItemMessageW(dialog, IDC_NOTES, EM_LIMITTEXT, MaxNotesUnits, 0);
        PrepareSecretEditFor(dialog, IDC_NOTES, (int)MaxNotesUnits);
        SetSecretEditText(dialog, IDC_NOTES, editBuffers.fields.notes);
    }
    const int fullOnly[] = {IDC_ENTRYWEBADDRESS, IDC_NOTES, IDC_WEBADDRESSLABEL, IDC_NOTESLABEL};
    for (int control : fullOnly) EnableWindow(GetDlgItem(dialog, control), full);
    SetDlgItemTextA(dialog, IDC_STRONGFIELDSNOTE, full ? "" : StrongFieldsNote);
    SetWindowTextA(dialog, editBuffers.add ? AddCaption : EditCaption);
    return TRUE;
}

// Fields are stored joined by tabs and line breaks, the notes alone with
// escapes; a 1.0 safe keeps only the code page. A field that holds what
// cannot be stored is refused rather than altered: the editor stays open as
// typed.
void OnEntryOk(HWND dialog) {
    bool full = editBuffers.full != 0;
    LineEdit edits[LineEditCount];
    LineEdits(edits);
    int taken = UsedLineEdits();
    for (int i = 0; i < taken; ++i) {
        if (!TakeEntryText(dialog, edits[i].control, edits[i].label, edits[i].text, FieldTextSize,
                           (int)MaxFieldUnits, full))
            return;
    }
    if (full && !TakeEntryText(dialog, IDC_NOTES, NotesField, editBuffers.fields.notes, NotesTextSize,
                               (int)MaxNotesUnits, true))
        return;
    for (int i = 0; i < taken; ++i) {
        if (!IsStorableEntryField(edits[i].text)) {
            MessageBoxA(dialog, UnstorableFieldText, ErrorCaption, MB_OK | MB_ICONERROR);
            return;
        }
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
    LineEdit edits[LineEditCount];
    LineEdits(edits);
    for (int i = 0; i < UsedLineEdits(); ++i) WipeSecretEdit(dialog, edits[i].control);
    if (editBuffers.full) WipeSecretEditFor(dialog, IDC_NOTES, (int)MaxNotesUnits);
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
    if (!add && (!found || !host->readEntry(index, &editBuffers.fields))) {
        WipeEditBuffers();
        return false;
    }
    editBuffers.add = add ? 1 : 0;
    editBuffers.full = host->fullEntries() ? 1 : 0;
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
        bool done = add ? host->addEntryFields(editBuffers.fields)
                        : host->replaceEntryFields(index, editBuffers.fields);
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
