/*
 * Checks the key stream against published vectors, its position across calls and restarts, the
 * refusal of bad keys, and the order of release at process exit. StreamAt gives the tests a stream
 * from a fresh key object, independent of the one under test.
 */
#include "util/Rc4Key.h"

#include "platform/TestBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Zeq::Ng {
namespace {

using Platform::Testing::Bytes;

// Key-stream bytes at an offset, with the stream moved there by Skip.
std::vector<uint8_t> StreamAt(const std::vector<uint8_t>& key, uint64_t uiOffset, size_t uiLength)
{
    CRc4Key rc4;
    EXPECT_TRUE(rc4.SetKey(key.data(), key.size()));
    EXPECT_TRUE(rc4.Skip(uiOffset));
    // XORing the key stream into zeros leaves the stream itself.
    std::vector<uint8_t> stream(uiLength, 0);
    EXPECT_TRUE(rc4.Apply(stream.data(), stream.size()));
    return stream;
}

// The offsets also exercise Skip: 0 does nothing, 240 is a partial block, and 4096 fills its
// scratch buffer exactly once.
TEST(Rc4Key, KeyStreamsOfRfc6229)
{
    struct TCase
    {
        const char* pszKey;
        uint64_t uiOffset;
        const char* pszStream;
    };
    const TCase cases[] = {
        {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
        {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
        {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
        {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
        {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
        {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
        {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
        {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StreamAt(Bytes(c.pszKey), c.uiOffset, 16), Bytes(c.pszStream))
            << c.pszKey << " @" << c.uiOffset;
}

TEST(Rc4Key, RestartRepeatsTheStreamAndPiecesEqualTheWhole)
{
    const std::vector<uint8_t> key = Bytes("0102030405060708090a0b0c0d0e0f10");
    CRc4Key rc4;
    ASSERT_TRUE(rc4.SetKey(key.data(), key.size()));
    std::vector<uint8_t> pieces(100, 0);
    // The split at 7 shows that the second call continues where the first stopped; restarting the
    // stream for each call would fail the comparison.
    ASSERT_TRUE(rc4.Apply(pieces.data(), 7));
    ASSERT_TRUE(rc4.Apply(pieces.data() + 7, 93));
    EXPECT_EQ(pieces, StreamAt(key, 0, 100));
    ASSERT_TRUE(rc4.Restart());
    std::vector<uint8_t> again(100, 0);
    ASSERT_TRUE(rc4.Apply(again.data(), again.size()));
    EXPECT_EQ(again, pieces);
}

TEST(Rc4Key, RefusesUnusableKeys)
{
    CRc4Key rc4;
    uint8_t buffer[4] = {};
    EXPECT_FALSE(rc4.Apply(buffer, sizeof buffer));
    EXPECT_FALSE(rc4.SetKey(buffer, 0));
    // One byte more than the longest key that SetKey accepts.
    std::vector<uint8_t> tooLong(257, 1);
    EXPECT_FALSE(rc4.SetKey(tooLong.data(), tooLong.size()));
    EXPECT_FALSE(rc4.IsSet());
}

// A key that lives until the process exits (a process-wide session's) is
// released before the cipher's library context.
void UseAKeyOfStaticLifetimeAndExit()
{
    static CRc4Key s_key;
    const uint8_t key[5] = {1, 2, 3, 4, 5};
    uint8_t data[4] = {};
    // std::exit runs the destructors of static objects, which returning a status alone would not
    // show. The exit code is 0 only when both calls succeeded.
    std::exit(s_key.SetKey(key, sizeof key) && s_key.Apply(data, sizeof data) ? 0 : 1);
}

TEST(Rc4KeyDeathTest, AKeyOfStaticLifetimeEndsCleanlyAtExit)
{
    // The threadsafe style runs the test program anew for the child, so the library context is not
    // already there from earlier tests and the key's constructor has to create it in the right
    // order.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(UseAKeyOfStaticLifetimeAndExit(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Zeq::Ng
