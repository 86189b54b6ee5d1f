// Another program holding the clipboard open, as clipboard tools do for a
// moment: opens it, signals the event named by its first argument, and
// closes it again once the event named by its second argument is set (or
// after 30 seconds). Exit code 0 when it held the clipboard.
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HANDLE held = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
    if (!held || !release) return 3;
    if (!OpenClipboard(NULL)) return 1;
    SetEvent(held);
    WaitForSingleObject(release, 30000);
    CloseClipboard();
    return 0;
}
