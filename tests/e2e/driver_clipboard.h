// The clipboard, read and set from the driver's side.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

// The clipboard as another program sees it: every format in order with its
// bytes (as GlobalSize gives them), registered formats by name, CF_TEXT as
// "CF_TEXT", others as "#id".
struct ClipboardFormat {
    UINT id;
    std::string name;
    std::string data;
};
struct ClipboardContents {
    DWORD sequence;   // GetClipboardSequenceNumber before reading
    std::vector<ClipboardFormat> formats;
    const ClipboardFormat* Find(const std::string& name) const;
    std::string Text() const;   // CF_TEXT up to its terminator, "" when absent
};
bool ReadClipboard(ClipboardContents* contents);
// No format at all on the clipboard.
bool ClipboardEmpty();
bool EmptyTheClipboard();
// Puts text on the clipboard (as CF_TEXT).
bool SetClipboardText(const std::string& text);
