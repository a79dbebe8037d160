// SHA-256 against the standard test vectors, fed whole and in pieces, and the
// byte layout of a frame's RGB and alpha hashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/record/record_hash.h"

namespace {

std::string hexOf(const std::string& message, size_t piece) {
    Sha256 s;
    sha256Init(&s);
    for (size_t at = 0; at < message.size(); at += piece)
        sha256Update(&s, message.data() + at, std::min(piece, message.size() - at));
    uint8_t digest[32];
    sha256Final(&s, digest);
    char hex[65];
    sha256Hex(digest, hex);
    return hex;
}

TEST(Sha256, StandardVectorsWholeAndInPieces) {
    struct Case {
        std::string message, digest;
    };
    // FIPS 180-4's examples, and lengths around the padding's block boundary
    // (55 bytes leave room for the length in one block, 56 do not).
    const std::vector<Case> cases = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    };
    for (const Case& c : cases) {
        for (size_t piece : {(size_t)1, (size_t)7, (size_t)63, (size_t)64, (size_t)1000, c.message.size() + 1})
            EXPECT_EQ(hexOf(c.message, piece), c.digest) << c.message.size() << " bytes in pieces of " << piece;
    }
}

TEST(RecordHash, RgbRowsFromTheTopAndAlphaApart) {
    // Rows from the bottom, as the frame buffer is read: the top row is second.
    const std::vector<uint32_t> pixels = {0x11223344, 0x55667788, 0x99AABBCC, 0xDDEEFF00};
    ASSERT_TRUE(recordHashInit(2, nullptr, 0));
    char rgb[65], alpha[65];
    ASSERT_TRUE(recordHashFrame(pixels.data(), 2, 2, rgb, alpha));
    // sha256sum of AA BB CC EE FF 00 22 33 44 66 77 88 and of 99 DD 11 55.
    EXPECT_STREQ(rgb, "96b95982d4f4b5bbb5f33e0e75887e6df7b5a3da87e1117b8059a4e775102c8a");
    EXPECT_STREQ(alpha, "738cabf233968acb8e2fa53d0c744b84a5ae80eff4eae26e72212a75a99ea939");
    EXPECT_EQ(hexOf(std::string("\xAA\xBB\xCC\xEE\xFF\x00\x22\x33\x44\x66\x77\x88", 12), 12), rgb);
    // A frame of another width than the buffers' is refused, not misread.
    EXPECT_FALSE(recordHashFrame(pixels.data(), 1, 4, rgb, alpha));
    recordHashFree();
    EXPECT_FALSE(recordHashFrame(pixels.data(), 2, 2, rgb, alpha));
}

}  // namespace
