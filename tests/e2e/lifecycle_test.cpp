// Start and end of the program: one running copy, the About box, and the
// settings written on every way out.
#include <algorithm>

#include "tests/e2e/driver_objects.h"
#include "tests/e2e/hushcabinet.h"

namespace {

class Lifecycle : public HushcabinetTest {};

// The named object of the one-copy rule and the message a later start posts
// to the running copy's window.
const char OneCopyName[] = "Local\\Nimbrook Hushcabinet";
const char RestoreMessageName[] = "Nimbrook Hushcabinet Restore";
const char CannotRunAloneText[] =
    "Another copy of Nimbrook Hushcabinet seems to be running, perhaps with other rights, and it "
    "cannot be reached.\r\nOnly one copy may run at a time, so this one ends.";

// A window of the program's class in the test's own process, standing for
// a copy that runs with other rights; it counts the requests to restore.
class StandInWindow {
public:
    StandInWindow() {
        restoreMessage = RegisterWindowMessageA(RestoreMessageName);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = GetModuleHandleA(NULL);
        windowClass.lpszClassName = MainClass;
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, MainClass, "stand-in", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL,
                                 windowClass.hInstance, NULL);
        restores = 0;
    }
    ~StandInWindow() {
        if (window) DestroyWindow(window);
        UnregisterClassA(MainClass, GetModuleHandleA(NULL));
    }
    HWND window;
    static int restores;

private:
    static UINT restoreMessage;
    static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == restoreMessage) ++restores;
        return DefWindowProcA(w, message, wParam, lParam);
    }
};
int StandInWindow::restores = 0;
UINT StandInWindow::restoreMessage = 0;

bool NoSettingWritten() {
    std::string name;
    int32_t number;
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        if (ReadSettingString(hive, "Last_Username", &name) || ReadSettingNumber(hive, "Last_Sort", &number))
            return false;
    return true;
}

const std::vector<Entry> OneEntry = {MakeEntry("Bank", "alice01", "b4nk!")};

TEST_F(Lifecycle, SecondStartRestoresTheFirstWindowAndExits) {
    // Only the current user's hive knows the last user; the second start
    // writes back what it read, to both hives.
    ASSERT_TRUE(WriteSettingString(HKEY_CURRENT_USER, "Last_Username", "carol"));
    App& first = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&first, &login));
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(MinimizeMain(first));
    Snap("first-minimized");

    App& second = *NewApp();
    ASSERT_TRUE(StartProcess(&second.process, exePath, dir));
    DWORD code = 99;
    ASSERT_TRUE(WaitForExit(&second.process, &code));
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(WaitFor([&] { return IsShown(first.main) && !IsMinimized(first.main); }))
        << "the first window was not restored";
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == first.main; }))
        << "the first window is not in front";
    EXPECT_EQ(first.main, FindWindowExA(NULL, NULL, MainClass, NULL));
    EXPECT_EQ(NULL, FindWindowExA(NULL, first.main, MainClass, NULL)) << "a second main window";
    // The start that handed over read no setting and wrote none back.
    std::string name;
    EXPECT_FALSE(ReadSettingString(HKEY_LOCAL_MACHINE, "Last_Username", &name))
        << "the start that handed over wrote \"" << name << "\"";
    Snap("first-restored");
    // The first copy still works: the restore did not greet again.
    EXPECT_TRUE(SettleWithNoDialog(first));
    ASSERT_TRUE(Exit(&first));
}

