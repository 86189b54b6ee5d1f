// Fuzzes LoadSafeFile on safe files held in memory.
//
// The first input byte picks the form of the rest:
//   even: the rest is the whole file, as found on disk (a strong safe whose
//         header asks for more than a small key cost is passed over, so
//         that each run stays quick);
//   odd:  the rest is a plaintext, framed into a correct record under the
//         fuzzing password, so that the entry parsing is reached at once:
//         a 1.0 record, or with bit 1 set a strong one of small costs.
// After each load the list must hold what the failure rules say: untouched
// when the file did not verify, empty when it verified but could not be
// kept, and on success entries of exactly three fields of at most 260 bytes
// (for framed plaintexts: exactly the entries an independent split gives).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "safe/fileio.h"
#include "safe/safefile.h"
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
std::string StrongRecord(const std::string& plain) {
    StrongKeyParams params;
    params.memoryKiB = 8;
    params.passes = 1;
    params.lanes = 1;
    if (!WriteStrongRecord(MemoryPath, plain.data(), plain.size(), Password, params, nullptr)) abort();
    return memoryFile.bytes;
}
bool MemoryClose(SafeFile* f) {
    FromHandle(f)->open = false;
    return true;
}

// What a correct keeping load makes of a verified plaintext.
bool ExpectedEntries(const std::string& plain, std::vector<std::string>* entries) {
    entries->clear();
    if (plain.size() == 76 && memcmp(plain.data(), EmptySafeText, 76) == 0) return true;
    std::string text = plain.substr(0, plain.find('\0'));
    size_t start = 0;
    for (;;) {
        size_t end = text.find("\r\n", start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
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
        if (!tooLong) entries->push_back(piece);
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
    std::string rest((const char*)data + 1, size - 1);
    if (!framed && CostlyStrongHeader(rest)) return 0;
    if (framed && strong)
        memoryFile.bytes = StrongRecord(rest);
    else
        memoryFile.bytes = framed ? ReferenceRecord(rest, Password) : rest;

    StringList list;
    for (const char* e : Before) list.Append(e);

    bool verified = LoadSafeFile(MemoryPath, Password, false, list);
    Check(ListIsBefore(list));
    Check(!framed || verified);
    bool kept = LoadSafeFile(MemoryPath, Password, true, list);
    Check(!memoryFile.open);

    if (!verified) {
        Check(!kept && ListIsBefore(list));
    } else if (!kept) {
        Check(list.count == 0);
    } else {
        for (uint32_t i = 0; i < list.count; i++) {
            const char* entry = list.GetAt(i);
            const char* tab1 = strchr(entry, '\t');
            Check(tab1 != nullptr);
            const char* tab2 = strchr(tab1 + 1, '\t');
            Check(tab2 != nullptr && strchr(tab2 + 1, '\t') == nullptr);
            Check(tab1 - entry <= 260 && tab2 - tab1 - 1 <= 260 && strlen(tab2 + 1) <= 260);
        }
    }
    if (framed) {
        std::vector<std::string> expected;
        bool expectKept = ExpectedEntries(rest, &expected);
        Check(kept == expectKept && list.count == expected.size());
        for (uint32_t i = 0; i < list.count; i++) Check(expected[i] == list.GetAt(i));
    }
    return 0;
}
