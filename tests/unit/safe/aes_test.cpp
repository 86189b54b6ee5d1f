#include "safe/aes.h"
#include "safe/aes_ni.h"
#include "safe/crc32.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Reads two digits at a time, so "2b7e" gives 0x2b, 0x7e. An odd last digit is dropped, and a pair
// that does not start with a hex digit makes std::stoi throw.
Bytes FromHex(const char* hex)
{
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// Writes n schedule words from index first, high byte first, whatever the host's byte order:
// 0xa0fafe17 becomes a0 fa fe 17, the order in which the standard prints its keys.
Bytes Words(const uint32_t* w, int first, int n)
{
    Bytes out;
    for (int i = first; i < first + n; ++i)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(uint8_t(w[i] >> shift));
    return out;
}

// Keeps the low byte of each draw. The generator is taken by reference, so successive calls
// continue one sequence and give different data.
Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes out(n);
    for (auto& b : out)
        b = uint8_t(rng());
    return out;
}

// Instructions uses the 256-bit instructions for runs of eight blocks where
// the processor has them; Narrow keeps to the 128-bit ones.
enum class Form { Portable, Instructions, Narrow };

// The result becomes part of the test's name, so it must be unique for each form and hold only
// characters that googletest accepts there.
std::string FormName(const ::testing::TestParamInfo<Form>& info)
{
    switch (info.param) {
    case Form::Portable:
        return "Portable";
    case Form::Instructions:
        return "Instructions";
    default:
        return "Narrow";
    }
}

// Every test runs with the portable tables and with the processor's
// instructions.
class AesForms : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override
    {
        // The skip returns before either switch is touched. TearDown still runs after a skip,
        // which is harmless because it only sets the defaults.
        if (GetParam() != Form::Portable && !CpuHasAesInstructions())
            GTEST_SKIP() << "the processor has no AES instructions";
        UseAesInstructions(GetParam() != Form::Portable);
        AesNiAllowWide(GetParam() != Form::Narrow);
    }
    void TearDown() override
    {
        // The switches outlive the test object, so without this a later test would inherit the
        // last form used.
        UseAesInstructions(true);
        AesNiAllowWide(true);
    }

    static void Setup(SafeCipher* cipher, const Bytes& key, CipherDirection direction)
    {
        // The key size passed to SetupCipher is fixed at 128 bits, so a shorter vector would be
        // read past its end.
        ASSERT_EQ(key.size(), 16u);
        memset(cipher, 0xCC, sizeof *cipher);  // setup must fill every field
        SetupCipher(cipher, key.data(), 128, direction);
    }

    // Both directions of one random key.
    static void SetupBoth(std::mt19937& rng, SafeCipher* enc, SafeCipher* dec)
    {
        Bytes key = RandomBytes(rng, 16);
        Setup(enc, key, CipherEncrypt);
        Setup(dec, key, CipherDecrypt);
    }
};

INSTANTIATE_TEST_SUITE_P(Aes, AesForms, ::testing::Values(Form::Portable, Form::Instructions, Form::Narrow), FormName);

// FIPS-197 Appendix C.1 (AES-128) and Appendix B.
TEST_P(AesForms, PublishedExamplesBothWays)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    };
    for (const Case& c : cases) {
        SafeCipher enc, dec;
        Setup(&enc, FromHex(c.key), CipherEncrypt);
        Setup(&dec, FromHex(c.key), CipherDecrypt);
        Bytes plain = FromHex(c.plain), cipher = FromHex(c.cipher), out(16);

        EncryptBlock(&enc, plain.data(), out.data());
        EXPECT_EQ(out, cipher);
        DecryptBlock(&dec, cipher.data(), out.data());
        EXPECT_EQ(out, plain);

        // A count of one takes the bulk functions through their remainder path, since it is below
        // the eight blocks handled together.
        EncryptBlocks(&enc, plain.data(), out.data(), 1);
        EXPECT_EQ(out, cipher);
        DecryptBlocks(&dec, cipher.data(), out.data(), 1);
        EXPECT_EQ(out, plain);
    }
}

