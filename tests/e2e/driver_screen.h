// What the screen shows beyond the driver's basics: the status bar of
// another process's window, read as a person reads it (the text and the
// bounds of each part), screenshots cut to one window, and the display
// resolution for the programs started while a guard lives.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

#include "tests/e2e/driver_wait.h"

// The first child of window of the status-bar class; null when none.
HWND FindStatusBar(HWND window);
// The number of parts; 0 when unreadable.
int StatusPartCount(HWND bar);
// A part's text ("(unreadable)" when it cannot be read).
std::string StatusPartText(HWND bar, int part);
// The same read as Windows holds it, in UTF-8: a path outside the code page
// as it is.
std::string StatusPartTextUtf8(HWND bar, int part);
std::vector<std::string> StatusTexts(HWND bar);
// A part's bounds in the bar's client coordinates.
bool StatusPartRect(HWND bar, int part, RECT* rect);
// Waits until the part shows exactly text.
bool WaitForStatusText(HWND bar, int part, const std::string& text,
                       int timeoutMs = DefaultTimeoutMs);
// All parts as one text, for messages: "[a] [b] [c]".
std::string DescribeStatus(HWND bar);

// The screen as SaveScreenshot takes it, cut to the window's bounds (with
// whatever lies over them), as a 24-bit BMP file.
bool SaveWindowScreenshot(HWND window, const std::string& bmpPath);

// Sets LogPixels (driver.h) for the programs started from now on; the value
// that was there, or none, comes back when the guard goes.
class LogPixelsGuard {
public:
    explicit LogPixelsGuard(int dpi);
    ~LogPixelsGuard();

private:
    bool had;
    int old;
};
