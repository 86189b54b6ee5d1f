#include "tests/e2e/signin.h"

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

// The extern declaration in the header gives this const array external linkage; without it, other
// test files could not link to it.
const char SettleMarker[] = "~";

std::string SignInExe() {
    return WindowsPath(HC_E2E_SIGNIN);
}

// Two lowercase digits per byte, high half first: "Az" becomes "417a". The bytes are read as
// unsigned because a negative char would index outside digits.
static std::string Hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

static std::wstring WideOf(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    // The first call only counts UTF-16 units. The length is explicit, so no terminator is counted
    // and the string is exactly filled.
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), NULL, 0);
    std::wstring out((size_t)units, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), (int)utf8.size(), &out[0], units);
    return out;
}

// The shown dialog of pid with this title, compared in UTF-16.
static HWND ShownDialogTitled(DWORD pid, const std::wstring& title) {
    for (HWND window : VisibleWindowsOf(pid)) {
        wchar_t text[512] = L"";
        char className[16] = "";
        GetClassNameA(window, className, sizeof className);
        if (strcmp(className, "#32770") != 0) continue;
        GetWindowTextW(window, text, 512);
        // A title longer than 511 units arrives cut short and cannot match.
        if (title == text) return window;
    }
    return NULL;
}

// For 3 and "Ab" this gives "front-after=3:4162". Hexadecimal keeps spaces in the title from
// splitting the option in two.
std::string FrontAfterOption(int characters, const std::string& title) {
    return "front-after=" + std::to_string(characters) + ":" + Hex(title);
}

std::string RetitleAfterOption(int characters, const std::string& title) {
    return "retitle-after=" + std::to_string(characters) + ":" + Hex(title);
}

AssertionResult WorkInSignIn(const SignIn& window, int field) {
    if (!BringToForeground(window.dialog)) return AssertionFailure() << "it did not come in front";
    HWND edit = GetDlgItem(window.dialog, field);
    if (!edit || !FocusControl(window.dialog, field) ||
        !WaitFor([&] { return FocusedWindow(window.dialog) == edit; }))
        return AssertionFailure() << "the edit did not get the focus";
    // A key that types nothing, as the user's own input to the window.
    if (!PressKey(VK_SHIFT)) return AssertionFailure() << "the key did not go";
    // The user stays a moment, as long as the program asks of a window it
    // takes for the user's own (its look at the front runs on a timer, which
    // a loaded machine may hold back past a key pressed and left at once).
    const DWORD DwellMs = 600;
    DWORD since = GetTickCount();
    if (!WaitFor([&] {
            if (GetForegroundWindow() != window.dialog) since = GetTickCount();
            return GetTickCount() - since >= DwellMs;
        }))
        return AssertionFailure() << "it did not stay in front";
    return AssertionSuccess();
}

AssertionResult FlashSignIn(const SignIn& window) {
    SignInRecord before;
    if (!ReadSignIn(window, &before)) return AssertionFailure() << "no record";
    HWND front = GetForegroundWindow();
    PostMessageA(window.dialog, SignInFlashMessage, 0, 0);
    SignInRecord after;
    if (!WaitForSignIn(window, &after,
                       [&](const SignInRecord& now) { return now.flashes > before.flashes; }))
        return AssertionFailure() << "it did not take the front and give it back";
    if (!WaitFor([&] { return GetForegroundWindow() == front; }))
        return AssertionFailure() << "the front did not come back";
    return AssertionSuccess();
}

AssertionResult StartSignIn(SignIn* window, const std::string& dir, const std::string& title,
                            const std::string& options) {
    memset(&window->process, 0, sizeof window->process);
    window->pid = 0;
    window->dialog = NULL;
    std::string name;
    // Each byte of a non-ASCII character becomes its own underscore, so titles used in one
    // directory must differ in their ASCII letters or digits to get separate records.
    for (char c : title) name += c > 0 && isalnum((unsigned char)c) ? c : '_';
    window->recordPath = JoinPath(dir, "signin-" + name + ".txt");
    // A record left by an earlier run would otherwise satisfy the wait for the first record below.
    DeleteFileA(window->recordPath.c_str());
    std::string arguments = "\"" + window->recordPath + "\" " + Hex(title);
    if (!options.empty()) arguments += " " + options;
    if (!StartProcess(&window->process, SignInExe(), dir, NULL, arguments.c_str()))
        return AssertionFailure() << "could not start " << SignInExe();
    window->pid = window->process.info.dwProcessId;
    std::wstring wide = WideOf(title);
    WaitFor([&] { return (window->dialog = ShownDialogTitled(window->pid, wide)) != NULL; });
    if (!window->dialog) return AssertionFailure() << "no sign-in window \"" << title << "\"";
    SignInRecord record;
    // The condition accepts anything, so this waits just for a complete, readable record.
    if (!WaitForSignIn(*window, &record, [](const SignInRecord&) { return true; }))
        return AssertionFailure() << "the sign-in window wrote no record";
    // A window that starts comes in front once it is shown, which can be
    // after the record: a window the test brings in front before that would
    // lose the front to it again.
    if (!WaitFor([&] { return GetForegroundWindow() == window->dialog; }))
        return AssertionFailure() << "the sign-in window did not come in front as it started";
    return AssertionSuccess();
}

