/*
 * Fills a buffer with a marker byte, zeroes bytes 8 to 47, and checks that null or empty ranges
 * change nothing.
 */
#include "safe/securezero.h"

#include <gtest/gtest.h>
#include <string.h>

TEST(SecureZero, ClearsExactlyTheRange)
{
    unsigned char buffer[64];
    memset(buffer, 0xA5, sizeof buffer);
    SecureZero(buffer + 8, 40);
    for (size_t i = 0; i < sizeof buffer; ++i)
        EXPECT_EQ(buffer[i], (i >= 8 && i < 48) ? 0 : 0xA5) << "byte " << i;
    SecureZero(nullptr, 10);
    SecureZero(buffer, 0);
    EXPECT_EQ(buffer[0], 0xA5);
}
