// Fuzzes LoadSafeFile on safe files held in memory.
//
// The first input byte picks the form of the rest:
//   even: the rest is the whole file, as found on disk (a strong safe whose
//         header asks for more than a small key cost is passed over, so
//         that each run stays quick);
//   odd:  the rest is a plaintext, framed into a correct record under the
//         fuzzing password, so that the entry parsing is reached at once:
//         a 1.0 record, or with bit 1 set a strong one of small costs, of
//         layout 2, or with bit 2 set too of layout 1.
// After each load the list must hold what the failure rules say: untouched
// when the file did not verify, empty when it verified but could not be
// kept, and on success entries of UTF-8 of three fields (1.0) or seven
// (strong); for framed plaintexts exactly the entries an independent split
// gives, the code page's converted.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "safe/codepage.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/safetext.h"
#include "safe/stringlist.h"
#include "safe/strongsafe.h"
#include "tests/unit/safe/codec_support.h"

namespace {

const char Password[] = "fuzz";
const char MemoryPath[] = "memory.SAFE";

struct MemoryFile {
    std::string bytes;
    size_t position;
    bool open;
} memoryFile;

MemoryFile* FromHandle(SafeFile* f) { return reinterpret_cast<MemoryFile*>(f); }

SafeFile* MemoryOpenRead(const char* path, bool*) {
    if (strcmp(path, MemoryPath) != 0 || memoryFile.open) return nullptr;
    memoryFile.position = 0;
    memoryFile.open = true;
    return reinterpret_cast<SafeFile*>(&memoryFile);
}
// Only the framing of a strong record writes, into the memory file.
SafeFile* MemoryOpenWrite(const char* path, bool*) {
    if (strcmp(path, MemoryPath) != 0 || memoryFile.open) return nullptr;
    memoryFile.bytes.clear();
    memoryFile.position = 0;
    memoryFile.open = true;
    return reinterpret_cast<SafeFile*>(&memoryFile);
}
size_t MemoryRead(SafeFile* f, void* p, size_t n) {
    MemoryFile* m = FromHandle(f);
    size_t left = m->position < m->bytes.size() ? m->bytes.size() - m->position : 0;
    if (n > left) n = left;
    memcpy(p, m->bytes.data() + m->position, n);
    m->position += n;
    return n;
}
size_t MemoryWrite(SafeFile* f, const void* p, size_t n) {
    FromHandle(f)->bytes.append((const char*)p, n);
    return n;
}
bool MemorySeekFromEnd(SafeFile* f, int64_t offset) {
    MemoryFile* m = FromHandle(f);
    if (offset > 0 || (uint64_t)-offset > m->bytes.size()) return false;
    m->position = (size_t)((int64_t)m->bytes.size() + offset);
    return true;
}
bool MemoryFlush(SafeFile*) { return true; }

uint32_t GetU32(const std::string& bytes, size_t at) {
    return (uint32_t)(uint8_t)bytes[at] | (uint32_t)(uint8_t)bytes[at + 1] << 8 |
           (uint32_t)(uint8_t)bytes[at + 2] << 16 | (uint32_t)(uint8_t)bytes[at + 3] << 24;
}

// A strong header that asks for a key cost above what a fuzzing run can
// spend on every input.
bool CostlyStrongHeader(const std::string& bytes) {
    if (bytes.size() < StrongHeaderSize || !HasStrongMarker((const uint8_t*)bytes.data(), bytes.size()))
        return false;
    return GetU32(bytes, 20) > 256 || GetU32(bytes, 24) > 2 || GetU32(bytes, 28) > 2;
}

// The plaintext as a strong record of small costs and a fixed salt, so that
// its key is derived once and kept.
std::string StrongRecord(const std::string& plain, uint32_t layout) {
    StrongKeyParams params;
    params.memoryKiB = 8;
    params.passes = 1;
    params.lanes = 1;
    if (!WriteStrongRecord(MemoryPath, plain.data(), plain.size(), Password, params, nullptr, nullptr, layout))
        abort();
    return memoryFile.bytes;
}
bool MemoryClose(SafeFile* f) {
    FromHandle(f)->open = false;
    return true;
}

// The code-page text as UTF-8; empty when it cannot be converted.
std::string Utf8Of(const std::string& text) {
    std::string out(text.size() * 3 + 1, '\0');
    uint32_t n = 0;
    if (!Utf8FromAnsi(text.data(), (uint32_t)text.size(), &out[0], (uint32_t)out.size(), &n)) return std::string();
    out.resize(n);
    return out;
}

// What a correct keeping load makes of a verified plaintext of layout
// (0 for the 1.0 format): of the code page's lines their first three
// fields, in UTF-8 (layout 1's entries have four more, checked apart).
bool ExpectedEntries(const std::string& plain, uint32_t layout, std::vector<std::string>* entries) {
    entries->clear();
    if (plain.size() == 76 && memcmp(plain.data(), EmptySafeText, 76) == 0) return true;
    std::string text = plain.substr(0, plain.find('\0'));
    size_t start = 0;
    for (;;) {
        size_t end = text.find("\r\n", start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (layout == 2) {
            // Which lines layout 2 takes is CheckFullLine's, tested apart;
            // here, that the split and the gathering agree with it.
            SafeLine line = CheckFullLine(piece.data(), (uint32_t)piece.size());
            if (line == LineMalformed) {
                entries->clear();
                return false;
            }
            if (line == LineEntry) entries->push_back(piece);
            if (end == std::string::npos) return true;
            start = end + 2;
            continue;
        }
        size_t tabs = 0, fieldLength = 0;
        bool tooLong = false;
        for (char c : piece) {
            if (c == '\t') {
                tabs++;
                fieldLength = 0;
            } else if (++fieldLength > 260) {
                tooLong = true;
            }
        }
        if (tabs != 2) {
            entries->clear();
            return false;
        }
        if (!tooLong) entries->push_back(Utf8Of(piece));
        if (end == std::string::npos) return true;
        start = end + 2;
    }
}

void Check(bool condition) {
    if (!condition) abort();
}

const char* const Before[] = {"held\tbefore\tone", "held\tbefore\ttwo"};

bool ListIsBefore(const StringList& list) {
    return list.count == 2 && strcmp(list.GetAt(0), Before[0]) == 0 && strcmp(list.GetAt(1), Before[1]) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheFileOps.openRead = MemoryOpenRead;
    TheFileOps.openWrite = MemoryOpenWrite;
    TheFileOps.read = MemoryRead;
    TheFileOps.write = MemoryWrite;
    TheFileOps.seekFromEnd = MemorySeekFromEnd;
    TheFileOps.flush = MemoryFlush;
    TheFileOps.close = MemoryClose;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool framed = (data[0] & 1) != 0;
    bool strong = (data[0] & 2) != 0;
    uint32_t layout = strong ? (data[0] & 4) != 0 ? 1 : 2 : 0;
    std::string rest((const char*)data + 1, size - 1);
    if (!framed && CostlyStrongHeader(rest)) return 0;
    if (framed && strong)
        memoryFile.bytes = StrongRecord(rest, layout);
    else
        memoryFile.bytes = framed ? ReferenceRecord(rest, Password) : rest;

    StringList list;
    for (const char* e : Before) list.Append(e);

    bool verified = LoadSafeFile(MemoryPath, Password, false, list);
    Check(ListIsBefore(list));
    Check(!framed || verified);
    SafeFormat format;
    bool kept = LoadSafeFile(MemoryPath, Password, true, list, nullptr, &format);
    Check(!memoryFile.open);

    if (!verified) {
        Check(!kept && ListIsBefore(list));
    } else if (!kept) {
        Check(list.count == 0);
    } else {
        for (uint32_t i = 0; i < list.count; i++) {
            const char* entry = list.GetAt(i);
            uint32_t n = (uint32_t)strlen(entry);
            if (format.strong) {
                Check(CheckFullLine(entry, n) == LineEntry);
                continue;
            }
            int tabs = 0;
            for (uint32_t at = 0; at < n;) {
                uint32_t point = 0, used = DecodeUtf8(entry + at, n - at, &point);
                Check(used > 0);
                if (point == '\t') tabs++;
                at += used;
            }
            Check(tabs == 2);
        }
    }
    if (framed) {
        std::vector<std::string> expected;
        bool expectKept = ExpectedEntries(rest, layout, &expected);
        Check(kept == expectKept && list.count == expected.size());
        for (uint32_t i = 0; i < list.count; i++) {
            std::string entry = list.GetAt(i);
            // Layout 1's entries: the converted three fields, then the rest.
            if (layout == 1) entry = entry.substr(0, expected[i].size());
            Check(expected[i] == entry);
        }
    }
    return 0;
}
