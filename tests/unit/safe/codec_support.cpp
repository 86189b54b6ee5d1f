/*
 * Supplies disk and data helpers for tests of an encrypted record format. One group makes a
 * temporary directory and reads, writes and lists files in it; another converts entry lists
 * between tab-separated forms, code pages and joined text. The record builders encrypt one block
 * at a time and lay out the fields by hand, giving bytes to compare other output with, and
 * DecryptRecord undoes that layout. EntriesOfPlainLength generates entries whose joined text has
 * an exact size.
 */
#include "tests/unit/safe/codec_support.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "safe/aes.h"
#include "safe/codepage.h"
#include "safe/crc32.h"
#include "safe/fileio.h"
#include "safe/safekey.h"

namespace fs = std::filesystem;

// An empty path afterwards means setup failed at some step, so check it before use. The directory
// takes its unique name from the reserved temporary file, with ".d" added.
ScratchDir::ScratchDir() {
    char dir[PathBufferSize];
    char unique[PathBufferSize];
    path.clear();
    if (!PlatformFileOps.tempDirectory(dir, sizeof dir)) return;
    if (!PlatformFileOps.uniqueTempFile(dir, "hct", unique, sizeof unique)) return;
    reserved = unique;
    std::string name = reserved + ".d";
    std::error_code error;
    // create_directory also returns false when the directory already exists; path then stays
    // empty, so the destructor can't delete a directory this object didn't create.
    if (!fs::create_directory(fs::path(name), error)) return;
    path = name + PathSeparator;
}

ScratchDir::~ScratchDir() {
    std::error_code error;
    if (!path.empty()) fs::remove_all(fs::path(path), error);
    if (!reserved.empty()) PlatformFileOps.removeFile(reserved.c_str(), nullptr);
}

// Needs a non-empty path, or the name would be relative to the working directory. An existing
// directory is accepted, and a creation error isn't reported.
std::string ScratchDir::Subdir(const std::string& name) const {
    std::error_code error;
    fs::create_directory(fs::path(path + name), error);
    return path + name + PathSeparator;
}

std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(dir), error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    // Directory iteration has no defined order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bytes->clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes->append(buffer, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// Gives an empty string for a file that can't be opened, just as for an empty one; use the other
// overload to tell them apart.
std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    ReadWholeFile(path, &bytes);
    return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so the file is closed even after a short write, and its result counts
    // because buffered bytes may fail only then.
    return fclose(f) == 0 && ok;
}

void FillList(StringList& list, const Entries& entries) {
    list.Truncate(0);
    for (const std::string& e : entries) list.AppendBytes(e.data(), (uint32_t)e.size());
}

Entries ListItems(const StringList& list) {
    Entries items;
    for (uint32_t i = 0; i < list.count; i++) items.push_back(list.GetAt(i));
    return items;
}

std::string FullEntry(const std::string& classic, size_t n) {
    char tail[64];
    // With n = 0 the tail is three tabs, 0000000000000001, a tab and the final number; n + 1 keeps
    // the first entry's field from being zero.
    snprintf(tail, sizeof tail, "\t\t\t%016zx\t1700000000", n + 1);
    return classic + tail;
}

Entries FullEntries(const Entries& classic) {
    Entries full;
    for (size_t i = 0; i < classic.size(); ++i) full.push_back(FullEntry(classic[i], i));
    return full;
}

// Cuts each entry before its third tab. With fewer tabs npos carries through the searches and
// substr keeps the whole entry.
Entries ClassicFields(const Entries& entries) {
    Entries classic;
    for (const std::string& e : entries) {
        size_t first = e.find('\t'), second = first == std::string::npos ? first : e.find('\t', first + 1);
        size_t third = second == std::string::npos ? second : e.find('\t', second + 1);
        classic.push_back(e.substr(0, third));
    }
    return classic;
}

std::string Utf8Of(const std::string& codePage) {
    std::string out(codePage.size() * 3 + 1, '\0');
    uint32_t length = 0;
    if (!Utf8FromAnsi(codePage.data(), (uint32_t)codePage.size(), &out[0], (uint32_t)out.size(), &length))
        return std::string();
    out.resize(length);
    return out;
}

Entries Utf8Entries(const Entries& codePage) {
    Entries utf8;
    for (const std::string& e : codePage) utf8.push_back(Utf8Of(e));
    return utf8;
}

uint32_t LittleU32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // Goes from the highest byte down, so 01 02 00 00 gives 0x201. The uint8_t cast stops bytes
    // above 0x7F from sign-extending. The caller must ensure four bytes exist at the offset.
    for (int i = 3; i >= 0; --i) v = v << 8 | (uint8_t)bytes[at + i];
    return v;
}

std::string JoinedText(const Entries& entries) {
    std::string text;
    for (size_t i = 0; i < entries.size(); i++) {
        if (i > 0) text += "\r\n";
        text += entries[i];
    }
    return text;
}

