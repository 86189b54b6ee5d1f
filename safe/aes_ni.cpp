// AES-128 on the processor's AES instructions. The functions carry their
// own target attribute, so the rest of the program needs no -maes and still
// runs on processors without them.
#include "safe/aes_ni.h"

#include <string.h>

#include "safe/cpuid.h"
#include "safe/crc32.h"
#include "safe/securezero.h"

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#define HC_AES_X86 1
#endif

#ifdef HC_AES_X86

#if defined(__GNUC__) || defined(__clang__)
#include <cpuid.h>
// Lets the compiler accept these intrinsics, and emit such instructions, only inside functions
// that carry the attribute; those must therefore run only after detection.
#define HC_TARGET_AES __attribute__((target("aes,sse4.1")))
#else
#include <intrin.h>
#define HC_TARGET_AES
#endif
#include <immintrin.h>
#include <wmmintrin.h>

namespace {

// All three bits are required: the byte shuffle belongs to SSSE3, and the target attribute lets
// the compiler use SSE4.1 anywhere in those functions.
bool DetectAesNi() {
    const uint32_t needed = CpuSsse3 | CpuSse41 | CpuAes;
    return (CpuFeatureFlagsEcx() & needed) == needed;
}

#if (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
// 256-bit AES instructions (two blocks each). Left out of the Windows build:
// mingw-w64's compiler does not align the stack for 32-byte spills.
#define HC_AES_WIDE 1
#define HC_TARGET_WIDE __attribute__((target("aes,sse4.1,avx2,vaes")))

bool DetectWide() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned osxsave = 1u << 27, avx = 1u << 28;
    if ((ecx & (osxsave | avx)) != (osxsave | avx)) return false;
    // The operating system must save the vector registers' upper halves.
    unsigned xcr0Low, xcr0High;
    __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 6) != 6) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned avx2 = 1u << 5, vaes = 1u << 9;
    return (ebx & avx2) && (ecx & vaes);
}

// The 256-bit carry-less multiplication, for the checksum folded in beside
// the wide decryption.
bool DetectWideClmul() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!DetectWide() || !__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned pclmul = 1u << 1;
    if (!(ecx & pclmul) || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    const unsigned vpclmulqdq = 1u << 10;
    return (ecx & vpclmulqdq) != 0;
}
#define HC_TARGET_WIDE_CLMUL __attribute__((target("aes,pclmul,sse4.1,avx2,vaes,vpclmulqdq")))
#endif

// The schedule words are big-endian; the instructions want the key bytes in
// memory order, which is each 32-bit lane byte-reversed.
HC_TARGET_AES inline __m128i WordSwap() {
    // This mask is its own inverse, so one constant serves both loading and storing. Key bytes 00
    // 01 02 03 form the word 0x00010203, which lies in memory as 03 02 01 00.
    return _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
}

HC_TARGET_AES inline __m128i LoadRoundKey(const uint32_t* words, __m128i swap) {
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(words)), swap);
}

HC_TARGET_AES inline void StoreRoundKey(uint32_t* words, __m128i key, __m128i swap) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), _mm_shuffle_epi8(key, swap));
}

