// Fuzzes LoadSafeFile on safe files held in memory.
//
// The first input byte picks the form of the rest:
//   even: the rest is the whole file, as found on disk;
//   odd:  the rest is a plaintext, framed into a correct record under the
//         fuzzing password, so that the entry parsing is reached at once.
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

SafeFile* MemoryOpenRead(const char* path) {
    if (strcmp(path, MemoryPath) != 0 || memoryFile.open) return nullptr;
    memoryFile.position = 0;
    memoryFile.open = true;
    return reinterpret_cast<SafeFile*>(&memoryFile);
}
SafeFile* NoOpenWrite(const char*) { return nullptr; }
size_t MemoryRead(SafeFile* f, void* p, size_t n) {
    MemoryFile* m = FromHandle(f);
    size_t left = m->position < m->bytes.size() ? m->bytes.size() - m->position : 0;
    if (n > left) n = left;
    memcpy(p, m->bytes.data() + m->position, n);
    m->position += n;
    return n;
}
size_t NoWrite(SafeFile*, const void*, size_t) { return 0; }
bool MemorySeekFromEnd(SafeFile* f, int64_t offset) {
    MemoryFile* m = FromHandle(f);
    if (offset > 0 || (uint64_t)-offset > m->bytes.size()) return false;
    m->position = (size_t)((int64_t)m->bytes.size() + offset);
    return true;
}
bool NoFlush(SafeFile*) { return false; }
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
    TheFileOps.openWrite = NoOpenWrite;
    TheFileOps.read = MemoryRead;
    TheFileOps.write = NoWrite;
    TheFileOps.seekFromEnd = MemorySeekFromEnd;
    TheFileOps.flush = NoFlush;
    TheFileOps.close = MemoryClose;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool framed = (data[0] & 1) != 0;
    std::string rest((const char*)data + 1, size - 1);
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
