// CRC-32/ISO-HDLC. Short runs go through the byte table; long runs use
// carry-less multiplication folding when the processor has it, otherwise
// sixteen table lookups per sixteen bytes.
#include "safe/crc32.h"
#include "safe/cpuid.h"

namespace {

const uint32_t Polynomial = 0xEDB88320u;

// Table k gives the effect of a byte followed by k zero bytes.
struct CrcTables {
    uint32_t t[16][256];

    // For i = 128 seven shifts bring the bit down to 1 and the eighth gives the polynomial itself,
    // so t[0][128] is 0xEDB88320.
    constexpr CrcTables() : t() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ Polynomial : c >> 1;
            t[0][i] = c;
        }
        // Each table feeds one more zero byte to the entry of the table before it, so t[0] must be
        // complete first.
        for (int k = 1; k < 16; ++k)
            for (int i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
};

// Built at compile time, so no start-up order matters; it takes 16 KB.
constexpr CrcTables Tables;

// Joining single bytes works at any alignment and on either byte order.
inline uint32_t LoadLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// c is the running register, already inverted.
uint32_t UpdateBytes(uint32_t c, const uint8_t* p, size_t n) {
    const uint32_t* t0 = Tables.t[0];
    while (n--) c = t0[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c;
}

uint32_t UpdateSliced(uint32_t c, const uint8_t* p, size_t n) {
    const auto& t = Tables.t;
    for (; n >= 16; n -= 16, p += 16) {
        // The register is 32 bits wide, so it mixes into the first four bytes alone.
        uint32_t a = LoadLittle32(p) ^ c;
        uint32_t b = LoadLittle32(p + 4);
        uint32_t d = LoadLittle32(p + 8);
        uint32_t e = LoadLittle32(p + 12);
        // The first of the sixteen bytes has fifteen behind it and so uses t[15]; the last has
        // none and uses t[0].
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
            t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
            t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^ t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^
            t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^ t[0][e >> 24];
    }
    return UpdateBytes(c, p, n);
}

}  // namespace

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)

#if defined(__GNUC__) || defined(__clang__)
#define HC_TARGET_CLMUL __attribute__((target("pclmul,sse4.1")))
#else
#include <intrin.h>
#define HC_TARGET_CLMUL
#endif
#include <immintrin.h>
#include <wmmintrin.h>

namespace {

bool DetectClmul() {
    // SSE4.1 is needed as well, for the _mm_extract_epi32 that ends UpdateFolded.
    const uint32_t needed = CpuPclmul | CpuSse41;
    return (CpuFeatureFlagsEcx() & needed) == needed;
}

// UpdateFolded loads four 16-byte lanes before its first test of n, so a shorter run would be read
// past its end.
const size_t FoldMinimum = 64;

// Folding of four 128-bit lanes by carry-less multiplication, reduced to
// 32 bits at the end with Barrett reduction ("Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ", Intel, 2009). n is a multiple of 16,
// at least 64; c is the inverted running register.
HC_TARGET_CLMUL uint32_t UpdateFolded(uint32_t c, const uint8_t* p, size_t n) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i* in = reinterpret_cast<const __m128i*>(p);

    __m128i x1 = _mm_loadu_si128(in + 0);
    __m128i x2 = _mm_loadu_si128(in + 1);
    __m128i x3 = _mm_loadu_si128(in + 2);
    __m128i x4 = _mm_loadu_si128(in + 3);
    // The running register enters through the first four bytes, as in the table form, and must do
    // so before the first fold.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(c)));
    in += 4;
    n -= 64;

    // Each pass carries every lane 64 bytes forward: its two halves are multiplied by their own
    // constants and combined with the data found there. With n = 160, 96 bytes are left here, one
    // pass runs, and 32 go to the single-lane loop.
    while (n >= 64) {
        __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        __m128i x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        __m128i x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(in + 0));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(in + 1));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(in + 2));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(in + 3));
        in += 4;
        n -= 64;
    }

    // Four lanes into one.
    __m128i x5 = _mm_clmulepi64_si128(x1, k3k4, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k3k4, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
    x5 = _mm_clmulepi64_si128(x1, k3k4, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k3k4, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x3), x5);
    x5 = _mm_clmulepi64_si128(x1, k3k4, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k3k4, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x4), x5);

    // At most three blocks are left here.
    for (; n >= 16; n -= 16, ++in) {
        x5 = _mm_clmulepi64_si128(x1, k3k4, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k3k4, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, _mm_loadu_si128(in)), x5);
    }

    // 128 bits to 64.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    // Selector 0x10 takes the low half of x1 and the high half of the constants.
    x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low32);
    x1 = _mm_clmulepi64_si128(x1, k5k0, 0x00);
    x1 = _mm_xor_si128(x1, x2);

    // Barrett reduction to 32 bits.
    x2 = _mm_and_si128(x1, low32);
    x2 = _mm_clmulepi64_si128(x2, poly, 0x10);
    x2 = _mm_and_si128(x2, low32);
    x2 = _mm_clmulepi64_si128(x2, poly, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return uint32_t(_mm_extract_epi32(x1, 1));
}

enum class CrcForm { Unknown, Tables, Instructions };
// Stays Unknown until the first long run or a call of UseCrcInstructions.
CrcForm chosenForm = CrcForm::Unknown;

bool UsingInstructions() {
    if (chosenForm == CrcForm::Unknown)
        chosenForm = DetectClmul() ? CrcForm::Instructions : CrcForm::Tables;
    return chosenForm == CrcForm::Instructions;
}

}  // namespace

bool CpuHasCrcInstructions() {
    static const bool available = DetectClmul();
    return available;
}

void UseCrcInstructions(bool use) {
    // A request for the instructions falls back to the tables where the processor lacks them, so
    // UpdateFolded is not entered there.
    chosenForm = (use && CpuHasCrcInstructions()) ? CrcForm::Instructions : CrcForm::Tables;
}

uint32_t Crc32(uint32_t crc, const void* bytes, size_t length) {
    if (!bytes) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    // Inverted here and again on return, so the result for one piece can be passed in as crc for
    // the next.
    uint32_t c = crc ^ 0xFFFFFFFFu;
    if (length >= FoldMinimum && UsingInstructions()) {
        // UpdateFolded takes whole 16-byte blocks: of 100 bytes it gets 96, and the table form
        // finishes the last 4.
        size_t folded = length & ~size_t(15);
        c = UpdateFolded(c, p, folded);
        p += folded;
        length -= folded;
    }
    return UpdateSliced(c, p, length) ^ 0xFFFFFFFFu;
}

#else

bool CpuHasCrcInstructions() {
    return false;
}

void UseCrcInstructions(bool) {}

uint32_t Crc32(uint32_t crc, const void* bytes, size_t length) {
    if (!bytes) return 0;
    return UpdateSliced(crc ^ 0xFFFFFFFFu, static_cast<const uint8_t*>(bytes), length) ^
           0xFFFFFFFFu;
}

#endif
