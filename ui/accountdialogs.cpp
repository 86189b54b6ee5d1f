// The account dialogs: log-in (113) and new user / new master password
// (112). They gather and check what was typed; the log-in state does the
// work.
#include <windows.h>
#include <string.h>
#include "res/resource.h"
#include "res/captions.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/securezero.h"
#include "safe/sharedsafe.h"
#include "safe/strongsafe.h"
#include "safe/username.h"
#include "ui/modalwindows.h"
#include "ui/passwordcheck.h"
#include "ui/secretedit.h"
#include "ui/typedtext.h"
#include "ui/ui.h"
#include "ui/uihost.h"

namespace {

const int NameCapacity = 30;
const int PasswordCapacity = FieldBufferSize;

const char InvalidNameText[] = "Must use only a-z, A-Z and 0-9 for user name";
const char InvalidNameCaption[] = "Invalid User Name";
const char UnknownUserText[] =
    "User name could not be found.\r\nPlease re-check user name or create a new user.";
const char WrongPasswordText[] = "User could not be logged on.\r\nPlease re-check password";
// A strong safe tells a changed file from a wrong password no more than a
// 1.0 one does, but any change of it is refused: the user hears of both.
const char StrongRefusedText[] =
    "User could not be logged on.\r\nThe password is wrong, or the safe file is damaged.";
const char HeldSafeText[] =
    "The safe of this user is held by another program.\r\nPlease try again in a moment.";
const char UnreadableSafeText[] = "The safe of this user could not be read.";
const char EmptyPasswordText[] = "You must enter a password";
const char MismatchText[] = "Passwords do not match";
const char CreateUserCaption[] = "Create new user";
// The edits' labels, which name them in a refusal.
const char NameField[] = "Name";
const char PasswordField[] = "Password";
const char ConfirmField[] = "Confirm Password";

bool RunNewPasswordDialog(HWND owner, const wchar_t* name);
const char WeakPasswordCaption[] = "Weak Master Password";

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
    bool loggedIn = false;
    char path[PathBufferSize] = {};
    SharedLoadResult load = SharedLoadRefused;
    bool typed = TakeTypedText(dialog, IDC_USERNAME, NameField, name, NameCapacity) &&
                 TakeTypedText(dialog, IDC_PASSWORD, PasswordField, pass, PasswordCapacity);
    if (typed) SafePathFor(name, path);
    if (!typed) {
        // its message has been shown
    } else if (!IsValidUserName(dialog, name)) {
        // its message has been shown
    } else if (const char* text = TheUiHost()->locked() ? nullptr : UnopenedSafeText(LookForSafe(path))) {
        // Held is not missing: only a safe that is not there is unknown.
        // Locked, the changes wait in memory, whatever became of the file.
        ShowError(dialog, text, ErrorCaption);
    } else {
        // A strong key takes a noticeable moment to derive.
        bool strong = IsStrongSafeFile(path);
        HCURSOR before = strong ? SetCursor(LoadCursorA(nullptr, IDC_WAIT)) : nullptr;
        loggedIn = TheUiHost()->logIn(name, pass, &load);
        if (strong) SetCursor(before);
        if (!loggedIn) {
            const char* text = UnopenedSafeText(PresenceAfterLoad(load));
            ShowError(dialog, text ? text : strong ? StrongRefusedText : WrongPasswordText, ErrorCaption);
            if (!text) RetypePassword(dialog);
        }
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
INT_PTR FocusFirstEmpty(HWND dialog, bool named) {
    SetFocus(GetDlgItem(dialog, named ? IDC_PASSWORD : IDC_USERNAME));
    return FALSE;
}

const int PasswordEdits[] = {IDC_PASSWORD, IDC_CONFIRM};

INT_PTR OnLoginInit(HWND dialog) {
    loginDialog = dialog;
    MarkHoldsTyping(dialog);
    SetDlgItemTextA(dialog, IDC_USERNAME, TheUiHost()->userName());
    // Locked, only that user's master password opens the way back.
    if (TheUiHost()->locked()) {
        EnableWindow(GetDlgItem(dialog, IDC_USERNAME), FALSE);
        EnableWindow(GetDlgItem(dialog, IDC_NEWUSER), FALSE);
    }
    LimitEdit(dialog, IDC_USERNAME, NameCapacity - 1);
    LimitEdit(dialog, IDC_PASSWORD, PasswordCapacity - 1);
    PrepareSecretEdit(dialog, IDC_PASSWORD);
    if (passwordAgain) {
        SetDlgItemTextA(dialog, IDC_USERNAME, passwordAgain->name);
        EnableWindow(GetDlgItem(dialog, IDC_USERNAME), FALSE);
        ShowWindow(GetDlgItem(dialog, IDC_NEWUSER), SW_HIDE);
    }
    return FocusFirstEmpty(dialog, TheUiHost()->userName()[0] != '\0');
}

void OnLoginOk(HWND dialog) {
    if (!passwordAgain) {
        if (TryLogIn(dialog)) EndDialog(dialog, IDOK);
        return;
    }
    if (!TakeTypedText(dialog, IDC_PASSWORD, PasswordField, passwordAgain->pass, passwordAgain->capacity))
        return;
    EndDialog(dialog, IDOK);
}

INT_PTR OnLoginCommand(HWND dialog, WORD command) {
    switch (command) {
    case IDOK: OnLoginOk(dialog); break;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); break;
    case IDC_NEWUSER: {
        if (passwordAgain) break;
        // The name typed so far goes over to the new-user dialog as typed.
        wchar_t name[NameCapacity] = {};
        GetDlgItemTextW(dialog, IDC_USERNAME, name, NameCapacity);
        if (RunNewPasswordDialog(dialog, name)) EndDialog(dialog, IDOK);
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

// What the three edits hold, each as typed; false when one holds what a
// safe cannot keep (its message has been shown). A disabled edit still
// yields its text: the logged-in user's name.
bool TakeNewPasswordFields(HWND dialog, char* name, char* pass, char* confirm) {
    return TakeTypedText(dialog, IDC_USERNAME, NameField, name, NameCapacity) &&
           TakeTypedText(dialog, IDC_PASSWORD, PasswordField, pass, PasswordCapacity) &&
           TakeTypedText(dialog, IDC_CONFIRM, ConfirmField, confirm, PasswordCapacity);
}

bool CheckNewPasswords(HWND dialog, const char* pass, const char* confirm) {
    if (pass[0] == '\0') {
        ShowError(dialog, EmptyPasswordText, ErrorCaption);
        return false;
    }
    if (strcmp(pass, confirm) != 0) {
        ShowError(dialog, MismatchText, ErrorCaption);
        RetypePassword(dialog);
        return false;
    }
    // A weak one is taken only on Yes; the default goes back to it.
    const char* question = WeakPasswordQuestion(MasterPasswordWeakness(pass));
    if (question != nullptr &&
        MessageBoxA(dialog, question, WeakPasswordCaption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
        RetypePassword(dialog);
        return false;
    }
    return true;
}

INT_PTR OnNewPasswordInit(HWND dialog, const wchar_t* initialName) {
    const UiHost* host = TheUiHost();
    MarkHoldsTyping(dialog);
    bool named = false;
    if (host->loggedIn()) {
        EnableWindow(GetDlgItem(dialog, IDC_USERNAME), FALSE);
        SetDlgItemTextA(dialog, IDC_USERNAME, host->userName());
        named = host->userName()[0] != '\0';
    } else {
        SetWindowTextA(dialog, CreateUserCaption);
        SetDlgItemTextW(dialog, IDC_USERNAME, initialName ? initialName : L"");
        named = initialName && initialName[0] != L'\0';
    }
    LimitEdit(dialog, IDC_USERNAME, NameCapacity - 1);
    for (int edit : PasswordEdits) {
        LimitEdit(dialog, edit, PasswordCapacity - 1);
        PrepareSecretEdit(dialog, edit);
    }
    return FocusFirstEmpty(dialog, named);
}

// Whatever did not work, the dialog stays open with what was typed. Only a
// change of password that ended with nobody logged in (the safe could not be
// read back) leaves nothing to change, and the dialog closes. A user is
// logged in afterwards, or the reason has been shown (a refused name or
// character, a No, a failed save or log-in).
void OnNewPasswordOk(HWND dialog) {
    char name[NameCapacity] = {};
    char pass[PasswordCapacity] = {};
    char confirm[PasswordCapacity] = {};
    bool changing = TheUiHost()->loggedIn();
    bool done = TakeNewPasswordFields(dialog, name, pass, confirm) && CheckNewPasswords(dialog, pass, confirm) &&
                IsValidUserName(dialog, name) && TheUiHost()->setPassword(dialog, name, pass);
    SecureZero(pass, sizeof pass);
    SecureZero(confirm, sizeof confirm);
    if (done)
        EndDialog(dialog, IDOK);
    else if (changing && !TheUiHost()->loggedIn())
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
    case WM_INITDIALOG: return OnNewPasswordInit(dialog, reinterpret_cast<const wchar_t*>(lParam));
    case WM_COMMAND: return OnNewPasswordCommand(dialog, LOWORD(wParam));
    case WM_DESTROY: return OnTypingDialogDestroy(dialog);
    default: return FALSE;
    }
}

// The dialogs are Unicode windows, so that their edits hold what was typed
// as typed, to be checked against the code page before it is used.
bool RunNewPasswordDialog(HWND owner, const wchar_t* name) {
    return RunModalDialogW(IDD_NEWPASSWORD, owner, NewPasswordDialogProc, (LPARAM)name) == IDOK;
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
    if (TheUiHost()->loggedIn()) return false;
    if (LogInDialogOpen()) {
        BringModalWindowToFront();
        return false;
    }
    return RunModalDialogW(IDD_LOGIN, owner, LoginDialogProc, 0) == IDOK;
}

bool AskMasterPasswordAgain(HWND owner, const char* name, char* pass, uint32_t capacity) {
    if (capacity == 0 || passwordAgain) return false;
    pass[0] = '\0';
    PasswordAgain again = {name, pass, capacity};
    passwordAgain = &again;
    bool typed = RunModalDialogW(IDD_LOGIN, owner, LoginDialogProc, 0) == IDOK;
    passwordAgain = nullptr;
    if (!typed) SecureZero(pass, capacity);
    return typed;
}

bool OpenNewPasswordDialog(HWND owner, const char* name) {
    wchar_t wide[NameCapacity] = {};
    if (name) MultiByteToWideChar(CP_ACP, 0, name, -1, wide, NameCapacity);
    return RunNewPasswordDialog(owner, wide);
}
