/*
 * Searches the memory of a running Linux process for pieces of given texts, through the /proc
 * files that Wine shows on drive Z:. LinuxPidOfProgram finds the pid by comparing command lines,
 * and ScanProcessMemory takes that pid, lists the readable regions and reads them chunk by chunk.
 * A Matcher, built once from the texts and unchanged afterwards, searches each chunk and appends
 * its hits to the MemoryScan, whose methods then count and print them.
 */
#include "tests/e2e/driver_memory.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <unordered_map>

namespace {

const size_t ChunkSize = 1 << 20;
const size_t PageSize = 4096;
const size_t ContextBytes = 16;
const int FilterBits = 22;

std::string ProcPath(const std::string& rest) {
    return "Z:\\proc\\" + rest;
}

HANDLE OpenProcFile(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                       OPEN_EXISTING, 0, NULL);
}

// Reads until ReadFile gives no more bytes instead of asking for the size first, because files in
// /proc report a size of zero.
bool ReadProcText(const std::string& path, std::string* text) {
    HANDLE file = OpenProcFile(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    text->clear();
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, NULL) && got > 0) text->append(buffer, got);
    CloseHandle(file);
    return true;
}

// A path as Linux spells it: "Z:\a\b" is "/a/b"; letters compared in one case.
std::string LinuxForm(std::string path) {
    // Only drive Z: is dropped, since it stands for the Linux root: "Z:\Build\App.exe" becomes
    // "/build/app.exe", while "C:\x" becomes "c:/x".
    if (path.size() >= 2 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':') path.erase(0, 2);
    for (char& c : path) {
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    }
    return path;
}

// The position goes into the OVERLAPPED in two 32-bit halves: 0x7f0012345678 gives Offset
// 0x12345678 and OffsetHigh 0x7f00. A short read counts as a failure, so that the caller can fall
// back to single pages.
bool ReadAt(HANDLE mem, uint64_t address, char* out, size_t size) {
    OVERLAPPED at = {};
    at.Offset = (DWORD)address;
    at.OffsetHigh = (DWORD)(address >> 32);
    DWORD got = 0;
    return ReadFile(mem, out, (DWORD)size, &got, &at) && got == size;
}

// The range is half open: start belongs to the region, end does not.
struct Region {
    uint64_t start, end;
    std::string line;
};

std::vector<Region> ReadableRegions(const std::string& maps) {
    std::vector<Region> regions;
    size_t at = 0;
    while (at < maps.size()) {
        size_t end = maps.find('\n', at);
        if (end == std::string::npos) end = maps.size();
        std::string line = maps.substr(at, end - at);
        at = end + 1;
        unsigned long long start = 0, stop = 0;
        char perms[8] = {};
        // "00400000-00452000 r-xp ..." gives start 0x400000, stop 0x452000 and perms "r-xp". A
        // line that does not yield all three is skipped.
        if (sscanf(line.c_str(), "%llx-%llx %7s", &start, &stop, perms) != 3) continue;
        // The kernel's own pages cannot be read through the file.
        if (perms[0] != 'r' || line.find("[vvar") != std::string::npos ||
            line.find("[vsyscall]") != std::string::npos)
            continue;
        regions.push_back(Region{start, stop, line});
    }
    return regions;
}

// A text in one encoding, and every run of fragment characters of it.
struct Form {
    std::string text;
    bool wide;
    std::string bytes;
    size_t unit;      // bytes per character
};

// The form pointer leads into the Matcher's own forms vector, so it holds only while that vector
// is neither changed nor destroyed.
struct Window {
    const Form* form;
    size_t from;      // first character
};

