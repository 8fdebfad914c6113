/*
 * Checks the machine-name rule against a fixed table, and the elevation answers against geteuid,
 * so the tests hold for an ordinary user and for root alike.
 */
#include "util/OsHelpers.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace Zeq::Ng {
namespace {

TEST(OsHelpersTest, MachineNamesOfSixtyFourBitProcessors)
{
    const std::pair<const char*, bool> cases[] = {{"x86_64", true}, {"aarch64", true}, {"ppc64le", true},
        {"riscv64", true}, {"s390x", true}, {"i686", false}, {"i386", false}, {"armv7l", false}, {"", false}};
    for (const auto& [pszMachine, b64] : cases)
        EXPECT_EQ(IsMachine64Bit(pszMachine), b64) << pszMachine;
}

TEST(OsHelpersTest, ElevationFollowsTheEffectiveUser)
{
    bool bElevated = true;
    ASSERT_TRUE(IsProcessElevated(bElevated));
    EXPECT_EQ(bElevated, geteuid() == 0);
    // Starts from a value the function does not give out, so a call that wrote nothing would show.
    ETokenElevationType eType = eTokenElevationTypeLimited;
    ASSERT_TRUE(GetTokenElevationType(eType));
    EXPECT_EQ(eType, geteuid() == 0 ? eTokenElevationTypeFull : eTokenElevationTypeDefault);
    bool bWow64 = true;
    ASSERT_TRUE(IsWow64(bWow64));
    // A process with 8-byte pointers is not a 32-bit one, whatever the machine.
    if (sizeof(void*) == 8) {
        EXPECT_FALSE(bWow64);
    }
}

} // namespace
} // namespace Zeq::Ng
