// Our AES-128 and CRC-32 against OpenSSL's AES-128-ECB and zlib's crc32.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <string.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "safe/aes.h"
#include "safe/crc32.h"

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes RandomBytes(std::mt19937& rng, size_t n)
{
    Bytes out(n);
    for (auto& b : out)
        b = uint8_t(rng());
    return out;
}

// Gives the expected result for whole blocks. Padding is off, so the output is as long as the
// input and the length of in must be a multiple of 16; otherwise the final call fails and the
// check below reports it.
Bytes OpenSslEcb(const Bytes& key, const Bytes& in, bool encrypt)
{
    // The spare block is the room OpenSSL may ask for beyond the input; the resize at the end cuts
    // the result to the bytes really written.
    Bytes out(in.size() + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0, tail = 0;
    bool ok = ctx && EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
              EVP_CipherUpdate(ctx, out.data(), &written, in.data(), int(in.size())) == 1 &&
              EVP_CipherFinal_ex(ctx, out.data() + written, &tail) == 1;
    // The chain above stops at its first failure without leaving the function, so the context is
    // freed on each path. Freeing a null context does nothing.
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(ok) << "OpenSSL AES-128-ECB failed";
    out.resize(size_t(written + tail));
    return out;
}

class AesAgainstOpenSsl : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Has to come before the switch: the skip ends SetUp, and the test body then does not run.
        if (GetParam() && !CpuHasAesInstructions())
            GTEST_SKIP() << "the processor has no AES instructions";
        UseAesInstructions(GetParam());
    }
    void TearDown() override { UseAesInstructions(true); }
};

INSTANTIATE_TEST_SUITE_P(Reference, AesAgainstOpenSsl, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Instructions" : "Portable");
                         });

TEST_P(AesAgainstOpenSsl, RandomKeysAndBlocks)
{
    std::mt19937 rng(GetParam() ? 101 : 102);
    for (int round = 0; round < 300; ++round) {
        Bytes key = RandomBytes(rng, 16);
        // From 0 to 39 blocks. Zero checks that the block loops accept an empty run; the
        // single-block calls further down are left out then, as there are no 16 bytes to take.
        const size_t blocks = rng() % 40;
        // cipherText is random and not the encryption of plain, so decryption is held against
        // OpenSSL by itself and an error shared by both directions cannot cancel out.
        Bytes plain = RandomBytes(rng, 16 * blocks), cipherText = RandomBytes(rng, 16 * blocks);
        SafeCipher enc, dec;
        SetupCipher(&enc, key.data(), 128, CipherEncrypt);
        SetupCipher(&dec, key.data(), 128, CipherDecrypt);

        // Serves both directions, since plain and cipherText have the same length.
        Bytes ours(plain.size());
        EncryptBlocks(&enc, plain.data(), ours.data(), blocks);
        ASSERT_EQ(ours, OpenSslEcb(key, plain, true)) << "encrypting " << blocks << " blocks";
        DecryptBlocks(&dec, cipherText.data(), ours.data(), blocks);
        ASSERT_EQ(ours, OpenSslEcb(key, cipherText, false)) << "decrypting " << blocks << " blocks";
        if (blocks) {
            uint8_t one[16];
            EncryptBlock(&enc, plain.data(), one);
            ASSERT_EQ(Bytes(one, one + 16), OpenSslEcb(key, Bytes(plain.begin(), plain.begin() + 16), true));
            DecryptBlock(&dec, cipherText.data(), one);
            ASSERT_EQ(Bytes(one, one + 16), OpenSslEcb(key, Bytes(cipherText.begin(), cipherText.begin() + 16), false));
        }
    }
}

class CrcAgainstZlib : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam() && !CpuHasCrcInstructions())
            GTEST_SKIP() << "the processor has no carry-less multiplication";
        UseCrcInstructions(GetParam());
    }
    void TearDown() override { UseCrcInstructions(true); }
};

INSTANTIATE_TEST_SUITE_P(Reference, CrcAgainstZlib, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Instructions" : "Tables");
                         });

TEST_P(CrcAgainstZlib, RandomBuffersAndSplits)
{
    std::mt19937 rng(GetParam() ? 201 : 202);
    for (int round = 0; round < 300; ++round) {
        // Every tenth round may reach 299999 bytes; the others stay under 3000, which keeps 300
        // rounds quick.
        const size_t n = (round % 10 == 0) ? rng() % 300000 : rng() % 3000;
        // The 16 spare bytes keep offset + n inside the buffer, as offset is at most 15. They also
        // keep p from being null when n is 0, a case Crc32 answers with 0 instead of the starting
        // value.
        Bytes data = RandomBytes(rng, n + 16);
        const size_t offset = rng() % 16;
        const uint8_t* p = data.data() + offset;
        // Two rounds in three resume from an arbitrary CRC, so the starting value itself is
        // compared with zlib's handling and not just the usual 0.
        const uint32_t start = (round % 3 == 0) ? 0 : uint32_t(rng());

        const uint32_t expected = uint32_t(crc32_z(start, p, n));
        ASSERT_EQ(Crc32(start, p, n), expected) << n << " bytes at offset " << offset;

        // The pieces continue from the same start, so they must end at the value zlib gave for the
        // whole buffer.
        uint32_t chained = start;
        size_t at = 0;
        while (at < n) {
            size_t piece = std::min<size_t>(n - at, rng() % 5000);
            chained = Crc32(chained, p + at, piece);
            at += piece;
        }
        ASSERT_EQ(chained, expected) << n << " bytes in pieces";
    }
}

}  // namespace