// Copied with memcpy because p can be any byte address, not only one aligned for a 64-bit value.
uint64_t Load64(const char* p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

// Keeps the top FilterBits bits of the product, so the index always fits the filter, which has 1
// << FilterBits entries.
uint32_t FilterIndex(uint64_t v) {
    return (uint32_t)((v * 0x9E3779B97F4A7C15ull) >> (64 - FilterBits));
}

// Looks up each position by its first eight bytes in two steps: the bit filter cheaply turns away
// keys that cannot match, and the map settles the rest, since different keys may share a filter
// bit.
class Matcher {
public:
    Matcher(const std::vector<std::string>& texts, size_t fragment) : filter(1u << FilterBits) {
        for (const std::string& text : texts) {
            if (text.size() < fragment) continue;
            forms.push_back(Form{text, false, text, 1});
            // The first call has no buffer and only returns the length needed for the second.
            int n = MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), NULL, 0);
            std::wstring wide(n, L'\0');
            MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), &wide[0], n);
            forms.push_back(Form{text, true, std::string((const char*)wide.data(), wide.size() * 2), 2});
        }
        // A second pass, because the windows point into forms: adding a form after this could move
        // the elements and leave the pointers dangling.
        for (const Form& form : forms) {
            longest = std::max(longest, form.bytes.size());
            // One window for each possible start: 20 characters with a fragment of 8 give starts 0
            // to 12. In UTF-16 the last one fits exactly, (12 + 8) * 2 = 40 bytes.
            for (size_t from = 0; (from + fragment) * form.unit <= form.bytes.size(); ++from) {
                uint64_t key = Load64(form.bytes.data() + from * form.unit);
                filter[FilterIndex(key)] = true;
                windows[key].push_back(Window{&form, from});
            }
        }
        this->fragment = fragment;
    }
    size_t Longest() const { return longest; }

    // Hits that start in the first `owned` bytes of the span.
    void Search(const char* data, size_t size, size_t owned, uint64_t address, const Region& region,
                MemoryScan* scan) const {
        if (forms.empty() || size < 8) return;
        // For each form, the offset in this span where its last hit ended. Without it a run of 20
        // characters would be reported again from its later windows.
        std::vector<size_t> skipUntil(forms.size(), 0);
        // Positions from owned on are left to the next chunk, which reads the same bytes as its
        // own. The second condition keeps Load64 inside the data.
        for (size_t at = 0; at < owned && at + 8 <= size; ++at) {
            uint64_t key = Load64(data + at);
            if (!filter[FilterIndex(key)]) continue;
            auto found = windows.find(key);
            if (found == windows.end()) continue;
            for (const Window& window : found->second) {
                const Form& form = *window.form;
                size_t formIndex = (size_t)(&form - forms.data());
                if (at < skipUntil[formIndex]) continue;
                // How far the text runs on from here, and how far back.
                size_t start = window.from, end = window.from;
                // Only end moves. The run stops at the end of the text, at the end of the data or
                // at the first character that differs.
                while (end < form.bytes.size() / form.unit &&
                       at + (end - window.from + 1) * form.unit <= size &&
                       memcmp(data + at + (end - window.from) * form.unit,
                              form.bytes.data() + end * form.unit, form.unit) == 0)
                    ++end;
                // An equal key is not yet a whole fragment: in UTF-16 its eight bytes cover just
                // four characters.
                if (end - start < fragment) continue;
                // The context is cut at the edges of the span: a hit at offset 5 has only 5 bytes
                // before it, not 16.
                size_t left = at < ContextBytes ? at : ContextBytes;
                size_t span = (end - start) * form.unit;
                size_t right = std::min(size - at, span + ContextBytes);
                std::string around;
                for (size_t i = at - left; i < at + right; ++i)
                    around += (data[i] >= 32 && data[i] < 127) ? data[i] : '.';
                scan->hits.push_back(MemoryHit{form.text, form.wide, address + at, start, end - start,
                                               region.line, around});
                skipUntil[formIndex] = at + span;
            }
        }
    }

private:
    std::vector<Form> forms;
    std::vector<bool> filter;
    std::unordered_map<uint64_t, std::vector<Window>> windows;
    size_t longest = 0, fragment = 0;
};

}  // namespace

// A hit counts when it starts at character 0 and has the full length. Characters 0 to 12 of a text
// of 20 count in Pieces only.
int MemoryScan::Whole(const std::string& text, bool wide) const {
    int n = 0;
    for (const MemoryHit& hit : hits)
        if (hit.text == text && hit.wide == wide && hit.from == 0 && hit.length == text.size()) ++n;
    return n;
}

