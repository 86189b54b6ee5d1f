// Stands in for the default browser in the tests of Open Web Address: the
// tests' Wine prefix names it as the program that opens http: and https:
// addresses. Its command line is "fakebrowser.exe RECORD ADDRESS"; it writes
// ADDRESS, as UTF-8, to the file RECORD and ends.
#include <windows.h>
#include <shellapi.h>
#include <stdio.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!args || count < 3) return 2;
    char address[4096];
    int length = WideCharToMultiByte(CP_UTF8, 0, args[2], -1, address, sizeof address, NULL, NULL);
    if (length <= 0) return 3;
    // Written under another name and moved into place, so that the test
    // never reads half of it.
    wchar_t partial[MAX_PATH];
    _snwprintf(partial, MAX_PATH, L"%ls.part", args[1]);
    partial[MAX_PATH - 1] = L'\0';
    FILE* file = _wfopen(partial, L"wb");
    if (!file) return 4;
    fwrite(address, 1, (size_t)length - 1, file);
    fclose(file);
    return MoveFileExW(partial, args[1], MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
