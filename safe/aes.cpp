// AES-128 in its portable table form, and the choice between it and the
// processor's instructions. Round-key words hold the key bytes big-endian,
// as the words w[i] of FIPS-197.
#include "safe/aes.h"

#include <string.h>

#include "safe/aes_ni.h"
#include "safe/crc32.h"

namespace {

// Builds AES-128 from byte arithmetic in GF(2^8): compile-time code derives the S-boxes and round
// tables, and the portable cipher then works by table lookup on four 32-bit columns. SetupCipher
// must come first; it writes the round keys that EncryptBlocks and DecryptBlocks read, and the
// single-block calls are those with a count of one. Each of these entry points asks
// UsingInstructions whether to hand the work to the AesNi functions. That choice is shared state,
// and both forms are given the same SafeCipher fields to work on.
constexpr uint8_t Xtime(uint8_t x) {
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add multiplication where adding is XOR: each set bit of b adds the matching doubling
// of a. GfMul(3, 3) adds 3, then 6, and returns 5.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = Xtime(a);
        b >>= 1;
    }
    return r;
}

constexpr uint8_t Rotl8(uint8_t x, int s) {
    return uint8_t((x << s) | (x >> (8 - s)));
}

constexpr uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
}

// s must be 1 to 31, because a shift by 32 is undefined.
constexpr uint32_t Rotr32(uint32_t x, int s) {
    return (x >> s) | (x << (32 - s));
}

// S-boxes and the round tables, built at compile time from the field
// arithmetic so that no table is typed in by hand.
struct AesTables {
    // sbox and invSbox serve the last round, which has no column mixing; te and td merge the
    // substitution with the mixing for the other rounds.
    uint8_t sbox[256];
    uint8_t invSbox[256];
    uint32_t te[4][256];
    uint32_t td[4][256];

    constexpr AesTables() : sbox(), invSbox(), te(), td() {
        // p runs over the powers of the generator 3; q is its inverse.
        uint8_t p = 1, q = 1;
        // Each pass multiplies p by 3 and divides q by 3, so p times q stays 1. The first pass
        // gives p = 3 and q = 0xF6, hence sbox[3] = 0x7B. After 255 passes p is back at 1 and
        // every nonzero index has been filled.
        do {
            p = uint8_t(p ^ Xtime(p));
            q = uint8_t(q ^ (q << 1));
            q = uint8_t(q ^ (q << 2));
            q = uint8_t(q ^ (q << 4));
            if (q & 0x80) q = uint8_t(q ^ 0x09);
            uint8_t s = uint8_t(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4));
            sbox[p] = uint8_t(s ^ 0x63);
        } while (p != 1);
        // Zero has no inverse and p never reaches it, so its entry is set by hand.
        sbox[0] = 0x63;
        // Needs the finished sbox, entry 0 included; sbox is a permutation, so every slot of
        // invSbox gets written.
        for (int i = 0; i < 256; ++i) invSbox[sbox[i]] = uint8_t(i);

        for (int i = 0; i < 256; ++i) {
            uint8_t s = sbox[i];
            // One input byte's contribution to a mixed column. For i = 0, s is 0x63 and e is
            // 0xC66363A5; te[1][0] is the same word turned right by a byte, 0xA5C66363.
            uint32_t e = Word(GfMul(s, 2), s, s, GfMul(s, 3));
            uint8_t v = invSbox[i];
            uint32_t d = Word(GfMul(v, 14), GfMul(v, 9), GfMul(v, 13), GfMul(v, 11));
            for (int t = 0; t < 4; ++t) {
                te[t][i] = t ? Rotr32(e, 8 * t) : e;
                td[t][i] = t ? Rotr32(d, 8 * t) : d;
            }
        }
    }
};

// constexpr forces the tables to be computed by the compiler, so nothing has to run at startup
// before the first use.
constexpr AesTables Tables;

