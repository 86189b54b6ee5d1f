// Passwords > Open Web Address: the current row's web address in the
// default browser, when it is one that may be opened (ui/webaddress.h).
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>
#include "res/captions.h"
#include "safe/entryfields.h"
#include "safe/securezero.h"
#include "safe/utf16.h"
#include "ui/ui.h"
#include "ui/uihost.h"
#include "ui/webaddress.h"

namespace {

// The entry read for its address; it holds the password too, so it is
// wiped at once after.
EntryFields openedEntry;

// Each text is a format with exactly one %ls, for the entry's description. The default case serves
// an address that was judged fit to open but could not be converted to UTF-16.
const wchar_t* RefusalText(WebAddressVerdict verdict) {
    switch (verdict) {
    case WebAddressEmpty: return L"The entry \"%ls\" has no web address to open.";
    case WebAddressNoScheme:
        return L"The web address of \"%ls\" does not start with http: or https:, so it was not opened.";
    case WebAddressOtherScheme:
        return L"The web address of \"%ls\" was not opened: only http: and https: addresses are opened.";
    case WebAddressBlankAround:
        return L"The web address of \"%ls\" holds a space or a control character, so it was not opened.";
    default: return L"The web address of \"%ls\" could not be opened.";
    }
}

void ShowRefusal(HWND owner, const wchar_t* format, const char* description) {
    wchar_t name[MaxFieldUnits + 1];
    // A description that cannot be converted appears as empty quotes, so the refusal is still
    // shown.
    if (!WideFromUtf8(description, name, MaxFieldUnits + 1)) name[0] = L'\0';
    wchar_t message[MaxFieldUnits + 200];
    _snwprintf(message, sizeof message / sizeof message[0], format, name);
    message[sizeof message / sizeof message[0] - 1] = L'\0';
    MessageBoxW(owner, message, WideErrorCaption, MB_OK | MB_ICONERROR);
}

}  // namespace

// The entry is copied out and cleared before the browser is started or a message box opens, so its
// password does not stay in memory while the user reads a message.
bool OpenCurrentWebAddress(HWND owner) {
    const UiHost* host = TheUiHost();
    if (!host->loggedIn()) return false;
    LPARAM data = 0;
    int row = CurrentRow(host->listView(), true);
    // A negative item data is turned away before the cast, which would make a huge index of it.
    if (row < 0 || !RowItemData(host->listView(), row, &data) || data < 0) return false;
    if (!host->readEntry((uint32_t)data, &openedEntry)) {
        // Cleared on failure too, as the read may have filled some of the fields.
        ClearEntryFields(&openedEntry);
        return false;
    }
    char description[FieldTextSize];
    memcpy(description, openedEntry.description, sizeof description);
    WebAddressVerdict verdict = JudgeWebAddress(openedEntry.webAddress);
    wchar_t address[MaxFieldUnits + 1];
    // The conversion runs only for an address that passed, so address has content to rely on only
    // when converted is true.
    bool converted = verdict == WebAddressOpens &&
                     WideFromUtf8(openedEntry.webAddress, address, MaxFieldUnits + 1);
    ClearEntryFields(&openedEntry);
    bool opened = false;
    if (converted) {
        HINSTANCE result = ShellExecuteW(owner, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
        // ShellExecuteW returns an HINSTANCE only in form: a value above 32 means success, and 32
        // or less is an error code, such as 31 when no program is associated.
        opened = (INT_PTR)result > 32;
        if (!opened)
            ShowRefusal(owner, L"The web address of \"%ls\" could not be opened: no program to show it was found.",
                        description);
    } else {
        ShowRefusal(owner, RefusalText(verdict), description);
    }
    // Wiped last, since the messages above still need the description.
    SecureZero(address, sizeof address);
    SecureZero(description, sizeof description);
    return opened;
}