AssertionResult CloseSignIn(SignIn* window) {
    // The dialog turns WM_CLOSE into IDCANCEL, which its procedure answers by ending the dialog
    // and so the process.
    PostMessageA(window->dialog, WM_CLOSE, 0, 0);
    DWORD code = 99;
    if (!WaitForExit(&window->process, &code)) return AssertionFailure() << "it did not close";
    return AssertionSuccess();
}

static bool ValueOf(const std::string& text, const std::string& name, std::string* value) {
    std::string key = name + "=";
    // A name counts only at the start of a line, so "user=" is not found inside "ok-user=". In
    // "user=bob\noks=2\n", "oks" is found at the newline, 8; the step past it gives 9, and the
    // key's length gives 13, where "2" begins.
    size_t start = text.compare(0, key.size(), key) == 0 ? 0 : text.find("\n" + key);
    if (start == std::string::npos) return false;
    if (start > 0) ++start;
    start += key.size();
    size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    *value = text.substr(start, end - start);
    return true;
}

bool ReadSignIn(const SignIn& window, SignInRecord* record) {
    std::string text, oks, flashes;
    if (!ReadWholeFile(window.recordPath, &text)) return false;
    if (text.size() < 4 || text.compare(text.size() - 4, 4, "end\n") != 0) return false;
    if (!ValueOf(text, "user", &record->user) || !ValueOf(text, "password", &record->password) ||
        !ValueOf(text, "oks", &oks) || !ValueOf(text, "ok-user", &record->okUser) ||
        !ValueOf(text, "ok-password", &record->okPassword) ||
        !ValueOf(text, "hotkey", &record->hotkey) || !ValueOf(text, "popup", &record->popup) ||
        !ValueOf(text, "flashes", &flashes))
        return false;
    record->oks = atoi(oks.c_str());
    record->flashes = atoi(flashes.c_str());
    return true;
}

AssertionResult EmptySignInField(const SignIn& window, int field) {
    if (!SetControlText(window.dialog, field, "")) return AssertionFailure() << "not emptied";
    SignInRecord record;
    if (!WaitForSignIn(window, &record, [&](const SignInRecord& now) {
            return (field == SignInUserEdit ? now.user : now.password).empty();
        }))
        return AssertionFailure() << "the record does not show the edit empty";
    return AssertionSuccess();
}

AssertionResult SettleSignIn(const SignIn& window, SignInRecord* record) {
    SignInRecord before;
    // Read before typing, because the expected text is built from it.
    if (!ReadSignIn(window, &before)) return AssertionFailure() << "no record to settle";
    if (!BringToForeground(window.dialog)) return AssertionFailure() << "it did not come in front";
    // The dialog gives the focus back to its edit as it is activated, in its
    // own thread, so a moment after it is in front.
    HWND focus = NULL;
    int field = 0;
    if (!WaitFor([&] {
            focus = FocusedWindow(window.dialog);
            field = focus ? GetDlgCtrlID(focus) : 0;
            return field == SignInUserEdit || field == SignInPasswordEdit;
        }, 3000))
        return AssertionFailure() << "neither edit has the focus";
    // An edit holding "ann" must end up as exactly "ann~"; any other change to it keeps the wait
    // from succeeding.
    std::string expected = (field == SignInUserEdit ? before.user : before.password) + SettleMarker;
    // After what the edit holds, with nothing selected that the marker
    // would replace.
    LRESULT length = 0;
    SendWithTimeout(focus, WM_GETTEXTLENGTH, 0, 0, &length);
    // Equal start and end place the caret there without selecting. The length is passed by value
    // before the same variable receives this call's result.
    SendWithTimeout(focus, EM_SETSEL, (WPARAM)length, (LPARAM)length, &length);
    TypeText(SettleMarker);
    if (!WaitForSignIn(window, record, [&](const SignInRecord& now) {
            return (field == SignInUserEdit ? now.user : now.password) == expected;
        }))
        return AssertionFailure() << "the marker did not arrive; user \"" << record->user
                                  << "\", password \"" << record->password << "\"";
    return AssertionSuccess();
}

std::string AnsiToUtf8(const std::string& ansi) {
    if (ansi.empty()) return std::string();
    // Windows converts between code pages by way of UTF-16, hence two conversions, each measured
    // before it is filled.
    int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), (int)ansi.size(), NULL, 0);
    std::wstring wide((size_t)units, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.data(), (int)ansi.size(), &wide[0], units);
    int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, NULL, 0, NULL, NULL);
    std::string out((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &out[0], size, NULL, NULL);
    return out;
}
