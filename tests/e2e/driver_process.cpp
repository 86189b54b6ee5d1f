/*
 * Starts programs and sees them to their end, in two ways. StartProcess creates a program
 * suspended, puts it in a job that ends it together with the driver, and then lets it run; the
 * caller keeps the Process and must hand it to StopProcess, which closes the handles.
 * RunConsoleProgram covers the whole life of a short program in one call, with temporary files as
 * its standard handles. In a Process, running means that the handles are open, not that the
 * program is still executing, so the functions taking one test it before they use a handle.
 */
#include "tests/e2e/driver_process.h"

#include <stdio.h>
#include <string.h>
#include <tlhelp32.h>
#include <vector>

#include "tests/e2e/driver_system.h"

// A test cut short by its timeout still leaves what it printed in the log.
static const int UnbufferedOutput = setvbuf(stdout, NULL, _IONBF, 0);

// ---- Processes -------------------------------------------------------------

// The driver's environment with the entries of extraEnv replacing those of
// the same name.
static std::string MergedEnvironment(const char* extraEnv) {
    std::vector<std::string> extras;
    // The block is a row of null-terminated strings closed by an empty one, which ends this walk
    // and the one over the driver's own entries.
    for (const char* p = extraEnv; *p; p += strlen(p) + 1) extras.push_back(p);
    std::string block;
    char* own = GetEnvironmentStringsA();
    for (const char* p = own; *p; p += strlen(p) + 1) {
        std::string entry = p;
        // The search starts at 1 because Windows keeps entries whose names begin with '=', such as
        // "=C:=C:\work"; there the name ends at index 3, not 0.
        size_t eq = entry.find('=', 1);
        bool replaced = false;
        for (const std::string& extra : extras) {
            size_t extraEq = extra.find('=');
            // Names match when they have the same length and differ at most in case: "Path=a" is
            // replaced by "PATH=b", as both have '=' at 4, but not by "PATHEXT=b".
            if (eq != std::string::npos && extraEq == eq &&
                !_strnicmp(extra.c_str(), entry.c_str(), eq)) replaced = true;
        }
        if (!replaced) block += entry + '\0';
    }
    FreeEnvironmentStringsA(own);
    for (const std::string& extra : extras) block += extra + '\0';
    // The second null in a row marks the end of the block.
    block += '\0';
    return block;
}

bool StartProcess(Process* proc, const std::string& exePath, const std::string& dir,
                  const char* extraEnv, const char* arguments, bool resume) {
    // Clears running first, so the other functions may be called on proc even when the start
    // fails.
    memset(proc, 0, sizeof *proc);
    proc->job = CreateJobObjectA(NULL, NULL);
    if (proc->job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
        memset(&limits, 0, sizeof limits);
        // The system ends the job's processes when the last handle to the job closes, which also
        // happens when the driver itself dies. Without a job the program is started all the same.
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(proc->job, JobObjectExtendedLimitInformation, &limits,
                                sizeof limits);
    }
    std::string commandLine = "\"" + exePath + "\"";
    if (arguments) commandLine += std::string(" ") + arguments;
    std::string environment;
    if (extraEnv) environment = MergedEnvironment(extraEnv);
    std::wstring wideLine = WidePath(commandLine), wideExe = WidePath(exePath), wideDir = WidePath(dir);
    // CreateProcessW may write into the command line, so it gets a modifiable, terminated copy.
    std::vector<wchar_t> mutableWide(wideLine.begin(), wideLine.end());
    mutableWide.push_back(L'\0');
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    // A program file copied a moment ago can still be refused for a short
    // while; try again until it is taken.
    DWORD error = 0;
    bool created = WaitFor([&] {
        // Created suspended, so that the program is in the job before it runs its first
        // instruction. The environment is passed as 8-bit text even to this wide call, because
        // CREATE_UNICODE_ENVIRONMENT is not given.
        if (CreateProcessW(wideExe.c_str(), mutableWide.data(), NULL, NULL, FALSE, CREATE_SUSPENDED,
                           extraEnv ? (void*)environment.data() : NULL, wideDir.c_str(), &startup,
                           &proc->info))
            return true;
        error = GetLastError();
        return false;
    }, 5000);
    if (!created) {
        if (proc->job) CloseHandle(proc->job);
        proc->job = NULL;
        // Set again for the caller, since the calls made after the failure may have changed the
        // last error.
        SetLastError(error);
        return false;
    }
    // An error kept from an earlier attempt although the program was created in the end: the log
    // shows that retrying was needed.
    if (error) fprintf(stderr, "driver: CreateProcess first failed with error %lu\n", error);
    if (proc->job) AssignProcessToJobObject(proc->job, proc->info.hProcess);
    proc->running = true;
    // If resuming fails, the result is false but running stays true, and StopProcess is still
    // needed to end the suspended program.
    return !resume || ResumeProcess(proc);
}

bool ResumeProcess(Process* proc) {
    // ResumeThread returns the earlier suspend count, so 0 is no failure; only (DWORD)-1 is.
    return proc->running && ResumeThread(proc->info.hThread) != (DWORD)-1;
}

bool ProcessRunning(const Process* proc) {
    return proc->running && WaitForSingleObject(proc->info.hProcess, 0) == WAIT_TIMEOUT;
}

