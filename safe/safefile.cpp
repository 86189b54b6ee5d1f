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
//   - the checksum matches but a line is no line of the file's layout
//     (safe/safetext.h; or memory runs out): false, `entries` emptied;
//   - an entry with a field over its layout's limit (MaxFieldLength bytes
//     in the code page, MaxFieldUnits or MaxNotesUnits in layout 2) is
//     dropped; only the count of such entries tells.
// The code-page text of the 1.0 format and of strong layout 1 becomes UTF-8
// as it is read (layout 1's entries get their seven fields), and UTF-8 the
// code page again as a 1.0 safe is written: no byte of a 1.0 safe changes.
//
// Secrets (keys, cipher contexts, the joined text, decrypted chunks) are
// wiped with SecureZero before their memory is given back; the list wipes
// its own items.
#include "safe/safefile.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "safe/aes.h"
#include "safe/crc32.h"
#include "safe/entryfields.h"
#include "safe/fileio.h"
#include "safe/safekey.h"
#include "safe/safetext.h"
#include "safe/securezero.h"
#include "safe/spanpipe.h"
#include "safe/strongsafe.h"
#include "safe/utf16.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

const char EmptySafeText[] = "Build a better mousetrap and the world will beat a chicken on your doorstep";
static_assert(sizeof(EmptySafeText) == 76, "the empty safe's plaintext is 75 bytes and a NUL");

namespace {

const char TempPrefix[] = "nimsafe";
const size_t SiblingNameLength = 5;  // "~" and four hex digits
const size_t BlockSize = 16;
const uint64_t RecordOverhead = 12;  // plainLength, checksum, totalLength
// Checksumming and encrypting in spans this small keeps the bytes in cache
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

bool WriteU32(SafeFile* f, uint32_t v, Sha256* digest) {
    uint8_t bytes[4];
    PutU32(bytes, v);
    if (digest) digest->Feed(bytes, 4);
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

// Encrypts the padded plaintext of `text` (P bytes, its NUL included) into
// the file at path. False when anything could not be written.
// With digest, every byte written is fed to it as well.
bool WriteSafeRecord(const char* path, const char* text, uint64_t plainLength, const SafeCipher& cipher,
                     Sha256* digest, bool* held) {
    uint64_t cipherLength = RoundUpToBlock(plainLength);
    if (cipherLength + RecordOverhead > UINT32_MAX) return false;
    SafeFile* f = TheFileOps.openWrite(path, held);
    if (f == nullptr) return false;

    size_t chunkSize = (size_t)RoundUpToBlock(plainLength < SafeChunkSize ? plainLength : SafeChunkSize);
    uint8_t* chunk = (uint8_t*)malloc(chunkSize);
    bool ok = chunk != nullptr;
    uint32_t crc = Crc32(0, nullptr, 0);
    uint64_t written = 0;

    ok = ok && WriteU32(f, (uint32_t)plainLength, digest);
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
        if (digest) digest->Feed(chunk, padded);
        ok = TheFileOps.write(f, chunk, padded) == padded;
        written += padded;
        done += piece;
    }
    ok = ok && WriteU32(f, crc, digest);
    written += 8;
    ok = ok && WriteU32(f, (uint32_t)written, digest);
    ok = ok && TheFileOps.flush(f);
    if (!TheFileOps.close(f)) ok = false;
    WipeAndFree(chunk, chunkSize);
    return ok;
}

#if defined(__SSE2__) || defined(_M_X64)
#define HC_SCAN_SSE2 1
#endif

// The bytes the gathering stops at (tab, CR and NUL) are all below 14;
// bit i is set when byte i of the 64 at p is, the few other such bytes
// (LF among them) are passed over by the caller. *high is set when any of
// the 64 bytes is 0x80 or above.
uint64_t LowBytesOf64(const uint8_t* p, bool* high) {
#ifdef HC_SCAN_SSE2
    const __m128i thirteen = _mm_set1_epi8(13);
    uint64_t mask = 0;
    __m128i any = _mm_setzero_si128();
    for (int k = 0; k < 4; k++) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, thirteen), bytes);
        mask |= (uint64_t)(uint32_t)_mm_movemask_epi8(low) << (16 * k);
        any = _mm_or_si128(any, bytes);
    }
    *high = _mm_movemask_epi8(any) != 0;
    return mask;