// Makes the next round key from the previous one. The top lane of assist holds the rotated,
// substituted last word with the round constant, and the shuffle copies it to all four lanes.
HC_TARGET_AES inline __m128i ExpandStep(__m128i key, __m128i assist) {
    assist = _mm_shuffle_epi32(assist, 0xFF);
    // Three shift-and-XOR steps turn words a, b, c, d into a, a^b, a^b^c, a^b^c^d, the running XOR
    // that the schedule otherwise builds word by word.
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

// A macro because the round constant must be an immediate operand, which a loop variable can't
// supply. Each use reads k[i - 1], so the calls must go in ascending order.
#define HC_EXPAND(i, rcon) k[i] = ExpandStep(k[i - 1], _mm_aeskeygenassist_si128(k[i - 1], rcon))

HC_TARGET_AES void ExpandWithInstructions(SafeCipher* cipher, const uint8_t key[16], bool decrypt) {
    const __m128i swap = WordSwap();
    __m128i k[11];
    k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    HC_EXPAND(1, 0x01);
    HC_EXPAND(2, 0x02);
    HC_EXPAND(3, 0x04);
    HC_EXPAND(4, 0x08);
    HC_EXPAND(5, 0x10);
    HC_EXPAND(6, 0x20);
    HC_EXPAND(7, 0x40);
    HC_EXPAND(8, 0x80);
    // Doubling 0x80 overflows the byte and reduces to 0x1B; doubling that gives 0x36.
    HC_EXPAND(9, 0x1B);
    HC_EXPAND(10, 0x36);
    for (int r = 0; r <= 10; ++r) StoreRoundKey(cipher->encryptKeys + 4 * r, k[r], swap);
    // aesdec expects the middle round keys to have been through InvMixColumns, which aesimc does;
    // the first and last are only swapped. Storing them reversed lets decryption walk the array
    // forwards.
    if (decrypt) {
        StoreRoundKey(cipher->decryptKeys, k[10], swap);
        for (int r = 1; r < 10; ++r)
            StoreRoundKey(cipher->decryptKeys + 4 * r, _mm_aesimc_si128(k[10 - r]), swap);
        StoreRoundKey(cipher->decryptKeys + 40, k[0], swap);
    }
    // The local copies would otherwise stay on the stack after the return; the cipher keeps its
    // own.
    SecureZero(k, sizeof k);
}

#undef HC_EXPAND

// Round keys in the byte order the instructions take, converted once per call rather than once per
// block.
struct RoundKeys {
    __m128i k[11];
};

HC_TARGET_AES inline void LoadSchedule(RoundKeys* keys, const uint32_t* words) {
    const __m128i swap = WordSwap();
    for (int r = 0; r <= 10; ++r) keys->k[r] = LoadRoundKey(words + 4 * r, swap);
}

// Declares b0 to b7 in the enclosing scope, where HC_ROUND8 and HC_STORE8 expect them, so it can't
// be wrapped in a block or used twice in one scope.
#define HC_LOAD8(src)                                                        \
    __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src) + 0); \
    __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src) + 1); \
    __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src) + 2); \
    __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src) + 3); \
    __m128i b4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src) + 4); \
    __m128i b5 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src) + 5); \
    __m128i b6 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src) + 6); \
    __m128i b7 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src) + 7)

// The key expression is evaluated once, then applied to all eight blocks before the next round
// begins.
#define HC_ROUND8(op, key)        \
    do {                          \
        const __m128i rk = (key); \
        b0 = op(b0, rk);          \
        b1 = op(b1, rk);          \
        b2 = op(b2, rk);          \
        b3 = op(b3, rk);          \
        b4 = op(b4, rk);          \
        b5 = op(b5, rk);          \
        b6 = op(b6, rk);          \
        b7 = op(b7, rk);          \
    } while (0)

// Expands to several statements, so it must not be the body of an unbraced if or loop.
#define HC_STORE8(dst)                                         \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + 0, b0); \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + 1, b1); \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + 2, b2); \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + 3, b3); \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + 4, b4); \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + 5, b5); \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + 6, b6); \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + 7, b7)

// Eight independent blocks are in flight at once, enough to hide the
// latency of each round instruction.
HC_TARGET_AES void EncryptWithInstructions(const uint32_t* words, const uint8_t* in, uint8_t* out,
                                           size_t blocks) {
    RoundKeys keys;
    LoadSchedule(&keys, words);
    const __m128i* k = keys.k;
    // With 19 blocks this loop runs twice and leaves 3 for the one below. Each group is loaded in
    // full before any of it is stored, which permits in and out to be the same buffer.
    for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
        HC_LOAD8(in);
        HC_ROUND8(_mm_xor_si128, k[0]);
        for (int r = 1; r < 10; ++r) HC_ROUND8(_mm_aesenc_si128, k[r]);
        HC_ROUND8(_mm_aesenclast_si128, k[10]);
        HC_STORE8(out);
    }
    for (; blocks; --blocks, in += 16, out += 16) {
        __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), k[0]);
        for (int r = 1; r < 10; ++r) b = _mm_aesenc_si128(b, k[r]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesenclast_si128(b, k[10]));
    }
    SecureZero(&keys, sizeof keys);
}

