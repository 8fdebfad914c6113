// The process's loopback block: claimed once, held while the process runs,
// and skipped by every other claim until it is given up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "testing/integration/LoopbackBlock.h"

namespace Zeq::Testing {
namespace {

std::string Prefix(const TLoopbackClaim& claim)
{
    return "127." + std::to_string(claim.uiA) + "." + std::to_string(claim.uiB) + ".";
}

TEST(LoopbackBlockTest, TheProcessKeepsOneBlockOutsideTheDefaultsThatNoOtherClaimGets)
{
    const std::string sPeer = LoopbackAddress(21);
    ASSERT_EQ(sPeer.rfind("127.", 0), 0u) << sPeer;
    EXPECT_NE(sPeer.rfind("127.0.", 0), 0u) << sPeer;
    EXPECT_EQ(sPeer.substr(sPeer.size() - 3), ".21");
    const std::string sPrefix = sPeer.substr(0, sPeer.size() - 2);
    EXPECT_EQ(LoopbackAddress(10), sPrefix + "10");
    EXPECT_EQ(LoopbackAddress(21), sPeer);

    // A claim from the seed the process used passes over the held block.
    TLoopbackClaim other;
    ASSERT_TRUE(ClaimLoopbackBlock(static_cast<uint32_t>(::getpid()), other));
    EXPECT_NE(Prefix(other), sPrefix);
    ::close(other.iSocket);
}

TEST(LoopbackBlockTest, AHeldBlockIsPassedOverUntilItIsGivenUp)
{
    for (const uint32_t uiSeed : {0u, 1u, 65535u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(uiSeed);
        TLoopbackClaim first;
        TLoopbackClaim second;
        ASSERT_TRUE(ClaimLoopbackBlock(uiSeed, first));
        ASSERT_TRUE(ClaimLoopbackBlock(uiSeed, second));
        EXPECT_GE(first.uiA, 1);
        EXPECT_GE(second.uiA, 1);
        EXPECT_NE(Prefix(first), Prefix(second));
        const std::string sFirst = Prefix(first);
        ::close(first.iSocket);
        TLoopbackClaim again;
        ASSERT_TRUE(ClaimLoopbackBlock(uiSeed, again));
        EXPECT_EQ(Prefix(again), sFirst);
        ::close(again.iSocket);
        ::close(second.iSocket);
    }
}

} // namespace
} // namespace Zeq::Testing