#else
    uint64_t mask = 0;
    uint8_t any = 0;
    for (int i = 0; i < 64; i++) {
        mask |= (uint64_t)(p[i] < 14) << i;
        any |= p[i];
    }
    *high = (any & 0x80) != 0;
    return mask;
#endif
}

// The same for the n < 64 bytes at p.
uint64_t LowBytesOfTail(const uint8_t* p, size_t n, bool* high) {
    uint8_t padded[64];
    memset(padded, ' ', sizeof padded);
    memcpy(padded, p, n);
    uint64_t mask = LowBytesOf64(padded, high);
    SecureZero(padded, n);
    return mask;
}

int LowestBit(uint64_t mask) {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_ctzll(mask);
#else
    int i = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        i++;
    }
    return i;
#endif
}

// Gathers the entries of a plaintext handed over in consecutive spans, as
// they are decrypted, so that the plaintext never has to be held whole. The
// text ends at its first NUL or after plainLength bytes; entries are
// separated by CR LF, and a CR LF counts only when both bytes lie before
// that end. An entry has exactly three tab-separated fields; one with a
// field longer than MaxFieldLength is dropped. Each span is read once: the
// tabs, CRs and the NUL are found together, and the fields are measured as
// they are passed; so are the bytes of 0x80 and above, by the 64-byte block
// that holds them, so that a line of ASCII needs no conversion and no
// second look. The entries go to a list of their own, which replaces the
// caller's only once the whole file has verified.
struct EntryCollector {
    StringList entries;
    uint32_t plainLength = 0;
    uint64_t fed = 0;         // text bytes handed over so far
    uint64_t fieldStart = 0;  // where, in the text, the current field begins
    uint64_t entryStart = 0;  // where, in the text, the current entry begins
    uint64_t highEnd = 0;     // the end of the last block that held a byte >= 0x80
    uint64_t tabAt[FullFieldCount];  // the current entry's first tabs, of layout 2
    uint32_t tabs = 0;        // in the current entry so far
    bool tooLong = false;     // a field of the current entry is
    char* carry = nullptr;    // the start of an entry that runs on into the next span
    size_t carryLength = 0;
    size_t carryCapacity = 0;
    bool pendingCR = false;  // the last span ended with a CR that may start a CR LF
    bool finished = false;
    bool malformed = false;  // a line that is none of its layout
    bool outOfMemory = false;
    uint32_t dropped = 0;  // entries with a field over the limit
    uint32_t layout = 0;   // the strong layout, 0 for the 1.0 format
    uint32_t lines = 0;
    StringList deleted;    // layout 2's records of deleted entries

    EntryCollector() = default;
    EntryCollector(const EntryCollector&) = delete;
    EntryCollector& operator=(const EntryCollector&) = delete;
    ~EntryCollector() { WipeAndFree(carry, carryCapacity); }

    bool Failed() const { return malformed || outOfMemory; }

