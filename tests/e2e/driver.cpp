/*
 * Drives another program from outside for end-to-end tests: it starts the process, finds its
 * windows, works their controls with messages or real input, and looks at the clipboard, registry,
 * shortcuts and screen. Waits hand a condition and a limit in milliseconds to WaitFor, and queries
 * go through SendWithTimeout, so a hung program gives a failure. List view and header structures
 * pass through memory allocated in the target process, and menus are read by a probe library
 * loaded there. StartProcess and StopProcess frame a run. Left clicks share lastClickPoint and
 * lastClickTime, which keep two separate clicks from becoming a double-click.
 */
#include "tests/e2e/driver.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlguid.h>
#include <shobjidl.h>
#include <stdio.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <tlhelp32.h>

#include "tests/e2e/menuprobe.h"

// A sent message that the program does not answer within this time counts
// as failed; a hung program then fails the test instead of blocking it.
// A test cut short by its timeout still leaves what it printed in the log.
static const int UnbufferedOutput = setvbuf(stdout, NULL, _IONBF, 0);

// RunRemoteThread uses the same limit, so a probe call inside the program gets as long as a
// message does.
static const UINT SendTimeoutMs = 5000;

// False means that no answer came, and *result then keeps its old value, so a caller can preset it
// to its own failure value, as ListFocusedRow does with -1. True says nothing about the answer
// itself: a message that reports failure by answering 0 still returns true here, and the caller
// has to test both.
bool SendWithTimeout(HWND window, UINT message, WPARAM w, LPARAM l, LRESULT* result) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, message, w, l, SMTO_NORMAL, SendTimeoutMs, &answer)) return false;
    if (result) *result = (LRESULT)answer;
    return true;
}

// Folds "no answer" and "answered 0" into one, which suits counts and handles. Where 0 is a valid
// answer, such as a row index, use SendWithTimeout instead.
static LRESULT SendOrZero(HWND window, UINT message, WPARAM w, LPARAM l) {
    LRESULT result = 0;
    return SendWithTimeout(window, message, w, l, &result) ? result : 0;
}

// ---- Paths -----------------------------------------------------------------

std::string WindowsPath(const char* path) {
    std::string out;
    // Wine by default maps drive Z: to the root of the Unix file system, so /tmp/a becomes
    // Z:\tmp\a. A relative path only has its slashes turned: dir/a becomes dir\a.
    if (path[0] == '/') out = "Z:";
    for (const char* p = path; *p; ++p) out += (*p == '/') ? '\\' : *p;
    return out;
}

// A separator already at the end of dir, of either kind, is kept and not doubled. An empty dir
// still gets one, so the result is then \name.
std::string JoinPath(const std::string& dir, const std::string& name) {
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
    return dir + "\\" + name;
}

// A directory of that name does not count as a file. WaitForFileGone is stricter than the negation
// of this: it waits until nothing at all has the name.
bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// When the file cannot be opened, bytes keeps its former content; an empty file gives true and an
// empty string.
bool ReadWholeFile(const std::string& path, std::string* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
    fclose(f);
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what is still buffered, so a full disk may show only here. It stands first
    // in the expression so that the file is closed even after a short write.
    return fclose(f) == 0 && ok;
}

