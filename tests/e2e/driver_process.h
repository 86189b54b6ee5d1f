// Starts the program under test and console programs (safetool), waits for
// their end and ends them.
#pragma once
#include <windows.h>
#include <string>

#include "tests/e2e/driver_wait.h"

// ---- Processes -------------------------------------------------------------

struct Process {
    PROCESS_INFORMATION info;
    HANDLE job;       // kills the program when the driver dies
    bool running;
};

// Starts exePath with working directory dir. extraEnv, when not null, is a
// block of "NAME=value\0...\0\0" entries that replace or add to the
// driver's environment; arguments, when not null, follow the program's
// name on its command line. With resume false the process is made but
// holds still until ResumeProcess, so that several can start at once.
bool StartProcess(Process* proc, const std::string& exePath, const std::string& dir,
                  const char* extraEnv = NULL, const char* arguments = NULL,
                  bool resume = true);
bool ResumeProcess(Process* proc);
// Waits for the process to end; its exit code in *exitCode.
bool WaitForExit(Process* proc, DWORD* exitCode, int timeoutMs = DefaultTimeoutMs);
bool ProcessRunning(const Process* proc);
// Ends the process if it still runs and closes the handles; false when it
// was still there after being ended.
bool StopProcess(Process* proc);

// Runs a console program to its end with stdinText as standard input;
// its standard output (and error) are returned.
bool RunConsoleProgram(const std::string& exePath, const std::string& args,
                       const std::string& stdinText, std::string* stdoutText,
                       std::string* stderrText, DWORD* exitCode,
                       int timeoutMs = 30000);

// The file a module of process pid was loaded from ("" when not loaded).
std::string ModulePathOf(DWORD pid, const char* moduleName);
