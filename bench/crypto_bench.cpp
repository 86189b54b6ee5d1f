// Throughput of our AES-128 and CRC-32 against OpenSSL's AES-128-ECB (both
// ways) and zlib's crc32, over the same buffers in the same run.
#include <openssl/evp.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <vector>

#include "safe/aes.h"
#include "safe/crc32.h"

namespace {

const size_t BufferBytes = size_t(64) << 20;
const int Repetitions = 9;

// Seconds one run of the work takes.
template <typename Work>
double Seconds(Work work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// The best (highest) rate seen for one measurement, in megabytes (10^6
// bytes) a second.
struct Best {
    double mbps = 0;
    void Add(double seconds)
    {
        double rate = double(BufferBytes) / seconds / 1e6;
        if (rate > mbps)
            mbps = rate;
    }
};

// Keeps a result alive so the work that made it is not optimised away.
volatile uint32_t sink;

}  // namespace

int main()
{
    std::vector<uint8_t> input(BufferBytes), output(BufferBytes), back(BufferBytes);
    std::mt19937_64 rng(20261220);
    for (size_t i = 0; i < BufferBytes; i += 8) {
        uint64_t v = rng();
        memcpy(&input[i], &v, 8);
    }
    uint8_t key[16];
    for (auto& b : key)
        b = uint8_t(rng());

    SafeCipher enc, dec;
    SetupCipher(&enc, key, 128, CipherEncrypt);
    SetupCipher(&dec, key, 128, CipherDecrypt);
    const size_t blocks = BufferBytes / 16;

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* dctx = EVP_CIPHER_CTX_new();
    if (!ctx || !dctx || EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1 ||
        EVP_DecryptInit_ex(dctx, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1) {
        fprintf(stderr, "bench_crypto: OpenSSL AES-128-ECB is not available\n");
        return 1;
    }
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CIPHER_CTX_set_padding(dctx, 0);

    // The rivals take turns within each repetition, so that a busy moment
    // of the machine weighs on both alike. Repetition 0 only warms up.
    Best encrypt, decrypt, openssl, opensslDecrypt, crc, zlib;
    bool agree = true;
    for (int rep = 0; rep <= Repetitions; ++rep) {
        uint32_t ourCrc = 0, zlibCrc = 0;
        double tEncrypt = Seconds([&] { EncryptBlocks(&enc, input.data(), output.data(), blocks); });
        double tOpenSsl = Seconds([&] {
            int written = 0;
            EVP_EncryptUpdate(ctx, back.data(), &written, input.data(), int(BufferBytes));
        });
        agree = agree && memcmp(back.data(), output.data(), BufferBytes) == 0;
        double tDecrypt = Seconds([&] { DecryptBlocks(&dec, output.data(), back.data(), blocks); });
        agree = agree && memcmp(back.data(), input.data(), BufferBytes) == 0;
        double tOpenSslDecrypt = Seconds([&] {
            int written = 0;
            EVP_DecryptUpdate(dctx, back.data(), &written, output.data(), int(BufferBytes));
        });
        agree = agree && memcmp(back.data(), input.data(), BufferBytes) == 0;
        double tCrc = Seconds([&] { sink = ourCrc = Crc32(0, input.data(), BufferBytes); });
        double tZlib = Seconds([&] { sink = zlibCrc = uint32_t(crc32_z(0, input.data(), BufferBytes)); });
        agree = agree && ourCrc == zlibCrc;
        if (rep == 0)
            continue;
        encrypt.Add(tEncrypt);
        openssl.Add(tOpenSsl);
        decrypt.Add(tDecrypt);
        opensslDecrypt.Add(tOpenSslDecrypt);
        crc.Add(tCrc);
        zlib.Add(tZlib);
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_CTX_free(dctx);
    if (!agree) {
        fprintf(stderr, "bench_crypto: results disagree with OpenSSL or zlib\n");
        return 1;
    }

    printf("aes_encrypt_MBps: %.0f\n", encrypt.mbps);
    printf("aes_decrypt_MBps: %.0f\n", decrypt.mbps);
    printf("openssl_aes128_ecb_MBps: %.0f\n", openssl.mbps);
    printf("openssl_aes128_ecb_decrypt_MBps: %.0f\n", opensslDecrypt.mbps);
    printf("aes_vs_openssl: %.2f\n", encrypt.mbps / openssl.mbps);
    printf("aes_decrypt_vs_openssl: %.2f\n", decrypt.mbps / opensslDecrypt.mbps);
    printf("crc32_MBps: %.0f\n", crc.mbps);
    printf("zlib_crc32_MBps: %.0f\n", zlib.mbps);
    printf("crc_vs_zlib: %.2f\n", crc.mbps / zlib.mbps);
    return 0;
}
