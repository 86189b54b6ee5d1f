// SHA-256 against the published examples, fed whole and in uneven pieces.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string>

#include "safe/sha256.h"

namespace {

std::string Hex(const uint8_t* p, size_t n) {
    std::string out;
    // Two hex digits and the terminating null; with one byte less snprintf would cut off the
    // second digit.
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(two, sizeof two, "%02x", p[i]);
        out += two;
    }
    return out;
}

// Feeds the text in steps of piece bytes, the last one shortened to what is left: 65 bytes in
// pieces of 63 are fed as 63 and 2. An empty text is never fed, so Finish follows Start directly.
// piece must not be 0, or the loop would not advance.
std::string DigestInPieces(const std::string& text, size_t piece) {
    Sha256 hash;
    hash.Start();
    for (size_t at = 0; at < text.size(); at += piece)
        hash.Feed(text.data() + at, text.size() - at < piece ? text.size() - at : piece);
    uint8_t out[Sha256Size];
    hash.Finish(out);
    return Hex(out, sizeof out);
}

TEST(Sha256Test, PublishedExamples) {
    const struct {
        std::string text, digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        // The first size is larger than each text and so feeds it whole; 63, 64 and 65 fill the
        // 64-byte block one short, exactly, and one over.
        for (size_t piece : {size_t(1) << 30, size_t(1), size_t(7), size_t(63), size_t(64), size_t(65)}) {
            // Small pieces of the million-byte text would only cost time, up to a million calls of
            // Feed.
            if (c.text.size() > 100000 && piece < 63) continue;
            EXPECT_EQ(c.digest, DigestInPieces(c.text, piece)) << "pieces of " << piece;
        }
    }
}

TEST(Sha256Test, LengthsAroundThePaddingBoundary) {
    // 55 bytes fit the length in the last block, 56 need one more block; the
    // digests are those of the reference implementation.
    EXPECT_EQ("9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318",
              DigestInPieces(std::string(55, 'a'), 1 << 20));
    EXPECT_EQ("b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a",
              DigestInPieces(std::string(56, 'a'), 1 << 20));
    // A full block leaves no room for padding, which then takes a second block of its own.
    EXPECT_EQ("ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb",
              DigestInPieces(std::string(64, 'a'), 1 << 20));
}

}  // namespace
