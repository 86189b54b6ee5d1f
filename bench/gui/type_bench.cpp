// Typing speed, Windows build only: a 260-character password typed by the
// global key (the password alone) into the tests' sign-in window at the
// default speed, from the key press until the window holds all of it. Not
// a test of a limit: it prints "type_260_ms: N", the median of a few runs.
#include "tests/e2e/hushcabinet.h"
#include "tests/e2e/signin.h"

#include <stdio.h>
#include <algorithm>
#include <vector>

namespace {

const int Runs = 3;
const size_t PasswordLength = 260;

std::string LongPassword() {
    const char pool[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%&*+-=?@";
    std::string password;
    for (size_t i = 0; i < PasswordLength; ++i) password += pool[(i * 7 + 3) % (sizeof pool - 1)];
    return password;
}

class TypeBench : public HushcabinetTest {};

TEST_F(TypeBench, Type260) {
    const std::string password = LongPassword();
    ASSERT_TRUE(CreateSafe(SafePath("alice"), "pw", {MakeEntry("Example Bank", "alice01", password)}));
    App& app = *NewApp();
    ASSERT_TRUE(StartLoggedIn(&app, "alice", "pw", 1));
    std::vector<double> times;
    for (int run = 0; run < Runs; ++run) {
        SignIn window;
        ASSERT_TRUE(StartSignIn(&window, dir, "Example Bank - Sign In"));
        ASSERT_TRUE(FocusControl(window.dialog, SignInPasswordEdit));
        LARGE_INTEGER frequency, start, end;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        ASSERT_TRUE(PressKey('A', VK_CONTROL, VK_MENU, VK_SHIFT));
        SignInRecord record;
        bool typed = WaitForSignIn(
            window, &record, [&](const SignInRecord& r) { return r.password == password; }, 30000);
        QueryPerformanceCounter(&end);
        StopProcess(&window.process);
        ASSERT_TRUE(typed) << "the window holds " << record.password.size() << " characters";
        times.push_back((double)(end.QuadPart - start.QuadPart) * 1000.0 / (double)frequency.QuadPart);
    }
    std::sort(times.begin(), times.end());
    printf("type_260_ms: %.0f\n", times[times.size() / 2]);
    ASSERT_TRUE(Exit(&app));
}

}  // namespace
