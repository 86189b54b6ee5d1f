// Saving and loading a safe of about 64 MiB of entries, against one pass of
// OpenSSL's AES-128-ECB decryption and zlib's crc32 over the same bytes; and
// the same entries in a strong safe, against OpenSSL's AES-256-GCM
// decrypting and authenticating its text. The key derivation is left out of
// both: the load finds the key the save kept. A load also reads the file
// and gathers the entries, which the references do not. And the plan of a
// CSV import of 600,000 rows, half of them already in the safe.
#include <openssl/evp.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "safe/csventries.h"
#include "safe/fileio.h"
#include "safe/safefile.h"
#include "safe/safekey.h"
#include "safe/strongkey.h"
#include "safe/strongsafe.h"
#include "safe/stringlist.h"

namespace {

const size_t TargetBytes = size_t(64) << 20;
const char Password[] = "benchmark master password";

// Runs work once and returns its wall time as fractional milliseconds. The steady clock never
// steps back, so a change of the system time cannot distort a figure.
template <typename Work>
double Milliseconds(Work work) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// Entries of three fields of 0 to 259 printable bytes each, uniformly.
void MakeEntries(StringList& entries) {
    // The seed is fixed and the raw generator output is reduced with %, so each run builds the
    // same entries.
    std::mt19937_64 rng(20261220);
    std::string entry;
    size_t total = 0;
    while (total < TargetBytes) {
        entry.clear();
        for (int field = 0; field < 3; field++) {
            if (field > 0) entry += '\t';
            size_t length = rng() % 260;
            // The characters run from 32 (space) to 126, so a field never contains a tab and each
            // entry has exactly two, both separators.
            for (size_t i = 0; i < length; i++) entry += (char)(' ' + rng() % 95);
        }
        entries.AppendBytes(entry.data(), (uint32_t)entry.size());
        // The last entry may overshoot the target, by at most 780 bytes: 3 * 259 + 2 tabs + 2,
        // less one.
        total += entry.size() + 2;
    }
}

bool ReadFile(const char* path, std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return false;
    fseek(f, 0, SEEK_END);
    bytes.resize((size_t)ftell(f));
    fseek(f, 0, SEEK_SET);
    bool ok = fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    fclose(f);
    return ok;
}

volatile uint32_t sink;

// The CSV file of 300,000 rows the safe holds, then 300,000 new ones; the
// safe's entries into safe. The best of three plans, in milliseconds; a
// negative value when the plan is not the one expected.
double ImportMilliseconds(StringList& safe) {
    const uint32_t Half = 300000;
    std::string csv = "name,url,username,password\r\n";
    char row[128];
    for (uint32_t i = 0; i < 2 * Half; i++) {
        snprintf(row, sizeof row, "Site %u,https://site%u.example/login,user%u@mail.example,pw-%u-%08x\r\n", i, i,
                 i, i, i * 2654435761u);
        csv += row;
        if (i < Half) {
            snprintf(row, sizeof row, "Site %u\tuser%u@mail.example\tpw-%u-%08x", i, i, i, i * 2654435761u);
            safe.Append(row);
        }
    }
    double best = 1e30;
    for (int i = 0; i < 3; i++) {
        CsvImportPlan plan;
        bool ok = false;
        best = std::min(best, Milliseconds([&] {
            ok = PlanCsvImport(csv.data(), csv.size(), safe, plan) == CsvPlanReady;
        }));
        if (!ok || plan.add.count != Half || plan.skipped != Half) return -1;
    }
    return best;
}

// The entries saved as a strong safe and loaded, against OpenSSL's
// AES-256-GCM over the file's text with the file's key, nonce and header;
// the best of five of each, in milliseconds.
bool StrongLoad(const StringList& entries, const char* dir, double* load, double* reference) {
    char path[PathBufferSize];
    SafeFormat format;
    uint8_t key[StrongKeySize];
    bool ok = TheFileOps.uniqueTempFile(dir, "hcbench", path, sizeof path) && NewStrongFormat(&format) &&
              SaveSafeFile(path, entries, Password, &format) && DeriveStrongKey(Password, format.params, key);
    *load = 1e30;
    for (int i = 0; i < 5 && ok; i++) {
        StringList loaded;
        *load = std::min(*load, Milliseconds([&] { ok = LoadSafeFile(path, Password, true, loaded); }));
        ok = ok && loaded.count == entries.count;
    }
    std::vector<uint8_t> file, plain;
    ok = ok && ReadFile(path, file) && file.size() >= StrongOverhead;
    TheFileOps.removeFile(path, nullptr);
    if (!ok) {
        fprintf(stderr, "bench_codec: the strong safe could not be saved and loaded\n");
        return false;
    }
    const size_t textBytes = file.size() - StrongOverhead;
    const uint8_t* nonce = file.data() + 52;
    const uint8_t* tag = file.data() + StrongHeaderSize + textBytes;
    plain.resize(textBytes);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    *reference = 1e30;
    for (int i = 0; i < 5 && ok; i++) {
        *reference = std::min(*reference, Milliseconds([&] {
            int out = 0;
            ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                 EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
                 EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, nonce) == 1 &&
                 EVP_DecryptUpdate(ctx, nullptr, &out, file.data(), (int)StrongHeaderSize) == 1 &&
                 EVP_DecryptUpdate(ctx, plain.data(), &out, file.data() + StrongHeaderSize, (int)textBytes) == 1 &&
                 EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, (void*)tag) == 1 &&
                 EVP_DecryptFinal_ex(ctx, plain.data() + textBytes, &out) == 1;
        }));
    }
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) {
        fprintf(stderr, "bench_codec: OpenSSL's AES-256-GCM does not verify the strong safe\n");
        return false;
    }
    return true;
}

}  // namespace