    void Feed(const char* text, size_t n) {
        if (finished || Failed()) return;
        if (fed == 0 && plainLength == sizeof EmptySafeText && n >= sizeof EmptySafeText &&
            memcmp(text, EmptySafeText, sizeof EmptySafeText) == 0) {
            finished = true;  // the empty safe: no entries at all
            return;
        }
        const uint8_t* p = (const uint8_t*)text;
        const uint64_t base = fed;
        fed += n;
        size_t start = 0;  // where this span's part of the current entry begins
        if (pendingCR) {
            pendingCR = false;
            if (n > 0 && p[0] == '\n') {
                carryLength--;  // the CR was a delimiter after all
                EndEntry(carry, carryLength, base - 1);
                carryLength = 0;
                start = 1;
            }
        }
        for (size_t block = 0; block < n && !Failed(); block += 64) {
            bool high = false;
            uint64_t mask = n - block >= 64 ? LowBytesOf64(p + block, &high)
                                            : LowBytesOfTail(p + block, n - block, &high);
            if (high) highEnd = base + block + 64;
            for (; mask != 0 && !Failed(); mask &= mask - 1) {
                size_t i = block + (size_t)LowestBit(mask);
                if (i < start) continue;  // the LF of a CR LF
                if (p[i] == '\t') {
                    EndField(base + i);
                } else if (p[i] == '\r') {
                    if (i + 1 == n) {
                        pendingCR = true;
                    } else if (p[i + 1] == '\n') {
                        EndEntryIn(text + start, i - start, base + i);
                        start = i + 2;
                    }
                } else if (p[i] == '\0') {
                    // The text ends here: its last entry is complete.
                    pendingCR = false;
                    EndEntryIn(text + start, i - start, base + i);
                    finished = true;
                    return;
                }
            }
        }
        // Without a NUL the text ends with the last span, and Finish follows.
        Carry(text + start, n - start);
    }

    // The text ended: its last entry is complete.
    void Finish() {
        if (finished) return;
        finished = true;
        pendingCR = false;
        EndEntry(carry, carryLength, fed);
        carryLength = 0;
    }

    // A tab at text offset at ends a field.
    void EndField(uint64_t at) {
        // A line of layout 2 counts its fields in characters: it is checked
        // whole at its end, where its tabs are.
        if (layout == StrongLayoutCurrent) {
            if (tabs < FullFieldCount) tabAt[tabs] = at;
            ++tabs;
            return;
        }
        ++tabs;
        if (at - fieldStart > MaxFieldLength) tooLong = true;
        fieldStart = at + 1;
        // A code-page line with a third tab can never have three fields.
        if (tabs > 2) malformed = true;
    }

    // The current entry ends at text offset at, this span's part of it being
    // the n bytes at p.
    void EndEntryIn(const char* p, size_t n, uint64_t at) {
        if (carryLength == 0) {
            EndEntry(p, n, at);
            return;
        }
        Carry(p, n);
        EndEntry(carry, carryLength, at);
        carryLength = 0;
    }

    // The n bytes at p are the whole of the current entry, which ends at text
    // offset at (its CR LF, or the end of the text).
    void EndEntry(const char* p, size_t n, uint64_t at) {
        if (Failed()) return;
        bool full = layout == StrongLayoutCurrent;
        // No block the entry lies in held a byte of 0x80 or above.
        bool ascii = highEnd <= entryStart;
        SafeLine line;
        if (full) {
            const char* starts[FullFieldCount];
            uint32_t lengths[FullFieldCount];
            int count = tabs < FullFieldCount ? (int)tabs + 1 : FullFieldCount + 1;
            uint64_t from = entryStart;
            for (int i = 0; i < count && i < FullFieldCount; ++i) {
                uint64_t end = i < (int)tabs ? tabAt[i] : at;
                starts[i] = p + (from - entryStart);
                lengths[i] = (uint32_t)(end - from);
                from = end + 1;
            }
            line = CheckFullFields(starts, lengths, count, ascii);
        } else {
            // Code-page lines were measured as they were passed.
            if (at - fieldStart > MaxFieldLength) tooLong = true;
            line = tabs != 2 ? LineMalformed : tooLong ? LineTooLong : LineEntry;
        }
        uint32_t index = lines++;
        if (line == LineMalformed) {
            malformed = true;
        } else if (line == LineTooLong) {
            dropped++;
        } else if (line == LineDeleted) {
            outOfMemory = !deleted.AppendBytes(p, (uint32_t)n);
        } else if (full) {
            outOfMemory = !entries.AppendBytes(p, (uint32_t)n);
        } else if (ascii && layout == 0) {
            // ASCII is the same bytes in the code page and in UTF-8.
            outOfMemory = !entries.AppendBytes(p, (uint32_t)n);
        } else {
            char* entry = EntryFromClassicLine(p, (uint32_t)n, layout == StrongLayoutFirst, index, 0);
            outOfMemory = entry == nullptr || !entries.Append(entry, true);
            if (outOfMemory && entry != nullptr) WipeAndFreeText(entry);
        }
        tabs = 0;
        tooLong = false;
        fieldStart = at + 2;
        entryStart = at + 2;
    }