// FIPS-197 Appendix A.1 for the expansion; Appendix C.1's ik_sch values for
// the equivalent inverse cipher's schedule.
TEST_P(AesForms, Schedules)
{
    SafeCipher enc, dec;
    Setup(&enc, FromHex("2b7e151628aed2a6abf7158809cf4f3c"), CipherEncrypt);
    Setup(&dec, FromHex("2b7e151628aed2a6abf7158809cf4f3c"), CipherDecrypt);
    EXPECT_EQ(enc.direction, 0u);
    EXPECT_EQ(dec.direction, 1u);
    EXPECT_EQ(enc.rounds, 10u);
    EXPECT_EQ(dec.rounds, 10u);
    EXPECT_EQ(Words(enc.encryptKeys, 4, 4), FromHex("a0fafe1788542cb123a339392a6c7605"));
    EXPECT_EQ(Words(enc.encryptKeys, 40, 4), FromHex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
    EXPECT_EQ(Words(dec.encryptKeys, 0, 44), Words(enc.encryptKeys, 0, 44));
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(enc.decryptKeys[i], 0u) << "an encryption context has no decryption schedule";
    // Words past the 44 a 128-bit key uses are left zero.
    for (int i = 44; i < 60; ++i)
        ASSERT_EQ(enc.encryptKeys[i], 0u);

    Setup(&dec, FromHex("000102030405060708090a0b0c0d0e0f"), CipherDecrypt);
    EXPECT_EQ(Words(dec.decryptKeys, 0, 4), FromHex("13111d7fe3944a17f307a78b4d2b30c5"));
    EXPECT_EQ(Words(dec.decryptKeys, 4, 4), FromHex("13aa29be9c8faff6f770f58000f7bf03"));
    EXPECT_EQ(Words(dec.decryptKeys, 40, 4), FromHex("000102030405060708090a0b0c0d0e0f"));
}

TEST_P(AesForms, ElectronicCodebook)
{
    std::mt19937 rng(3);
    SafeCipher enc, dec;
    SetupBoth(rng, &enc, &dec);

    // Equal plaintext blocks give equal ciphertext blocks: no chaining.
    Bytes twice(32, 0x5A), out(32);
    EncryptBlocks(&enc, twice.data(), out.data(), 2);
    EXPECT_EQ(memcmp(out.data(), out.data() + 16, 16), 0);
    EXPECT_NE(memcmp(out.data(), twice.data(), 16), 0);

    // The bulk forms agree with block-by-block work for every count around
    // the eight blocks handled together, and work in place.
    for (size_t blocks = 0; blocks <= 27; ++blocks) {
        Bytes plain = RandomBytes(rng, 16 * blocks);
        Bytes single(16 * blocks), bulk(16 * blocks);
        for (size_t i = 0; i < blocks; ++i)
            EncryptBlock(&enc, plain.data() + 16 * i, single.data() + 16 * i);
        EncryptBlocks(&enc, plain.data(), bulk.data(), blocks);
        EXPECT_EQ(bulk, single) << blocks << " blocks";

        Bytes inPlace = plain;
        EncryptBlocks(&enc, inPlace.data(), inPlace.data(), blocks);
        EXPECT_EQ(inPlace, single);
        DecryptBlocks(&dec, inPlace.data(), inPlace.data(), blocks);
        EXPECT_EQ(inPlace, plain) << blocks << " blocks";
        for (size_t i = 0; i < blocks; ++i)
            DecryptBlock(&dec, single.data() + 16 * i, single.data() + 16 * i);
        EXPECT_EQ(single, plain);
    }
}

// A place in memory this many bytes past the start of a cache line.
uint8_t* PastLineStart(Bytes* memory, size_t offset)
{
    uintptr_t start = reinterpret_cast<uintptr_t>(memory->data());
    return memory->data() + ((64 - (start & 63)) & 63) + offset;
}

// Every count up to five runs of eight blocks, the text at each 16-byte
// place in a cache line and off that grid, apart and in place: the bulk
// forms agree with block-by-block work both ways, and the decryption that
// also gives the text's checksum gives Crc32's.
TEST_P(AesForms, EveryLengthAtEveryPlace)
{
    std::mt19937 rng(11);
    SafeCipher enc, dec;
    SetupBoth(rng, &enc, &dec);
    const size_t places[] = {0, 16, 32, 48, 1, 57};
    Bytes inMemory(16 * 40 + 128), outMemory(16 * 40 + 128);
    for (size_t blocks = 0; blocks <= 40; ++blocks) {
        const size_t n = 16 * blocks;
        Bytes plain = RandomBytes(rng, n), expected(n);
        const uint32_t seed = uint32_t(rng());
        // No bytes leave the running value as it was.
        const uint32_t plainCrc = n ? Crc32(seed, plain.data(), n) : seed;
        for (size_t i = 0; i < blocks; ++i)
            EncryptBlock(&enc, plain.data() + 16 * i, expected.data() + 16 * i);
        for (size_t inPlace : places) {
            uint8_t* in = PastLineStart(&inMemory, inPlace);
            std::copy(plain.begin(), plain.end(), in);
            EncryptBlocks(&enc, in, in, blocks);
            EXPECT_EQ(Bytes(in, in + n), expected) << blocks << " blocks in place at " << inPlace;
            DecryptBlocks(&dec, in, in, blocks);
            EXPECT_EQ(Bytes(in, in + n), plain) << blocks << " blocks in place at " << inPlace;
            for (size_t outPlace : places) {
                uint8_t* out = PastLineStart(&outMemory, outPlace);
                EncryptBlocks(&enc, in, out, blocks);
                EXPECT_EQ(Bytes(out, out + n), expected)
                    << blocks << " blocks from " << inPlace << " to " << outPlace;
                memset(in, 0, n);
                DecryptBlocks(&dec, out, in, blocks);
                EXPECT_EQ(Bytes(in, in + n), plain)
                    << blocks << " blocks from " << outPlace << " to " << inPlace;
                // Decrypted with the checksum of the text on the way.
                memset(in, 0, n);
                EXPECT_EQ(DecryptBlocksWithCrc32(&dec, out, in, blocks, seed), plainCrc)
                    << blocks << " blocks from " << outPlace << " to " << inPlace;
                EXPECT_EQ(Bytes(in, in + n), plain)
                    << blocks << " blocks from " << outPlace << " to " << inPlace;
            }
            EncryptBlocks(&enc, in, in, blocks);
            EXPECT_EQ(DecryptBlocksWithCrc32(&dec, in, in, blocks, seed), plainCrc)
                << blocks << " blocks in place at " << inPlace;
            EXPECT_EQ(Bytes(in, in + n), plain) << blocks << " blocks in place at " << inPlace;
        }
    }
}

// The forms give the same schedules and the same blocks.
TEST(Aes, FormsAgree)
{
    if (!CpuHasAesInstructions())
        GTEST_SKIP() << "the processor has no AES instructions";
    std::mt19937 rng(5);
    for (int round = 0; round < 100; ++round) {
        Bytes key = RandomBytes(rng, 16);
        // Gives 1 to 40 whole blocks, 16 to 640 bytes, so the division below leaves no remainder.
        Bytes plain = RandomBytes(rng, 16 * (1 + rng() % 40));
        const size_t blocks = plain.size() / 16;
        SafeCipher enc[3], dec[3];
        Bytes cipher[3], back[3];
        for (int form = 0; form < 3; ++form) {
            // Index 0 is the portable form, 1 the instructions with wide runs allowed, and 2 the
            // instructions without them.
            UseAesInstructions(form != 0);
            AesNiAllowWide(form != 2);
            SetupCipher(&enc[form], key.data(), 128, CipherEncrypt);
            SetupCipher(&dec[form], key.data(), 128, CipherDecrypt);
            cipher[form].resize(plain.size());
            back[form].resize(plain.size());
            EncryptBlocks(&enc[form], plain.data(), cipher[form].data(), blocks);
            DecryptBlocks(&dec[form], cipher[form].data(), back[form].data(), blocks);
        }
        // This test has no fixture to restore the switches, so it does so itself before comparing.
        UseAesInstructions(true);
        AesNiAllowWide(true);
        for (int form = 1; form < 3; ++form) {
            // Compares the whole structs, which were not cleared beforehand, so setup has to write
            // every byte of them in each form.
            EXPECT_EQ(memcmp(&enc[0], &enc[form], sizeof(SafeCipher)), 0);
            EXPECT_EQ(memcmp(&dec[0], &dec[form], sizeof(SafeCipher)), 0);
            EXPECT_EQ(cipher[form], cipher[0]) << "form " << form;
        }
        // Agreement alone would not show that decryption undoes encryption, so each form's result
        // is also held against the plaintext.
        for (int form = 0; form < 3; ++form)
            EXPECT_EQ(back[form], plain) << "form " << form;
    }
}

}  // namespace
