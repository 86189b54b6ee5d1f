// Throughput of our AES-128 and CRC-32 against OpenSSL's AES-128-ECB and
// zlib's crc32, over the same buffers in the same run.
#include <openssl/evp.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <vector>

#include "safe/aes.h"
#include "safe/crc32.h"

namespace {

const size_t BufferBytes = size_t(64) << 20;
const int Repetitions = 7;

// Best (shortest) of several timed runs, as megabytes (10^6 bytes) a second.
template <typename Work>
double BestMBps(size_t bytes, Work work)
{
    double best = 0;
    for (int i = 0; i < Repetitions; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        double rate = double(bytes) / took.count() / 1e6;
        if (rate > best)
            best = rate;
    }
    return best;
}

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

    double ours = BestMBps(BufferBytes, [&] { EncryptBlocks(&enc, input.data(), output.data(), blocks); });
    double oursDecrypt = BestMBps(BufferBytes, [&] { DecryptBlocks(&dec, output.data(), back.data(), blocks); });
    if (memcmp(back.data(), input.data(), BufferBytes) != 0) {
        fprintf(stderr, "bench_crypto: decryption did not restore the input\n");
        return 1;
    }

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx || EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr) != 1) {
        fprintf(stderr, "bench_crypto: OpenSSL AES-128-ECB is not available\n");
        return 1;
    }
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    double openssl = BestMBps(BufferBytes, [&] {
        int written = 0;
        EVP_EncryptUpdate(ctx, back.data(), &written, input.data(), int(BufferBytes));
    });
    EVP_CIPHER_CTX_free(ctx);
    if (memcmp(back.data(), output.data(), BufferBytes) != 0) {
        fprintf(stderr, "bench_crypto: OpenSSL and our cipher disagree\n");
        return 1;
    }

    uint32_t ourCrc = 0, zlibCrc = 0;
    double crc = BestMBps(BufferBytes, [&] { sink = ourCrc = Crc32(0, input.data(), BufferBytes); });
    double zcrc = BestMBps(BufferBytes, [&] {
        sink = zlibCrc = uint32_t(crc32_z(0, input.data(), BufferBytes));
    });
    if (ourCrc != zlibCrc) {
        fprintf(stderr, "bench_crypto: CRC-32 disagrees with zlib\n");
        return 1;
    }

    printf("aes_encrypt_MBps: %.0f\n", ours);
    printf("aes_decrypt_MBps: %.0f\n", oursDecrypt);
    printf("openssl_aes128_ecb_MBps: %.0f\n", openssl);
    printf("aes_vs_openssl: %.2f\n", ours / openssl);
    printf("crc32_MBps: %.0f\n", crc);
    printf("zlib_crc32_MBps: %.0f\n", zcrc);
    printf("crc_vs_zlib: %.2f\n", crc / zcrc);
    return 0;
}