    void Carry(const char* p, size_t n) {
        if (n == 0 || Failed()) return;
        if (carryCapacity - carryLength < n) {
            size_t wanted = carryLength + n + carryCapacity;
            char* bigger = (char*)malloc(wanted);
            if (bigger == nullptr) {
                outOfMemory = true;
                return;
            }
            if (carryLength > 0) memcpy(bigger, carry, carryLength);
            WipeAndFree(carry, carryCapacity);
            carry = bigger;
            carryCapacity = wanted;
        }
        memcpy(carry + carryLength, p, n);
        carryLength += n;
    }
};

// The whole plaintext of a record, its NUL included, pads left out.
struct PlainText {
    char* bytes = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
    PlainText() = default;
    PlainText(const PlainText&) = delete;
    PlainText& operator=(const PlainText&) = delete;
    ~PlainText() { WipeAndFree(bytes, capacity); }
};

void FeedCollector(void* collector, const char* text, size_t n) {
    static_cast<EntryCollector*>(collector)->Feed(text, n);
}

// A strong record's plaintext as it is decrypted, kept whole.
void FeedPlainText(void* context, const char* text, size_t n) {
    PlainText* plain = static_cast<PlainText*>(context);
    if (plain->bytes == nullptr && plain->capacity == UINT32_MAX) return;  // memory ran out before
    if (plain->capacity - plain->length < n) {
        uint64_t wanted = (uint64_t)plain->capacity * 2 + n + 256;
        char* bigger = wanted < UINT32_MAX ? (char*)malloc((size_t)wanted) : nullptr;
        if (bigger == nullptr) {
            WipeAndFree(plain->bytes, plain->capacity);
            plain->bytes = nullptr;
            plain->length = 0;
            plain->capacity = UINT32_MAX;
            return;
        }
        if (plain->length > 0) memcpy(bigger, plain->bytes, plain->length);
        WipeAndFree(plain->bytes, plain->capacity);
        plain->bytes = bigger;
        plain->capacity = (uint32_t)wanted;
    }
    memcpy(plain->bytes + plain->length, text, n);
    plain->length += (uint32_t)n;
}

// A strong safe, found by its header: decrypted and authenticated as a
// whole; the collector's entries, or the plaintext, count only when it
// verified.
bool ReadStrongSafe(SafeFile* f, const uint8_t start[StrongMarkerSize], const char* password,
                    EntryCollector* collector, PlainText* plain, SafeFormat* format) {
    StrongKeyParams params;
    uint32_t unused = 0;
    PlaintextFeed feed = collector ? FeedCollector : plain ? FeedPlainText : nullptr;
    void* context = collector ? (void*)collector : (void*)plain;
    uint32_t layout = 0;
    bool ok = ReadStrongRecord(f, start, password, feed, context, collector ? &collector->plainLength : &unused,
                               &params, collector ? &collector->layout : &layout);
    if (collector != nullptr) layout = collector->layout;
    TheFileOps.close(f);
    if (collector != nullptr) collector->Finish();
    if (plain != nullptr && plain->bytes == nullptr) ok = false;
    if (ok && format != nullptr) {
        format->strong = true;
        format->params = params;
        format->layout = layout;
    }
    return ok;
}

// A 1.0 record's cipher, and the checksum of the padded plaintext taken as
// its spans are decrypted.
struct RecordCipher {
    const SafeCipher* cipher;
    uint32_t crc;
};

