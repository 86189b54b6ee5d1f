/*
 * Writes and reads a safe's text as one authenticated AES-256-GCM record, and tests without a
 * password whether a file has that shape. Both directions meet in OpenCipher, which gets the key
 * for the password and feeds the header to GCM, so a changed header byte fails the tag just as
 * changed text does. Writing goes header, encrypted pieces, tag, end marker; reading follows the
 * same order and gives its verdict only at the end.
 */
#include "safe/strongsafe.h"

#include <gcrypt.h>
#include <stdlib.h>
#include <string.h>

#include "safe/fileio.h"
#include "safe/passwordgen.h"
#include "safe/safefile.h"
#include "safe/securezero.h"

namespace {

const uint8_t Marker[4] = {0xFF, 0xFF, 0xFF, 0xFF};
const char FormatName[8] = {'H', 'C', 'S', 'T', 'R', 'O', 'N', 'G'};
// Layout 1 holds code-page text, layout 2 UTF-8 (safe/safetext.h).
const uint32_t OldestLayout = 1;
const uint32_t NewestLayout = 2;
const uint32_t KdfArgon2id = 1;
const uint32_t CipherAes256Gcm = 1;
const size_t NonceSize = 12;
const size_t TagSize = 16;
// GCM takes whole blocks until the last piece.
const size_t PieceSize = SafeChunkSize;

void PutU32(uint8_t* out, uint32_t v) {
    out[0] = (uint8_t)v;
    out[1] = (uint8_t)(v >> 8);
    out[2] = (uint8_t)(v >> 16);
    out[3] = (uint8_t)(v >> 24);
}

// Each byte is widened before the shift: as an int, 0xFF << 24 would not fit.
uint32_t GetU32(const uint8_t* in) {
    return (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

// The fields leave no gap in the 68 bytes, which matters because the whole header is both
// authenticated and written to the file.
void BuildHeader(const StrongKeyParams& params, const uint8_t nonce[NonceSize], uint32_t plainLength,
                 uint32_t layout, uint8_t header[StrongHeaderSize]) {
    memcpy(header, Marker, 4);
    memcpy(header + 4, FormatName, 8);
    PutU32(header + 12, layout);
    PutU32(header + 16, KdfArgon2id);
    PutU32(header + 20, params.memoryKiB);
    PutU32(header + 24, params.passes);
    PutU32(header + 28, params.lanes);
    memcpy(header + 32, params.salt, StrongSaltSize);
    PutU32(header + 48, CipherAes256Gcm);
    memcpy(header + 52, nonce, NonceSize);
    PutU32(header + 64, plainLength);
}

// A header this reader knows: its marker, name, version, algorithms and
// usable costs.
bool ParseHeader(const uint8_t header[StrongHeaderSize], StrongKeyParams* params, uint32_t* plainLength,
                 uint32_t* layout) {
    if (!HasStrongMarker(header, StrongHeaderSize)) return false;
    *layout = GetU32(header + 12);
    // Unknown layouts and algorithms are refused before any costly derivation.
    if (*layout < OldestLayout || *layout > NewestLayout || GetU32(header + 16) != KdfArgon2id ||
        GetU32(header + 48) != CipherAes256Gcm)
        return false;
    params->memoryKiB = GetU32(header + 20);
    params->passes = GetU32(header + 24);
    params->lanes = GetU32(header + 28);
    memcpy(params->salt, header + 32, StrongSaltSize);
    *plainLength = GetU32(header + 64);
    // Added in 64 bits, since the sum could wrap in 32: the largest plainLength accepted is
    // 4294967207, that is UINT32_MAX less 88.
    return StrongParamsUsable(*params) && (uint64_t)*plainLength + StrongOverhead <= UINT32_MAX;
}

// An AES-256-GCM context keyed from the password, with its nonce set and the
// header taken as associated data.
bool OpenCipher(const char* password, const StrongKeyParams& params, const uint8_t* header,
                gcry_cipher_hd_t* cipher) {
    *cipher = nullptr;
    uint8_t key[StrongKeySize];
    bool ok = DeriveStrongKey(password, params, key) &&
              gcry_cipher_open(cipher, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) == 0;
    // GCM needs this order: key, nonce, associated data, all before the first byte of text.
    ok = ok && gcry_cipher_setkey(*cipher, key, StrongKeySize) == 0 &&
         gcry_cipher_setiv(*cipher, header + 52, NonceSize) == 0 &&
         gcry_cipher_authenticate(*cipher, header, StrongHeaderSize) == 0;
    SecureZero(key, sizeof key);
    if (!ok && *cipher != nullptr) {
        gcry_cipher_close(*cipher);  // the library wipes the context
        *cipher = nullptr;
    }
    return ok;
}

// One span of the record's text, in place; GCM ends with the last one.
bool DecryptStrongSpan(void* context, uint8_t* span, size_t n, bool last) {
    gcry_cipher_hd_t cipher = *static_cast<gcry_cipher_hd_t*>(context);
    // The null input makes libgcrypt decrypt span in place. The final call has to precede the last
    // span, so that GCM accepts a length that is not whole blocks.
    return (!last || gcry_cipher_final(cipher) == 0) && gcry_cipher_decrypt(cipher, span, n, nullptr, 0) == 0;
}

}  // namespace

bool NewStrongFormat(SafeFormat* format) {
    format->strong = true;
    const StrongKeyParams& costs = StrongNewSafeCosts;
    return NewStrongParams(costs.memoryKiB, costs.passes, costs.lanes, &format->params);
}

bool HasStrongMarker(const uint8_t* bytes, size_t n) {
    return n >= 12 && memcmp(bytes, Marker, 4) == 0 && memcmp(bytes + 4, FormatName, 8) == 0;
}

bool IsStrongSafeFile(const char* path, bool* held) {
    SafeFile* f = TheFileOps.openRead(path, held);
    if (f == nullptr) return false;
    uint8_t start[StrongMarkerSize];
    bool strong = TheFileOps.read(f, start, sizeof start) == sizeof start && HasStrongMarker(start, sizeof start);
    TheFileOps.close(f);
    return strong;
}

// Checks the shape alone; whether the text is intact is for the tag in ReadStrongRecord to tell.
bool StrongRecordWhole(const char* path, bool* held) {
    SafeFile* f = TheFileOps.openRead(path, held);
    if (f == nullptr) return false;
    uint8_t header[StrongHeaderSize], end[4];
    bool ok = TheFileOps.read(f, header, sizeof header) == sizeof header && HasStrongMarker(header, sizeof header);
    // Held in 64 bits, because a damaged header can claim up to 4294967295 bytes of text.
    int64_t total = ok ? (int64_t)GetU32(header + 64) + StrongOverhead : 0;
    // The length is measured by seeking: with a plainLength of 100 the total is 188, so going back
    // 188 bytes must work and 189 must fail. This relies on seekFromEnd refusing a place before
    // the start.
    ok = ok && TheFileOps.seekFromEnd(f, -total) && !TheFileOps.seekFromEnd(f, -total - 1) &&
         TheFileOps.seekFromEnd(f, -4) && TheFileOps.read(f, end, 4) == 4 && memcmp(end, Marker, 4) == 0;
    TheFileOps.close(f);
    return ok;
}

bool WriteStrongRecord(const char* path, const char* text, uint64_t plainLength, const char* password,
                       const StrongKeyParams& params, Sha256* digest, bool* held, uint32_t layout) {
    if (plainLength + StrongOverhead > UINT32_MAX || !StrongParamsUsable(params)) return false;
    if (layout < OldestLayout || layout > NewestLayout) return false;
    uint8_t nonce[NonceSize];
    RandomSource random = SystemRandomSource();
    // The salt, and so the key, can stay the same from save to save, and GCM must not use one
    // nonce twice under one key. Without a random nonce nothing is written.
    if (!random.fill(random.context, nonce, NonceSize)) return false;
    uint8_t header[StrongHeaderSize];
    BuildHeader(params, nonce, (uint32_t)plainLength, layout, header);
    gcry_cipher_hd_t cipher;
    // Done before the file is opened, so a failed or given-up derivation leaves path untouched.
    if (!OpenCipher(password, params, header, &cipher)) return false;

    SafeFile* f = TheFileOps.openWrite(path, held);
    size_t chunkSize = plainLength < PieceSize ? (size_t)plainLength : PieceSize;
    // At least one byte is asked for, so null here means no file or no memory and stops the writes
    // below.
    uint8_t* chunk = f != nullptr ? (uint8_t*)malloc(chunkSize > 0 ? chunkSize : 1) : nullptr;
    bool ok = chunk != nullptr && TheFileOps.write(f, header, sizeof header) == sizeof header;
    if (digest) digest->Feed(header, sizeof header);
    for (uint64_t done = 0; ok && done < plainLength;) {
        size_t piece = (size_t)(plainLength - done < PieceSize ? plainLength - done : PieceSize);
        // Called before the last piece only: two and a half pieces take three rounds, and the
        // third is marked final.
        if (done + piece == plainLength) ok = gcry_cipher_final(cipher) == 0;
        ok = ok && gcry_cipher_encrypt(cipher, chunk, piece, text + done, piece) == 0;
        if (ok && digest) digest->Feed(chunk, piece);
        ok = ok && TheFileOps.write(f, chunk, piece) == piece;
        done += piece;
    }
    uint8_t tail[TagSize + 4];
    ok = ok && gcry_cipher_gettag(cipher, tail, TagSize) == 0;
    memcpy(tail + TagSize, Marker, 4);
    if (ok && digest) digest->Feed(tail, sizeof tail);
    ok = ok && TheFileOps.write(f, tail, sizeof tail) == sizeof tail && TheFileOps.flush(f);
    if (f != nullptr && !TheFileOps.close(f)) ok = false;
    gcry_cipher_close(cipher);
    WipeAndFree(chunk, chunkSize > 0 ? chunkSize : 1);
    return ok;
}

bool ReadStrongRecord(SafeFile* f, const uint8_t start[StrongMarkerSize], const char* password,
                      PlaintextFeed feed, void* context, uint32_t* plainLengthOut, StrongKeyParams* paramsOut,
                      uint32_t* layoutOut) {
    uint8_t header[StrongHeaderSize];
    memcpy(header, start, StrongMarkerSize);
    StrongKeyParams params;
    uint32_t plainLength = 0, layout = 0;
    size_t rest = sizeof header - StrongMarkerSize;
    bool ok = TheFileOps.read(f, header + StrongMarkerSize, rest) == rest &&
              ParseHeader(header, &params, &plainLength, &layout);
    if (ok && plainLengthOut) *plainLengthOut = plainLength;
    if (ok && layoutOut) *layoutOut = layout;
    gcry_cipher_hd_t cipher = nullptr;
    ok = ok && OpenCipher(password, params, header, &cipher);
    // The text is decrypted on a thread of its own while feed reads the
    // spans before.
    ok = ok && PipeSpans(f, plainLength, plainLength, DecryptStrongSpan, &cipher, feed, context, feed != nullptr);
    // One byte longer than tag and marker together: a read that fills 21 bytes instead of 20 shows
    // that something follows the record.
    uint8_t tail[TagSize + 4 + 1];
    // The tag, the end marker and then the end of the file.
    ok = ok && TheFileOps.read(f, tail, sizeof tail) == TagSize + 4 && memcmp(tail + TagSize, Marker, 4) == 0 &&
         gcry_cipher_checktag(cipher, tail, TagSize) == 0;
    // The cipher is non-null only when a key was derived or found kept, so a failure before that
    // has no key to forget.
    bool derived = cipher != nullptr;
    if (derived) gcry_cipher_close(cipher);
    // A key that opened nothing (a wrong password, or a damaged file) is
    // not kept.
    if (!ok && derived) ForgetStrongKey(password, params);
    // The parameters wait for the tag, unlike the length and layout, which are handed out before
    // the first span.
    if (ok && paramsOut) *paramsOut = params;
    return ok;
}
