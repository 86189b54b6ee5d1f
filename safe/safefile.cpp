// The safe file codec.
//
// Record layout, all integers unsigned 32-bit little-endian:
//   plainLength P | AES-128-ECB blocks of the padded plaintext (C bytes) |
//   CRC-32 of the padded plaintext | totalLength = C + 12
// The plaintext is the entries joined with CR LF and a NUL (or EmptySafeText
// and its NUL when there are none), padded with zero bytes to whole blocks.
//
// Failure rules of LoadSafeFile with keepEntries:
//   - the file cannot be opened, is cut short, its lengths do not fit, or the
//     checksum does not match (a wrong password among others): false, and
//     `entries` untouched;
//   - the checksum matches but an entry does not have exactly three
//     tab-separated fields (or memory runs out): false, `entries` emptied;
//   - an entry with a field longer than MaxFieldLength is dropped silently.
//
// Secrets (keys, cipher contexts, joined texts, plaintext) are wiped with
// SecureZero before their memory is given back; the list wipes its own items.
#include "safe/safefile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "safe/aes.h"
#include "safe/crc32.h"
#include "safe/fileio.h"
#include "safe/safekey.h"
#include "safe/securezero.h"

const char EmptySafeText[] = "Build a better mousetrap and the world will beat a chicken on your doorstep";
static_assert(sizeof(EmptySafeText) == 76, "the empty safe's plaintext is 75 bytes and a NUL");