// words must be the decryption schedule: k[0] is then the last encryption key, and the loops have
// the same shape as for encryption.
HC_TARGET_AES void DecryptWithInstructions(const uint32_t* words, const uint8_t* in, uint8_t* out,
                                           size_t blocks) {
    RoundKeys keys;
    LoadSchedule(&keys, words);
    const __m128i* k = keys.k;
    for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
        HC_LOAD8(in);
        HC_ROUND8(_mm_xor_si128, k[0]);
        for (int r = 1; r < 10; ++r) HC_ROUND8(_mm_aesdec_si128, k[r]);
        HC_ROUND8(_mm_aesdeclast_si128, k[10]);
        HC_STORE8(out);
    }
    for (; blocks; --blocks, in += 16, out += 16) {
        __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), k[0]);
        for (int r = 1; r < 10; ++r) b = _mm_aesdec_si128(b, k[r]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesdeclast_si128(b, k[10]));
    }
    SecureZero(&keys, sizeof keys);
}

#undef HC_LOAD8
#undef HC_ROUND8
#undef HC_STORE8

#ifdef HC_AES_WIDE
// Eight blocks at a time as four pairs; returns how many blocks it did.
#define HC_WIDE_ROUND(op, key)    \
    do {                          \
        const __m256i rk = (key); \
        b0 = op(b0, rk);          \
        b1 = op(b1, rk);          \
        b2 = op(b2, rk);          \
        b3 = op(b3, rk);          \
    } while (0)

// Each round key is copied into both halves of a 256-bit register, so one instruction advances two
// blocks. The macro relies on the parameter names words, in, out and blocks, and must end the
// function because it returns. done never exceeds blocks, so the subtraction can't wrap.
#define HC_WIDE_PASS(first, middle, last)                                      \
    __m256i k[11];                                                             \
    const __m128i swap = WordSwap();                                           \
    for (int r = 0; r <= 10; ++r)                                              \
        k[r] = _mm256_broadcastsi128_si256(LoadRoundKey(words + 4 * r, swap)); \
    size_t done = 0;                                                           \
    for (; blocks - done >= 8; done += 8, in += 128, out += 128) {             \
        const __m256i* src = reinterpret_cast<const __m256i*>(in);             \
        __m256i b0 = _mm256_loadu_si256(src + 0);                              \
        __m256i b1 = _mm256_loadu_si256(src + 1);                              \
        __m256i b2 = _mm256_loadu_si256(src + 2);                              \
        __m256i b3 = _mm256_loadu_si256(src + 3);                              \
        HC_WIDE_ROUND(first, k[0]);                                            \
        for (int r = 1; r < 10; ++r) HC_WIDE_ROUND(middle, k[r]);              \
        HC_WIDE_ROUND(last, k[10]);                                            \
        __m256i* dst = reinterpret_cast<__m256i*>(out);                        \
        _mm256_storeu_si256(dst + 0, b0);                                      \
        _mm256_storeu_si256(dst + 1, b1);                                      \
        _mm256_storeu_si256(dst + 2, b2);                                      \
        _mm256_storeu_si256(dst + 3, b3);                                      \
    }                                                                          \
    SecureZero(k, sizeof k);                                                   \
    return done

// Handles whole groups of eight only: 20 blocks give 16. The pointers are passed by value, so the
// caller has to advance its own.
HC_TARGET_WIDE size_t EncryptWide(const uint32_t* words, const uint8_t* in, uint8_t* out,
                                  size_t blocks) {
    HC_WIDE_PASS(_mm256_xor_si256, _mm256_aesenc_epi128, _mm256_aesenclast_epi128);
}

