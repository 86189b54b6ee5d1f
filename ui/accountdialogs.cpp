// The account dialogs: log-in (113) and new user / new master password
// (112). They gather and check what was typed; the log-in state does the
// work.
#include <windows.h>
#include <string.h>
#include "app/application.h"
#include "app/username.h"
#include "res/resource.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/sharedsafe.h"
#include "ui/modalwindows.h"
#include "ui/secretedit.h"
#include "ui/ui.h"

namespace {

const int NameCapacity = 30;
const int PasswordCapacity = FieldBufferSize;

const char ErrorCaption[] = "ERROR";
const char InvalidNameText[] = "Must use only a-z, A-Z and 0-9 for user name";
const char InvalidNameCaption[] = "Invalid User Name";
const char UnknownUserText[] =
    "User name could not be found.\r\nPlease re-check user name or create a new user.";
const char WrongPasswordText[] = "User could not be logged on.\r\nPlease re-check password";
const char HeldSafeText[] =
    "The safe of this user is held by another program.\r\nPlease try again in a moment.";
const char UnreadableSafeText[] = "The safe of this user could not be read.";
const char EmptyPasswordText[] = "You must enter a password";
const char MismatchText[] = "Passwords do not match";
const char CreateUserCaption[] = "Create new user";

// The open log-in dialog: there is never a second one.
HWND loginDialog = nullptr;

void ShowError(HWND owner, const char* text, const char* caption) {
    MessageBoxA(owner, text, caption, MB_OK | MB_ICONERROR);
}

void LimitEdit(HWND dialog, int control, int characters) {
    SendDlgItemMessageA(dialog, control, EM_LIMITTEXT, (WPARAM)characters, 0);
}

// After a refusal: the focus in the password edit with all of it selected,
// so that what is typed next replaces it.
void RetypePassword(HWND dialog) {
    HWND edit = GetDlgItem(dialog, IDC_PASSWORD);
    SendMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)edit, TRUE);
    SendMessageA(edit, EM_SETSEL, 0, -1);
}

// What a safe that is there but could not be opened is told as; null
// for a wrong password.
const char* UnopenedSafeText(SafePresence presence) {
    switch (presence) {
    case SafePresenceMissing: return UnknownUserText;
    case SafePresenceHeld: return HeldSafeText;
    case SafePresenceUnreadable: return UnreadableSafeText;
    default: return nullptr;
    }
}

SafePresence PresenceAfterLoad(SharedLoadResult load) {
    switch (load) {
    case SharedLoadMissing: return SafePresenceMissing;
    case SharedLoadBusy: return SafePresenceHeld;
    case SharedLoadUnreadable: return SafePresenceUnreadable;
    default: return SafePresenceThere;
    }
}

bool TryLogIn(HWND dialog) {
    char pass[PasswordCapacity] = {};
    char name[NameCapacity] = {};
    GetDlgItemTextA(dialog, IDC_PASSWORD, pass, PasswordCapacity);
    GetDlgItemTextA(dialog, IDC_USERNAME, name, NameCapacity);
    bool loggedIn = false;
    char path[PathBufferSize];
    SafePathFor(name, path);
    SharedLoadResult load = SharedLoadRefused;
    if (!IsValidUserName(dialog, name)) {
        // its message has been shown
    } else if (const char* text = UnopenedSafeText(LookForSafe(path))) {
        // Held is not missing: only a safe that is not there is unknown.
        ShowError(dialog, text, ErrorCaption);
    } else if (!TheApp()->LogIn(name, pass, &load)) {
        const char* text = UnopenedSafeText(PresenceAfterLoad(load));
        ShowError(dialog, text ? text : WrongPasswordText, ErrorCaption);
        if (!text) RetypePassword(dialog);
    } else {
        loggedIn = true;
    }
    SecureZero(pass, sizeof pass);
    return loggedIn;
}