// Works depth first, because RemoveDirectory takes only an empty directory. Results are not
// checked, and a dir that does not exist simply passes through.
static void DeleteTree(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(JoinPath(dir, "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, "..")) continue;
            std::string path = JoinPath(dir, found.cFileName);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(path);
            } else {
                // DeleteFile refuses a read-only file, so the attribute is cleared first; the
                // directory gets the same treatment below.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        // An open search keeps the directory in use, so it has to be closed before
        // RemoveDirectory.
        FindClose(search);
    }
    SetFileAttributesA(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(dir.c_str());
}

// Tries the full path first and climbs only when a parent is missing. With just C:\a present,
// C:\a\b\c fails with ERROR_PATH_NOT_FOUND, the recursive call makes C:\a\b, and then c is created
// in it.
static bool MakeDirectories(const std::string& dir) {
    if (CreateDirectoryA(dir.c_str(), NULL)) return true;
    DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return true;
    size_t cut = dir.find_last_of("\\/");
    // Without a separator, or with the only one at the front, there is no parent left to create,
    // and the recursion ends here.
    if (error != ERROR_PATH_NOT_FOUND || cut == std::string::npos || cut == 0) return false;
    return MakeDirectories(dir.substr(0, cut)) && CreateDirectoryA(dir.c_str(), NULL);
}

bool MakeEmptyDirectory(const std::string& dir) {
    DeleteTree(dir);
    return MakeDirectories(dir);
}

bool CopyFileTo(const std::string& from, const std::string& to) {
    // FALSE lets the copy replace an existing file; a read-only target still makes it fail.
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

// Returns as soon as the name exists, which can be before its writer has finished the contents.
bool WaitForFile(const std::string& path, int timeoutMs) {
    return WaitFor([&] { return FileExists(path); }, timeoutMs);
}

bool WaitForFileGone(const std::string& path, int timeoutMs) {
    return WaitFor([&] { return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES; },
                   timeoutMs);
}

// ---- Processes -------------------------------------------------------------

// The driver's environment with the entries of extraEnv replacing those of
// the same name.
static std::string MergedEnvironment(const char* extraEnv) {
    std::vector<std::string> extras;
    // extraEnv has the form of an environment block: NUL-terminated strings one after another,
    // closed by an empty one. The literal "A=1\0B=2\0" fits, since its own terminator supplies the
    // empty string.
    for (const char* p = extraEnv; *p; p += strlen(p) + 1) extras.push_back(p);
    std::string block;
    char* own = GetEnvironmentStringsA();
    for (const char* p = own; *p; p += strlen(p) + 1) {
        std::string entry = p;
        // The search starts at 1 because Windows keeps entries whose names begin with '=', such as
        // =C:=C:\dir for the current directory of a drive. The '=' at position 0 belongs to the
        // name.
        size_t eq = entry.find('=', 1);
        bool replaced = false;
        for (const std::string& extra : extras) {
            // Two names are the same when '=' stands at the same place and the characters before
            // it match, ignoring case. Path=x replaces PATH=y, both with '=' at 4, while PAT=x
            // does not, with '=' at 3.
            size_t extraEq = extra.find('=');
            if (eq != std::string::npos && extraEq == eq &&
                !_strnicmp(extra.c_str(), entry.c_str(), eq)) replaced = true;
        }
        if (!replaced) block += entry + '\0';
    }
    FreeEnvironmentStringsA(own);
    for (const std::string& extra : extras) block += extra + '\0';
    // One more NUL closes the block. The string carries its inner NULs along, so data() can be
    // passed to CreateProcess as it is.
    block += '\0';
    return block;
}

// Creates the process suspended, puts it in a job and only then lets it run. With resume false it
// stays suspended until ResumeProcess is called. proc is wiped at the start, so a process it still
// holds must go through StopProcess first. If only the resume fails, the result is false but
// proc->running is true, and StopProcess is still due. A null extraEnv passes on the driver's own
// environment.
bool StartProcess(Process* proc, const std::string& exePath, const std::string& dir,
                  const char* extraEnv, const char* arguments, bool resume) {
    memset(proc, 0, sizeof *proc);
    proc->job = CreateJobObjectA(NULL, NULL);
    if (proc->job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        memset(&limits, 0, sizeof limits);
        // With this limit the system ends the processes in the job when its last handle closes,
        // which also happens when the driver itself dies. A test run that breaks off then leaves
        // no program behind.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(proc->job, JobObjectExtendedLimitInformation, &limits,
                                sizeof limits);
    }
    // The quotes keep a path with spaces together as the program's first argument.
    std::string commandLine = "\"" + exePath + "\"";
    if (arguments) commandLine += std::string(" ") + arguments;
    // CreateProcess takes the command line as a non-const buffer, so it gets a copy with a
    // terminator of its own.
    std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back('\0');
    std::string environment;
    if (extraEnv) environment = MergedEnvironment(extraEnv);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    // A program file copied a moment ago can still be refused for a short
    // while; try again until it is taken.
    DWORD error = 0;
    bool created = WaitFor([&] {
        if (CreateProcessA(exePath.c_str(), mutableLine.data(), NULL, NULL, FALSE, CREATE_SUSPENDED,
                           extraEnv ? (void*)environment.data() : NULL, dir.c_str(), &startup,
                           &proc->info))
            return true;
        // Saved at once, because calls made while waiting can overwrite the thread's last error;
        // it is put back for the caller if all attempts fail.
        error = GetLastError();
        return false;
    }, 5000);
    if (!created) {
        if (proc->job) CloseHandle(proc->job);
        proc->job = NULL;
        SetLastError(error);
        return false;
    }
    // error is still 0 when the first attempt worked, so this is printed only after a retry and
    // shows the code of the last refusal.
    if (error) fprintf(stderr, "driver: CreateProcess first failed with error %lu\n", error);
    // The process has not run a single instruction yet, so whatever it starts later is born into
    // the job too.
    if (proc->job) AssignProcessToJobObject(proc->job, proc->info.hProcess);
    proc->running = true;
    return !resume || ResumeProcess(proc);
}

// ResumeThread returns the previous suspend count, 1 after StartProcess, or -1 when it fails.
bool ResumeProcess(Process* proc) {
    return proc->running && ResumeThread(proc->info.hThread) != (DWORD)-1;
}

// proc->running only says that the handles are open, from StartProcess to StopProcess. The program
// may have ended by itself meanwhile, so the process handle is asked with a wait of zero.
bool ProcessRunning(const Process* proc) {
    return proc->running && WaitForSingleObject(proc->info.hProcess, 0) == WAIT_TIMEOUT;
}

// The handles stay open after the exit, so StopProcess is still needed. exitCode must point to a
// variable; it is left alone when the time runs out.
bool WaitForExit(Process* proc, DWORD* exitCode, int timeoutMs) {
    if (!proc->running) return false;
    if (!WaitFor([&] { return WaitForSingleObject(proc->info.hProcess, 0) == WAIT_OBJECT_0; },
                 timeoutMs)) return false;
    GetExitCodeProcess(proc->info.hProcess, exitCode);
    return true;
}

// Ends the program if it still runs and closes the handles in either case; a second call does
// nothing and returns true. False means that the process was still there five seconds after being
// terminated.
bool StopProcess(Process* proc) {
    if (!proc->running) return true;
    bool gone = true;
    if (WaitForSingleObject(proc->info.hProcess, 0) == WAIT_TIMEOUT) {
        // A program ended this way reports exit code 99, here and in RunConsoleProgram.
        TerminateProcess(proc->info.hProcess, 99);
        gone = WaitForSingleObject(proc->info.hProcess, 5000) == WAIT_OBJECT_0;
    }
    CloseHandle(proc->info.hThread);
    CloseHandle(proc->info.hProcess);
    // Closing the job also ends processes that the program started and that are still in it.
    if (proc->job) CloseHandle(proc->job);
    proc->job = NULL;
    proc->running = false;
    return gone;
}

// With 0 as the number, GetTempFileName picks a free name and creates the empty file, which
// reserves it; the caller has to delete it. At most three characters of the prefix are used. An
// empty string means failure.
static std::string TempFilePath(const char* prefix) {
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    if (!GetTempFileNameA(dir, prefix, 0, path)) return std::string();
    return path;
}

static HANDLE OpenInheritable(const std::string& path, bool forWriting) {
    // The TRUE makes the handle inheritable; without it the child could not use the handle as a
    // standard stream.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    return CreateFileA(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
}

// Feeds and captures the standard streams through temporary files. Unlike with pipes, the child
// can write any amount without waiting for a reader. True means that the program ran and ended in
// time; whether it succeeded is told by exitCode alone. After a timeout the output is not read.
// stdoutText, stderrText and exitCode may be null.
bool RunConsoleProgram(const std::string& exePath, const std::string& args,
                       const std::string& stdinText, std::string* stdoutText,
                       std::string* stderrText, DWORD* exitCode, int timeoutMs) {
    std::string inPath = TempFilePath("e2i"), outPath = TempFilePath("e2o"),
                errPath = TempFilePath("e2r");
    bool ok = !inPath.empty() && !outPath.empty() && !errPath.empty() &&
              WriteWholeFile(inPath, stdinText);
    HANDLE in = ok ? OpenInheritable(inPath, false) : INVALID_HANDLE_VALUE;
    HANDLE out = ok ? OpenInheritable(outPath, true) : INVALID_HANDLE_VALUE;
    HANDLE err = ok ? OpenInheritable(errPath, true) : INVALID_HANDLE_VALUE;
    ok = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION info;
    memset(&info, 0, sizeof info);
    if (ok) {
        STARTUPINFOA startup;
        memset(&startup, 0, sizeof startup);
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        std::string commandLine = "\"" + exePath + "\" " + args;
        std::vector<char> mutableLine(commandLine.begin(), commandLine.end());
        mutableLine.push_back('\0');
        ok = CreateProcessA(exePath.c_str(), mutableLine.data(), NULL, NULL, TRUE,
                            CREATE_NO_WINDOW, NULL, NULL, &startup, &info) != 0;
    }
    // The child holds inherited copies of these handles. The driver's own have to be closed, or
    // the files could not be deleted at the end.
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    if (ok) {
        if (WaitForSingleObject(info.hProcess, timeoutMs) != WAIT_OBJECT_0) {
            TerminateProcess(info.hProcess, 99);
            WaitForSingleObject(info.hProcess, 5000);
            ok = false;
        }
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        if (exitCode) *exitCode = code;
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    std::string ignored;
    if (ok) ReadWholeFile(outPath, stdoutText ? stdoutText : &ignored);
    if (ok) ReadWholeFile(errPath, stderrText ? stderrText : &ignored);
    if (!inPath.empty()) DeleteFileA(inPath.c_str());
    if (!outPath.empty()) DeleteFileA(outPath.c_str());
    if (!errPath.empty()) DeleteFileA(errPath.c_str());
    return ok;
}

// ---- Windows ---------------------------------------------------------------

static DWORD WindowProcessId(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// A null className or caption matches any. The search looks at top-level windows and goes on
// behind the last match, because windows of other processes can share the class and caption.
HWND FindTopWindow(DWORD pid, const char* className, const char* caption) {
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, className, caption)) != NULL) {
        if (WindowProcessId(window) == pid) return window;
    }
    return NULL;
}

HWND WaitForTopWindow(DWORD pid, const char* className, const char* caption, int timeoutMs) {
    HWND found = NULL;
    WaitFor([&] { return (found = FindTopWindow(pid, className, caption)) != NULL; }, timeoutMs);
    return found;
}

HWND FindDialog(DWORD pid, const char* caption) {
    // #32770 is the system's class for dialog boxes. Message boxes have it too, so a caption
    // shared by both is better looked up with WaitForMessageBox.
    return FindTopWindow(pid, "#32770", caption);
}

HWND WaitForDialog(DWORD pid, const char* caption, int timeoutMs) {
    // A dialog is shown once its controls exist and WM_INITDIALOG has run.
    HWND found = NULL;
    // Each poll searches anew, since a dialog can close and another with the same caption take its
    // place.
    WaitFor([&] {
        found = FindDialog(pid, caption);
        return found && IsWindowVisible(found);
    }, timeoutMs);
    // After a timeout found may hold a dialog that exists but was never shown, so visibility is
    // tested once more.
    return found && IsWindowVisible(found) ? found : NULL;
}

// Called for children at every depth. Hidden windows are skipped, as they get no painting that
// could clear their update region. Returning FALSE ends the enumeration at the first window that
// still waits for WM_PAINT.
static BOOL CALLBACK FindUnpainted(HWND child, LPARAM param) {
    if (!IsWindowVisible(child) || !GetUpdateRect(child, NULL, FALSE)) return TRUE;
    *(bool*)param = true;
    return FALSE;
}

bool WaitForPainted(HWND window, int timeoutMs) {
    return WaitFor([&] {
        if (!IsWindow(window)) return false;
        if (GetUpdateRect(window, NULL, FALSE)) return false;
        bool unpainted = false;
        EnumChildWindows(window, FindUnpainted, (LPARAM)&unpainted);
        return !unpainted;
    }, timeoutMs);
}

bool WaitForWindowGone(HWND window, int timeoutMs) {
    return WaitFor([&] { return !IsWindow(window); }, timeoutMs);
}

// The filters for CollectWindow and the list it fills, handed over through the LPARAM of
// EnumWindows. A null className accepts any class.
struct WindowSearch {
    DWORD pid;
    const char* className;
    bool visibleOnly;
    std::vector<HWND> found;
};

// Returns TRUE in every case, since FALSE would end the enumeration before all windows were seen.
static BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
    WindowSearch* search = (WindowSearch*)param;
    if (WindowProcessId(window) != search->pid) return TRUE;
    if (search->visibleOnly && !IsWindowVisible(window)) return TRUE;
    if (search->className) {
        char name[64];
        if (!GetClassNameA(window, name, sizeof name) || strcmp(name, search->className)) return TRUE;
    }
    search->found.push_back(window);
    return TRUE;
}

// Hidden dialogs are included, unlike in VisibleWindowsOf.
std::vector<HWND> DialogsOf(DWORD pid) {
    WindowSearch search = {pid, "#32770", false, {}};
    EnumWindows(CollectWindow, (LPARAM)&search);
    return search.found;
}

std::vector<HWND> VisibleWindowsOf(DWORD pid) {
    WindowSearch search = {pid, NULL, true, {}};
    EnumWindows(CollectWindow, (LPARAM)&search);
    return search.found;
}

// Not limited to one process, unlike the searches that take a pid.
std::vector<HWND> TopWindowsOfClass(const char* className) {
    std::vector<HWND> found;
    HWND window = NULL;
    while ((window = FindWindowExA(NULL, window, className, NULL)) != NULL) found.push_back(window);
    return found;
}

// Asks by message, because GetWindowText does not fetch the text of a control in another process.
// The system carries the WM_GETTEXT buffer across the process boundary, so a local one will do. A
// null window, no answer and an empty text all give an empty string.
std::string WindowText(HWND window) {
    LRESULT length = 0;
    if (!window || !SendWithTimeout(window, WM_GETTEXTLENGTH, 0, 0, &length) || length < 0)
        return std::string();
    std::vector<char> buffer(length + 2, '\0');
    LRESULT copied = 0;
    if (!SendWithTimeout(window, WM_GETTEXT, buffer.size(), (LPARAM)buffer.data(), &copied))
        return std::string();
    // WM_GETTEXTLENGTH may report more than the text really has, so the number of characters
    // copied decides the length.
    return std::string(buffer.data(), copied > 0 ? (size_t)copied : 0);
}

// A control that does not exist gives the same empty string as one without text.
std::string ControlText(HWND dialog, int controlId) {
    return WindowText(GetDlgItem(dialog, controlId));
}