HC_TARGET_WIDE size_t DecryptWide(const uint32_t* words, const uint8_t* in, uint8_t* out,
                                  size_t blocks) {
    HC_WIDE_PASS(_mm256_xor_si256, _mm256_aesdec_epi128, _mm256_aesdeclast_epi128);
}

#undef HC_WIDE_PASS

// The CRC-32 of the text folded in as it is decrypted, while the blocks are
// still in registers: the carry-less multiplications run beside the AES
// rounds instead of in a pass of their own. The four 128-bit lanes of the
// folding in crc32.cpp (64 bytes apart) sit two to a register; each is
// folded forward by the same constants. At the end the lanes are a 64-byte
// text with the same checksum from zero, which Crc32 reduces. blocks is at
// least eight; returns how many blocks it did and leaves the running
// checksum in *crc.
HC_TARGET_WIDE_CLMUL size_t DecryptWideWithCrc(const uint32_t* words, const uint8_t* in, uint8_t* out,
                                               size_t blocks, uint32_t* crc) {
    __m256i k[11];
    const __m128i swap = WordSwap();
    for (int r = 0; r <= 10; ++r) k[r] = _mm256_broadcastsi128_si256(LoadRoundKey(words + 4 * r, swap));
    const __m256i fold = _mm256_broadcastsi128_si256(_mm_set_epi64x(0x01c6e41596, 0x0154442bd4));
    __m256i lanes12 = _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(*crc ^ 0xFFFFFFFFu)));
    __m256i lanes34 = _mm256_setzero_si256();
    size_t done = 0;
    for (; blocks - done >= 8; done += 8, in += 128, out += 128) {
        const __m256i* src = reinterpret_cast<const __m256i*>(in);
        __m256i b0 = _mm256_loadu_si256(src + 0);
        __m256i b1 = _mm256_loadu_si256(src + 1);
        __m256i b2 = _mm256_loadu_si256(src + 2);
        __m256i b3 = _mm256_loadu_si256(src + 3);
        HC_WIDE_ROUND(_mm256_xor_si256, k[0]);
        for (int r = 1; r < 10; ++r) HC_WIDE_ROUND(_mm256_aesdec_epi128, k[r]);
        HC_WIDE_ROUND(_mm256_aesdeclast_epi128, k[10]);
        __m256i* dst = reinterpret_cast<__m256i*>(out);
        _mm256_storeu_si256(dst + 0, b0);
        _mm256_storeu_si256(dst + 1, b1);
        _mm256_storeu_si256(dst + 2, b2);
        _mm256_storeu_si256(dst + 3, b3);
        if (done == 0) {
            lanes12 = _mm256_xor_si256(lanes12, b0);
            lanes34 = b1;
        } else {
            lanes12 = _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(lanes12, fold, 0x00),
                                                         _mm256_clmulepi64_epi128(lanes12, fold, 0x11)), b0);
            lanes34 = _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(lanes34, fold, 0x00),
                                                         _mm256_clmulepi64_epi128(lanes34, fold, 0x11)), b1);
        }
        lanes12 = _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(lanes12, fold, 0x00),
                                                     _mm256_clmulepi64_epi128(lanes12, fold, 0x11)), b2);
        lanes34 = _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(lanes34, fold, 0x00),
                                                     _mm256_clmulepi64_epi128(lanes34, fold, 0x11)), b3);
    }
    alignas(32) uint8_t folded[64];
    _mm256_store_si256(reinterpret_cast<__m256i*>(folded), lanes12);
    _mm256_store_si256(reinterpret_cast<__m256i*>(folded) + 1, lanes34);
    *crc = Crc32(0xFFFFFFFFu, folded, sizeof folded);
    SecureZero(folded, sizeof folded);
    SecureZero(k, sizeof k);
    return done;
}

#undef HC_WIDE_ROUND

// Written by AesNiAllowWide and read on every call to UseWide, so a change takes effect with the
// next batch.
bool wideAllowed = true;