// The log-in dialog asking the logged-in user for the master password again:
// what was typed goes here instead of to a log-in. One run at a time.
struct PasswordAgain {
    const char* name;
    char* pass;
    uint32_t capacity;
};
PasswordAgain* passwordAgain = nullptr;

// The edit that starts with the focus: the password once a name is shown.
INT_PTR FocusFirstEmpty(HWND dialog, const char* name) {
    SetFocus(GetDlgItem(dialog, name[0] != '\0' ? IDC_PASSWORD : IDC_USERNAME));
    return FALSE;
}

const int PasswordEdits[] = {IDC_PASSWORD, IDC_CONFIRM};

INT_PTR OnLoginInit(HWND dialog) {
    loginDialog = dialog;
    MarkHoldsTyping(dialog);
    SetDlgItemTextA(dialog, IDC_USERNAME, TheApp()->userName);
    LimitEdit(dialog, IDC_USERNAME, NameCapacity - 1);
    LimitEdit(dialog, IDC_PASSWORD, PasswordCapacity - 1);
    PrepareSecretEdit(dialog, IDC_PASSWORD);
    if (passwordAgain) {
        SetDlgItemTextA(dialog, IDC_USERNAME, passwordAgain->name);
        EnableWindow(GetDlgItem(dialog, IDC_USERNAME), FALSE);
        ShowWindow(GetDlgItem(dialog, IDC_NEWUSER), SW_HIDE);
    }
    return FocusFirstEmpty(dialog, TheApp()->userName);
}

void OnLoginOk(HWND dialog) {
    if (!passwordAgain) {
        if (TryLogIn(dialog)) EndDialog(dialog, IDOK);
        return;
    }
    GetDlgItemTextA(dialog, IDC_PASSWORD, passwordAgain->pass, (int)passwordAgain->capacity);
    EndDialog(dialog, IDOK);
}

INT_PTR OnLoginCommand(HWND dialog, WORD command) {
    switch (command) {
    case IDOK: OnLoginOk(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    case IDC_NEWUSER: {
        if (passwordAgain) break;
        // The name typed so far goes over to the new-user dialog.
        char name[NameCapacity] = {};
        GetDlgItemTextA(dialog, IDC_USERNAME, name, NameCapacity);
        if (OpenNewPasswordDialog(dialog, name)) EndDialog(dialog, IDOK);
        break;
    }
    default: break;
    }
    return TRUE;
}

// Both dialogs: the log-in one has no confirmation edit.
INT_PTR OnTypingDialogDestroy(HWND dialog) {
    for (int edit : PasswordEdits) WipeSecretEdit(dialog, edit);
    UnmarkHoldsTyping(dialog);
    return FALSE;
}

INT_PTR OnLoginDestroy(HWND dialog) {
    if (loginDialog == dialog) loginDialog = nullptr;
    return OnTypingDialogDestroy(dialog);
}

INT_PTR CALLBACK LoginDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return OnLoginInit(dialog);
    case WM_COMMAND: return OnLoginCommand(dialog, LOWORD(wParam));
    case WM_DESTROY: return OnLoginDestroy(dialog);
    default: return FALSE;
    }
}

bool CheckNewPasswords(HWND dialog) {
    char pass[PasswordCapacity] = {};
    char confirm[PasswordCapacity] = {};
    GetDlgItemTextA(dialog, IDC_PASSWORD, pass, PasswordCapacity);
    GetDlgItemTextA(dialog, IDC_CONFIRM, confirm, PasswordCapacity);
    bool usable = false;
    if (pass[0] == '\0') {
        ShowError(dialog, EmptyPasswordText, ErrorCaption);
    } else if (strcmp(pass, confirm) != 0) {
        ShowError(dialog, MismatchText, ErrorCaption);
        RetypePassword(dialog);
    } else {
        usable = true;
    }
    SecureZero(pass, sizeof pass);
    SecureZero(confirm, sizeof confirm);
    return usable;
}

