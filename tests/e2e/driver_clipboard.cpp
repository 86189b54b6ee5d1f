/*
 * Puts text on the clipboard and takes snapshots of what it holds. Each operation first polls up
 * to two seconds for the clipboard, gives up with false if it stays held, and closes it again
 * before returning. A snapshot copies the bytes out, so searching it later needs no open
 * clipboard.
 */
#include "tests/e2e/driver_clipboard.h"

#include <string.h>

#include "tests/e2e/driver_wait.h"

// The clipboard may be held open by the program for a moment.
static bool OpenClipboardPatiently() {
    return WaitFor([] { return OpenClipboard(NULL) != FALSE; }, 2000);
}

bool SetClipboardText(const std::string& text) {
    if (!OpenClipboardPatiently()) return false;
    EmptyClipboard();
    // The extra byte holds the terminating zero that CF_TEXT requires.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    bool ok = false;
    if (memory) {
        char* p = (char*)GlobalLock(memory);
        memcpy(p, text.c_str(), text.size() + 1);
        GlobalUnlock(memory);
        ok = SetClipboardData(CF_TEXT, memory) != NULL;
        // After a successful SetClipboardData the system owns the block, so it is freed here only
        // on failure.
        if (!ok) GlobalFree(memory);
    }
    CloseClipboard();
    return ok;
}

bool ReadClipboard(ClipboardContents* contents) {
    contents->formats.clear();
    contents->sequence = GetClipboardSequenceNumber();
    if (!OpenClipboardPatiently()) return false;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format)) {
        ClipboardFormat entry;
        entry.id = format;
        char name[128];
        // Predefined formats have no registered name, so CF_UNICODETEXT, number 13, is listed as
        // "#13".
        if (format == CF_TEXT)
            entry.name = "CF_TEXT";
        else if (GetClipboardFormatNameA(format, name, sizeof name) > 0)
            entry.name = name;
        else
            entry.name = "#" + std::to_string(format);
        HANDLE data = GetClipboardData(format);
        // A format without readable global memory is still listed, with empty data.
        if (data) {
            SIZE_T size = GlobalSize(data);
            const char* bytes = size ? (const char*)GlobalLock(data) : NULL;
            if (bytes) {
                entry.data.assign(bytes, size);
                GlobalUnlock(data);
            }
        }
        contents->formats.push_back(entry);
    }
    CloseClipboard();
    return true;
}

// The pointer goes into formats, so the next ReadClipboard on this object invalidates it.
const ClipboardFormat* ClipboardContents::Find(const std::string& name) const {
    for (const ClipboardFormat& format : formats)
        if (format.name == name) return &format;
    return NULL;
}

std::string ClipboardContents::Text() const {
    const ClipboardFormat* text = Find("CF_TEXT");
    if (!text) return std::string();
    // Cuts at the first zero, since GlobalSize counts the terminator and possible padding.
    return std::string(text->data.c_str());
}

// False can also mean that the clipboard could not be opened.
bool ClipboardEmpty() {
    if (!OpenClipboardPatiently()) return false;
    bool empty = CountClipboardFormats() == 0;
    CloseClipboard();
    return empty;
}

bool EmptyTheClipboard() {
    if (!OpenClipboardPatiently()) return false;
    bool emptied = EmptyClipboard() != FALSE;
    CloseClipboard();
    return emptied;
}