int main() {
    char dir[PathBufferSize], path[PathBufferSize];
    if (!TheFileOps.tempDirectory(dir, sizeof dir) || !TheFileOps.uniqueTempFile(dir, "hcbench", path, sizeof path)) {
        fprintf(stderr, "bench_codec: no temporary file\n");
        return 1;
    }
    StringList entries;
    MakeEntries(entries);

    double save = 1e30, load = 1e30, reference = 1e30;
    bool ok = true;
    for (int i = 0; i < 3 && ok; i++) save = std::min(save, Milliseconds([&] { ok = SaveSafeFile(path, entries, Password); }));
    for (int i = 0; i < 5 && ok; i++) {
        StringList loaded;
        load = std::min(load, Milliseconds([&] { ok = LoadSafeFile(path, Password, true, loaded); }));
        ok = ok && loaded.count == entries.count;
    }

    std::vector<uint8_t> file, plain;
    ok = ok && ReadFile(path, file) && file.size() > 12;
    TheFileOps.removeFile(path, nullptr);
    if (!ok) {
        fprintf(stderr, "bench_codec: the safe could not be saved and loaded\n");
        return 1;
    }
    size_t cipherBytes = file.size() - 12;
    plain.resize(cipherBytes);
    uint8_t key[16];
    DeriveSafeKey(Password, key);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (int i = 0; i < 5; i++) {
        reference = std::min(reference, Milliseconds([&] {
            int out = 0;
            EVP_DecryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            EVP_DecryptUpdate(ctx, plain.data(), &out, file.data() + 4, (int)cipherBytes);
            sink = (uint32_t)crc32(0, plain.data(), (uInt)cipherBytes);
        }));
    }
    EVP_CIPHER_CTX_free(ctx);
    uint32_t stored;
    memcpy(&stored, file.data() + 4 + cipherBytes, 4);
    if (sink != stored) {
        fprintf(stderr, "bench_codec: the reference pass disagrees with the safe's checksum\n");
        return 1;
    }

    double strongLoad = 0, strongReference = 0;
    if (!StrongLoad(entries, dir, &strongLoad, &strongReference)) return 1;

    printf("codec_entries: %u\n", entries.count);
    printf("save_64MiB_ms: %.1f\n", save);
    printf("load_64MiB_ms: %.1f\n", load);
    printf("reference_pass_64MiB_ms: %.1f\n", reference);
    printf("load_vs_reference: %.2f\n", load / reference);
    printf("strong_load_64MiB_ms: %.1f\n", strongLoad);
    printf("strong_reference_pass_64MiB_ms: %.1f\n", strongReference);
    printf("strong_load_vs_reference: %.2f\n", strongLoad / strongReference);

    StringList safe;
    double import = ImportMilliseconds(safe);
    if (import < 0) {
        fprintf(stderr, "bench_codec: the import did not plan what its file holds\n");
        return 1;
    }
    printf("import_600k_ms: %.1f\n", import);
    return 0;
}