// The blocks to do on the 128-bit path first, so that the wide path's
// 32-byte stores begin on a cache line. A wide load or store split across
// two lines costs several times a whole one, and every large buffer from
// malloc starts 16 bytes into a page: left split, the pass ran at a quarter
// of its speed, the encryption or the decryption as the code happened to
// fall. When in and out share their place in a line, as in place they do,
// the loads are whole too.
size_t BlocksBeforeLine(const uint8_t* out) {
    return ((64 - (reinterpret_cast<uintptr_t>(out) & 63)) & 63) / 16;
}

bool UseWide(size_t blocks) {
    static const bool available = DetectWide();
    return blocks >= 8 && available && wideAllowed;
}

bool UseWideWithCrc(size_t blocks) {
    static const bool available = DetectWideClmul();
    return UseWide(blocks) && available;
}
#endif

}  // namespace

// The processor is queried on the first call and the answer kept for the rest of the run.
bool AesNiAvailable() {
    static const bool available = DetectAesNi();
    return available;
}

void AesNiExpandKey(SafeCipher* cipher, const uint8_t key[16], bool decrypt) {
    ExpandWithInstructions(cipher, key, decrypt);
}

void AesNiEncryptBlocks(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks) {
#ifdef HC_AES_WIDE
    if (UseWide(blocks)) {
        size_t head = BlocksBeforeLine(out);
        EncryptWithInstructions(cipher->encryptKeys, in, out, head);
        in += 16 * head;
        out += 16 * head;
        blocks -= head;
        size_t done = EncryptWide(cipher->encryptKeys, in, out, blocks);
        in += 16 * done;
        out += 16 * done;
        blocks -= done;
    }
#endif
    EncryptWithInstructions(cipher->encryptKeys, in, out, blocks);
}

void AesNiDecryptBlocks(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks) {
#ifdef HC_AES_WIDE
    if (UseWide(blocks)) {
        size_t head = BlocksBeforeLine(out);
        DecryptWithInstructions(cipher->decryptKeys, in, out, head);
        in += 16 * head;
        out += 16 * head;
        blocks -= head;
        size_t done = DecryptWide(cipher->decryptKeys, in, out, blocks);
        in += 16 * done;
        out += 16 * done;
        blocks -= done;
    }
#endif
    DecryptWithInstructions(cipher->decryptKeys, in, out, blocks);
}

uint32_t AesNiDecryptBlocksWithCrc32(const SafeCipher* cipher, const uint8_t* in, uint8_t* out, size_t blocks,
                                     uint32_t crc) {
#ifdef HC_AES_WIDE
    if (UseWideWithCrc(blocks)) {
        size_t head = BlocksBeforeLine(out);
        DecryptWithInstructions(cipher->decryptKeys, in, out, head);
        crc = Crc32(crc, out, 16 * head);
        in += 16 * head;
        out += 16 * head;
        blocks -= head;
        if (blocks >= 8) {
            size_t done = DecryptWideWithCrc(cipher->decryptKeys, in, out, blocks, &crc);
            in += 16 * done;
            out += 16 * done;
            blocks -= done;
        }
    }
#endif
    AesNiDecryptBlocks(cipher, in, out, blocks);
    return Crc32(crc, out, 16 * blocks);
}

// Switches only the 256-bit path; the 128-bit instructions stay in use. In builds without that
// path it has no effect.
void AesNiAllowWide(bool allow) {
#ifdef HC_AES_WIDE
    wideAllowed = allow;
#else
    (void)allow;
#endif
}

#else  // no x86: the portable form is the only one

// Returning false keeps the cipher code on its portable tables, so the empty functions below exist
// only to satisfy the linker.
bool AesNiAvailable() {
    return false;
}

void AesNiExpandKey(SafeCipher*, const uint8_t*, bool) {}
void AesNiEncryptBlocks(const SafeCipher*, const uint8_t*, uint8_t*, size_t) {}
void AesNiDecryptBlocks(const SafeCipher*, const uint8_t*, uint8_t*, size_t) {}
uint32_t AesNiDecryptBlocksWithCrc32(const SafeCipher*, const uint8_t*, uint8_t*, size_t, uint32_t crc) {
    return crc;
}
void AesNiAllowWide(bool) {}

#endif
