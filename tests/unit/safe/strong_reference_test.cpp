// A strong safe read back by an independent AES-256-GCM (OpenSSL) exactly
// as the README's layout describes it: the header as associated data, the
// nonce at offset 52, the tag after the text. The key is Argon2id from the
// header's own salt and costs, checked first against a published test
// vector of the library the program uses.
#include <gtest/gtest.h>
#include <gcrypt.h>
#include <openssl/evp.h>
#include <string.h>
#include <time.h>

#include <string>

#include "safe/safefile.h"
#include "safe/strongkey.h"
#include "safe/strongsafe.h"
#include "tests/unit/safe/codec_support.h"

namespace {

// Goes through uint8_t first, because a plain char of 0x80 or more may be negative and would fill
// the higher bits with ones. The lowest byte comes first: 40 00 00 00 gives 64.
uint32_t GetU32(const std::string& b, size_t at) {
    return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
}

// RFC 9106, section 5.3: Argon2id, 32 bytes of 1 as password, 16 of 2 as
// salt, 8 of 3 as secret, 12 of 4 as associated data, t 3, m 32, p 4.
TEST(StrongReference, TheLibrarysArgon2idGivesThePublishedTag) {
    ASSERT_TRUE(StrongCryptoReady());
    unsigned char password[32], salt[16], secret[8], ad[12], tag[32];
    memset(password, 1, sizeof password);
    memset(salt, 2, sizeof salt);
    memset(secret, 3, sizeof secret);
    memset(ad, 4, sizeof ad);
    // libgcrypt takes these in the order tag length, passes, memory in KiB, lanes, so the two 32s
    // mean different things.
    unsigned long costs[4] = {32, 3, 32, 4};
    gcry_kdf_hd_t kdf = nullptr;
    ASSERT_EQ(0u, gcry_kdf_open(&kdf, GCRY_KDF_ARGON2, GCRY_KDF_ARGON2ID, costs, 4, password, sizeof password,
                                salt, sizeof salt, secret, sizeof secret, ad, sizeof ad));
    ASSERT_EQ(0u, gcry_kdf_compute(kdf, nullptr));
    ASSERT_EQ(0u, gcry_kdf_final(kdf, sizeof tag, tag));
    gcry_kdf_close(kdf);
    const unsigned char expected[32] = {0x0d, 0x64, 0x0d, 0xf5, 0x8d, 0x78, 0x76, 0x6c, 0x08, 0xc0, 0x37,
                                        0xa3, 0x4a, 0x8b, 0x53, 0xc9, 0xd0, 0x1e, 0xf0, 0x45, 0x2d, 0x75,
                                        0xb6, 0x5e, 0xb5, 0x25, 0x20, 0xe9, 0x6b, 0x01, 0xe6, 0x59};
    EXPECT_EQ(0, memcmp(tag, expected, sizeof tag));
}

TEST(StrongReference, OpenSslDecryptsTheSafeByTheDocumentedLayout) {
    ScratchDir scratch;
    std::string path = scratch.File("user.SAFE");
    SafeFormat format;
    format.strong = true;
    // Three different costs, so that reading the header's cost fields in the wrong order would
    // derive another key and fail the tag.
    ASSERT_TRUE(NewStrongParams(64, 2, 1, &format.params));
    StringList entries, deleted;
    // The fifth field holds a backslash and an n, not a line break; the decrypted text is expected
    // to carry the same two characters.
    const std::string bank = "Bank\talice\tb1\thttps://bank.example\tline\\none\t00000000000000b1\t1700000000";
    const std::string mail = "\xd0\x9f\xd0\xbe\xd1\x87\xd1\x82\xd0\xb0\tal\tm2\t\t\t00000000000000c2\t1700000001";
    FillList(entries, {bank, mail});
    FillList(deleted, {"00000000000000d3\t" + std::to_string((long long)time(nullptr))});
    format.deleted = &deleted;
    ASSERT_TRUE(SaveSafeFile(path.c_str(), entries, "pw", &format));
    std::string file = ReadWholeFile(path);

    // Filled from the file's bytes and not from format.params, which proves that the password and
    // the header are enough to get the key.
    StrongKeyParams params;
    params.memoryKiB = GetU32(file, 20);
    params.passes = GetU32(file, 24);
    params.lanes = GetU32(file, 28);
    memcpy(params.salt, file.data() + 32, StrongSaltSize);
    uint8_t key[StrongKeySize];
    ASSERT_TRUE(DeriveStrongKeyAfresh("pw", params, key));
    uint32_t plain = GetU32(file, 64);
    // 88 is the 68 bytes of header before the text, the 16 of the tag and the 4 end bytes after
    // it.
    ASSERT_EQ(file.size(), plain + 88u);

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string text(plain, '\0');
    int n = 0;
    // The order matters: the nonce length is set before the nonce is given, and the associated
    // data goes in before the text. The update with a null output takes the 68 header bytes as
    // associated data; the next one overwrites n with the number of text bytes.
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, (const unsigned char*)file.data() + 52) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &n, (const unsigned char*)file.data(), 68) == 1 &&
              EVP_DecryptUpdate(ctx, (unsigned char*)&text[0], &n, (const unsigned char*)file.data() + 68,
                                (int)plain) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, (void*)(file.data() + 68 + plain)) == 1;
    int tail = 0;
    // The tag is compared here; until this returns 1, the decrypted text is unproven.
    ok = ok && EVP_DecryptFinal_ex(ctx, (unsigned char*)&text[0] + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_TRUE(ok) << "the tag does not verify by the documented layout";
    EXPECT_EQ(GetU32(file, 12), 2u) << "layout 2";
    // Entries and deleted records share one text, parted by CR LF, with a single NUL after the
    // last record.
    EXPECT_EQ(text, bank + "\r\n" + mail + "\r\n" + deleted.items[0] + std::string(1, '\0'));
    EXPECT_EQ(file.substr(file.size() - 4), std::string(4, '\xff'));
}

}  // namespace