const uint32_t* const Te0 = Tables.te[0];
const uint32_t* const Te1 = Tables.te[1];
const uint32_t* const Te2 = Tables.te[2];
const uint32_t* const Te3 = Tables.te[3];
const uint32_t* const Td0 = Tables.td[0];
const uint32_t* const Td1 = Tables.td[1];
const uint32_t* const Td2 = Tables.td[2];
const uint32_t* const Td3 = Tables.td[3];
const uint8_t* const Sbox = Tables.sbox;
const uint8_t* const InvSbox = Tables.invSbox;

const int Rounds128 = 10;

// Assembling the word from bytes makes the result independent of the machine's byte order and of
// the pointer's alignment.
inline uint32_t LoadWord(const uint8_t* p) {
    return Word(p[0], p[1], p[2], p[3]);
}

inline void StoreWord(uint8_t* p, uint32_t w) {
    p[0] = uint8_t(w >> 24);
    p[1] = uint8_t(w >> 16);
    p[2] = uint8_t(w >> 8);
    p[3] = uint8_t(w);
}

uint32_t SubWord(uint32_t w) {
    return Word(Sbox[w >> 24], Sbox[(w >> 16) & 0xFF], Sbox[(w >> 8) & 0xFF], Sbox[w & 0xFF]);
}

// Applies the same matrix as td but without the inverse S-box, which is what round keys need.
uint32_t InvMixColumn(uint32_t w) {
    uint8_t a0 = uint8_t(w >> 24), a1 = uint8_t(w >> 16), a2 = uint8_t(w >> 8), a3 = uint8_t(w);
    return Word(uint8_t(GfMul(a0, 14) ^ GfMul(a1, 11) ^ GfMul(a2, 13) ^ GfMul(a3, 9)),
                uint8_t(GfMul(a0, 9) ^ GfMul(a1, 14) ^ GfMul(a2, 11) ^ GfMul(a3, 13)),
                uint8_t(GfMul(a0, 13) ^ GfMul(a1, 9) ^ GfMul(a2, 14) ^ GfMul(a3, 11)),
                uint8_t(GfMul(a0, 11) ^ GfMul(a1, 13) ^ GfMul(a2, 9) ^ GfMul(a3, 14)));
}

// Fills 44 words, four for each of the 11 round keys. Each word depends on the one before it and
// the one four back, so they must be made in ascending order.
void ExpandKey(uint32_t* w, const uint8_t key[16]) {
    for (int i = 0; i < 4; ++i) w[i] = LoadWord(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = 4; i < 4 * (Rounds128 + 1); ++i) {
        uint32_t temp = w[i - 1];
        if (i % 4 == 0) {
            // The first word of each round key gets a byte rotation, the S-box and a round
            // constant in its top byte. Doubling carries rcon from 1 up to 0x80, then on to 0x1B
            // and 0x36.
            temp = SubWord((temp << 8) | (temp >> 24)) ^ (uint32_t(rcon) << 24);
            rcon = Xtime(rcon);
        }
        w[i] = w[i - 4] ^ temp;
    }
}

// Equivalent inverse cipher: round keys in reverse order, InvMixColumns on
// all but the first and the last.
void InvertSchedule(uint32_t* dk, const uint32_t* ek) {
    // dk[0..3] takes ek[40..43] and dk[40..43] takes ek[0..3]; the two arrays must not overlap.
    for (int r = 0; r <= Rounds128; ++r)
        for (int j = 0; j < 4; ++j) dk[4 * r + j] = ek[4 * (Rounds128 - r) + j];
    // The td tables mix the state before the key is added, so the middle keys have to be mixed too
    // for the sum to come out the same.
    for (int i = 4; i < 4 * Rounds128; ++i) dk[i] = InvMixColumn(dk[i]);
}

