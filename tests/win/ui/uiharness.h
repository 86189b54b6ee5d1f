// A main-window-like parent with the program's menu and the list pane of
// template 108, an application object whose safes live in a private
// directory, and a script that answers modal dialogs from inside their own
// message loops.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/application.h"

struct RowTexts {
    std::string description, user, password;
    bool operator==(const RowTexts& o) const {
        return description == o.description && user == o.user && password == o.password;
    }
};
std::ostream& operator<<(std::ostream& out, const RowTexts& r);

// What a scripted step saw of a message box.
struct SeenBox {
    bool seen = false;
    std::string caption, text;
    HWND owner = nullptr;
    bool onlyOk = false;
    bool errorIcon = false;
    int defaultButton = 0;  // what Enter would press
};

// Steps run one at a time on the topmost enabled dialog of this thread, each
// once that dialog differs from the one the previous step acted on. A dialog
// with no step left, or a step that waits too long, fails the test and the
// dialog is cancelled so that nothing hangs.
class DialogScript {
public:
    typedef std::function<void(HWND)> Step;
    DialogScript();
    ~DialogScript();
    DialogScript& Then(Step step);
    // A message box: its texts are recorded and its default button is
    // pressed, as Enter would.
    DialogScript& AnswerBox(SeenBox* seen);
    bool Finished() const { return steps.empty(); }

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);

private:
    void OnTick();
    std::deque<Step> steps;
    HWND lastActed = nullptr;
    DWORD waitingSince;
    UINT_PTR timer;
};

void Click(HWND dialog, int control);  // posted, as a button press would be
std::string ControlText(HWND dialog, int control);
std::string WindowText(HWND window);
std::string Repeat(char c, size_t n);

class UiTest : public ::testing::Test {
protected:
    SafeApplication app;
    HWND main = nullptr;

    void SetUp() override;
    void TearDown() override;

    void SetEntries(const std::vector<std::string>& entries);
    // Writes a safe for user in the private directory.
    void WriteSafe(const char* user, const char* pass, const std::vector<std::string>& entries);
    bool SafeOpens(const char* user, const char* pass, std::vector<std::string>* entries = nullptr);
    bool SafeFileExists(const char* user);
    void LogInAs(const char* user, const char* pass, const std::vector<std::string>& entries);

    int RowCount();
    RowTexts Row(int row);
    std::vector<RowTexts> Rows();
    uint32_t RowEntry(int row);
    void Select(int row, bool on);
    bool RowSelected(int row);
    int SelectedCount();
    bool CommandEnabled(int command);
    void ClickHeader(int column);
    void DoubleClick(int x, int y);
    std::vector<std::string> EntryTexts();
};
