// What the Win32 form of the file boundary shares with the other Win32 parts
// of the core.
#pragma once

// Called right after a Win32 file call failed, before anything else can
// change the last error: marks held (when not null) when the error means
// that another program holds the file.
void NoteFileFailure(bool* held);