namespace {

const char TempPrefix[] = "nimsafe";
const char SafeSuffix[] = ".SAFE";
const uint32_t MaxFieldLength = 260;
const size_t BlockSize = 16;
const uint64_t RecordOverhead = 12;  // plainLength, checksum, totalLength
// Decrypting and checksumming in spans this small keeps the bytes in cache
// between the two passes over them.
const size_t CacheSpan = 64 * 1024;

// When the executable's path cannot be had or is too long, safes go here.
// On POSIX systems there is no drive root to fall back on, so the current
// directory serves instead.
#ifdef _WIN32
const char FallbackDirectory[] = "C:\\";
#else
const char FallbackDirectory[] = "./";
#endif

bool IsComponentSeparator(char c) {
    return c == ':' || c == '\\' || (PathSeparator == '/' && c == '/');
}

uint64_t RoundUpToBlock(uint64_t n) { return (n + BlockSize - 1) / BlockSize * BlockSize; }

void PutU32(uint8_t out[4], uint32_t v) {
    out[0] = (uint8_t)v;
    out[1] = (uint8_t)(v >> 8);
    out[2] = (uint8_t)(v >> 16);
    out[3] = (uint8_t)(v >> 24);
}

uint32_t GetU32(const uint8_t in[4]) {
    return (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

bool WriteU32(SafeFile* f, uint32_t v) {
    uint8_t bytes[4];
    PutU32(bytes, v);
    return TheFileOps.write(f, bytes, 4) == 4;
}

bool ReadU32(SafeFile* f, uint32_t* v) {
    uint8_t bytes[4];
    if (TheFileOps.read(f, bytes, 4) != 4) return false;
    *v = GetU32(bytes);
    return true;
}

void SetupSafeCipher(const char* password, CipherDirection direction, SafeCipher* cipher) {
    uint8_t key[16];
    DeriveSafeKey(password, key);
    SetupCipher(cipher, key, 128, direction);
    SecureZero(key, sizeof key);
}

void WipeAndFree(void* p, size_t n) {
    if (p == nullptr) return;
    SecureZero(p, n);
    free(p);
}

// Encrypts the padded plaintext of `text` (P bytes, its NUL included) into
// the file at path. False when anything could not be written.
bool WriteSafeRecord(const char* path, const char* text, uint64_t plainLength, const SafeCipher& cipher) {
    uint64_t cipherLength = RoundUpToBlock(plainLength);
    if (cipherLength + RecordOverhead > UINT32_MAX) return false;
    SafeFile* f = TheFileOps.openWrite(path);
    if (f == nullptr) return false;

    size_t chunkSize = (size_t)RoundUpToBlock(plainLength < SafeChunkSize ? plainLength : SafeChunkSize);
    uint8_t* chunk = (uint8_t*)malloc(chunkSize);
    bool ok = chunk != nullptr;
    uint32_t crc = Crc32(0, nullptr, 0);
    uint64_t written = 0;

    ok = ok && WriteU32(f, (uint32_t)plainLength);
    written += 4;
    for (uint64_t done = 0; ok && done < plainLength;) {
        size_t piece = (size_t)(plainLength - done < SafeChunkSize ? plainLength - done : SafeChunkSize);
        size_t padded = (size_t)RoundUpToBlock(piece);
        memcpy(chunk, text + done, piece);
        memset(chunk + piece, 0, padded - piece);  // zero pads: every build writes the same bytes
        for (size_t at = 0; at < padded; at += CacheSpan) {
            size_t span = padded - at < CacheSpan ? padded - at : CacheSpan;
            crc = Crc32(crc, chunk + at, span);
            EncryptBlocks(&cipher, chunk + at, chunk + at, span / BlockSize);
        }
        ok = TheFileOps.write(f, chunk, padded) == padded;
        written += padded;
        done += piece;
    }
    ok = ok && WriteU32(f, crc);
    written += 8;
    ok = ok && WriteU32(f, (uint32_t)written);
    ok = ok && TheFileOps.flush(f);
    if (!TheFileOps.close(f)) ok = false;
    WipeAndFree(chunk, chunkSize);
    return ok;
}

// Reads the record at the end of the file at path, decrypts it and compares
// its checksum. With plainOut, the decrypted plaintext is handed over (at
// least *plainLength bytes, heap memory the caller wipes and frees).
bool ReadSafeRecord(const char* path, const char* password, uint8_t** plainOut, uint32_t* plainLength,
                    size_t* plainSize) {
    SafeFile* f = TheFileOps.openRead(path);
    if (f == nullptr) return false;

    uint32_t totalLength = 0, length = 0;
    bool ok = TheFileOps.seekFromEnd(f, -4) && ReadU32(f, &totalLength) &&
              TheFileOps.seekFromEnd(f, -(int64_t)totalLength) && ReadU32(f, &length);
    uint64_t cipherLength = RoundUpToBlock(length);
    size_t chunkSize = (size_t)(cipherLength < SafeChunkSize ? cipherLength : SafeChunkSize);
    // The whole plaintext lives in one buffer only when it is kept; the
    // verifying pass gets by with one chunk.
    size_t bufferSize = plainOut != nullptr ? (size_t)cipherLength : chunkSize;
    if (bufferSize < BlockSize) bufferSize = BlockSize;
    uint8_t* buffer = ok ? (uint8_t*)malloc(bufferSize) : nullptr;
    ok = ok && buffer != nullptr;

    SafeCipher cipher;
    SetupSafeCipher(password, CipherDecrypt, &cipher);
    uint32_t crc = Crc32(0, nullptr, 0);
    for (uint64_t done = 0; ok && done < length;) {
        size_t piece = (size_t)(length - done < SafeChunkSize ? length - done : SafeChunkSize);
        size_t padded = (size_t)RoundUpToBlock(piece);
        uint8_t* at = plainOut != nullptr ? buffer + done : buffer;
        ok = TheFileOps.read(f, at, padded) == padded;
        for (size_t span = 0; ok && span < padded; span += CacheSpan) {
            size_t n = padded - span < CacheSpan ? padded - span : CacheSpan;
            DecryptBlocks(&cipher, at + span, at + span, n / BlockSize);
            crc = Crc32(crc, at + span, n);
        }
        done += piece;
    }
    uint32_t stored = 0;
    ok = ok && ReadU32(f, &stored) && stored == crc;
    TheFileOps.close(f);
    SecureZero(&cipher, sizeof cipher);

    if (!ok || plainOut == nullptr) {
        WipeAndFree(buffer, bufferSize);
        return ok;
    }
    *plainOut = buffer;
    *plainLength = length;
    *plainSize = bufferSize;
    return true;
}

// Checks one entry (the bytes from p to end) the way splitting it by a tab
// would: exactly three fields, and whether any is longer than allowed.
bool EntryFieldsValid(const char* p, const char* end, bool* tooLong) {
    int tabs = 0;
    *tooLong = false;
    for (;;) {
        const char* tab = (const char*)memchr(p, '\t', (size_t)(end - p));
        const char* fieldEnd = tab != nullptr ? tab : end;
        if ((size_t)(fieldEnd - p) > MaxFieldLength) *tooLong = true;
        if (tab == nullptr) break;
        if (++tabs > 2) return false;
        p = tab + 1;
    }
    return tabs == 2;
}

// Replaces the list by the entries of a verified plaintext. The text ends at
// its first NUL or after length bytes; entries are separated by CR LF (a CR LF
// is only one when both bytes lie before that end).
bool KeepEntries(const uint8_t* plain, uint32_t length, StringList& entries) {
    entries.Truncate(0);
    if (length == sizeof EmptySafeText && memcmp(plain, EmptySafeText, sizeof EmptySafeText) == 0) return true;

    const char* text = (const char*)plain;
    const char* nul = (const char*)memchr(text, '\0', length);
    const char* end = nul != nullptr ? nul : text + length;
    for (const char* p = text;;) {
        const char* pieceEnd = p;
        const char* next = nullptr;
        for (;;) {
            const char* cr = (const char*)memchr(pieceEnd, '\r', (size_t)(end - pieceEnd));
            if (cr == nullptr || cr + 1 >= end) {
                pieceEnd = end;
                break;
            }
            if (cr[1] == '\n') {
                pieceEnd = cr;
                next = cr + 2;
                break;
            }
            pieceEnd = cr + 1;
        }
        bool tooLong = false;
        if (!EntryFieldsValid(p, pieceEnd, &tooLong)) {
            entries.Truncate(0);
            return false;
        }
        if (!tooLong && !entries.AppendBytes(p, (uint32_t)(pieceEnd - p))) {
            entries.Truncate(0);
            return false;
        }
        if (next == nullptr) return true;
        p = next;
    }
}

// Where a file beside path may be created: everything up to its last
// separator, or the current directory.
void DirectoryOf(const char* path, char* out) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; p++) {
        if (*p == PathSeparator || (PathSeparator == '\\' && (*p == '/' || *p == ':'))) name = p + 1;
    }
    size_t n = (size_t)(name - path);
    if (n == 0) {
        out[0] = '.';
        out[1] = PathSeparator;
        out[2] = '\0';
        return;
    }
    memcpy(out, path, n);
    out[n] = '\0';
}

// Puts the finished temporary file in the place of the safe at path without
// ever leaving a torn safe: a verified, flushed copy beside the safe is moved
// over it in one step. On failure the old safe is untouched and the copy gone.
bool ReplaceSafe(const char* tempPath, const char* path, const char* password) {
    char dir[PathBufferSize];
    char sibling[PathBufferSize];
    if (strlen(path) >= PathBufferSize) return false;
    DirectoryOf(path, dir);
    if (!TheFileOps.uniqueTempFile(dir, TempPrefix, sibling, sizeof sibling)) return false;
    StringList unused;
    bool ok = TheFileOps.copyFile(tempPath, sibling) && LoadSafeFile(sibling, password, false, unused) &&
              TheFileOps.renameReplace(sibling, path);
    if (!ok) TheFileOps.removeFile(sibling);
    return ok;
}

}  // namespace

