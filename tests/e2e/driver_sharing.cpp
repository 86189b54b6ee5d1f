/*
 * Keeps two test processes in step through small files in a folder both reach, and holds files in
 * the ways other programs would. DeskMeeting::Begin settles the folder of the running test and
 * restarts the step count; each Meet after it writes this desk's step file, then polls for the
 * other desk's. FileHold, LockHolder and UnwritableFile each keep hold of one thing until it is
 * released, ended or undone, at the latest in the destructor. Failures that need explaining come
 * back as assertion results, the others as bool.
 */
#include "tests/e2e/driver_sharing.h"

#include <stdlib.h>
#include <algorithm>
#include <string.h>

#include "tests/e2e/driver.h"

using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

Desk ThisDesk() {
    // Just the exact text "B" selects desk B; any other value, a lowercase "b" included, leaves
    // the process on desk A.
    const char* desk = getenv("HC_DESK");
    return desk && strcmp(desk, "B") == 0 ? DeskB : DeskA;
}

bool OnDesk(Desk desk) { return ThisDesk() == desk; }

const char* DeskName(Desk desk) { return desk == DeskA ? "A" : "B"; }

static Desk OtherDesk() { return OnDesk(DeskA) ? DeskB : DeskA; }

// Must run inside a test, because current_test_info() is null outside one.
void DeskMeeting::Begin() {
    const char* root = getenv("HC_DESKS_DIR");
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string base = WindowsPath(root ? root : "/tmp/hc-desks");
    // Either desk may come first, so a folder that is already there is expected and the result is
    // not looked at. One level is created: the parent of the root has to exist.
    CreateDirectoryA(base.c_str(), NULL);
    // twodesks.sh leaves this file when a desk's process has ended.
    otherGone = JoinPath(base, std::string("gone.") + DeskName(OtherDesk()));
    // The slash of a parameterised test would act as a path separator: suite "Sizes/Save" with
    // test "Keeps/0" becomes the single folder "Sizes_Save.Keeps_0".
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests
    folder = JoinPath(base, name);
    CreateDirectoryA(folder.c_str(), NULL);
    steps = 0;
}

// Steps are paired by count, so both desks must call this equally often. The third call on desk A
// writes its step name into "3.A" and waits for "3.B".
AssertionResult DeskMeeting::Meet(const char* step, int timeoutMs) {
    ++steps;
    std::string mine = JoinPath(folder, std::to_string(steps) + "." + DeskName(ThisDesk()));
    std::string theirs = JoinPath(folder, std::to_string(steps) + "." + DeskName(OtherDesk()));
    std::string theyFailed = JoinPath(folder, std::string("failed.") + DeskName(OtherDesk()));
    // Written whole under another name first, so that the other desk never
    // reads half a step.
    if (!WriteWholeFile(mine + ".new", step) || !MoveFileExA((mine + ".new").c_str(), mine.c_str(),
                                                             MOVEFILE_REPLACE_EXISTING))
        return AssertionFailure() << "could not write " << mine;
    bool met = WaitFor(
        [&] { return FileExists(theirs) || FileExists(theyFailed) || FileExists(otherGone); }, timeoutMs);
    // The step file is looked at before the end marker: a desk that reached this step and then
    // ended has still met it.
    if (!FileExists(theirs) && FileExists(otherGone))
        return AssertionFailure() << "desk " << DeskName(OtherDesk()) << " has ended";
    // Checked even when their step file exists, so a desk that failed just after reaching this
    // step fails the meeting here rather than at the next one.
    if (FileExists(theyFailed))
        return AssertionFailure() << "desk " << DeskName(OtherDesk()) << " failed before step "
                                  << steps << " \"" << step << "\"";
    if (!met)
        return AssertionFailure() << "desk " << DeskName(OtherDesk()) << " did not reach step " << steps
                                  << " \"" << step << "\" within " << timeoutMs << " ms";
    // Equal numbers do not prove equal steps; comparing the names catches desks that took
    // different branches. A file that cannot be read leaves theirStep empty, which also counts as
    // out of step.
    std::string theirStep;
    ReadWholeFile(theirs, &theirStep);
    if (theirStep != step)
        return AssertionFailure() << "out of step: step " << steps << " is \"" << step
                                  << "\" here and \"" << theirStep << "\" on desk "
                                  << DeskName(OtherDesk());
    return AssertionSuccess();
}

void DeskMeeting::Fail() {
    // Before Begin there is no folder to report in. Once written, the file stays, so later
    // meetings of the other desk in this test fail too.
    if (folder.empty()) return;
    WriteWholeFile(JoinPath(folder, std::string("failed.") + DeskName(ThisDesk())), "failed");
}

