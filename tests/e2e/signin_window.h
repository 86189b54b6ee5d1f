// The sign-in window the typing tests type into (signin_window.exe): its
// controls, and the record of what it received that it keeps in a file.
#pragma once

#define SignInDialog        1
#define SignInUserEdit      101
#define SignInPasswordEdit  102
#define SignInPopupDialog   2
#define SignInPopupEdit     103
// Tells the window to take the front for a moment by itself.
#define SignInFlashMessage  (WM_APP + 1)