// All of in is read before out is written, so both may be the same block.
void EncryptPortable(const uint32_t* rk, const uint8_t in[16], uint8_t out[16]) {
    uint32_t s0 = LoadWord(in) ^ rk[0];
    uint32_t s1 = LoadWord(in + 4) ^ rk[1];
    uint32_t s2 = LoadWord(in + 8) ^ rk[2];
    uint32_t s3 = LoadWord(in + 12) ^ rk[3];
    uint32_t t0, t1, t2, t3;
    for (int r = 1; r < Rounds128; ++r) {
        rk += 4;
        // Taking the four bytes from successive columns performs ShiftRows. The results go to
        // t0..t3 because each new column still needs the old s values.
        t0 =
            Te0[s0 >> 24] ^ Te1[(s1 >> 16) & 0xFF] ^ Te2[(s2 >> 8) & 0xFF] ^ Te3[s3 & 0xFF] ^ rk[0];
        t1 =
            Te0[s1 >> 24] ^ Te1[(s2 >> 16) & 0xFF] ^ Te2[(s3 >> 8) & 0xFF] ^ Te3[s0 & 0xFF] ^ rk[1];
        t2 =
            Te0[s2 >> 24] ^ Te1[(s3 >> 16) & 0xFF] ^ Te2[(s0 >> 8) & 0xFF] ^ Te3[s1 & 0xFF] ^ rk[2];
        t3 =
            Te0[s3 >> 24] ^ Te1[(s0 >> 16) & 0xFF] ^ Te2[(s1 >> 8) & 0xFF] ^ Te3[s2 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    // Nine rounds have moved rk to word 36; this step reaches the last key at word 40. The plain
    // S-box is used since the final round skips the column mixing.
    rk += 4;
    StoreWord(out, Word(Sbox[s0 >> 24], Sbox[(s1 >> 16) & 0xFF], Sbox[(s2 >> 8) & 0xFF],
                        Sbox[s3 & 0xFF]) ^
                       rk[0]);
    StoreWord(out + 4, Word(Sbox[s1 >> 24], Sbox[(s2 >> 16) & 0xFF], Sbox[(s3 >> 8) & 0xFF],
                            Sbox[s0 & 0xFF]) ^
                           rk[1]);
    StoreWord(out + 8, Word(Sbox[s2 >> 24], Sbox[(s3 >> 16) & 0xFF], Sbox[(s0 >> 8) & 0xFF],
                            Sbox[s1 & 0xFF]) ^
                           rk[2]);
    StoreWord(out + 12, Word(Sbox[s3 >> 24], Sbox[(s0 >> 16) & 0xFF], Sbox[(s1 >> 8) & 0xFF],
                             Sbox[s2 & 0xFF]) ^
                            rk[3]);
}

// Mirrors EncryptPortable, but picks bytes from columns in the opposite direction (s0, s3, s2, s1)
// to undo ShiftRows. rk must be a schedule made by InvertSchedule, already in reverse order.
void DecryptPortable(const uint32_t* rk, const uint8_t in[16], uint8_t out[16]) {
    uint32_t s0 = LoadWord(in) ^ rk[0];
    uint32_t s1 = LoadWord(in + 4) ^ rk[1];
    uint32_t s2 = LoadWord(in + 8) ^ rk[2];
    uint32_t s3 = LoadWord(in + 12) ^ rk[3];
    uint32_t t0, t1, t2, t3;
    for (int r = 1; r < Rounds128; ++r) {
        rk += 4;
        t0 =
            Td0[s0 >> 24] ^ Td1[(s3 >> 16) & 0xFF] ^ Td2[(s2 >> 8) & 0xFF] ^ Td3[s1 & 0xFF] ^ rk[0];
        t1 =
            Td0[s1 >> 24] ^ Td1[(s0 >> 16) & 0xFF] ^ Td2[(s3 >> 8) & 0xFF] ^ Td3[s2 & 0xFF] ^ rk[1];
        t2 =
            Td0[s2 >> 24] ^ Td1[(s1 >> 16) & 0xFF] ^ Td2[(s0 >> 8) & 0xFF] ^ Td3[s3 & 0xFF] ^ rk[2];
        t3 =
            Td0[s3 >> 24] ^ Td1[(s2 >> 16) & 0xFF] ^ Td2[(s1 >> 8) & 0xFF] ^ Td3[s0 & 0xFF] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    StoreWord(out, Word(InvSbox[s0 >> 24], InvSbox[(s3 >> 16) & 0xFF], InvSbox[(s2 >> 8) & 0xFF],
                        InvSbox[s1 & 0xFF]) ^
                       rk[0]);
    StoreWord(out + 4, Word(InvSbox[s1 >> 24], InvSbox[(s0 >> 16) & 0xFF],
                            InvSbox[(s3 >> 8) & 0xFF], InvSbox[s2 & 0xFF]) ^
                           rk[1]);
    StoreWord(out + 8, Word(InvSbox[s2 >> 24], InvSbox[(s1 >> 16) & 0xFF],
                            InvSbox[(s0 >> 8) & 0xFF], InvSbox[s3 & 0xFF]) ^
                           rk[2]);
    StoreWord(out + 12, Word(InvSbox[s3 >> 24], InvSbox[(s2 >> 16) & 0xFF],
                             InvSbox[(s1 >> 8) & 0xFF], InvSbox[s0 & 0xFF]) ^
                            rk[3]);
}

// Decided once, before the first cipher is set up; the program has one thread.
enum class AesForm { Unknown, Portable, Instructions };
AesForm chosenForm = AesForm::Unknown;

bool UsingInstructions() {
    if (chosenForm == AesForm::Unknown)
        chosenForm = AesNiAvailable() ? AesForm::Instructions : AesForm::Portable;
    return chosenForm == AesForm::Instructions;
}

}  // namespace

bool CpuHasAesInstructions() {
    return AesNiAvailable();
}

// Overrides the choice at any time, even between setup and use, because both forms store their
// keys with the same word layout.
void UseAesInstructions(bool use) {
    chosenForm = (use && AesNiAvailable()) ? AesForm::Instructions : AesForm::Portable;
}

void SetupCipher(SafeCipher* cipher, const uint8_t key[16], uint32_t keyBits,
                 CipherDirection direction) {
    (void)keyBits;  // only 128-bit keys are used
    // Clears keys left from an earlier setup, along with the words past the 44 that AES-128 uses.
    memset(cipher, 0, sizeof *cipher);
    cipher->direction = direction == CipherDecrypt ? 1u : 0u;
    cipher->rounds = Rounds128;
    const bool decrypt = direction == CipherDecrypt;
    if (UsingInstructions()) {
        AesNiExpandKey(cipher, key, decrypt);
        return;
    }
    ExpandKey(cipher->encryptKeys, key);
    // Encryption keys are made in both directions, but the decryption schedule only for
    // CipherDecrypt, so DecryptBlocks needs a cipher set up that way.
    if (decrypt) InvertSchedule(cipher->decryptKeys, cipher->encryptKeys);
}

void EncryptBlock(const SafeCipher* cipher, const uint8_t in[16], uint8_t out[16]) {
    EncryptBlocks(cipher, in, out, 1);
}

void DecryptBlock(const SafeCipher* cipher, const uint8_t in[16], uint8_t out[16]) {
    DecryptBlocks(cipher, in, out, 1);
}

// in and out must each span 16 * blocks bytes; a count of zero writes nothing.
void EncryptBlocks(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks) {
    if (UsingInstructions()) {
        AesNiEncryptBlocks(cipher, in, out, blocks);
        return;
    }
    for (size_t i = 0; i < blocks; ++i)
        EncryptPortable(cipher->encryptKeys, in + 16 * i, out + 16 * i);
}

void DecryptBlocks(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks) {
    if (UsingInstructions()) {
        AesNiDecryptBlocks(cipher, in, out, blocks);
        return;
    }
    for (size_t i = 0; i < blocks; ++i)
        DecryptPortable(cipher->decryptKeys, in + 16 * i, out + 16 * i);
}

uint32_t DecryptBlocksWithCrc32(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks,
                                uint32_t crc) {
    if (UsingInstructions()) return AesNiDecryptBlocksWithCrc32(cipher, in, out, blocks, crc);
    DecryptBlocks(cipher, in, out, blocks);
    return Crc32(crc, out, 16 * blocks);
}