// Two starts in the same instant: one runs, the other hands over and ends
// with code 0, and never are there two main windows.
TEST_F(Lifecycle, TwoStartsAtOnceRunOneCopy) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        App& a = *NewApp();
        App& b = *NewApp();
        ASSERT_TRUE(StartProcess(&a.process, exePath, dir, NULL, NULL, false));
        ASSERT_TRUE(StartProcess(&b.process, exePath, dir, NULL, NULL, false));
        ASSERT_TRUE(ResumeProcess(&a.process));
        ASSERT_TRUE(ResumeProcess(&b.process));

        size_t mostWindows = 0;
        auto count = [&] {
            mostWindows = std::max(mostWindows, TopWindowsOfClass(MainClass).size());
        };
        ASSERT_TRUE(WaitFor([&] {
            count();
            return !ProcessRunning(&a.process) || !ProcessRunning(&b.process);
        })) << "neither start ended";
        App& ended = ProcessRunning(&a.process) ? b : a;
        App& running = &ended == &a ? b : a;
        DWORD code = 99;
        ASSERT_TRUE(WaitForExit(&ended.process, &code));
        EXPECT_EQ(0u, code) << "the start that handed over";
        running.pid = running.process.info.dwProcessId;
        HWND login = NULL;
        ASSERT_TRUE(WaitFor([&] {
            count();
            return (login = FindDialog(running.pid, LoginCaption)) != NULL && IsWindowVisible(login);
        })) << "the running copy did not greet";
        running.main = FindTopWindow(running.pid, MainClass);
        ASSERT_TRUE(running.main);
        count();
        EXPECT_EQ(1u, mostWindows) << "two main windows at once";
        EXPECT_TRUE(ProcessRunning(&running.process));
        EXPECT_TRUE(IsShown(running.main) && !IsMinimized(running.main));
        ClickButton(login, IDCANCEL);
        ASSERT_TRUE(WaitForWindowGone(login));
        EXPECT_TRUE(SettleWithNoDialog(running)) << "greeted twice";
        ASSERT_TRUE(Exit(&running));
    }
}

// When the one-copy rule's object can be neither created nor opened (here
// its name is taken by an object of another kind; a copy started with higher
// rights is refused the same way), the start cannot rule out another copy
// and never runs beside one.
TEST_F(Lifecycle, AOneCopyObjectThatCannotBeHadCountsAsAnotherCopy) {
    HANDLE taken = CreateEventA(NULL, TRUE, FALSE, OneCopyName);
    ASSERT_TRUE(taken);

    // No window to hand over to: it says so and ends.
    App& alone = *NewApp();
    ASSERT_TRUE(StartProcess(&alone.process, exePath, dir));
    alone.pid = alone.process.info.dwProcessId;
    HWND box = WaitForMessageBox(alone.pid, ErrorCaption);
    ASSERT_TRUE(box) << "no message";
    MessageBoxInfo info = ReadMessageBox(box);
    EXPECT_EQ(CannotRunAloneText, info.text);
    EXPECT_EQ(std::vector<int>(1, IDOK), info.buttons);
    EXPECT_TRUE(info.hasIcon);
    EXPECT_EQ(NULL, FindTopWindow(alone.pid, MainClass)) << "it made a main window";
    Snap("cannot-run-alone");
    ASSERT_TRUE(AnswerMessageBox(box, IDOK));
    DWORD code = 99;
    ASSERT_TRUE(WaitForExit(&alone.process, &code));
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(NoSettingWritten());

    // A window of the program's class: the start hands over to it and ends
    // by itself, with no message to answer.
    StandInWindow standIn;
    ASSERT_TRUE(standIn.window);
    App& second = *NewApp();
    ASSERT_TRUE(StartProcess(&second.process, exePath, dir));
    EXPECT_TRUE(WaitFor([] { return StandInWindow::restores == 1; })) << "not asked to restore";
    code = 99;
    ASSERT_TRUE(WaitForExit(&second.process, &code)) << "it did not end by itself";
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(NoSettingWritten());
    CloseHandle(taken);
}