namespace {

void AppendU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out += (char)(uint8_t)(v >> (8 * i));
}

uint32_t U32At(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | (uint8_t)s[at + i];
    return v;
}

}  // namespace

// Layout: stated length, encrypted blocks, checksum, total size. plainLength is written as given,
// so it may disagree with the text.
std::string ReferenceRecordWithLength(const std::string& plaintext, uint32_t plainLength, const char* password) {
    std::string padded = plaintext;
    // Zero padding to a whole block: 5 bytes gain 11, while 16 gain none.
    padded.append((16 - padded.size() % 16) % 16, '\0');
    uint8_t key[16];
    DeriveSafeKey(password, key);
    SafeCipher cipher;
    SetupCipher(&cipher, key, 128, CipherEncrypt);
    std::string out;
    AppendU32(out, plainLength);
    for (size_t i = 0; i < padded.size(); i += 16) {
        uint8_t block[16];
        EncryptBlock(&cipher, (const uint8_t*)padded.data() + i, block);
        out.append((const char*)block, 16);
    }
    // The checksum covers the padded plaintext, zeros included, not the ciphertext.
    AppendU32(out, Crc32(Crc32(0, nullptr, 0), padded.data(), padded.size()));
    // The total counts its own four bytes: 5 bytes of text give 4 + 16 + 4 + 4 = 28.
    AppendU32(out, (uint32_t)out.size() + 4);
    return out;
}

std::string ReferenceRecord(const std::string& plaintext, const char* password) {
    return ReferenceRecordWithLength(plaintext, (uint32_t)plaintext.size(), password);
}

// Finds the record from the size in the file's last four bytes, so data ahead of it is skipped.
// The result keeps its zero padding; the stored length and checksum aren't consulted.
std::string DecryptRecord(const std::string& file, const char* password) {
    if (file.size() < 12) return "";
    uint32_t total = U32At(file, file.size() - 4);
    if (total < 12 || total > file.size() || (total - 12) % 16 != 0) return "";
    size_t start = file.size() - total;
    uint8_t key[16];
    DeriveSafeKey(password, key);
    SafeCipher cipher;
    SetupCipher(&cipher, key, 128, CipherDecrypt);
    std::string plain;
    // Stops at the eight trailing bytes: in a 28-byte record i = 4 is decrypted and i = 20 ends
    // the loop.
    for (size_t i = start + 4; i + 8 < file.size(); i += 16) {
        uint8_t block[16];
        DecryptBlock(&cipher, (const uint8_t*)file.data() + i, block);
        plain.append((const char*)block, 16);
    }
    return plain;
}

// JoinedText of the result is plainLength - 1 bytes long, the NUL being the remaining one.
// plainLength must be at least 3, or the unsigned subtractions wrap; 3 gives a single entry of two
// tabs.
Entries EntriesOfPlainLength(uint32_t plainLength, uint32_t seed) {
    std::mt19937 random(seed);
    auto field = [&](size_t length) {
        std::string s;
        for (size_t i = 0; i < length; i++) {
            char c;
            do {
                // Redraws bytes that would act as a separator or terminator and so change how the
                // text splits.
                c = (char)(random() & 0xFF);
            } while (c == '\t' || c == '\r' || c == '\n' || c == '\0');
            s += c;
        }
        return s;
    };
    Entries entries;
    // The plaintext so far: the entries, CR LF between them, and the NUL.
    uint64_t length = 1;
    const uint64_t LargestEntry = 2 + 3 * 259;
    for (;;) {
        uint64_t separator = entries.empty() ? 0 : 2;
        uint64_t room = plainLength - length - separator;
        if (room <= LargestEntry) {
            // The last entry takes exactly the bytes left: two tabs and the rest
            // spread over the three fields.
            uint64_t rest = room - 2;
            // Fills the fields in turn: a rest of 600 becomes 259, 259 and 82.
            size_t a = (size_t)std::min<uint64_t>(rest, 259);
            size_t b = (size_t)std::min<uint64_t>(rest - a, 259);
            entries.push_back(field(a) + "\t" + field(b) + "\t" + field((size_t)(rest - a - b)));
            return entries;
        }
        // Keep enough room for a final entry of at least two tabs.
        uint64_t most = std::min<uint64_t>(LargestEntry, room - 2 - 4);
        // Halving all three lengths until they fit leaves at least 4 bytes of room after the next
        // separator, so the room - 2 above can't wrap.
        size_t a = random() % 260, b = random() % 260, c = random() % 260;
        while (a + b + c + 2 > most) {
            a /= 2;
            b /= 2;
            c /= 2;
        }
        entries.push_back(field(a) + "\t" + field(b) + "\t" + field(c));
        length += separator + a + b + c + 2;
    }
}
