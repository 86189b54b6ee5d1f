// Another program that holds the clipboard open (tests/e2e/clipboardholder):
// while it does, nobody else can open, empty or fill the clipboard.
#pragma once
#include <windows.h>

class ClipboardHolder {
public:
    ClipboardHolder();
    ~ClipboardHolder();  // releases it if still held
    // Starts the holder and waits until it holds the clipboard open.
    bool Hold();
    // Lets it close the clipboard and waits until it has ended.
    bool Release();

private:
    HANDLE held, release;
    PROCESS_INFORMATION process;
    bool running;
};