// A start while the running copy is ending (its window gone, its settings
// not yet written) waits for it, and runs with what that copy wrote last.
TEST_F(Lifecycle, AStartAfterAnEndingCopyRunsWithTheSettingsThatCopyLeft) {
    HANDLE ending = CreateMutexA(NULL, TRUE, OneCopyName);
    ASSERT_TRUE(ending);
    ASSERT_NE((DWORD)ERROR_ALREADY_EXISTS, GetLastError());
    App& app = *NewApp();
    ASSERT_TRUE(StartProcess(&app.process, exePath, dir));
    app.pid = app.process.info.dwProcessId;
    // The start has met the ending copy's object and waits.
    EXPECT_TRUE(WaitFor([&] { return OpenHandleCount(ending) >= 2; })) << "the start never met it";
    EXPECT_EQ(NULL, FindTopWindow(app.pid, MainClass));
    // Only now does the ending copy write its settings, and end.
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        ASSERT_TRUE(WriteSettingString(hive, "Last_Username", "carol"));
        ASSERT_TRUE(WriteSettingNumber(hive, "Store_On_Taskbar_Only", 1));
        ASSERT_TRUE(WriteSettingNumber(hive, "Idle_Minutes", 0));
    }
    ReleaseMutex(ending);
    CloseHandle(ending);

    app.main = WaitForTopWindow(app.pid, MainClass);
    ASSERT_TRUE(app.main) << "the start did not run once the other copy had ended";
    HWND login = WaitForDialog(app.pid, LoginCaption);
    ASSERT_TRUE(login);
    EXPECT_EQ("carol", ControlText(login, IDC_USERNAME));
    EXPECT_TRUE(MenuItemChecked(app.main, CmdResideOnTaskbar));
    EXPECT_FALSE(MenuItemChecked(app.main, CmdLogOutWhenIdle));
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    ASSERT_TRUE(Exit(&app));
    int32_t number = -1;
    EXPECT_TRUE(ReadSettingNumber(HKEY_LOCAL_MACHINE, "Idle_Minutes", &number));
    EXPECT_EQ(0, number) << "it wrote back what it had before the other copy ended";
}

TEST_F(Lifecycle, EveryWayOutWritesTheSettingsToBothHives) {
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", OneEntry));
    enum Way { ExitCommand, CloseBox, AltF4 };
    const struct {
        Way way;
        const char* name;
    } ways[] = {{ExitCommand, "Exit"}, {CloseBox, "close box"}, {AltF4, "Alt+F4"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        DeleteSettingsKey();
        App& app = *NewApp();
        ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 1));
        ASSERT_TRUE(ClickListHeader(app.list, 0));   // sort mode 0
        ASSERT_TRUE(ClickListHeader(app.list, 0));   // and 1
        ASSERT_TRUE(SettleWithNoDialog(app));
        switch (way.way) {
        case ExitCommand:
            PostCommand(app.main, CmdExit);
            break;
        case CloseBox:
            ASSERT_TRUE(ClickTitleBarButton(app.main, HTCLOSE));
            break;
        case AltF4:
            ASSERT_TRUE(BringToForeground(app.main));
            PressKey(VK_F4, VK_MENU);
            break;
        }
        DWORD code = 99;
        ASSERT_TRUE(WaitForExit(&app.process, &code)) << "the program did not end";
        EXPECT_EQ(0u, code);
        for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            SCOPED_TRACE(hive == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU");
            std::string name;
            EXPECT_TRUE(ReadSettingString(hive, "Last_Username", &name));
            EXPECT_EQ("alice", name);
            int32_t number = -1;
            DWORD type = 99;
            EXPECT_TRUE(ReadSettingNumber(hive, "Last_Sort", &number, &type));
            EXPECT_EQ(1, number);
            EXPECT_EQ((DWORD)REG_NONE, type);
            number = -1;
            EXPECT_TRUE(ReadSettingNumber(hive, "Store_On_Taskbar_Only", &number, &type));
            EXPECT_EQ(0, number);
            EXPECT_EQ((DWORD)REG_NONE, type);
        }
    }
}

TEST_F(Lifecycle, AboutBoxClosesWithOkEscapeAndTheCloseBox) {
    App& app = *NewApp();
    HWND login = NULL;
    ASSERT_TRUE(StartToLogin(&app, &login));
    ClickButton(login, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(login));
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way == 0 ? "OK" : way == 1 ? "Escape" : "close box");
        PostCommand(app.main, CmdAbout);
        HWND about = WaitForDialog(app.pid, AboutCaption);
        ASSERT_TRUE(about) << "no About box";
        EXPECT_EQ("www.nimbrook.example", ControlText(about, IDC_WEBADDRESS));
        EXPECT_EQ(app.main, GetWindow(about, GW_OWNER));
        if (way == 0) {
            Snap("about");
            ClickButton(about, IDOK);
        } else if (way == 1) {
            ASSERT_TRUE(BringToForeground(about));
            PressKey(VK_ESCAPE);
        } else {
            ASSERT_TRUE(ClickTitleBarButton(about, HTCLOSE));
        }
        EXPECT_TRUE(WaitForWindowGone(about));
    }
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