// True when a user is logged in afterwards; otherwise the reason has been
// shown (a refused name, a No, a failed save or log-in).
bool ApplyNewPassword(HWND dialog) {
    char pass[PasswordCapacity] = {};
    char name[NameCapacity] = {};
    GetDlgItemTextA(dialog, IDC_PASSWORD, pass, PasswordCapacity);
    // A disabled edit still yields its text: the logged-in user's name.
    GetDlgItemTextA(dialog, IDC_USERNAME, name, NameCapacity);
    bool loggedIn = IsValidUserName(dialog, name) && TheApp()->SetPassword(dialog, name, pass);
    SecureZero(pass, sizeof pass);
    return loggedIn;
}

INT_PTR OnNewPasswordInit(HWND dialog, const char* initialName) {
    SafeApplication* app = TheApp();
    MarkHoldsTyping(dialog);
    const char* name = initialName ? initialName : "";
    if (app->loggedIn) {
        EnableWindow(GetDlgItem(dialog, IDC_USERNAME), FALSE);
        name = app->userName;
    } else {
        SetWindowTextA(dialog, CreateUserCaption);
    }
    SetDlgItemTextA(dialog, IDC_USERNAME, name);
    LimitEdit(dialog, IDC_USERNAME, NameCapacity - 1);
    for (int edit : PasswordEdits) {
        LimitEdit(dialog, edit, PasswordCapacity - 1);
        PrepareSecretEdit(dialog, edit);
    }
    return FocusFirstEmpty(dialog, name);
}

// Whatever did not work, the dialog stays open with what was typed. Only a
// change of password that ended with nobody logged in (the safe could not be
// read back) leaves nothing to change, and the dialog closes.
void OnNewPasswordOk(HWND dialog) {
    if (!CheckNewPasswords(dialog)) return;
    bool changing = TheApp()->loggedIn != 0;
    if (ApplyNewPassword(dialog))
        EndDialog(dialog, IDOK);
    else if (changing && !TheApp()->loggedIn)
        EndDialog(dialog, IDCANCEL);
}

INT_PTR OnNewPasswordCommand(HWND dialog, WORD command) {
    switch (command) {
    case IDOK: OnNewPasswordOk(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    default: break;
    }
    return TRUE;
}

INT_PTR CALLBACK NewPasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return OnNewPasswordInit(dialog, reinterpret_cast<const char*>(lParam));
    case WM_COMMAND: return OnNewPasswordCommand(dialog, LOWORD(wParam));
    case WM_DESTROY: return OnTypingDialogDestroy(dialog);
    default: return FALSE;
    }
}

}  // namespace

bool IsValidUserName(HWND owner, const char* name) {
    if (IsUsableUserName(name)) return true;
    ShowError(owner, InvalidNameText, InvalidNameCaption);
    return false;
}

bool LogInDialogOpen() {
    if (loginDialog && !IsWindow(loginDialog)) loginDialog = nullptr;
    return loginDialog != nullptr;
}

bool OpenLoginDialog(HWND owner) {
    SafeApplication* app = TheApp();
    if (app->loggedIn) return false;
    if (LogInDialogOpen()) {
        BringModalWindowToFront();
        return false;
    }
    return RunModalDialog(IDD_LOGIN, owner, LoginDialogProc, 0) == IDOK;
}

bool AskMasterPasswordAgain(HWND owner, const char* name, char* pass, uint32_t capacity) {
    if (capacity == 0 || passwordAgain) return false;
    pass[0] = '\0';
    PasswordAgain again = {name, pass, capacity};
    passwordAgain = &again;
    bool typed = DialogBoxParamA(TheApp()->GetInstance(), MAKEINTRESOURCEA(IDD_LOGIN), owner,
                                 LoginDialogProc, 0) == IDOK;
    passwordAgain = nullptr;
    if (!typed) SecureZero(pass, capacity);
    return typed;
}

bool OpenNewPasswordDialog(HWND owner, const char* name) {
    return RunModalDialog(IDD_NEWPASSWORD, owner, NewPasswordDialogProc, (LPARAM)name) == IDOK;
}