bool DecryptRecordSpan(void* context, uint8_t* span, size_t n, bool) {
    RecordCipher* record = static_cast<RecordCipher*>(context);
    record->crc = DecryptBlocksWithCrc32(record->cipher, span, span, n / BlockSize, record->crc);
    return true;
}

// Reads the record at the end of the file at path, decrypts it and compares
// its checksum; true when it verified. With a collector, the plaintext is
// handed to it as it is decrypted; with plain, it is kept there whole. A
// strong safe is read as one, and format (when not null) says which format
// the file had. held says why it could not be opened, as in fileio.h.
bool ReadSafeRecord(const char* path, const char* password, EntryCollector* collector,
                    PlainText* plain = nullptr, SafeFormat* format = nullptr, bool* held = nullptr) {
    SafeFile* f = TheFileOps.openRead(path, held);
    if (f == nullptr) return false;
    // No safe of either format is shorter than its first bytes.
    uint8_t start[StrongMarkerSize];
    if (TheFileOps.read(f, start, sizeof start) != sizeof start) {
        TheFileOps.close(f);
        return false;
    }
    if (HasStrongMarker(start, sizeof start)) return ReadStrongSafe(f, start, password, collector, plain, format);
    if (format != nullptr) {
        format->strong = false;
        format->params = StrongKeyParams();
        format->layout = 0;
    }

    uint32_t totalLength = 0, length = 0;
    bool ok = TheFileOps.seekFromEnd(f, -4) && ReadU32(f, &totalLength) &&
              TheFileOps.seekFromEnd(f, -(int64_t)totalLength) && ReadU32(f, &length);
    if (collector != nullptr) collector->plainLength = length;
    if (ok && plain != nullptr) {
        plain->bytes = (char*)malloc(length > 0 ? length : 1);
        plain->capacity = plain->bytes != nullptr ? length : 0;
        ok = plain->bytes != nullptr;
    }

    SafeCipher cipher;
    SetupSafeCipher(password, CipherDecrypt, &cipher);
    // The blocks are decrypted on a thread of their own while the text of
    // the spans before is gathered.
    RecordCipher record = {&cipher, Crc32(0, nullptr, 0)};
    PlaintextFeed feed = collector != nullptr ? FeedCollector : plain != nullptr ? FeedPlainText : nullptr;
    void* context = collector != nullptr ? (void*)collector : (void*)plain;
    ok = ok && PipeSpans(f, RoundUpToBlock(length), length, DecryptRecordSpan, &record, feed, context, feed != nullptr);
    if (collector != nullptr) collector->Finish();
    if (plain != nullptr && plain->bytes == nullptr) ok = false;
    uint32_t stored = 0;
    ok = ok && ReadU32(f, &stored) && stored == record.crc;
    TheFileOps.close(f);
    SecureZero(&cipher, sizeof cipher);
    return ok;
}

}  // namespace

void SafePathFor(const char* userName, char* out) {
    if (!TheFileOps.executablePath(out, PathBufferSize)) snprintf(out, PathBufferSize, "%s", FallbackDirectory);
    char* name = const_cast<char*>(LastPathComponent(out));
    size_t dirLength = (size_t)(name - out);
    // Counted as Windows counts it, so that the path beside the program is
    // one the file calls take; in bytes it then always fits.
    name[0] = '\0';
    if (Utf16Length(out) + strlen(userName) + strlen(SafeSuffix) + 1 >= WidePathCapacity) {
        snprintf(out, PathBufferSize, "%s%s%s", FallbackDirectory, userName, SafeSuffix);
        return;
    }
    snprintf(name, PathBufferSize - dirLength, "%s%s", userName, SafeSuffix);
}

bool SafeFileExists(const char* path, bool* held) {
    SafeFile* f = TheFileOps.openRead(path, held);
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
    return TheFileOps.removeFile(path, nullptr);
}

