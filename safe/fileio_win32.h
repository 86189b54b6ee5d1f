// What the Win32 form of the file boundary shares with the other Win32 parts
// of the core.
#pragma once

// Called right after a Win32 file call failed, before anything else can
// change the last error: marks held (when not null) when the error means
// that another program holds the file.
void NoteFileFailure(bool* held);

#include "safe/fileio.h"

// path as the UTF-16 text the wide Win32 calls take, into out
// (WidePathCapacity units). False, with the last error set to
// ERROR_INVALID_NAME, when path is no UTF-8 or longer than those calls take.
bool WidePathOf(const char* path, wchar_t* out);
