// Which user names can name a safe file. Portable: no window is shown here.
#pragma once

// True when name is not empty, holds only a-z, A-Z and 0-9, and is not one
// of the device names Windows reserves whatever the extension (CON, PRN,
// AUX, NUL, COM1 to COM9, LPT1 to LPT9, in any letter case).
bool IsUsableUserName(const char* name);