bool SameDigest(const SafeDigest& a, const SafeDigest& b) {
    return a.known && b.known && a.length == b.length && memcmp(a.sha, b.sha, sizeof a.sha) == 0;
}

// Named "~" and four hex digits: no longer than ".SAFE", so it fits wherever
// a safe's path does.
bool CreateSiblingFile(const char* path, char* sibling, bool* held) {
    static const uint32_t Attempts = 64;
    static uint32_t serial = 0;
    char dir[PathBufferSize];
    DirectoryOf(path, dir);
    size_t dirLength = strlen(dir);
    if (dirLength + SiblingNameLength + 1 > PathBufferSize ||
        Utf16Length(dir) + SiblingNameLength + 1 > WidePathCapacity)
        return false;
    uint32_t start = (uint32_t)time(nullptr) * 2654435761u + serial++ * 40503u;
    for (uint32_t i = 0; i < Attempts; ++i) {
        snprintf(sibling, PathBufferSize, "%s~%04x", dir, (unsigned)((start + i) & 0xFFFF));
        if (!TheFileOps.createNew(sibling, held)) continue;
        // It stands in for the safe, or keeps a copy of it: it has the
        // safe's permissions before it holds a byte (none when there is no
        // safe yet).
        TheFileOps.copyAccess(path, sibling);
        return true;
    }
    return false;
}

// Puts the finished temporary file in the place of the safe at path without
// ever leaving a torn safe: a verified, flushed copy beside the safe is moved
// over it in one step. On failure the old safe is untouched and the copy gone.
bool ReplaceSafeFrom(const char* tempPath, const char* path, const char* password, bool* held) {
    char sibling[PathBufferSize];
    if (strlen(path) >= PathBufferSize) return false;
    if (!CreateSiblingFile(path, sibling, held)) return false;
    StringList unused;
    bool ok = TheFileOps.copyFile(tempPath, sibling, held) &&
              LoadSafeFile(sibling, password, false, unused, nullptr, nullptr, held) &&
              TheFileOps.renameReplace(sibling, path, held);
    if (!ok) TheFileOps.removeFile(sibling, held);
    return ok;
}

RekeyResult RekeySafeFile(const char* path, const char* oldPassword, const char* newPassword, bool* held,
                          const StrongKeyParams* toStrong) {
    PlainText plain;
    SafeFormat format;
    if (!ReadSafeRecord(path, oldPassword, nullptr, &plain, &format, held))
        return SafeFileExists(path, held) ? RekeyRefused : RekeyFailed;
    char sibling[PathBufferSize];
    if (!CreateSiblingFile(path, sibling, held)) return RekeyFailed;
    bool ok;
    if (format.strong || toStrong != nullptr) {
        // A strong copy stays strong, at its own costs (never below the
        // floor), with the salt of a new master password, in its own layout;
        // a 1.0 one becomes layout 2, its text converted.
        StrongKeyParams costs = format.strong ? format.params : *toStrong;
        RaiseToStrongFloor(&costs);
        StrongKeyParams params;
        const char* text = plain.bytes;
        uint32_t length = plain.length;
        char* converted = nullptr;
        if (!format.strong) {
            converted = FullTextFromClassic(plain.bytes, plain.length, (uint64_t)time(nullptr), &length);
            text = converted;
        }
        ok = text != nullptr && NewStrongParams(costs.memoryKiB, costs.passes, costs.lanes, &params) &&
             WriteStrongRecord(sibling, text, length, newPassword, params, nullptr, held,
                               format.strong ? format.layout : StrongLayoutCurrent);
        if (converted != nullptr) WipeAndFree(converted, length);
    } else {
        SafeCipher cipher;
        SetupSafeCipher(newPassword, CipherEncrypt, &cipher);
        ok = WriteSafeRecord(sibling, plain.bytes, plain.length, cipher, nullptr, held);
        SecureZero(&cipher, sizeof cipher);
    }
    ok = ok && ReadSafeRecord(sibling, newPassword, nullptr, nullptr, nullptr, held) &&
         TheFileOps.renameReplace(sibling, path, held);
    if (!ok) TheFileOps.removeFile(sibling, held);
    return ok ? RekeyDone : RekeyFailed;
}

