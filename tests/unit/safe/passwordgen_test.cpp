// The password generator: what a password is made of, that every character
// is drawn equally often, and what happens when the random source fails.
// Statistics use a seeded source, so their outcome is fixed.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "safe/passwordgen.h"

namespace {

// SplitMix64: a seeded generator whose bytes pass the usual statistical
// tests; the same seed always gives the same passwords.
struct Seeded {
    uint64_t state;
};

bool SeededFill(void* context, uint8_t* out, uint32_t count) {
    Seeded* s = static_cast<Seeded*>(context);
    for (uint32_t i = 0; i < count; ++i) {
        if (i % 8 == 0) {
            uint64_t z = (s->state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            z ^= z >> 31;
            memcpy(out + i, &z, count - i < 8 ? count - i : 8);
        }
    }
    return true;
}

// Plays a fixed list of bytes, then fails.
struct Script {
    std::vector<uint8_t> bytes;
    size_t next;
};

bool ScriptFill(void* context, uint8_t* out, uint32_t count) {
    Script* s = static_cast<Script*>(context);
    if (s->bytes.size() - s->next < count) return false;
    memcpy(out, s->bytes.data() + s->next, count);
    s->next += count;
    return true;
}

bool FailFill(void*, uint8_t*, uint32_t) {
    return false;
}

std::string Generate(const RandomSource& source) {
    char out[64];
    memset(out, 'x', sizeof out);
    EXPECT_TRUE(GeneratePassword(source, out, sizeof out));
    return out;
}

TEST(PasswordGenerator, TwentyCharactersOfTheAlphabetAndNothingElse) {
    EXPECT_EQ(90u, strlen(PasswordAlphabet));
    std::string alphabet = PasswordAlphabet;
    EXPECT_EQ(alphabet.size(), std::set<char>(alphabet.begin(), alphabet.end()).size())
        << "a character twice in the alphabet would be drawn twice as often";
    for (char c = 'a'; c <= 'z'; ++c) EXPECT_NE(std::string::npos, alphabet.find(c)) << c;
    for (char c = 'A'; c <= 'Z'; ++c) EXPECT_NE(std::string::npos, alphabet.find(c)) << c;
    for (char c = '0'; c <= '9'; ++c) EXPECT_NE(std::string::npos, alphabet.find(c)) << c;
    for (char c : std::string("!#$%&()*+,-./:;<=>?@[]^_{|}~"))
        EXPECT_NE(std::string::npos, alphabet.find(c)) << c;

    Seeded seeded = {1};
    RandomSource source = {SeededFill, &seeded};
    for (int n = 0; n < 2000; ++n) {
        std::string password = Generate(source);
        ASSERT_EQ(20u, password.size()) << password;
        for (char c : password) {
            ASSERT_NE(std::string::npos, alphabet.find(c)) << password;
            ASSERT_TRUE(c != '\t' && c != '\r' && c != '\n' && c != ' ') << password;
        }
    }
}

TEST(PasswordGenerator, EveryCharacterIsReachableAndBytesAboveTheLastFullRoundAreSkipped) {
    // Every byte value in turn: 0..179 cover the alphabet twice, 180..255
    // must be skipped (taken modulo 90 they would favour the first 76).
    Script script = {{}, 0};
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 256; ++b) script.bytes.push_back((uint8_t)b);
    RandomSource source = {ScriptFill, &script};
    std::string drawn;
    for (int n = 0; n < 36; ++n) drawn += Generate(source);   // 720 = 4 x 180
    std::string expected;
    for (int round = 0; round < 4; ++round)
        for (int b = 0; b < 180; ++b) expected += PasswordAlphabet[b % 90];
    EXPECT_EQ(expected, drawn);

    // A run of bytes that are all skipped, then usable ones.
    Script high = {std::vector<uint8_t>(1000, 0xFF), 0};
    for (int i = 0; i < 20; ++i) high.bytes.push_back((uint8_t)(180 + i));
    for (int i = 0; i < 20; ++i) high.bytes.push_back((uint8_t)i);
    RandomSource highSource = {ScriptFill, &high};
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRST", Generate(highSource));
}

TEST(PasswordGenerator, CharactersAreUniformByChiSquare) {
    // 9,000 passwords: 180,000 characters, 2,000 expected of each. With 89
    // degrees of freedom the statistic exceeds 135 with probability 0.001.
    Seeded seeded = {20261221};
    RandomSource source = {SeededFill, &seeded};
    std::vector<long> counts(256, 0);
    const int passwords = 9000;
    for (int n = 0; n < passwords; ++n)
        for (unsigned char c : Generate(source)) ++counts[c];
    const double expected = passwords * 20.0 / 90;
    double chiSquare = 0;
    for (const char* p = PasswordAlphabet; *p; ++p) {
        double d = counts[(unsigned char)*p] - expected;
        chiSquare += d * d / expected;
    }
    EXPECT_LT(chiSquare, 135.0);

    // The same test tells a biased draw apart: taking every byte modulo 90
    // gives the first 76 characters 3 values each and the rest 2.
    Seeded again = {20261221};
    std::vector<long> biased(90, 0);
    for (int n = 0; n < passwords * 20; ++n) {
        uint8_t b;
        SeededFill(&again, &b, 1);
        ++biased[b % 90];
    }
    double biasedChi = 0;
    for (long count : biased) biasedChi += (count - expected) * (count - expected) / expected;
    EXPECT_GT(biasedChi, 135.0);
}

TEST(PasswordGenerator, SuccessivePasswordsDiffer) {
    RandomSource system = SystemRandomSource();
    std::set<std::string> seen;
    for (int n = 0; n < 100; ++n) seen.insert(Generate(system));
    EXPECT_EQ(100u, seen.size());
}

TEST(PasswordGenerator, AFailingSourceOrASmallBufferGivesNoPassword) {
    char out[32];
    struct Case {
        const char* name;
        RandomSource source;
        uint32_t capacity;
    };
    Script brokenScript = {std::vector<uint8_t>(100000, 0xB4), 0};
    // Ten usable bytes and ten skipped ones, then the source fails.
    Script shortScript = {std::vector<uint8_t>(10, 0), 0};
    shortScript.bytes.resize(20, 0xFF);
    Seeded seeded = {7};
    const Case cases[] = {
        {"source fails", {FailFill, nullptr}, sizeof out},
        {"source gives only skipped bytes", {ScriptFill, &brokenScript}, sizeof out},
        {"source fails half way", {ScriptFill, &shortScript}, sizeof out},
        {"no source", {nullptr, nullptr}, sizeof out},
        {"room for 19 and a NUL", {SeededFill, &seeded}, 20},
    };
    for (const Case& c : cases) {
        memset(out, 'x', sizeof out);
        EXPECT_FALSE(GeneratePassword(c.source, out, c.capacity)) << c.name;
        EXPECT_EQ('\0', out[0]) << c.name;
    }
    memset(out, 'x', sizeof out);
    EXPECT_FALSE(GeneratePassword({SeededFill, &seeded}, out, 0));
    EXPECT_EQ('x', out[0]) << "capacity 0: nothing written";
}

}  // namespace