bool FileHold::Take(const std::string& path) {
    // Lets go of an earlier file first, as its handle would otherwise be lost when file is
    // overwritten.
    Release();
    // Share mode 0 refuses later opens, and the call itself fails if someone already has the file
    // open for reading, writing or deleting.
    file = CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    return file != INVALID_HANDLE_VALUE;
}

void FileHold::Release() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
}

AssertionResult LockHolder::Start(const std::string& lockPath) {
    Kill();
    std::string marker = lockPath + ".held";
    // A marker left from an earlier run would end the wait below before this helper holds
    // anything.
    DeleteFileA(marker.c_str());
    std::string exe = WindowsPath(HC_E2E_LOCKHOLDER);
    std::string line = "\"" + exe + "\" \"" + lockPath + "\" \"" + marker + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(exe.c_str(), &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info))
        return AssertionFailure() << "could not start " << exe << ", error " << GetLastError();
    // Set before the wait, so that Kill still ends the helper and closes both handles when it
    // starts but does not get the lock.
    running = true;
    // Also stops when the helper exits, so a refused lock is reported at once instead of after the
    // whole timeout.
    bool held = WaitFor([&] {
        return FileExists(marker) || WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0;
    });
    if (!held || !FileExists(marker)) {
        DWORD code = 0;
        // A helper still running after the timeout shows here as exit code 259 (STILL_ACTIVE).
        GetExitCodeProcess(info.hProcess, &code);
        return AssertionFailure() << "the lock holder did not take " << lockPath << " (exit " << code
                                  << ")";
    }
    DeleteFileA(marker.c_str());
    return AssertionSuccess();
}

bool LockHolder::Kill() {
    if (!running) return true;
    // Termination is asynchronous: without the wait below, the helper could still hold the lock
    // when Kill returns. The handles are closed whether or not it ends within 5 seconds, and the
    // result tells which.
    TerminateProcess(info.hProcess, 9);
    bool gone = WaitForSingleObject(info.hProcess, 5000) == WAIT_OBJECT_0;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    running = false;
    return gone;
}

bool NotAnswering(HWND window) {
    DWORD_PTR ignored = 0;
    // WM_NULL asks nothing of the window, so a reply shows just that its thread handles messages.
    // The call returns 0 for a destroyed window as well as for a timeout; IsWindow rules out the
    // former.
    return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 300, &ignored) == 0 && IsWindow(window);
}

namespace {

// Whether path can be opened for writing now.
bool Writable(const std::string& path) {
    // Sharing everything keeps this probe from clashing with programs that already have the file
    // open, provided they share writing. A missing file counts as not writable.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// The Linux path of a Windows path, from Wine's own kernel32 export.
std::string UnixPathOf(const std::string& path) {
    typedef char*(CDECL * ToUnix)(LPCWSTR);
    // Looked up at run time because Windows' own kernel32 lacks this export; the empty result then
    // makes Chattr fail.
    ToUnix toUnix = (ToUnix)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
    WCHAR wide[MAX_PATH];
    if (!toUnix || !MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH)) return "";
    char* unix = toUnix(wide);
    if (!unix) return "";
    std::string out = unix;
    // Wine allocates the returned string on the process heap, so it is copied and then freed
    // there.
    HeapFree(GetProcessHeap(), 0, unix);
    return out;
}

}  // namespace

bool UnwritableFile::Chattr(const char* flag) {
    std::string unixPath = UnixPathOf(path);
    if (unixPath.empty()) return false;
    std::string line = std::string("/usr/bin/chattr ") + flag + " \"" + unixPath + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA("Z:\\usr\\bin\\chattr", &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup,
                        &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // A Linux process's end is not seen through its handle: the effect is.
    bool wantWritable = flag[0] == '-';
    // With "+i" the wait ends once opening for writing fails, with "-i" once it succeeds; chattr's
    // own exit code plays no part.
    return WaitFor([&] { return Writable(path) == wantWritable; }, 5000);
}

::testing::AssertionResult UnwritableFile::Make(const std::string& file) {
    path = file;
    // Existing content is kept, and a missing file is created now because chattr needs one to
    // mark.
    if (!FileExists(path) && !WriteWholeFile(path, ""))
        return ::testing::AssertionFailure() << "could not create " << path;
    if (!Chattr("+i")) return ::testing::AssertionFailure() << "chattr +i did not make " << path << " unwritable";
    made = true;
    return ::testing::AssertionSuccess();
}

bool UnwritableFile::Undo() {
    if (!made) return true;
    // made stays true when clearing fails, so a later Undo or the destructor tries again.
    made = !Chattr("-i");
    return !made;
}