bool WriteSafeTempFile(const StringList& entries, const char* password, char* tempPath,
                       SafeDigest* digest, const SafeFormat* format, bool* held) {
    char tempDir[PathBufferSize];
    if (!TheFileOps.tempDirectory(tempDir, sizeof tempDir)) return false;
    if (!TheFileOps.uniqueTempFile(tempDir, TempPrefix, tempPath, PathBufferSize)) return false;

    bool strong = format != nullptr && format->strong;
    uint32_t textLength = 0;
    char* text = EncodeSafeText(entries, strong ? format->deleted : nullptr, strong, (uint64_t)time(nullptr),
                                &textLength, nullptr);
    bool ok = text != nullptr;
    Sha256 hash;
    hash.Start();
    if (ok && format != nullptr && format->strong) {
        ok = WriteStrongRecord(tempPath, text, (uint64_t)textLength + 1, password, format->params,
                               digest ? &hash : nullptr, held, StrongLayoutCurrent);
    } else if (ok) {
        SafeCipher cipher;
        SetupSafeCipher(password, CipherEncrypt, &cipher);
        ok = WriteSafeRecord(tempPath, text, (uint64_t)textLength + 1, cipher, digest ? &hash : nullptr, held);
        SecureZero(&cipher, sizeof cipher);
    }
    if (text != nullptr) WipeAndFree(text, textLength);
    if (!ok) {
        TheFileOps.removeFile(tempPath, held);
        return false;
    }
    if (digest) {
        digest->known = true;
        digest->length = hash.length;
        hash.Finish(digest->sha);
    }
    return true;
}

bool SaveSafeFile(const char* path, const StringList& entries, const char* password,
                  const SafeFormat* format) {
    char tempPath[PathBufferSize];
    if (!WriteSafeTempFile(entries, password, tempPath, nullptr, format)) return false;
    bool ok = ReplaceSafeFrom(tempPath, path, password);
    TheFileOps.removeFile(tempPath, nullptr);
    return ok;
}

bool SafeFileHolds(const char* path, const char* password, const SafeFormat& format,
                   const StringList& entries, bool* held) {
    StringList there;
    SafeFormat found;
    uint32_t dropped = 0;
    if (!LoadSafeFile(path, password, true, there, &dropped, &found, held) || dropped > 0) return false;
    if (found.strong != format.strong || there.count != entries.count) return false;
    if (found.strong && (found.params.memoryKiB != format.params.memoryKiB ||
                         found.params.passes != format.params.passes || found.params.lanes != format.params.lanes ||
                         memcmp(found.params.salt, format.params.salt, StrongSaltSize) != 0))
        return false;
    for (uint32_t i = 0; i < there.count; ++i) {
        if (strcmp(there.items[i], entries.items[i]) != 0) return false;
    }
    return true;
}

bool LoadSafeFile(const char* path, const char* password, bool keepEntries, StringList& entries,
                  uint32_t* dropped, SafeFormat* format, bool* held) {
    if (!keepEntries) return ReadSafeRecord(path, password, nullptr, nullptr, format, held);
    // One pass over the file: the entries are gathered as the text is
    // decrypted and count only when the whole file verified. A wrong
    // password's text stops the gathering at its first entry that is not one.
    EntryCollector collector;
    if (!ReadSafeRecord(path, password, &collector, nullptr, format, held)) return false;
    if (dropped != nullptr) *dropped = collector.dropped;
    if (collector.Failed() ||
        (format != nullptr && format->deleted != nullptr && !UniteDeletedRecords(*format->deleted, collector.deleted))) {
        entries.Truncate(0);
        return false;
    }
    // The collector's list takes the old entries away with it.
    entries.Exchange(collector.entries);
    return true;
}
