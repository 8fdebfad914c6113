/*
 * Compares MD5 results with fixed digests: texts hashed in one call, a byte at a time and from a
 * file, plus the numeric, raw-byte and wide-character forms. The fixed values catch an error that
 * all forms share, while comparing one form with another catches a difference between entry
 * points. Input lengths are chosen around the block and padding limits, where the last partial
 * block takes a different path. Reuse of one checksum object, null input and a missing file are
 * covered as well.
 */
#include "util/md5/MD5Checksum.h"

#include "platform/TestFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct TTextCase
{
    const char* pszInput;
    const char* pszDigest;
};

// The test suite of RFC 1321, appendix A.5.
constexpr TTextCase kRfc1321Suite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
        "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(MD5Checksum, Rfc1321SuiteInOneCallAndByteByByte)
{
    for (const auto& test : kRfc1321Suite) {
        const std::string input = test.pszInput;
        EXPECT_EQ(Md5TextOfString(input), test.pszDigest) << input;

        CMD5Checksum checksum;
        // Single-byte updates make the object carry a partial block from call to call; the 80-byte
        // entry also completes one 64-byte block on the way. For the empty text the loop body does
        // not run, so FinalText must work without a preceding Update.
        for (const char c : input) {
            checksum.Update(&c, 1);
        }
        EXPECT_EQ(checksum.FinalText(), test.pszDigest) << input;
    }
}

TEST(MD5Checksum, PaddingBoundaries)
{
    // Lengths around the 56-byte padding limit and the 64-byte block;
    // digests from an independent MD5 implementation.
    struct TLengthCase
    {
        size_t uiLength;
        const char* pszDigest;
    };
    // Padding adds one marker byte and an 8-byte length: 55 + 1 + 8 fills one block exactly, while
    // 56 bytes already need a second.
    const TLengthCase cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},
        {56, "3b0c8ac703f828b04c6c197006d17218"},
        {57, "652b906d60af96844ebd21b674f35e93"},
        {63, "b06521f39153d618550606be297466d5"},
        {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},
        {1000, "cabe45dcc9ae5b66ba86600cca6b8ba8"},
    };
    for (const auto& test : cases) {
        const std::string input(test.uiLength, 'a');
        EXPECT_EQ(Md5TextOfBuffer(input.data(), input.size()), test.pszDigest) << test.uiLength;
    }
}

TEST(MD5Checksum, NumericForms)
{
    // The 64-bit form is the first eight digest bytes with the first byte most significant: 90 01
    // 50 98 ... becomes 0x90015098...
    EXPECT_EQ(Md5Hash64OfCharString("abc"), 0x900150983CD24FB0ull);
    EXPECT_EQ(Md5Hash64OfString("Identification"), 0xc789b445f7b7db9dull);
    EXPECT_EQ(Md5Hash64OfString("MessageType"), 0x20b67ff6d86442b2ull);

    uint64_t first = 0;
    uint64_t second = 0;
    Md5Hash128OfBuffer("abc", 3, first, second);
    EXPECT_EQ(first, 0x900150983cd24fb0ull);
    EXPECT_EQ(second, 0xd6963f7d28e17f72ull);

    uint8_t digest[16];
    Md5DigestOfBuffer("abc", 3, digest);
    EXPECT_EQ(digest[0], 0x90);
    EXPECT_EQ(digest[15], 0x72);

    // Only a missing buffer gives 0; an empty text has a digest.
    EXPECT_EQ(Md5Hash64OfBuffer(nullptr, 0), 0u);
    EXPECT_EQ(Md5Hash64OfCharString(nullptr), 0u);
    EXPECT_EQ(Md5Hash64OfString(""), 0xd41d8cd98f00b204ull);
}

TEST(MD5Checksum, WideFormsHashTwoBytesPerUnit)
{
    // "ab" as UTF-16LE is 61 00 62 00.
    EXPECT_EQ(Md5TextOfWideString(u"ab"), u"aa3a791e273bce9cf4a2a7caa9028b36");
    // The length is passed explicitly because the text contains zero bytes, at which a C string
    // would end.
    EXPECT_EQ(Md5Hash64OfWideString(u"ab"), Md5Hash64OfBuffer("a\0b\0", 4));
    EXPECT_NE(Md5Hash64OfWideString(u"ab"), Md5Hash64OfString("ab"));
}

TEST(MD5Checksum, FinishingStartsAfresh)
{
    CMD5Checksum checksum;
    // These four bytes must leave no trace in the second digest, which has to equal that of "abc"
    // alone.
    checksum.Update("junk", 4);
    (void)checksum.FinalHash64();
    checksum.Update("abc", 3);
    EXPECT_EQ(checksum.FinalText(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(MD5Checksum, FileInChunksMatchesBuffer)
{
    Zeq::Platform::CTestFolder folder;
    const std::string path = folder / "chunks";
    std::string content;
    // As 7 is odd, the low byte of i * 7 runs through all 256 values, line ends and zeros
    // included, so the file must be written in binary mode.
    for (int i = 0; i < 3000; ++i) {
        content.push_back(static_cast<char>(i * 7));
    }
    // The temporary stream is closed at the end of this statement, so the whole content is written
    // before the file is hashed.
    std::ofstream(path, std::ios::binary) << content;

    EXPECT_EQ(Md5TextOfFilePath(path), Md5TextOfBuffer(content.data(), content.size()));
    // A file that cannot be opened must give no value, not the digest of empty input.
    unlink(path.c_str());
    EXPECT_FALSE(Md5TextOfFilePath(path).has_value());
}

} // namespace
