/*
 * Reads the status bar of another process and cuts a window's picture out of a screenshot of the
 * screen. For texts and part rectangles the bar fills a buffer allocated in its own process, which
 * is then copied back; the lists, waits and descriptions of the status build on the reader of a
 * single part. A text that cannot be read comes back as "(unreadable)", not as an error. A guard
 * object also changes the LogPixels value for its lifetime and then restores the earlier state.
 */
#include "tests/e2e/driver_screen.h"

#include <commctrl.h>
#include <string.h>

#include "tests/e2e/driver.h"

namespace {

// Memory inside the bar's process for the messages that fill a buffer:
// a pointer of the driver means nothing there.
class RemoteBuffer {
public:
    // Reports no failure itself: address stays null if either step fails, so Usable must be asked
    // before the buffer is used.
    RemoteBuffer(HWND window, size_t size) : process(NULL), address(NULL), size(size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process)
            address = VirtualAllocEx(process, NULL, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~RemoteBuffer() {
        if (address) VirtualFreeEx(process, address, 0, MEM_RELEASE);
        if (process) CloseHandle(process);
    }
    bool Usable() const { return address != NULL; }
    LPARAM Address() const { return (LPARAM)address; }
    // Copies the full size given to the constructor, so out must have room for all of it.
    bool Read(void* out) const {
        SIZE_T done = 0;
        return ReadProcessMemory(process, address, out, size, &done) && done == size;
    }

private:
    HANDLE process;
    void* address;
    size_t size;
};

// Counts the terminator, so the longest text that can be read has 511 characters.
const int PartTextCapacity = 512;

}  // namespace

HWND FindStatusBar(HWND window) {
    return FindWindowExA(window, NULL, STATUSCLASSNAMEA, NULL);
}

int StatusPartCount(HWND bar) {
    LRESULT count = 0;
    if (!SendWithTimeout(bar, SB_GETPARTS, 0, 0, &count)) return 0;
    return (int)count;
}

namespace {

// The part's text in the bar's other process, read with the A or W
// messages into text (PartTextCapacity characters); false when unreadable.
template <typename Char>
bool ReadStatusPart(HWND bar, int part, UINT lengthMessage, UINT textMessage, Char* text) {
    RemoteBuffer buffer(bar, PartTextCapacity * sizeof(Char));
    LRESULT length = 0;
    // The length is asked for first because the text message carries no buffer size, and the bar
    // would write past the block with a longer text. The low word holds the length: 511 is
    // accepted, while 512 would leave no place for the terminator.
    if (!buffer.Usable() || !SendWithTimeout(bar, lengthMessage, part, 0, &length) ||
        LOWORD(length) >= PartTextCapacity || !SendWithTimeout(bar, textMessage, part, buffer.Address(), NULL) ||
        !buffer.Read(text))
        return false;
    // Ends the text at the length reported before, whatever the buffer holds after it.
    text[LOWORD(length)] = 0;
    return true;
}

}  // namespace

std::string StatusPartText(HWND bar, int part) {
    char text[PartTextCapacity];
    if (!ReadStatusPart(bar, part, SB_GETTEXTLENGTHA, SB_GETTEXTA, text)) return "(unreadable)";
    return text;
}

std::string StatusPartTextUtf8(HWND bar, int part) {
    wchar_t text[PartTextCapacity];
    // The W messages keep characters that the ANSI code page lacks, which StatusPartText would
    // lose.
    if (!ReadStatusPart(bar, part, SB_GETTEXTLENGTHW, SB_GETTEXTW, text)) return "(unreadable)";
    return Utf8Path(text);
}

std::vector<std::string> StatusTexts(HWND bar) {
    std::vector<std::string> texts;
    int count = StatusPartCount(bar);
    for (int part = 0; part < count; ++part) texts.push_back(StatusPartText(bar, part));
    return texts;
}

bool StatusPartRect(HWND bar, int part, RECT* rect) {
    RemoteBuffer buffer(bar, sizeof *rect);
    LRESULT ok = 0;
    return buffer.Usable() && SendWithTimeout(bar, SB_GETRECT, part, buffer.Address(), &ok) && ok &&
           buffer.Read(rect);
}

bool WaitForStatusText(HWND bar, int part, const std::string& text, int timeoutMs) {
    // Needs an exact match. A failed read compares as "(unreadable)", so the wait simply goes on
    // to its next try.
    return WaitFor([&] { return StatusPartText(bar, part) == text; }, timeoutMs);
}

std::string DescribeStatus(HWND bar) {
    std::string out;
    // Parts holding "Ready" and nothing give "[Ready] []", so empty parts remain visible.
    for (const std::string& text : StatusTexts(bar)) out += (out.empty() ? "[" : " [") + text + "]";
    return out.empty() ? "(no parts)" : out;
}

bool SaveWindowScreenshot(HWND window, const std::string& bmpPath) {
    RECT area;
    if (!GetWindowRect(window, &area)) return false;
    // The window is cut from the screen's picture, so whatever lies over it shows too. The full
    // picture goes to a side file that is deleted whether or not it could be read.
    std::string whole = bmpPath + ".screen.bmp";
    std::string bytes;
    bool read = SaveScreenshot(whole) && ReadWholeFile(whole, &bytes);
    DeleteFileA(whole.c_str());
    if (!read || bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return false;
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER header;
    memcpy(&file, bytes.data(), sizeof file);
    memcpy(&header, bytes.data() + sizeof file, sizeof header);
    // A positive height means that the rows are stored bottom-up; the arithmetic below relies on
    // that and on 3 bytes per pixel.
    if (header.biBitCount != 24 || header.biHeight <= 0) return false;
    // Screen coordinates from the virtual screen's corner, kept inside it.
    int screenLeft = GetSystemMetrics(SM_XVIRTUALSCREEN), screenTop = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // The virtual screen may begin at negative coordinates: with its left edge at -1920, a window
    // at -1900 starts at column 20 of the picture.
    int left = area.left - screenLeft, top = area.top - screenTop;
    int right = area.right - screenLeft, bottom = area.bottom - screenTop;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right > header.biWidth) right = header.biWidth;
    if (bottom > header.biHeight) bottom = header.biHeight;
    if (right <= left || bottom <= top) return false;
    int width = right - left, height = bottom - top;
    // BMP rows are padded to a multiple of 4 bytes: 101 pixels take 303 bytes, stored as 304.
    int fromStride = ((header.biWidth * 3) + 3) & ~3, toStride = ((width * 3) + 3) & ~3;
    std::string pixels((size_t)toStride * height, '\0');
    // In a picture 1080 high with top at 100, row 0 comes from stored row 979 and goes to the last
    // stored row of the result.
    for (int row = 0; row < height; ++row) {
        // Bottom-up: the file's first row is the screen's last.
        size_t from = file.bfOffBits + (size_t)(header.biHeight - 1 - (top + row)) * fromStride +
                      (size_t)left * 3;
        // The offset is computed from fields of the file, so it is checked against the bytes
        // really read.
        if (from + (size_t)width * 3 > bytes.size()) return false;
        memcpy(&pixels[(size_t)(height - 1 - row) * toStride], bytes.data() + from, (size_t)width * 3);
    }
    header.biWidth = width;
    header.biHeight = height;
    header.biSizeImage = (DWORD)pixels.size();
    // The pixels follow the two headers directly in the new file, wherever they began in the full
    // one.
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::string out((const char*)&file, sizeof file);
    out.append((const char*)&header, sizeof header);
    out += pixels;
    return WriteWholeFile(bmpPath, out);
}

LogPixelsGuard::LogPixelsGuard(int dpi) : had(false), old(96) {
    // The old value must be read before the new one is written, or the destructor would put back
    // dpi.
    had = ReadLogPixels(&old);
    WriteLogPixels(dpi);
}

LogPixelsGuard::~LogPixelsGuard() {
    // Where no value could be read before, it is deleted again instead of writing the placeholder
    // 96.
    if (had)
        WriteLogPixels(old);
    else
        DeleteLogPixels();
}
