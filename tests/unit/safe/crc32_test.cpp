/*
 * Runs Crc32 against known check values and a slow bitwise reference, once with its table form and
 * once with the one using processor instructions. The fixture picks the form in SetUp through a
 * switch that outlasts the test, so TearDown turns the instructions back on for whatever runs
 * next. The random data comes from fixed seeds, so a failing length, offset or cut comes up again
 * on the next run. Chained calls must give the same value as one call over the whole buffer.
 */
#include "safe/crc32.h"

#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Bit at a time, straight from the definition of the reflected CRC.
uint32_t BitwiseCrc(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only when a 1 is shifted out, with no branch.
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n)
{
    std::vector<uint8_t> out(n);
    for (auto& b : out)
        b = uint8_t(rng());
    return out;
}

enum class Form { Tables, Instructions };

std::string FormName(const ::testing::TestParamInfo<Form>& info)
{
    return info.param == Form::Tables ? "Tables" : "Instructions";
}

class CrcForms : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, so the instruction form is not switched on where
        // the processor lacks it.
        if (GetParam() == Form::Instructions && !CpuHasCrcInstructions())
            GTEST_SKIP() << "the processor has no carry-less multiplication";
        UseCrcInstructions(GetParam() == Form::Instructions);
    }
    void TearDown() override { UseCrcInstructions(true); }
};

INSTANTIATE_TEST_SUITE_P(Crc32, CrcForms, ::testing::Values(Form::Tables, Form::Instructions), FormName);

TEST_P(CrcForms, KnownValues)
{
    EXPECT_EQ(Crc32(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32(0, "The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
    EXPECT_EQ(Crc32(0, "", 0), 0u);
    std::vector<uint8_t> zeros(4096, 0);
    EXPECT_EQ(Crc32(0, zeros.data(), zeros.size()), BitwiseCrc(zeros.data(), zeros.size()));
}

TEST_P(CrcForms, NullBufferAndZeroLength)
{
    EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
    // A null buffer gives 0 whatever the starting value and length, even 100. A real pointer with
    // length 0 instead hands the starting value back, as the last two checks show.
    EXPECT_EQ(Crc32(0x12345678u, nullptr, 0), 0u);
    EXPECT_EQ(Crc32(0xFFFFFFFFu, nullptr, 100), 0u);
    const char text[] = "x";
    EXPECT_EQ(Crc32(0x12345678u, text, 0), 0x12345678u);
    EXPECT_EQ(Crc32(0xCBF43926u, text, 0), 0xCBF43926u);
}

// Every length up to a few folds, at every alignment within 16 bytes.
TEST_P(CrcForms, MatchesTheDefinition)
{
    std::mt19937 rng(17);
    std::vector<uint8_t> data = RandomBytes(rng, 1200);
    // The step is 1 up to length 300 and 37 after that, so at offset 0 the last length tried is
    // 1188.
    for (size_t offset = 0; offset < 16; ++offset)
        for (size_t n = 0; n + offset <= data.size(); n += (n < 300 ? 1 : 37))
            ASSERT_EQ(Crc32(0, data.data() + offset, n), BitwiseCrc(data.data() + offset, n))
                << "length " << n << " at offset " << offset;
}

TEST_P(CrcForms, ChainsOverAnySplit)
{
    std::mt19937 rng(19);
    std::vector<uint8_t> data = RandomBytes(rng, 300);
    const uint32_t whole = Crc32(0, data.data(), data.size());
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        uint32_t c = Crc32(0, data.data(), cut);
        // At cut 0 and cut 300 one of the two pieces is empty, and that call must pass the value
        // through unchanged.
        ASSERT_EQ(Crc32(c, data.data() + cut, data.size() - cut), whole) << "cut at " << cut;
    }

    std::vector<uint8_t> big = RandomBytes(rng, 200000);
    const uint32_t bigWhole = Crc32(0, big.data(), big.size());
    EXPECT_EQ(bigWhole, BitwiseCrc(big.data(), big.size()));
    for (int round = 0; round < 20; ++round) {
        // Starting from the null-buffer value, as the codec does.
        uint32_t c = Crc32(12345, nullptr, 0);
        size_t at = 0;
        while (at < big.size()) {
            // A piece may be drawn as 0 bytes; the CRC and the position then stay put and the loop
            // draws again.
            size_t piece = std::min<size_t>(big.size() - at, rng() % 9000);
            c = Crc32(c, big.data() + at, piece);
            at += piece;
        }
        EXPECT_EQ(c, bigWhole);
    }
}

}  // namespace
