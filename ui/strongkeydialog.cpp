// The Strong Key dialog: says what turning the strong key on or off means,
// takes the master password once more and has the log-in state write the
// safe again in the chosen format.
#include <windows.h>
#include "app/application.h"
#include "res/resource.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "ui/modalwindows.h"
#include "ui/secretedit.h"
#include "ui/ui.h"

namespace {

const char TurnOnCaption[] = "Strong Key";
const char TurnOffCaption[] = "1.0 Key";
const char TurnOnText[] =
    "The safe will be written again with a strong key: a key that takes a deliberate "
    "moment to derive from the master password, and an encryption that notices any change "
    "of the file. A safe with a strong key cannot be opened by version 1.0 programs.\r\n\r\n"
    "Type the master password to go on.";
const char TurnOffText[] =
    "The safe will be written again in the 1.0 format, which version 1.0 programs open. "
    "Whoever has a copy of a 1.0 safe can try millions of master passwords a second.\r\n\r\n"
    "Type the master password to go on.";

// The format the dialog turns the safe to: the other one.
bool TurnsOn() {
    return !TheApp()->shared.format.strong;
}

INT_PTR OnStrongKeyInit(HWND dialog) {
    MarkHoldsTyping(dialog);
    SetWindowTextA(dialog, TurnsOn() ? TurnOnCaption : TurnOffCaption);
    SetDlgItemTextA(dialog, IDC_STRONGKEYTEXT, TurnsOn() ? TurnOnText : TurnOffText);
    SendDlgItemMessageA(dialog, IDC_PASSWORD, EM_LIMITTEXT, (WPARAM)(FieldBufferSize - 1), 0);
    PrepareSecretEdit(dialog, IDC_PASSWORD);
    SetFocus(GetDlgItem(dialog, IDC_PASSWORD));
    return FALSE;
}

// A wrong password or a failed save leaves the dialog open with the
// password selected; the reason has been shown.
void OnStrongKeyOk(HWND dialog) {
    char pass[FieldBufferSize] = {};
    GetDlgItemTextA(dialog, IDC_PASSWORD, pass, sizeof pass);
    // Deriving a strong key takes a noticeable moment.
    HCURSOR before = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    bool done = TheApp()->SetStrongKey(dialog, TurnsOn(), pass);
    SetCursor(before);
    SecureZero(pass, sizeof pass);
    if (done || !TheApp()->LoggedIn()) {
        EndDialog(dialog, done ? IDOK : IDCANCEL);
        return;
    }
    HWND edit = GetDlgItem(dialog, IDC_PASSWORD);
    SendMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)edit, TRUE);
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

INT_PTR OnStrongKeyCommand(HWND dialog, WORD command) {
    switch (command) {
    case IDOK: OnStrongKeyOk(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    default: break;
    }
    return TRUE;
}

INT_PTR OnStrongKeyDestroy(HWND dialog) {
    WipeSecretEdit(dialog, IDC_PASSWORD);
    UnmarkHoldsTyping(dialog);
    return FALSE;
}

INT_PTR CALLBACK StrongKeyDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return OnStrongKeyInit(dialog);
    case WM_COMMAND: return OnStrongKeyCommand(dialog, LOWORD(wParam));
    case WM_DESTROY: return OnStrongKeyDestroy(dialog);
    default: return FALSE;
    }
}

}  // namespace

void OpenStrongKeyDialog(HWND owner) {
    SafeApplication* app = TheApp();
    if (!app->LoggedIn()) return;
    DialogBoxParamA(app->GetInstance(), MAKEINTRESOURCEA(IDD_STRONGKEY), owner, StrongKeyDialogProc, 0);
}