// Sets the text by message, without key strokes; TypeIntoControl does it through the keyboard.
bool SetControlText(HWND dialog, int controlId, const std::string& text) {
    HWND control = GetDlgItem(dialog, controlId);
    LRESULT result = 0;
    return control && SendWithTimeout(control, WM_SETTEXT, 0, (LPARAM)text.c_str(), &result) &&
           result;
}

bool WaitForControlText(HWND dialog, int controlId, const std::string& text, int timeoutMs) {
    return WaitFor([&] { return ControlText(dialog, controlId) == text; }, timeoutMs);
}

bool ControlEnabled(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    return control && IsWindowEnabled(control);
}

// A button pressed in a dialog that is not yet active loses the press: the
// activation moves the focus back to the dialog's control, which ends the
// button's capture between its button-down and button-up.
bool WaitUntilActive(HWND window) {
    DWORD thread = GetWindowThreadProcessId(window, NULL);
    return WaitFor([&] {
        // GetActiveWindow and GetFocus know only the calling thread's own windows, so the state of
        // the other program's thread is read with GetGUIThreadInfo. The system may refuse
        // SetForegroundWindow, hence a new request at each poll.
        GUITHREADINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(thread, &info) && info.hwndActive == window) return true;
        SetForegroundWindow(window);
        return false;
    }, 5000);
}

bool ClickButton(HWND dialog, int controlId) {
    HWND button = GetDlgItem(dialog, controlId);
    if (!button) return false;
    WaitUntilActive(GetAncestor(dialog, GA_ROOT));
    // Posted, not sent: a button that opens a modal dialog would not answer until that dialog
    // closes, and a send would time out. True therefore means that the click was queued, and the
    // caller waits for its effect.
    return PostMessageA(button, BM_CLICK, 0, 0) != 0;
}

// Posted for the same reason as in ClickButton. The zero in the high word marks the command as
// coming from a menu.
bool PostCommand(HWND window, int commandId) {
    return PostMessageA(window, WM_COMMAND, MAKEWPARAM(commandId, 0), 0) != 0;
}

bool PaintNow(HWND window) {
    if (!RedrawWindow(window, NULL, NULL,
                      RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW))
        return false;
    // The paint messages were sent; this returns once they are handled.
    DWORD_PTR ignored = 0;
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored) != 0;
}

// NULL stands both for a thread without a focused window and for a thread whose state cannot be
// read.
HWND FocusedWindow(HWND window) {
    GUITHREADINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info)) return NULL;
    return info.hwndFocus;
}

bool WaitForFocus(HWND control, int timeoutMs) {
    DWORD thread = GetWindowThreadProcessId(control, NULL);
    return WaitFor([&] {
        GUITHREADINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(thread, &info) && info.hwndFocus == control;
    }, timeoutMs);
}

// With TRUE as its last parameter, WM_NEXTDLGCTL takes the control's handle and lets the dialog
// manager move the focus, which also keeps the default button in step. A bare SetFocus would not
// do that.
bool FocusControl(HWND dialog, int controlId) {
    HWND control = GetDlgItem(dialog, controlId);
    if (!control || !PostMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)control, TRUE)) return false;
    // The focus moves when the program handles the message.
    return WaitForFocus(control, 3000);
}

bool ClickTitleBarButton(HWND window, int hitCode) {
    RECT rect = WindowRect(window);
    // The caption area to scan: the title bar plus the sizing frame, taken twice to leave some
    // slack.
    int captionBottom = rect.top + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    // The button's extent: the points of the right half of the caption area
    // that hit-test as the button.
    int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
    for (int y = rect.top; y < captionBottom; y += 2) {
        for (int x = rect.right - 1; x > (rect.left + rect.right) / 2; x -= 2) {
            LRESULT hit = 0;
            // WM_NCHITTEST takes screen coordinates and answers with the part of the window at
            // that point. The scan goes in steps of two pixels to halve the messages in each
            // direction.
            if (!SendWithTimeout(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), &hit)) return false;
            if (hit != hitCode) continue;
            if (x < left) left = x;
            if (x > right) right = x;
            if (y < top) top = y;
            if (y > bottom) bottom = y;
        }
    }
    // No hit leaves left at INT_MAX and right at INT_MIN. Otherwise the middle of the extent is
    // clicked: hits from 950 to 980 across and 6 to 24 down give the point 965, 15.
    if (left > right) return false;
    if (!BringToForeground(GetAncestor(window, GA_ROOT))) return false;
    return MouseClickAt((left + right) / 2, (top + bottom) / 2);
}

bool IsMinimized(HWND window) { return IsIconic(window) != 0; }
bool IsShown(HWND window) { return IsWindowVisible(window) != 0; }

// A window that is gone gives a rectangle of zeros.
RECT WindowRect(HWND window) {
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    return rect;
}

// GetClientRect starts at 0, 0, so both corners are moved by the client area's place on the
// screen. An area of 300 by 200 placed at 50, 80 gives 50, 80, 350, 280.
RECT ClientRectOnScreen(HWND window) {
    RECT rect = {0, 0, 0, 0};
    GetClientRect(window, &rect);
    POINT topLeft = {rect.left, rect.top}, bottomRight = {rect.right, rect.bottom};
    ClientToScreen(window, &topLeft);
    ClientToScreen(window, &bottomRight);
    RECT out = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    return out;
}

// ---- Message boxes ---------------------------------------------------------

// A message box is a dialog whose text sits in the static control 0xFFFF.
// A message box has its text in static 0xFFFF and nothing to type into;
// the second test tells it from a dialog whose labels carry that id too.
static bool IsMessageBox(HWND dialog) {
    if (GetDlgItem(dialog, 0xFFFF) == NULL) return false;
    return FindWindowExA(dialog, NULL, "Edit", NULL) == NULL;
}

