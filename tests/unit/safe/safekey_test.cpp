#include "safe/safekey.h"

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

Bytes Key(const std::string& password)
{
    uint8_t key[16];
    DeriveSafeKey(password.c_str(), key);
    return Bytes(key, key + 16);
}

Bytes FromHex(const char* hex)
{
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
        out.push_back(uint8_t(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

// The derivation written out the long way: first the whole sequence of
// values the passes produce, then each value XORed into K at step t mod 16.
Bytes ReferenceKey(const std::string& password)
{
    const size_t L = password.size();
    size_t reads = 0;
    auto next = [&]() -> unsigned {
        if (L == 0)
            return 0;
        return static_cast<unsigned char>(password[reads++ % L]);
    };
    std::vector<unsigned> values;
    for (int i = 0; i < 16; ++i)
        values.push_back(next());
    values.insert(values.end(), 5, 0);
    for (int i = 0; i < 16; ++i)
        values.push_back((next() << 5) & 0xFF);
    values.insert(values.end(), 13, 0);
    for (size_t j = 0; j < 16 + L; ++j)
        values.push_back(next() >> ((j % 4) + 1));
    values.insert(values.end(), 7, 0);
    for (size_t k = 0; k < 16 + L; ++k)
        values.push_back((next() << ((k % 4) + 1)) & 0xFF);

    Bytes key(SafeKeySeed, SafeKeySeed + 16);
    for (size_t t = 0; t < values.size(); ++t)
        key[t % 16] = uint8_t(key[t % 16] ^ values[t]);
    for (auto& b : key)
        b &= 0xAA;
    return key;
}

TEST(SafeKey, SeedIsFixed)
{
    // Every safe ever written depends on these bytes.
    EXPECT_EQ(Bytes(SafeKeySeed, SafeKeySeed + 16), FromHex("3A915CE7086BD24FA51E73C92DB68054"));
}

TEST(SafeKey, EmptyPasswordGivesTheMaskedSeed)
{
    Bytes expected(SafeKeySeed, SafeKeySeed + 16);
    for (auto& b : expected)
        b &= 0xAA;
    EXPECT_EQ(Key(""), expected);
}

// Fixed keys: a change to any constant of the derivation shows here.
TEST(SafeKey, GoldenKeys)
{
    struct Case {
        std::string password;
        const char* key;
    };
    const Case cases[] = {
        {"", "2a8008a2082a820aa00a228828a28000"},
        {"a", "2a828a2a08282082a008020028a02288"},
        {"correct horse battery staple", "aaa2a8a2222aa8a8a2888020a2000aa8"},
        {"0123456789abcdef", "0a80aa20a80a8028a8a2a22aaa828002"},
        {"0123456789abcdefg", "22802a088a0aa2288002020282028a0a"},
        {"\x80\xff\xa9Z", "aa2aa8802880220280a0828008088800"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Key(c.password), FromHex(c.key)) << "password of " << c.password.size() << " bytes";
}

TEST(SafeKey, MatchesTheStepByStepDerivation)
{
    std::vector<std::string> passwords = {
        "", "a", "\xFF", "\x80", "ab", "0123456789abcdef", "0123456789abcdefg",
        std::string(31, 'z'), std::string(259, '\xC3'),
    };
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) {
        std::string p(rng() % 260, ' ');
        for (auto& c : p)
            c = char(1 + rng() % 255);
        passwords.push_back(p);
    }
    for (const auto& p : passwords) {
        Bytes key = Key(p);
        EXPECT_EQ(key, ReferenceKey(p)) << "password of " << p.size() << " bytes";
        for (uint8_t b : key)
            EXPECT_EQ(b & 0x55, 0) << "bits 0, 2, 4 and 6 must be clear";
    }
}

TEST(SafeKey, SeventeenthByteCounts)
{
    // Passes 5 and 7 run 16 + L steps, so a 17th byte changes the key even
    // though passes 1 and 3 read only 16.
    EXPECT_NE(Key("0123456789abcdef"), Key("0123456789abcdefg"));
}

}  // namespace
