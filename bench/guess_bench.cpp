// What the safe file costs whoever has a copy of it and guesses master
// passwords on one core: each guess is the derivation and the check a
// log-in makes, in memory. Side by side for the 1.0 format and the strong
// key with the program's own costs, and the time of a log-in's load of a
// strong safe.
#include <gcrypt.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "safe/aes.h"
#include "safe/crc32.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/safekey.h"
#include "safe/strongkey.h"
#include "safe/strongsafe.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ReadFile(const char* path) {
    std::string bytes;
    FILE* f = fopen(path, "rb");
    if (!f) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return bytes;
}

uint32_t GetU32(const std::string& b, size_t at) {
    return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

void Guess(char* out, size_t capacity, unsigned long i) { snprintf(out, capacity, "guess-%08lu", i); }

// One guess at a 1.0 record: the key, the cipher, every block and the CRC.
bool Check10(const std::string& file, const char* guess) {
    uint32_t plain = GetU32(file, 0);
    size_t blocks = (plain + 15) / 16;
    uint8_t key[16];
    DeriveSafeKey(guess, key);
    SafeCipher cipher;
    SetupCipher(&cipher, key, 128, CipherDecrypt);
    std::vector<uint8_t> text(blocks * 16);
    DecryptBlocks(&cipher, (const uint8_t*)file.data() + 4, text.data(), blocks);
    return Crc32(Crc32(0, nullptr, 0), text.data(), text.size()) == GetU32(file, 4 + blocks * 16);
}

// One guess at a strong record: Argon2id with the header's costs, then
// AES-256-GCM over the text and its tag.
bool CheckStrong(const std::string& file, const char* guess) {
    StrongKeyParams params;
    params.memoryKiB = GetU32(file, 20);
    params.passes = GetU32(file, 24);
    params.lanes = GetU32(file, 28);
    memcpy(params.salt, file.data() + 32, StrongSaltSize);
    uint32_t plain = GetU32(file, 64);
    uint8_t key[StrongKeySize];
    if (!DeriveStrongKeyAfresh(guess, params, key)) return false;
    gcry_cipher_hd_t cipher;
    if (gcry_cipher_open(&cipher, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0) != 0) return false;
    std::vector<uint8_t> text(plain);
    gcry_cipher_setkey(cipher, key, sizeof key);
    gcry_cipher_setiv(cipher, file.data() + 52, 12);
    gcry_cipher_authenticate(cipher, file.data(), StrongHeaderSize);
    gcry_cipher_final(cipher);
    gcry_cipher_decrypt(cipher, text.data(), plain, file.data() + StrongHeaderSize, plain);
    bool ok = gcry_cipher_checktag(cipher, file.data() + StrongHeaderSize + plain, 16) == 0;
    gcry_cipher_close(cipher);
    return ok;
}

// Guesses a second at file, counted for at least minSeconds and minGuesses.
template <typename Check>
double GuessesPerSecond(const std::string& file, Check check, double minSeconds, unsigned long minGuesses,
                        bool* rightOneFound) {
    char guess[32];
    unsigned long n = 0;
    double start = Now(), took = 0;
    while (took < minSeconds || n < minGuesses) {
        Guess(guess, sizeof guess, n);
        if (check(file, guess)) *rightOneFound = true;
        ++n;
        took = Now() - start;
    }
    return n / took;
}

}  // namespace

int main() {
    const char Password[] = "guess-00000003";
    char dir[PathBufferSize], path10[PathBufferSize], pathStrong[PathBufferSize];
    if (!TheFileOps.tempDirectory(dir, sizeof dir)) return 1;
    snprintf(path10, sizeof path10, "%sbench_guess_10.SAFE", dir);
    snprintf(pathStrong, sizeof pathStrong, "%sbench_guess_strong.SAFE", dir);
    StringList entries;
    entries.Append("Mail\talice@example.org\tS3cr3t!");
    entries.Append("Bank\talice\tp4ss w0rd");
    SafeFormat strong;
    if (!NewStrongFormat(&strong) || !SaveSafeFile(path10, entries, Password) ||
        !SaveSafeFile(pathStrong, entries, Password, &strong)) {
        fprintf(stderr, "bench_guess: the safes could not be written\n");
        return 1;
    }
    ForgetStrongKeys();
    std::string file10 = ReadFile(path10), fileStrong = ReadFile(pathStrong);

    // Each check must know the right password among wrong ones.
    bool found10 = false, foundStrong = false;
    double rate10 = GuessesPerSecond(file10, Check10, 1.0, 1000, &found10);
    double rateStrong = GuessesPerSecond(fileStrong, CheckStrong, 2.0, 4, &foundStrong);
    if (!found10 || !foundStrong) {
        fprintf(stderr, "bench_guess: a check did not recognise the right password\n");
        return 1;
    }

    // A log-in's load, the key derived anew each time; the median of five.
    std::vector<double> strongMs, plainMs;
    for (int i = 0; i < 5; ++i) {
        StringList loaded;
        ForgetStrongKeys();
        double start = Now();
        bool ok = LoadSafeFile(pathStrong, Password, true, loaded);
        strongMs.push_back((Now() - start) * 1000);
        start = Now();
        ok = LoadSafeFile(path10, Password, true, loaded) && ok;
        plainMs.push_back((Now() - start) * 1000);
        if (!ok) return 1;
    }
    std::sort(strongMs.begin(), strongMs.end());
    std::sort(plainMs.begin(), plainMs.end());
    remove(path10);
    remove(pathStrong);

    printf("guesses_per_s_1_0: %.0f\n", rate10);
    printf("guesses_per_s_strong: %.2f\n", rateStrong);
    printf("guess_cost_strong_vs_1_0: %.0f\n", rate10 / rateStrong);
    printf("strong_login_ms: %.0f\n", strongMs[2]);
    printf("login_ms_1_0: %.2f\n", plainMs[2]);
    printf("strong_key_memory_KiB: %u\n", (unsigned)strong.params.memoryKiB);
    printf("strong_key_passes: %u\n", (unsigned)strong.params.passes);
    return 0;
}