// Walks through all dialogs with the caption instead of taking the first, because an ordinary
// dialog of the same program can carry that caption too.
HWND WaitForMessageBox(DWORD pid, const char* caption, int timeoutMs) {
    HWND found = NULL;
    WaitFor([&] {
        HWND window = NULL;
        while ((window = FindWindowExA(NULL, window, "#32770", caption)) != NULL) {
            if (WindowProcessId(window) == pid && IsMessageBox(window) && IsWindowVisible(window)) {
                found = window;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

MessageBoxInfo ReadMessageBox(HWND box) {
    MessageBoxInfo info;
    info.window = box;
    info.owner = GetWindow(box, GW_OWNER);
    info.caption = WindowText(box);
    info.text = WindowText(GetDlgItem(box, 0xFFFF));
    // IDOK to IDCONTINUE spans the standard button ids, so the buttons are listed in the order of
    // their ids, not of their places in the box.
    for (int id = IDOK; id <= IDCONTINUE; ++id) {
        HWND button = GetDlgItem(box, id);
        if (button && IsWindowVisible(button)) info.buttons.push_back(id);
    }
    // The icon is a static control of its own beside the text.
    info.hasIcon = false;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[32];
        if (GetClassNameA(child, name, sizeof name) && !_stricmp(name, "Static") &&
            GetDlgCtrlID(child) != 0xFFFF && IsWindowVisible(child) &&
            SendOrZero(child, STM_GETICON, 0, 0) != 0)
            info.hasIcon = true;
    }
    return info;
}

// Waits until the box is gone, so that a following WaitForMessageBox cannot find this one again.
bool AnswerMessageBox(HWND box, int buttonId) {
    return ClickButton(box, buttonId) && WaitForWindowGone(box);
}

// ---- Menus -----------------------------------------------------------------

// GetMenuState cannot read another process's menu under Wine, so the probe
// library is loaded into the program and asked from a thread started there.
static std::string ThisDirectory() {
    // A null module stands for the driver's own program file; RunMenuProbe expects the probe
    // library beside it.
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    std::string dir(path, length);
    size_t cut = dir.find_last_of("\\/");
    return cut == std::string::npos ? std::string(".") : dir.substr(0, cut);
}

// The base address of a module of the process, found by its file name.
static char* RemoteModuleBase(DWORD pid, const char* moduleName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return NULL;
    char* base = NULL;
    MODULEENTRY32 module;
    // Module32First fails unless the size is filled in beforehand.
    module.dwSize = sizeof module;
    for (BOOL more = Module32First(snapshot, &module); more; more = Module32Next(snapshot, &module)) {
        if (!_stricmp(module.szModule, moduleName)) {
            base = (char*)module.modBaseAddr;
            break;
        }
    }
    CloseHandle(snapshot);
    return base;
}

// The same walk as in RemoteModuleBase, but it gives the file the module was loaded from, which
// tells apart copies of one library in different directories. Empty when the module is not loaded
// or the process cannot be read.
std::string ModulePathOf(DWORD pid, const char* moduleName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return std::string();
    std::string path;
    MODULEENTRY32 module;
    module.dwSize = sizeof module;
    for (BOOL more = Module32First(snapshot, &module); more; more = Module32Next(snapshot, &module)) {
        if (!_stricmp(module.szModule, moduleName)) {
            path = module.szExePath;
            break;
        }
    }
    CloseHandle(snapshot);
    return path;
}

// Runs function (an address in the process) with the argument there.
static bool RunRemoteThread(HANDLE process, void* function, void* argument) {
    // function has to fit a thread routine: one pointer-sized argument, with code and argument
    // both in the target process. The result says that the thread ended in time, not what the
    // function returned.
    HANDLE thread = CreateRemoteThread(process, NULL, 0, (LPTHREAD_START_ROUTINE)function,
                                       argument, 0, NULL);
    if (!thread) return false;
    bool done = WaitForSingleObject(thread, SendTimeoutMs) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return done;
}

// The address in process pid of a function of a module, given that the same
// module is loaded here too: the offset from the module's base is the same.
static char* RemoteFunction(DWORD pid, HMODULE localModule, const char* moduleName,
                            const char* functionName) {
    char* local = (char*)GetProcAddress(localModule, functionName);
    char* remoteBase = RemoteModuleBase(pid, moduleName);
    if (!local || !remoteBase) return NULL;
    // With the function at 0x10001200 in a module at 0x10000000 here, and the module at 0x20000000
    // there, the result is 0x20001200. This holds only when both processes have loaded the same
    // build of the module.
    return remoteBase + (local - (char*)localModule);
}

static bool LoadMenuProbeInto(DWORD pid, HANDLE process, const std::string& probePath) {
    // Once loaded, the library stays in the program, so later probes skip the loading.
    if (RemoteModuleBase(pid, MenuProbeLibraryName)) return true;
    char* loadLibrary = RemoteFunction(pid, GetModuleHandleA("kernel32.dll"), "kernel32.dll",
                                       "LoadLibraryA");
    if (!loadLibrary) return false;
    // LoadLibraryA takes a single pointer and so can serve as a thread routine, but the path must
    // lie in the memory of the process that runs it. The extra byte is the terminator.
    void* remotePath = VirtualAllocEx(process, NULL, probePath.size() + 1,
                                      MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remotePath) return false;
    SIZE_T written = 0;
    bool ok = WriteProcessMemory(process, remotePath, probePath.c_str(), probePath.size() + 1,
                                 &written) &&
              RunRemoteThread(process, loadLibrary, remotePath);
    VirtualFreeEx(process, remotePath, 0, MEM_RELEASE);
    // The finished thread does not tell whether the library was accepted, so the module list is
    // asked again.
    return ok && RemoteModuleBase(pid, MenuProbeLibraryName) != NULL;
}

// Runs a function of the menu probe inside process pid on a copy of the
// request placed there, and reads the request back.
static bool RunMenuProbe(DWORD pid, const char* functionName, void* request, SIZE_T size) {
    std::string probePath = JoinPath(ThisDirectory(), MenuProbeLibraryName);
    // The driver loads the library only to work out the function's offset for RemoteFunction; the
    // static keeps it loaded for later calls.
    static HMODULE localProbe = NULL;
    if (!localProbe) localProbe = LoadLibraryA(probePath.c_str());
    if (!localProbe) return false;
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                     PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE,
                                 FALSE, pid);
    if (!process) return false;
    char* function = NULL;
    if (LoadMenuProbeInto(pid, process, probePath))
        function = RemoteFunction(pid, localProbe, MenuProbeLibraryName, functionName);
    void* remote = function ? VirtualAllocEx(process, NULL, size, MEM_COMMIT | MEM_RESERVE,
                                             PAGE_READWRITE)
                            : NULL;
    SIZE_T moved = 0;
    // The request travels as plain bytes, in and back out, so it may hold window and menu handles
    // but no pointers into the driver's memory. The chain stops at the first step that fails.
    bool ok = remote && WriteProcessMemory(process, remote, request, size, &moved) &&
              RunRemoteThread(process, function, remote) &&
              ReadProcessMemory(process, remote, request, size, &moved);
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    return ok;
}

// The state of the item with commandId in menu, or in the window's own menu
// when menu is null; -1 when there is none.
static int ProbeMenuItemState(HWND window, HMENU menu, int commandId) {
    // The state is preset to -1, so a probe that writes nothing there counts as finding no item.
    MenuProbeRequest request = {window, menu, (UINT)commandId, (UINT)-1};
    if (!RunMenuProbe(WindowProcessId(window), MenuProbeFunctionName, &request, sizeof request))
        return -1;
    return request.state == (UINT)-1 ? -1 : (int)request.state;
}

int MenuItemState(HWND window, int commandId) {
    return ProbeMenuItemState(window, NULL, commandId);
}

HWND FindPopupMenu(DWORD pid) {
    for (HWND window : VisibleWindowsOf(pid)) {
        char name[16] = {};
        GetClassNameA(window, name, sizeof name);
        // #32768 is the system's class for menu windows. When a submenu is open as well, the first
        // one enumerated is returned.
        if (!strcmp(name, "#32768")) return window;
    }
    return NULL;
}

HWND WaitForPopupMenu(DWORD pid, int timeoutMs) {
    HWND popup = NULL;
    WaitFor([&] { return (popup = FindPopupMenu(pid)) != NULL; }, timeoutMs);
    return popup;
}

int PopupMenuItemState(HWND popup, int commandId) {
    LRESULT menu = 0;
    // A popup menu is not the menu of its window in the sense of GetMenu, so the window is asked
    // for the handle with MN_GETHMENU.
    if (!SendWithTimeout(popup, MN_GETHMENU, 0, 0, &menu) || !menu) return -1;
    return ProbeMenuItemState(popup, (HMENU)menu, commandId);
}

bool MenuItemChecked(HWND window, int commandId) {
    int state = MenuItemState(window, commandId);
    // -1 has all bits set and would pass for checked, so it is ruled out before the mask. False
    // can therefore also mean that there is no such item, here and in MenuItemGrayed.
    return state != -1 && (state & MF_CHECKED);
}

bool MenuItemGrayed(HWND window, int commandId) {
    int state = MenuItemState(window, commandId);
    return state != -1 && (state & MF_GRAYED);
}

bool PopupMenuOpen(DWORD pid) {
    return FindPopupMenu(pid) != NULL;
}

// The probe returns texts, ids and states in arrays inside the request itself, so they come back
// with its bytes. items is left alone on failure.
bool ReadPopupMenu(HWND popup, std::vector<PopupMenuItem>* items) {
    PopupProbeRequest request;
    memset(&request, 0, sizeof request);
    request.popup = popup;
    if (!RunMenuProbe(WindowProcessId(popup), PopupProbeFunctionName, &request, sizeof request) ||
        request.count < 0)
        return false;
    items->clear();
    for (int i = 0; i < request.count; ++i) {
        PopupMenuItem item;
        item.text = request.texts[i];
        item.id = request.ids[i];
        item.grayed = (request.states[i] & MF_GRAYED) != 0;
        items->push_back(item);
    }
    return true;
}

// ---- The list view of another process -------------------------------------

// A block of memory in the program's address space for the list view's
// structures: a local pointer means nothing there.
struct RemoteBlock {
    HANDLE process;
    char* address;
    size_t size;
};

// After false there is nothing to release, and CloseRemoteBlock must not be called, as process may
// still hold a handle closed here. After true the caller owes that call.
static bool OpenRemoteBlock(HWND window, size_t size, RemoteBlock* block) {
    block->process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE,
                                 WindowProcessId(window));
    block->address = NULL;
    block->size = size;
    if (!block->process) return false;
    block->address = (char*)VirtualAllocEx(block->process, NULL, size, MEM_COMMIT | MEM_RESERVE,
                                           PAGE_READWRITE);
    if (!block->address) {
        CloseHandle(block->process);
        return false;
    }
    return true;
}

// The memory goes first, since freeing it needs the process handle. MEM_RELEASE requires a size of
// 0 and frees the whole allocation.
static void CloseRemoteBlock(RemoteBlock* block) {
    if (block->address) VirtualFreeEx(block->process, block->address, 0, MEM_RELEASE);
    if (block->process) CloseHandle(block->process);
    block->address = NULL;
    block->process = NULL;
}

// Offsets are in bytes from the start of the block. Neither this nor ReadRemote compares them with
// the block's size, so the caller has to allocate enough.
static bool WriteRemote(RemoteBlock* block, size_t offset, const void* data, size_t size) {
    SIZE_T written = 0;
    return WriteProcessMemory(block->process, block->address + offset, data, size, &written) &&
           written == size;
}

static bool ReadRemote(RemoteBlock* block, size_t offset, void* data, size_t size) {
    SIZE_T read = 0;
    return ReadProcessMemory(block->process, block->address + offset, data, size, &read) &&
           read == size;
}

int ListRowCount(HWND list) { return (int)SendOrZero(list, LVM_GETITEMCOUNT, 0, 0); }

// Row and mask travel in the message parameters themselves, so no remote memory is needed.
bool ListRowSelected(HWND list, int row) {
    return (SendOrZero(list, LVM_GETITEMSTATE, row, LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

int ListSelectedCount(HWND list) { return (int)SendOrZero(list, LVM_GETSELECTEDCOUNT, 0, 0); }

int ListFocusedRow(HWND list) {
    // The search starts before the first row with -1, and the list view answers -1 when no row has
    // the focus; the preset covers a list that does not answer.
    LRESULT row = -1;
    if (!SendWithTimeout(list, LVM_GETNEXTITEM, (WPARAM)-1, MAKELPARAM(LVNI_FOCUSED, 0), &row))
        return -1;
    return (int)row;
}

// The count is asked first, so no selection and a selection of several rows both give -1.
int ListOnlySelectedRow(HWND list) {
    if (ListSelectedCount(list) != 1) return -1;
    int rows = ListRowCount(list);
    for (int row = 0; row < rows; ++row)
        if (ListRowSelected(list, row)) return row;
    return -1;
}

std::string ListCellText(HWND list, int row, int column) {
    const size_t textSize = 1024;
    RemoteBlock block;
    // One block holds both parts: the LVITEMA at offset 0 and the text buffer right behind it.
    if (!OpenRemoteBlock(list, sizeof(LVITEMA) + textSize, &block)) return std::string();
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.iSubItem = column;
    // An address in the program's memory, as the list view follows this pointer there; it must not
    // be used in the driver.
    item.pszText = block.address + sizeof(LVITEMA);
    item.cchTextMax = (int)textSize;
    char text[textSize + 1];
    // Starting empty makes any failure below return an empty string. The zero at the very end
    // closes the text even if the remote buffer comes back full.
    text[0] = '\0';
    text[textSize] = '\0';
    LRESULT length = 0;
    if (WriteRemote(&block, 0, &item, sizeof item) &&
        SendWithTimeout(list, LVM_GETITEMTEXTA, row, (LPARAM)block.address, &length)) {
        ReadRemote(&block, sizeof(LVITEMA), text, textSize);
    }
    CloseRemoteBlock(&block);
    return std::string(text);
}

// data is written only on success, so that a stored value of 0 can be told from a failed query.
bool ListRowData(HWND list, int row, LPARAM* data) {
    RemoteBlock block;
    if (!OpenRemoteBlock(list, sizeof(LVITEMA), &block)) return false;
    LVITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = LVIF_PARAM;
    item.iItem = row;
    LRESULT ok = 0;
    bool done = WriteRemote(&block, 0, &item, sizeof item) &&
                SendWithTimeout(list, LVM_GETITEMA, 0, (LPARAM)block.address, &ok) && ok &&
                ReadRemote(&block, 0, &item, sizeof item);
    CloseRemoteBlock(&block);
    if (done) *data = item.lParam;
    return done;
}

bool SetListRowSelected(HWND list, int row, bool selected) {
    RemoteBlock block;
    if (!OpenRemoteBlock(list, sizeof(LVITEMA), &block)) return false;
    LVITEMA item;
    memset(&item, 0, sizeof item);
    // The mask limits the change to the selection bit, so the row keeps its focus and other
    // states.
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    LRESULT ok = 0;
    bool done = WriteRemote(&block, 0, &item, sizeof item) &&
                SendWithTimeout(list, LVM_SETITEMSTATE, row, (LPARAM)block.address, &ok) && ok;
    CloseRemoteBlock(&block);
    return done;
}

// For messages that fill a RECT in the program's memory. left is the input some of them read from
// that RECT: LVM_GETITEMRECT takes the wanted part from it, while HDM_GETITEMRECT needs nothing
// and gets 0.
static bool RemoteRect(HWND window, UINT message, WPARAM w, LONG left, RECT* rect) {
    RemoteBlock block;
    if (!OpenRemoteBlock(window, sizeof(RECT), &block)) return false;
    RECT request = {left, 0, 0, 0};
    LRESULT ok = 0;
    bool done = WriteRemote(&block, 0, &request, sizeof request) &&
                SendWithTimeout(window, message, w, (LPARAM)block.address, &ok) && ok &&
                ReadRemote(&block, 0, rect, sizeof *rect);
    CloseRemoteBlock(&block);
    return done;
}

bool ListRowRect(HWND list, int row, RECT* rect) {
    return RemoteRect(list, LVM_GETITEMRECT, row, LVIR_BOUNDS, rect);
}

bool ListRowInView(HWND list, int row) {
    RECT rect, client, header;
    if (!ListRowRect(list, row, &rect) || !GetClientRect(list, &client)) return false;
    // The rows scroll under the header, which covers the top of the client area.
    HWND headerWindow = ListHeader(list);
    if (!headerWindow || !GetWindowRect(headerWindow, &header)) return false;
    // The whole row has to be visible. With a header 24 pixels high and a client area of 300, a
    // row from 24 to 41 is in view, and one from 290 to 307 is not.
    return rect.top >= header.bottom - header.top && rect.bottom <= client.bottom;
}

int ListColumnWidth(HWND list, int column) {
    return (int)SendOrZero(list, LVM_GETCOLUMNWIDTH, column, 0);
}

bool SetListColumnWidth(HWND list, int column, int width) {
    return SendOrZero(list, LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0)) != 0;
}

// Returns the format bits of the column's header, which include the alignment and the sort arrow,
// or -1 on failure. The header is a window of its own, so the block and the message are for it and
// not for the list.
int ListHeaderFormat(HWND list, int column) {
    HWND header = ListHeader(list);
    RemoteBlock block;
    if (!header || !OpenRemoteBlock(header, sizeof(HDITEMA), &block)) return -1;
    HDITEMA item;
    memset(&item, 0, sizeof item);
    item.mask = HDI_FORMAT;
    LRESULT ok = 0;
    bool done = WriteRemote(&block, 0, &item, sizeof item) &&
                SendWithTimeout(header, HDM_GETITEMA, column, (LPARAM)block.address, &ok) && ok &&
                ReadRemote(&block, 0, &item, sizeof item);
    CloseRemoteBlock(&block);
    return done ? item.fmt : -1;
}

// Window handles are valid across processes, so the answer can be used here directly. Null when
// the list has no header or does not answer.
HWND ListHeader(HWND list) { return (HWND)SendOrZero(list, LVM_GETHEADER, 0, 0); }

// The rectangle is in the header's client coordinates, so clicks on it must name the header as
// their window, as ClickListHeader does.
bool ListHeaderItemRect(HWND list, int column, RECT* rect) {
    HWND header = ListHeader(list);
    return header && RemoteRect(header, HDM_GETITEMRECT, column, 0, rect);
}

// Reads cell by cell, each with a block and a message of its own, so the time grows with rows
// times columns, and a list that changes meanwhile can give a mixture.
std::vector<Row> ListRows(HWND list, int columns) {
    std::vector<Row> rows;
    int count = ListRowCount(list);
    for (int r = 0; r < count; ++r) {
        Row row;
        for (int c = 0; c < columns; ++c) row.push_back(ListCellText(list, r, c));
        rows.push_back(row);
    }
    return rows;
}

// The last click of the mouse, so that two separate clicks at one place are
// not taken for a double-click.
static POINT lastClickPoint = {-100000, -100000};
// In GetTickCount milliseconds; set just before the input of a left click is sent and reset to 0
// by a drag.
static DWORD lastClickTime = 0;

static bool WouldPairWithLastClick(POINT point) {
    // The subtraction is unsigned, so the span between two clicks stays right when the tick count
    // wraps. The 50 ms are a margin over the system's double-click time: at 500 ms, a click up to
    // 550 ms after the last one and close to it counts as a pair.
    return (int)(GetTickCount() - lastClickTime) <= (int)GetDoubleClickTime() + 50 &&
           abs(point.x - lastClickPoint.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
           abs(point.y - lastClickPoint.y) <= GetSystemMetrics(SM_CYDOUBLECLK);
}

// A point inside area (client coordinates of window), in screen
// coordinates: its centre or, when a click there would complete a
// double-click with the last click, beside it. When there is no room to
// step aside, the double-click time is let pass.
static bool PickClickPoint(HWND window, RECT area, POINT* picked) {
    int step = GetSystemMetrics(SM_CXDOUBLECLK) + 2;
    int centreX = (area.left + area.right) / 2, centreY = (area.top + area.bottom) / 2;
    // Each step is wider than the distance that WouldPairWithLastClick compares. With
    // SM_CXDOUBLECLK at 4 the step is 6, and an area from 0 to 100 offers 50, 56, 44, 62 and 38.
    // If the last click was at 50 a moment ago, 56 is taken.
    const int offsets[] = {0, step, -step, 2 * step, -2 * step};
    for (int offset : offsets) {
        POINT point = {centreX + offset, centreY};
        // In a narrow area only the centre may pass, and then the wait below separates the clicks.
        if (point.x <= area.left || point.x >= area.right) continue;
        if (!ClientToScreen(window, &point)) return false;
        if (!WouldPairWithLastClick(point)) {
            *picked = point;
            return true;
        }
    }
    WaitFor([&] { return (int)(GetTickCount() - lastClickTime) > (int)GetDoubleClickTime() + 50; },
            2000);
    POINT point = {centreX, centreY};
    if (!ClientToScreen(window, &point)) return false;
    *picked = point;
    return true;
}

// Clicks inside area (client coordinates of window), in front.
static bool ClickInWindow(HWND window, RECT area, int clicks, bool ctrl) {
    HWND top = GetAncestor(window, GA_ROOT);
    POINT point;
    // The window comes to the front first, as the input goes to whatever lies under the pointer.
    if (!BringToForeground(top) || !PickClickPoint(window, area, &point)) return false;
    return MouseClickAt(point.x, point.y, clicks, ctrl);
}

static bool MouseCaptured(HWND window);
static INPUT MouseButton(DWORD flags);

// A click whose two halves the window is seen to handle: the button goes
// down, the window takes the mouse (as buttons and headers do while
// pressed), the button comes up, the window lets the mouse go. Input sent
// afterwards can then not fall into the press.
static bool ClickSeenBy(HWND window, RECT area) {
    HWND top = GetAncestor(window, GA_ROOT);
    POINT point;
    if (!BringToForeground(top) || !PickClickPoint(window, area, &point)) return false;
    if (!SetCursorPos(point.x, point.y)) return false;
    lastClickPoint = point;
    lastClickTime = GetTickCount();
    INPUT down = MouseButton(MOUSEEVENTF_LEFTDOWN), up = MouseButton(MOUSEEVENTF_LEFTUP);
    if (SendInput(1, &down, sizeof(INPUT)) != 1) return false;
    // A press that was not seen is not given up here: the button is down and must come up in any
    // case, or later input would meet a held button.
    bool pressed = WaitFor([&] { return MouseCaptured(window); }, 3000);
    if (SendInput(1, &up, sizeof(INPUT)) != 1) return false;
    if (!pressed) fprintf(stderr, "driver: the press was not seen taking the mouse\n");
    return WaitForMouseReleased(window, 5000);
}

bool ClickListHeader(HWND list, int column) {
    RECT rect;
    HWND header = ListHeader(list);
    if (!header || !ListHeaderItemRect(list, column, &rect)) return false;
    return ClickSeenBy(header, rect);
}

// The part of a row that lies in its first column, where a click hits the row.
static bool ListRowTarget(HWND list, int row, RECT* rect) {
    if (!ListRowRect(list, row, rect)) return false;
    int width = ListColumnWidth(list, 0);
    // A row from 0 to 600 with a first column of 120 is cut to 0 to 120. A column width of 0,
    // which also stands for no answer, leaves the full row.
    if (width > 0 && rect->left + width < rect->right) rect->right = rect->left + width;
    return true;
}

// The empty part of the list below its last row, in client coordinates.
static bool AreaBelowRows(HWND list, RECT* area) {
    RECT client;
    GetClientRect(list, &client);
    *area = client;
    // Stays within 200 pixels of the left edge. Without rows the lowest 40 pixels serve as the
    // target.
    area->right = client.left + 200 < client.right ? client.left + 200 : client.right;
    area->top = client.bottom - 40;
    int count = ListRowCount(list);
    RECT last;
    if (count > 0 && ListRowRect(list, count - 1, &last)) {
        // With a client height of 300 and the last row ending at 200, the area runs from 204 to
        // 300. A last row ending at 290 leaves too little room and gives false.
        if (last.bottom + 10 >= client.bottom) return false;   // no empty area to hit
        area->top = last.bottom + 4;
    }
    return true;
}

// Compared as a whole by ClickListRow. If rows are added or removed meanwhile, the lengths differ
// and the comparison fails.
static std::vector<bool> ListSelection(HWND list) {
    std::vector<bool> selected;
    int rows = ListRowCount(list);
    for (int row = 0; row < rows; ++row) selected.push_back(ListRowSelected(list, row));
    return selected;
}

bool ClickListRow(HWND list, int row, bool ctrl) {
    // The whole selection a person expects to see afterwards: the row alone,
    // or with ctrl the one row turned over and the others as they were.
    const std::vector<bool> before = ListSelection(list);
    // A row out of range fails before any input is sent.
    if (row < 0 || row >= (int)before.size()) return false;
    // With three rows and row 0 selected, a plain click on row 2 expects only row 2; with ctrl it
    // expects rows 0 and 2. A ctrl click on row 0 expects none.
    std::vector<bool> expected = ctrl ? before : std::vector<bool>(before.size(), false);
    expected[row] = ctrl ? !before[row] : true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        RECT rect;
        if (!ListRowTarget(list, row, &rect) || !ClickInWindow(list, rect, 1, ctrl)) return false;
        // Input is handled after messages posted later, so wait for its
        // effect before the caller posts anything.
        bool done = WaitFor([&] { return ListSelection(list) == expected; }, 5000);
        // The list holds the mouse from the button-down until it has seen the
        // button-up; input sent before that may be taken by its drag detection.
        if (!WaitForMouseReleased(list, 5000)) return false;
        if (done) return true;
        // A Ctrl+click that the program saw without its Ctrl (the modifier
        // let go by the window system meanwhile) selected the row alone: put
        // the selection back and click again, as a person would.
        if (!ctrl) return false;
        fprintf(stderr, "driver: Ctrl+click on row %d landed without Ctrl; clicking again\n", row);
        for (size_t i = 0; i < before.size(); ++i) SetListRowSelected(list, (int)i, before[i]);
        if (!WaitFor([&] { return ListSelection(list) == before; }, 5000)) return false;
    }
    return false;
}

bool ClickBelowRows(HWND list) {
    RECT area;
    if (!AreaBelowRows(list, &area) || !ClickInWindow(list, area, 1, false)) return false;
    return WaitFor([&] { return ListSelectedCount(list) == 0; }, 5000);
}

// Sends both clicks in one go and does not wait for their effect, as that depends on the program;
// the same holds for DoubleClickBelowRows.
bool DoubleClickListRow(HWND list, int row) {
    RECT rect;
    return ListRowTarget(list, row, &rect) && ClickInWindow(list, rect, 2, false);
}

bool DoubleClickBelowRows(HWND list) {
    RECT area;
    return AreaBelowRows(list, &area) && ClickInWindow(list, area, 2, false);
}

// ---- Real input ------------------------------------------------------------

bool BringToForeground(HWND window, int timeoutMs) {
    if (GetForegroundWindow() == window) return true;
    return WaitFor([&] {
        // window must be a top-level window, since GetForegroundWindow returns no other kind;
        // callers inside a dialog pass its GA_ROOT ancestor. SetForegroundWindow may be refused,
        // so only the window really in front counts.
        if (GetForegroundWindow() == window) return true;
        SetForegroundWindow(window);
        return GetForegroundWindow() == window;
    }, timeoutMs);
}

// The arrow and editing keys share scan codes with the numeric keypad, and the extended flag tells
// them apart. Without it Home would look like the keypad's 7 key.
static bool IsExtendedKey(WORD vk) {
    switch (vk) {
    case VK_DELETE: case VK_INSERT: case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_APPS:
        return true;
    default:
        return false;
    }
}

static INPUT KeyEvent(WORD vk, bool up) {
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    // The scan code is filled in beside the virtual key, so that programs reading it from the key
    // message see a real one.
    input.ki.wScan = (WORD)MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (IsExtendedKey(vk) ? KEYEVENTF_EXTENDEDKEY : 0);
    return input;
}

static bool KeyDown(WORD vk) {
    // The high bit is the key's present state; the other bits are ignored.
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// Also used for mouse input. SendInput places the events in one unbroken run, so no other input
// gets between them. An empty list counts as sent, which makes calls without modifiers succeed.
static bool SendKeys(const std::vector<INPUT>& inputs) {
    if (inputs.empty()) return true;
    return SendInput((UINT)inputs.size(), (INPUT*)inputs.data(), sizeof(INPUT)) == inputs.size();
}

// Presses the modifiers and waits until they are seen held and stay so: the
// receiving program's window system can let them go again as it syncs its
// own keyboard state (on a focus change or the pointer entering a window),
// and a key or click sent then would arrive without them. Pressed again
// when that happens.
static bool HoldModifiers(const std::vector<WORD>& modifiers) {
    // After false some keys may still be down, so the caller has to call ReleaseModifiers in that
    // case too, as PressKey and MouseClickAt do.
    if (modifiers.empty()) return true;
    std::vector<INPUT> down;
    for (WORD modifier : modifiers) down.push_back(KeyEvent(modifier, false));
    auto allDown = [&] {
        for (WORD modifier : modifiers)
            if (!KeyDown(modifier)) return false;
        return true;
    };
    // A key already down is pressed again on the next attempt, which acts as a mere key repeat.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!SendKeys(down)) return false;
        if (!WaitFor(allDown, 2000)) continue;
        // Held through a few polls in a row, and the foreground program
        // idle in between, counts as held.
        HWND foreground = GetForegroundWindow();
        DWORD pid = 0;
        if (foreground) GetWindowThreadProcessId(foreground, &pid);
        HANDLE process = pid ? OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid) : NULL;
        bool held = true;
        for (int poll = 0; poll < 3 && held; ++poll) {
            if (process) WaitForInputIdle(process, 1000);
            Sleep(PollIntervalMs);
            held = allDown();
        }
        if (process) CloseHandle(process);
        if (held) return true;
        fprintf(stderr, "driver: a modifier key was let go before use; pressing it again\n");
    }
    return false;
}

static bool ReleaseModifiers(const std::vector<WORD>& modifiers) {
    std::vector<INPUT> up;
    // Counts down without taking the unsigned index below zero. The keys come up in the reverse
    // order of going down: Ctrl, Shift is released as Shift, Ctrl.
    for (size_t i = modifiers.size(); i-- > 0;) up.push_back(KeyEvent(modifiers[i], true));
    return SendKeys(up);
}

// A modifier of 0 means none. True says that the events were sent, not that the program has
// handled them.
bool PressKey(WORD vk, WORD modifier1, WORD modifier2) {
    std::vector<WORD> modifiers;
    if (modifier1) modifiers.push_back(modifier1);
    if (modifier2) modifiers.push_back(modifier2);
    if (!HoldModifiers(modifiers)) {
        ReleaseModifiers(modifiers);
        return false;
    }
    bool sent = SendKeys({KeyEvent(vk, false), KeyEvent(vk, true)});
    // ReleaseModifiers stands first so that it runs even when the key itself was not sent; the
    // other way round, && would skip it and leave the modifiers down.
    return ReleaseModifiers(modifiers) && sent;
}

bool TypeText(const std::string& text) {
    std::vector<INPUT> inputs;
    // Each byte becomes one Unicode character, so plain ASCII arrives as written, while a
    // multi-byte encoding would arrive as separate characters. The unsigned type keeps 0xE9 from
    // being widened to 0xFFE9.
    for (unsigned char c : text) {
        INPUT input;
        memset(&input, 0, sizeof input);
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = c;
        // With this flag wVk stays 0 and wScan carries the character itself, which makes the
        // typing independent of the keyboard layout.
        input.ki.dwFlags = KEYEVENTF_UNICODE;
        inputs.push_back(input);
        input.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    if (inputs.empty()) return true;
    return SendInput((UINT)inputs.size(), inputs.data(), sizeof(INPUT)) == inputs.size();
}

// Keys can go astray on a loaded machine (the focus still moving, a key
// lost), so a person's check is made: look at the field, and when it does
// not hold the text, select all of it and type again.
bool TypeIntoControl(HWND dialog, int controlId, const std::string& text) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!BringToForeground(GetAncestor(dialog, GA_ROOT)) || !FocusControl(dialog, controlId))
            continue;
        // Emptied first: a control that already held the text would pass the
        // wait below while the typed keys are still on their way.
        SendOrZero(GetDlgItem(dialog, controlId), EM_SETSEL, 0, -1);
        PressKey(VK_DELETE);   // the selection, all it held
        if (!WaitForControlText(dialog, controlId, "", 4000)) continue;
        TypeText(text);
        // The whole text has to match. If "abc" arrived as "ab", the wait runs out after four
        // seconds and the next attempt empties the field and types it afresh.
        if (WaitForControlText(dialog, controlId, text, 4000)) return true;
    }
    return false;
}

bool MouseClickAt(int screenX, int screenY, int clicks, bool ctrl) {
    // The coordinates are screen pixels. The result tells only that the input was sent.
    if (!SetCursorPos(screenX, screenY)) return false;
    // The pointer is over the window before Ctrl goes down, so that its
    // arrival cannot reset the key state under the held Ctrl.
    std::vector<WORD> modifiers;
    if (ctrl) modifiers.push_back(VK_CONTROL);
    if (!HoldModifiers(modifiers)) {
        ReleaseModifiers(modifiers);
        return false;
    }
    // Noted before sending, for the check in PickClickPoint of the next click.
    lastClickPoint.x = screenX;
    lastClickPoint.y = screenY;
    lastClickTime = GetTickCount();
    // All presses and releases go out in one batch, so two clicks fall well within the
    // double-click time.
    std::vector<INPUT> inputs;
    for (int i = 0; i < clicks; ++i) {
        INPUT input;
        memset(&input, 0, sizeof input);
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs.push_back(input);
        input.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        inputs.push_back(input);
    }
    bool sent = SendKeys(inputs);
    return ReleaseModifiers(modifiers) && sent;
}

bool RightClickListRow(HWND list, int row) {
    RECT rect;
    if (!ListRowTarget(list, row, &rect) || !BringToForeground(GetAncestor(list, GA_ROOT)))
        return false;
    // Aims at the middle of the first column. The last click is not recorded, since a right click
    // does not pair with a left one.
    POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    if (!ClientToScreen(list, &point) || !SetCursorPos(point.x, point.y)) return false;
    INPUT inputs[2];
    memset(inputs, 0, sizeof inputs);
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

static INPUT AbsoluteMove(int x, int y) {
    // Absolute moves use a scale of 65536 across the whole virtual screen, whose left and top can
    // be negative with several monitors. At a width of 1920, x = 100 gives 3414, which scales back
    // to 100; rounded down it would be 3413 and land on 99. The 64-bit product avoids overflow at
    // large coordinates.
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_MOUSE;
    // Rounded up, so that scaling back down lands on the pixel itself.
    input.mi.dx = (LONG)((((LONGLONG)(x - left)) * 65536 + width - 1) / width);
    input.mi.dy = (LONG)((((LONGLONG)(y - top)) * 65536 + height - 1) / height);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    return input;
}

static INPUT MouseButton(DWORD flags) {
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    return input;
}

static bool MouseCaptured(HWND window) {
    GUITHREADINFO info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    // Moving or sizing a window by its frame counts as well as an ordinary capture. Any window of
    // the same thread may be the one that holds the mouse.
    return GetGUIThreadInfo(GetWindowThreadProcessId(window, NULL), &info) &&
           (info.hwndCapture || (info.flags & GUI_INMOVESIZE));
}

// On success the button is still down at the target, so that the caller can look at the state
// during the drag; ReleaseMouse must follow.
bool PressMouseAndMove(HWND window, int fromX, int fromY, int toX, int toY) {
    if (!SetCursorPos(fromX, fromY)) return false;
    INPUT press[2] = {AbsoluteMove(fromX, fromY), MouseButton(MOUSEEVENTF_LEFTDOWN)};
    lastClickTime = 0;   // a drag never pairs into a double-click
    if (SendInput(2, press, sizeof(INPUT)) != 2) return false;
    // The moves count from where the window took the mouse: send them once
    // it has.
    if (!WaitFor([&] { return MouseCaptured(window); }, 5000)) return false;
    const int steps = 8;
    for (int i = 1; i <= steps; ++i) {
        // Multiplied before dividing, so the last step lands exactly on the target. From 100 to
        // 180 the moves go to 110, 120 and so on up to 180.
        INPUT move = AbsoluteMove(fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        if (SendInput(1, &move, sizeof(INPUT)) != 1) return false;
    }
    return true;
}

bool ReleaseMouse() {
    INPUT up = MouseButton(MOUSEEVENTF_LEFTUP);
    return SendInput(1, &up, sizeof(INPUT)) == 1;
}

bool DragMouse(HWND window, int fromX, int fromY, int toX, int toY) {
    return PressMouseAndMove(window, fromX, fromY, toX, toY) && ReleaseMouse();
}

bool WaitForMouseReleased(HWND window, int timeoutMs) {
    DWORD thread = GetWindowThreadProcessId(window, NULL);
    return WaitFor([&] {
        GUITHREADINFO info;
        memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        // This also holds before a press has been handled, so a caller that depends on the press
        // looks for the capture first, as ClickSeenBy does.
        return GetGUIThreadInfo(thread, &info) && !info.hwndCapture &&
               !(info.flags & (GUI_INMOVESIZE | GUI_INMENUMODE));
    }, timeoutMs);
}

// Gives the first screen point that hit-tests as hitCode. Each point tried costs one message to
// the window, which is why the search is kept to the frame.
bool FindHitPoint(HWND window, int hitCode, POINT* point) {
    RECT rect = WindowRect(window);
    // Search from the side where such a point lies, over the frame only.
    bool fromBottom = hitCode == HTBOTTOM || hitCode == HTBOTTOMLEFT || hitCode == HTBOTTOMRIGHT;
    bool fromRight = hitCode == HTRIGHT || hitCode == HTTOPRIGHT || hitCode == HTBOTTOMRIGHT;
    int height = rect.bottom - rect.top, width = rect.right - rect.left;
    for (int dy = 0; dy < height; ++dy) {
        int y = fromBottom ? rect.bottom - 1 - dy : rect.top + dy;
        // dy and dx count from the side searched. The first 40 rows are tried across the full
        // width, which covers a caption or a bottom edge; further rows only in their outer 12
        // pixels, enough for a side frame.
        bool frameRow = dy < 40;
        for (int dx = 0; dx < width; ++dx) {
            if (!frameRow && dx >= 12) break;
            int x = fromRight ? rect.right - 1 - dx : rect.left + dx;
            LRESULT hit = 0;
            if (!SendWithTimeout(window, WM_NCHITTEST, 0, MAKELPARAM(x, y), &hit)) return false;
            if (hit == hitCode) {
                point->x = x;
                point->y = y;
                return true;
            }
        }
    }
    return false;
}

// The primary monitor's area without the taskbar, or zeros when it cannot be read.
RECT WorkArea() {
    RECT area = {0, 0, 0, 0};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    return area;
}

// The clipboard may be held open by the program for a moment.
static bool OpenClipboardPatiently() {
    // After true the clipboard is locked for other programs until CloseClipboard, so each path of
    // a caller has to reach that call.
    return WaitFor([] { return OpenClipboard(NULL) != FALSE; }, 2000);
}

bool SetClipboardText(const std::string& text) {
    if (!OpenClipboardPatiently()) return false;
    EmptyClipboard();
    // Clipboard data has to be moveable global memory. The extra byte is the terminator that
    // CF_TEXT needs.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    bool ok = false;
    if (memory) {
        char* p = (char*)GlobalLock(memory);
        memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        ok = SetClipboardData(CF_TEXT, memory) != NULL;
        // Once SetClipboardData has succeeded the system owns the memory, and it must not be freed
        // here; only a refused block is still the driver's.
        if (!ok) GlobalFree(memory);
    }
    CloseClipboard();
    return ok;
}

bool ReadClipboard(ClipboardContents* contents) {
    contents->formats.clear();
    contents->sequence = GetClipboardSequenceNumber();
    if (!OpenClipboardPatiently()) return false;
    // The enumeration also yields formats the system derives from those really stored, such as
    // Unicode text from CF_TEXT.
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        ClipboardFormat entry;
        entry.id = format;
        char name[128];
        // Registered formats go by their own name. Other predefined ones have none and get their
        // number: format 13 becomes "#13".
        if (format == CF_TEXT)
            entry.name = "CF_TEXT";
        else if (GetClipboardFormatNameA(format, name, sizeof name) > 0)
            entry.name = name;
        else
            entry.name = "#" + std::to_string(format);
        HANDLE data = GetClipboardData(format);
        if (data) {
            // The size is that of the memory block, which can be larger than what was put in. A
            // size of 0 leaves the entry with empty data but still listed.
            SIZE_T size = GlobalSize(data);
            const char* bytes = size ? (const char*)GlobalLock(data) : NULL;
            if (bytes) {
                entry.data.assign(bytes, size);
                GlobalUnlock(data);
            }
        }
        contents->formats.push_back(entry);
    }
    CloseClipboard();
    return true;
}

// The pointer leads into formats, so it is valid only until the list changes, for example by the
// next ReadClipboard.
const ClipboardFormat* ClipboardContents::Find(const std::string& name) const {
    for (const ClipboardFormat& format : formats)
        if (format.name == name) return &format;
    return NULL;
}

std::string ClipboardContents::Text() const {
    const ClipboardFormat* text = Find("CF_TEXT");
    if (!text) return std::string();
    // c_str ends the copy at the first NUL, which drops the terminator and any padding of the
    // block.
    return std::string(text->data.c_str());
}

bool ClipboardEmpty() {
    if (!OpenClipboardPatiently()) return false;
    // A clipboard that cannot be opened in time has already returned false above, the same as one
    // that holds something.
    bool empty = CountClipboardFormats() == 0;
    CloseClipboard();
    return empty;
}

bool EmptyTheClipboard() {
    if (!OpenClipboardPatiently()) return false;
    bool emptied = EmptyClipboard() != FALSE;
    CloseClipboard();
    return emptied;
}

// ---- Registry --------------------------------------------------------------

const char SettingsKeyPath[] = "Software\\Nimbrook\\Nimbrook Hushcabinet\\1.x";

void DeleteSettingsKey() {
    // RegDeleteTree removes subkeys too, which RegDeleteKey alone would refuse. Results are
    // ignored, so a missing key is no error; the machine hive needs the rights to write there.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, SettingsKeyPath);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, SettingsKeyPath);
    RegDeleteTreeA(HKEY_CURRENT_USER, SettingsKeyPath);
    RegDeleteKeyA(HKEY_CURRENT_USER, SettingsKeyPath);
}

static bool QueryValue(HKEY hive, const char* name, std::string* data, DWORD* type) {
    HKEY key;
    if (RegOpenKeyExA(hive, SettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char buffer[4096];
    // A value larger than the buffer makes the query fail instead of being cut. data gets the
    // bytes as stored, including a string's terminator if there is one. type may be null.
    DWORD size = sizeof buffer, valueType = 0;
    LONG result = RegQueryValueExA(key, name, NULL, &valueType, (BYTE*)buffer, &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
    data->assign(buffer, size);
    if (type) *type = valueType;
    return true;
}

// Tests only the size of four bytes and hands the type back, so a caller can check whether the
// number was stored as a DWORD or as binary data.
bool ReadSettingNumber(HKEY hive, const char* name, int32_t* value, DWORD* type) {
    std::string data;
    if (!QueryValue(hive, name, &data, type) || data.size() != 4) return false;
    memcpy(value, data.data(), 4);
    return true;
}

bool ReadSettingString(HKEY hive, const char* name, std::string* value) {
    std::string data;
    DWORD type = 0;
    if (!QueryValue(hive, name, &data, &type) || type != REG_SZ) return false;
    // A registry string need not be stored with its terminator. Without one, find gives npos and
    // substr takes everything.
    size_t end = data.find('\0');
    *value = data.substr(0, end);
    return true;
}

static bool SetValue(HKEY hive, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    // Creates the key when it is missing and opens it otherwise.
    if (RegCreateKeyExA(hive, SettingsKeyPath, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL) !=
        ERROR_SUCCESS) return false;
    LONG result = RegSetValueExA(key, name, 0, type, (const BYTE*)data, size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool WriteSettingNumber(HKEY hive, const char* name, int32_t value, DWORD type) {
    return SetValue(hive, name, type, &value, 4);
}

bool WriteSettingString(HKEY hive, const char* name, const std::string& value) {
    // The added byte stores the terminator along with the text.
    return SetValue(hive, name, REG_SZ, value.c_str(), (DWORD)value.size() + 1);
}

static const char DesktopKeyPath[] = "Control Panel\\Desktop";

// LogPixels is the user's screen resolution setting in dots per inch, where 96 stands for 100
// percent. False also covers a value that is missing or not a DWORD.
bool ReadLogPixels(int* dpi) {
    DWORD value = 0, size = sizeof value, type = 0;
    if (RegGetValueA(HKEY_CURRENT_USER, DesktopKeyPath, "LogPixels", RRF_RT_REG_DWORD, &type,
                     &value, &size) != ERROR_SUCCESS)
        return false;
    *dpi = (int)value;
    return true;
}

bool WriteLogPixels(int dpi) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, DesktopKeyPath, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return false;
    // Changes only the stored setting; nothing here tells running programs about it.
    DWORD value = (DWORD)dpi;
    LONG result = RegSetValueExA(key, "LogPixels", 0, REG_DWORD, (const BYTE*)&value, sizeof value);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

bool DeleteLogPixels() {
    HKEY key;
    // A missing key, like a missing value below, counts as success, because the setting is then
    // already absent.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, DesktopKeyPath, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return true;
    LONG result = RegDeleteValueA(key, "LogPixels");
    RegCloseKey(key);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// ---- Shell -----------------------------------------------------------------

std::string StartupFolder() {
    char path[MAX_PATH];
    // Asks for the current user's Startup folder; an empty string means that it could not be
    // found.
    if (SHGetFolderPathA(NULL, CSIDL_STARTUP, NULL, 0, path) != S_OK) return std::string();
    return path;
}

bool ReadShortcutTarget(const std::string& linkPath, std::string* target,
                        std::string* arguments) {
    // IPersistFile takes wide paths only, while the rest of the driver works with ANSI strings.
    WCHAR widePath[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, widePath, MAX_PATH)) return false;
    HRESULT init = CoInitialize(NULL);
    IShellLinkA* link = NULL;
    IPersistFile* file = NULL;
    bool ok = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   (void**)&link))) {
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file)) &&
            SUCCEEDED(file->Load(widePath, STGM_READ))) {
            char path[MAX_PATH];
            path[0] = '\0';
            char words[MAX_PATH];
            words[0] = '\0';
            // SLGP_RAWPATH gives the target as stored, with environment variables not expanded.
            // Both outputs are set only after all queries have succeeded; arguments may be null.
            if (SUCCEEDED(link->GetPath(path, MAX_PATH, NULL, SLGP_RAWPATH)) &&
                (!arguments || SUCCEEDED(link->GetArguments(words, MAX_PATH)))) {
                *target = path;
                if (arguments) *arguments = words;
                ok = true;
            }
        }
        if (file) file->Release();
        link->Release();
    }
    // Each successful CoInitialize has to be matched, including S_FALSE for a thread already
    // initialised. A failure, as when the thread uses another threading model, must not be
    // matched.
    if (SUCCEEDED(init)) CoUninitialize();
    return ok;
}

bool CreateShortcut(const std::string& linkPath, const std::string& target,
                    const std::string& arguments) {
    WCHAR widePath[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, widePath, MAX_PATH)) return false;
    HRESULT init = CoInitialize(NULL);
    IShellLinkA* link = NULL;
    IPersistFile* file = NULL;
    bool ok = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   (void**)&link))) {
        // The link is filled in first and saved last. Empty arguments are simply left unset.
        if (SUCCEEDED(link->SetPath(target.c_str())) &&
            (arguments.empty() || SUCCEEDED(link->SetArguments(arguments.c_str()))) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file)) &&
            SUCCEEDED(file->Save(widePath, TRUE)))
            ok = true;
        if (file) file->Release();
        link->Release();
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return ok;
}