// A false return means no open process or a timeout, and leaves *exitCode alone. The handles stay
// open either way, so StopProcess must still follow. exitCode must not be null.
bool WaitForExit(Process* proc, DWORD* exitCode, int timeoutMs) {
    if (!proc->running) return false;
    if (!WaitFor([&] { return WaitForSingleObject(proc->info.hProcess, 0) == WAIT_OBJECT_0; },
                 timeoutMs)) return false;
    GetExitCodeProcess(proc->info.hProcess, exitCode);
    return true;
}

// May be called again, or after a failed start: with running false there is nothing to do and the
// answer is true.
bool StopProcess(Process* proc) {
    if (!proc->running) return true;
    bool gone = true;
    if (WaitForSingleObject(proc->info.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(proc->info.hProcess, 99);
        // TerminateProcess only asks for the end, so the wait is what shows that the process is
        // gone.
        gone = WaitForSingleObject(proc->info.hProcess, 5000) == WAIT_OBJECT_0;
    }
    CloseHandle(proc->info.hThread);
    CloseHandle(proc->info.hProcess);
    // Closing the job also ends child processes that are still in it.
    if (proc->job) CloseHandle(proc->job);
    proc->job = NULL;
    proc->running = false;
    return gone;
}

static std::string TempFilePath(const char* prefix) {
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    // With 0 as the number, the call picks an unused name and creates the file, which reserves it;
    // the caller has to delete it. An empty string means failure.
    if (!GetTempFileNameA(dir, prefix, 0, path)) return std::string();
    return path;
}

static HANDLE OpenInheritable(const std::string& path, bool forWriting) {
    // TRUE makes the handle inheritable; without that the child could not use it as a standard
    // handle.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    return CreateFileA(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
}

// Says on standard error which step of running exePath failed and why, so
// that a run that fails once can be told from the log.
static bool ConsoleStepFailed(const std::string& exePath, const char* step) {
    // Reads the last error itself, so it must be called right after the step that failed. It
    // returns false so that callers can assign the result to ok.
    fprintf(stderr, "RunConsoleProgram %s: %s failed (error %lu)\n", exePath.c_str(), step,
            (unsigned long)GetLastError());
    return false;
}

bool RunConsoleProgram(const std::string& exePath, const std::string& args,
                       const std::string& stdinText, std::string* stdoutText,
                       std::string* stderrText, DWORD* exitCode, int timeoutMs) {
    // Because the output goes to files and not pipes, a program that writes a lot cannot block on
    // a full pipe while the driver only waits for its end.
    std::string inPath = TempFilePath("e2i"), outPath = TempFilePath("e2o"),
                errPath = TempFilePath("e2r");
    bool ok = !inPath.empty() && !outPath.empty() && !errPath.empty();
    if (!ok) ConsoleStepFailed(exePath, "GetTempFileName");
    if (ok && !WriteWholeFile(inPath, stdinText)) ok = ConsoleStepFailed(exePath, "writing standard input");
    HANDLE in = ok ? OpenInheritable(inPath, false) : INVALID_HANDLE_VALUE;
    HANDLE out = ok ? OpenInheritable(outPath, true) : INVALID_HANDLE_VALUE;
    HANDLE err = ok ? OpenInheritable(errPath, true) : INVALID_HANDLE_VALUE;
    if (ok && (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE))
        ok = ConsoleStepFailed(exePath, "opening the standard handles");
    PROCESS_INFORMATION info;
    memset(&info, 0, sizeof info);
    if (ok) {
        STARTUPINFOW startup;
        memset(&startup, 0, sizeof startup);
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = err;
        std::string commandLine = "\"" + exePath + "\" " + args;
        std::wstring wideLine = WidePath(commandLine);
        std::vector<wchar_t> mutableLine(wideLine.begin(), wideLine.end());
        mutableLine.push_back(L'\0');
        if (!CreateProcessW(WidePath(exePath).c_str(), mutableLine.data(), NULL, NULL, TRUE, CREATE_NO_WINDOW, NULL,
                            NULL, &startup, &info))
            ok = ConsoleStepFailed(exePath, "CreateProcess");
    }
    // The child has its own inherited copies by now, so the driver's are closed whether or not the
    // start worked.
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (err != INVALID_HANDLE_VALUE) CloseHandle(err);
    if (ok) {
        DWORD waited = WaitForSingleObject(info.hProcess, timeoutMs);
        if (waited != WAIT_OBJECT_0) {
            fprintf(stderr, "RunConsoleProgram %s %s: still running after %d ms (wait %lu), ended\n",
                    exePath.c_str(), args.c_str(), timeoutMs, (unsigned long)waited);
            TerminateProcess(info.hProcess, 99);
            WaitForSingleObject(info.hProcess, 5000);
            ok = false;
        }
        DWORD code = 0;
        GetExitCodeProcess(info.hProcess, &code);
        // Set after a timeout too, when the program was ended with 99, although the function then
        // returns false and the output texts are left unread.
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

// Compares the module's file name without its folder, ignoring case, and returns the full path of
// the first match. A snapshot that cannot be taken gives the same empty string as a module that is
// not loaded.
std::string ModulePathOf(DWORD pid, const char* moduleName) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE) return std::string();
    std::string path;
    MODULEENTRY32 module;
    // Module32First fails unless the size is filled in beforehand.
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