int MemoryScan::Pieces(const std::string& text) const {
    int n = 0;
    for (const MemoryHit& hit : hits)
        if (hit.text == text) ++n;
    return n;
}

std::string MemoryScan::Describe() const {
    std::string out;
    char line[96];
    for (const MemoryHit& hit : hits) {
        // The second number is exclusive: "3 to 11" means eight characters. Only this part of
        // fixed shape uses the small buffer; the strings of any length are joined outside it.
        snprintf(line, sizeof line, " (characters %u to %u) at %012llx", (unsigned)hit.from,
                 (unsigned)(hit.from + hit.length), (unsigned long long)hit.address);
        out += "  \"" + hit.text + "\" " + (hit.wide ? "UTF-16" : "ANSI") + line + " [" + hit.around +
               "] in " + hit.region + "\n";
    }
    return out.empty() ? "  (nothing)\n" : out;
}

DWORD LinuxPidOfProgram(const std::string& exePath) {
    std::string wanted = LinuxForm(exePath);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(ProcPath("*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    DWORD pid = 0;
    do {
        const char* name = found.cFileName;
        // Only names that begin with a digit are processes; /proc also holds entries such as
        // "self". Here continue still runs the loop condition, and so moves on to the next entry.
        if (name[0] < '0' || name[0] > '9') continue;
        std::string commandLine;
        if (!ReadProcText(ProcPath(std::string(name) + "\\cmdline"), &commandLine)) continue;
        // The first argument is the program as Wine was asked to run it.
        std::string first = commandLine.substr(0, commandLine.find('\0'));
        if (LinuxForm(first) == wanted) {
            pid = (DWORD)strtoul(name, NULL, 10);
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return pid;
}

// When maps or mem cannot be opened, the result has read false and no hits, so a caller must look
// at read before taking an empty list as an answer.
MemoryScan ScanProcessMemory(DWORD linuxPid, const std::vector<std::string>& texts,
                             size_t fragmentLength) {
    MemoryScan scan = {false, 0, {}};
    char pidText[16];
    snprintf(pidText, sizeof pidText, "%lu", (unsigned long)linuxPid);
    std::string maps;
    if (!ReadProcText(ProcPath(std::string(pidText) + "\\maps"), &maps)) return scan;
    HANDLE mem = OpenProcFile(ProcPath(std::string(pidText) + "\\mem"));
    if (mem == INVALID_HANDLE_VALUE) return scan;
    Matcher matcher(texts, fragmentLength < 4 ? 4 : fragmentLength);
    size_t overlap = matcher.Longest();
    std::vector<char> buffer(ChunkSize + overlap);
    for (const Region& region : ReadableRegions(maps)) {
        for (uint64_t at = region.start; at < region.end; at += ChunkSize) {
            // A region of 2.5 MiB gives owned sizes of 1, 1 and 0.5 MiB. The first two reads go on
            // for up to overlap bytes more, so that a text lying across the boundary is still seen
            // in one piece.
            size_t owned = (size_t)std::min<uint64_t>(ChunkSize, region.end - at);
            size_t size = (size_t)std::min<uint64_t>(owned + overlap, region.end - at);
            if (ReadAt(mem, at, buffer.data(), size)) {
                // The overlap is not counted, as the next chunk counts those bytes.
                scan.bytesRead += owned;
                matcher.Search(buffer.data(), size, owned, at, region, &scan);
                continue;
            }
            // Some pages of a region may not be readable: page by page.
            for (size_t page = 0; page < owned; page += PageSize) {
                size_t pageSize = std::min(PageSize, owned - page);
                // An unreadable page is passed over and left out of bytesRead.
                if (!ReadAt(mem, at + page, buffer.data(), pageSize)) continue;
                scan.bytesRead += pageSize;
                matcher.Search(buffer.data(), pageSize, pageSize, at + page, region, &scan);
            }
        }
    }
    CloseHandle(mem);
    scan.read = scan.bytesRead > 0;
    return scan;
}
