// Menu-state operations on the main window's menu, addressed by command
// identifier (res/resource.h). Used by the log-in state, the entry list and
// the shell options.
#pragma once

// true: enabled; false: disabled and grayed. The whole state is replaced.
void SetCommandEnabled(int command, bool enabled);
// true: checked (and enabled); false: unchecked.
void SetCommandChecked(int command, bool checked);
// The item's label (code 8 between a label and its key right-aligns the
// key), and whether it is enabled.
void SetCommandText(int command, const char* text, bool enabled);
