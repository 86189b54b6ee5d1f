// Kernel objects as another process sees them: how many handles are open
// on a named object, which tells a test that a program has reached it.
#pragma once
#include <windows.h>

// The number of handles open on the object behind handle, in every
// process; 0 when it cannot be read.
ULONG OpenHandleCount(HANDLE handle);