const char* LastPathComponent(const char* path) {
    const char* after = path;
    for (const char* p = path; *p != '\0'; p++) {
        if (IsComponentSeparator(*p)) after = p + 1;
    }
    return after;
}

void SafePathFor(const char* userName, char* out) {
    if (!TheFileOps.executablePath(out, PathBufferSize)) snprintf(out, PathBufferSize, "%s", FallbackDirectory);
    char* name = const_cast<char*>(LastPathComponent(out));
    size_t dirLength = (size_t)(name - out);
    if (dirLength + strlen(userName) + strlen(SafeSuffix) + 1 >= PathBufferSize) {
        snprintf(out, PathBufferSize, "%s%s%s", FallbackDirectory, userName, SafeSuffix);
        return;
    }
    snprintf(name, PathBufferSize - dirLength, "%s%s", userName, SafeSuffix);
}

bool SafeFileExists(const char* path) {
    SafeFile* f = TheFileOps.openRead(path);
    if (f == nullptr) return false;
    TheFileOps.close(f);
    return true;
}

bool SafeExists(const char* userName) {
    char path[PathBufferSize];
    SafePathFor(userName, path);
    return SafeFileExists(path);
}

bool DeleteSafe(const char* userName) {
    char path[PathBufferSize];
    SafePathFor(userName, path);
    return TheFileOps.removeFile(path);
}

bool SaveSafeFile(const char* path, const StringList& entries, const char* password) {
    char tempDir[PathBufferSize];
    char tempPath[PathBufferSize];
    if (!TheFileOps.tempDirectory(tempDir, sizeof tempDir)) return false;
    if (!TheFileOps.uniqueTempFile(tempDir, TempPrefix, tempPath, sizeof tempPath)) return false;

    char* joined = nullptr;
    const char* text = EmptySafeText;
    size_t textLength = sizeof EmptySafeText - 1;
    bool ok = true;
    if (entries.count > 0) {
        joined = entries.Join("\r\n");
        ok = joined != nullptr;
        if (ok) {
            text = joined;
            textLength = strlen(joined);
        }
    }
    if (ok) {
        SafeCipher cipher;
        SetupSafeCipher(password, CipherEncrypt, &cipher);
        ok = WriteSafeRecord(tempPath, text, (uint64_t)textLength + 1, cipher);
        SecureZero(&cipher, sizeof cipher);
    }
    WipeAndFree(joined, textLength);

    ok = ok && ReplaceSafe(tempPath, path, password);
    TheFileOps.removeFile(tempPath);
    return ok;
}

bool LoadSafeFile(const char* path, const char* password, bool keepEntries, StringList& entries) {
    if (!ReadSafeRecord(path, password, nullptr, nullptr, nullptr)) return false;
    if (!keepEntries) return true;
    uint8_t* plain = nullptr;
    uint32_t length = 0;
    size_t size = 0;
    if (!ReadSafeRecord(path, password, &plain, &length, &size)) return false;
    bool ok = KeepEntries(plain, length, entries);
    WipeAndFree(plain, size);
    return ok;
}
