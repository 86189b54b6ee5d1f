// Drives a real GUI program of the same Wine prefix from a second process:
// starts it in a directory of its own, waits for its windows, reads and sets
// their texts, presses buttons and keys, reads its list view, its menu and
// the settings it leaves in the registry, runs safetool on its safes and
// takes screenshots. Every wait polls and gives up after a timeout.
#pragma once
#include "tests/e2e/driver_wait.h"
#include "tests/e2e/driver_system.h"
#include "tests/e2e/driver_process.h"
#include "tests/e2e/driver_windows.h"
#include "tests/e2e/driver_list.h"
#include "tests/e2e/driver_input.h"
#include "tests/e2e/driver_clipboard.h"
#include "tests/e2e/driver_screen.h"