// ---- Screenshots -----------------------------------------------------------

bool SaveScreenshot(const std::string& bmpPath) {
    // The virtual screen spans all monitors, so its left and top corner may be negative and is
    // passed to BitBlt as the source origin.
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (width <= 0 || height <= 0) return false;
    HDC screen = GetDC(NULL);
    if (!screen) return false;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    bool ok = false;
    if (memory && bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        // CAPTUREBLT includes layered windows, which a plain copy can leave out.
        ok = BitBlt(memory, 0, 0, width, height, screen, left, top, SRCCOPY | CAPTUREBLT) != 0;
        // GetDIBits requires that the bitmap is not selected into a device context, so the old one
        // is put back before it is called.
        SelectObject(memory, old);
    }
    std::string pixels;
    BITMAPINFOHEADER header;
    memset(&header, 0, sizeof header);
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;   // bottom-up, as BMP files store it
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    int stride = ((width * 3) + 3) & ~3;
    header.biSizeImage = stride * height;
    if (ok) {
        pixels.resize(header.biSizeImage);
        // The call returns the number of rows copied, so anything but the full height is a
        // failure. At 24 bits there is no colour table, and the header alone can stand for a
        // BITMAPINFO.
        ok = GetDIBits(memory, bitmap, 0, height, &pixels[0], (BITMAPINFO*)&header,
                       DIB_RGB_COLORS) == height;
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(NULL, screen);
    if (!ok) return false;
    BITMAPFILEHEADER file;
    memset(&file, 0, sizeof file);
    file.bfType = 0x4D42;
    // The pixels follow the two headers directly: 14 + 40 gives an offset of 54.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::string bytes((const char*)&file, sizeof file);
    bytes.append((const char*)&header, sizeof header);
    bytes += pixels;
    size_t cut = bmpPath.find_last_of("\\/");
    // The result is not needed, because a directory that could not be made shows up as a failed
    // write on the next line.
    if (cut != std::string::npos) MakeDirectories(bmpPath.substr(0, cut));
    return WriteWholeFile(bmpPath, bytes);
}
