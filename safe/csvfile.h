// What a CSV file needs of the platform: one POSIX form and one Win32 form.
#pragma once
#include <stddef.h>

// Creates path as a new empty file that its owner alone can read and write
// (mode 0600; on Windows an access list for the user alone, not inherited
// from the folder); false when it exists already or cannot be created.
bool CsvCreateOwnerOnlyFile(const char* path);
// The name of the code page the safe's texts are in, such as
// "Windows-1252", into out (size bytes).
void CsvCodePageName(char* out, size_t size);
