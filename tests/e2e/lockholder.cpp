// Helper of the end-to-end tests: takes the lock beside a safe as the
// program does and holds it until it is ended. Writes the marker file named
// by its second argument once the lock is held.
//   lockholder LOCKFILE MARKER
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HANDLE lock = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (lock == INVALID_HANDLE_VALUE) return 3;
    OVERLAPPED at = {};
    if (!LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return 4;
    HANDLE marker = CreateFileA(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (marker == INVALID_HANDLE_VALUE) return 5;
    CloseHandle(marker);
    // Held until the test ends this process.
    HANDLE never = CreateEventA(NULL, TRUE, FALSE, NULL);
    WaitForSingleObject(never, INFINITE);
    return 0;
}
