// The Options dialog. It only reads and returns the values; the caller
// applies them.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include "res/resource.h"
#include "settings/settingstable.h"
#include "ui/optionsdialog.h"

namespace {

const char RefusedCaption[] = "ERROR";

struct NumberField {
    int id;
    const char* name;
    SettingId setting;  // whose range the field takes
};

const NumberField IdleField = {IDC_IDLEMINUTES, "Minutes before the idle log-out",
                               SettingIdleMinutes};
const NumberField ClipboardField = {IDC_CLIPBOARDSECONDS,
                                    "Seconds before the clipboard is emptied",
                                    SettingClipboardSeconds};

// Pairs a check box with a member of OptionValues, so that OnInit and OnOk walk one table and a
// new row is both shown and read back.
struct Flag {
    int id;
    bool OptionValues::*value;
};

const Flag Flags[] = {
    {IDC_OPTHIDDEN, &OptionValues::logOutWhenHidden},
    {IDC_OPTTASKBAR, &OptionValues::taskbarOnly},
    {IDC_OPTHOTKEY, &OptionValues::typingHotkey},
    {IDC_OPTSTARTUP, &OptionValues::runAtStartup},
    {IDC_OPTSHOWSELECTED, &OptionValues::showSelectedPasswords},
    {IDC_OPTNEWSTRONG, &OptionValues::newUsersStrong},
};

void SetNumber(HWND dialog, int id, int32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%d", (int)value);
    SetDlgItemTextA(dialog, id, text);
}

// The field's number when it holds digits alone within its range; else the
// user is told which field and what it takes, and the field is selected.
bool ReadNumber(HWND dialog, const NumberField& field, int32_t* out) {
    char text[16] = "";
    UINT length = GetDlgItemTextA(dialog, field.id, text, sizeof text);
    bool digits = length > 0 && length < 6;
    for (UINT i = 0; digits && i < length; ++i) digits = text[i] >= '0' && text[i] <= '9';
    long value = digits ? strtol(text, nullptr, 10) : -1;
    int32_t low = SettingLeast(field.setting);
    int32_t high = SettingMost(field.setting);
    if (digits && value >= low && value <= high) {
        *out = (int32_t)value;
        return true;
    }
    char message[160];
    snprintf(message, sizeof message, "%s: enter a number from %d to %d.", field.name, (int)low,
             (int)high);
    MessageBoxA(dialog, message, RefusedCaption, MB_OK | MB_ICONERROR);
    HWND edit = GetDlgItem(dialog, field.id);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, 0, -1);
    return false;
}

INT_PTR OnInit(HWND dialog, OptionValues* values) {
    // OnOk fetches this pointer again, so the caller's struct has to live until the dialog ends.
    SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)values);
    SendDlgItemMessageA(dialog, IDC_IDLEMINUTES, EM_LIMITTEXT, 5, 0);
    SendDlgItemMessageA(dialog, IDC_CLIPBOARDSECONDS, EM_LIMITTEXT, 5, 0);
    SetNumber(dialog, IDC_IDLEMINUTES, values->idleMinutes);
    SetNumber(dialog, IDC_CLIPBOARDSECONDS, values->clipboardSeconds);
    for (const Flag& flag : Flags)
        CheckDlgButton(dialog, flag.id, values->*flag.value ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

void OnOk(HWND dialog) {
    OptionValues* values = (OptionValues*)GetWindowLongPtrA(dialog, DWLP_USER);
    // The choices gather in a copy, so that a refusal halfway changes nothing for the caller: with
    // 10 idle minutes and 3 clipboard seconds, the 10 reaches chosen, the 3 is below the minimum
    // of 5, and the return leaves values untouched and the dialog open.
    OptionValues chosen = *values;
    if (!ReadNumber(dialog, IdleField, &chosen.idleMinutes)) return;
    if (!ReadNumber(dialog, ClipboardField, &chosen.clipboardSeconds)) return;
    for (const Flag& flag : Flags)
        chosen.*flag.value = IsDlgButtonChecked(dialog, flag.id) == BST_CHECKED;
    *values = chosen;
    EndDialog(dialog, IDOK);
}

INT_PTR OnCommand(HWND dialog, WORD command) {
    switch (command) {
    case IDOK: OnOk(dialog); return TRUE;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
    }
}

INT_PTR CALLBACK OptionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: return OnInit(dialog, (OptionValues*)lParam);
    case WM_COMMAND: return OnCommand(dialog, LOWORD(wParam));
    default: return FALSE;
    }
}

}  // namespace

// DialogBoxParamA returns only once the dialog has ended, so values need only last for this call.
// Cancel and a dialog that could not be created both give something other than IDOK, hence false.
bool RunOptionsDialog(HWND owner, OptionValues* values) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_OPTIONS), owner,
                           OptionsProc, (LPARAM)values) == IDOK;
}
