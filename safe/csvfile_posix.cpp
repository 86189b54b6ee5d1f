// The POSIX form of csvfile.h: the code page is Windows-1252, as in
// codepage_posix.cpp.
#include "safe/csvfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

bool CsvCreateOwnerOnlyFile(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // The mode the file was created with can only have lost bits to the
    // umask; none may be added back.
    bool ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) unlink(path);
    return ok;
}

void CsvCodePageName(char* out, size_t size) { snprintf(out, size, "Windows-1252"); }
