#include "ui/app/SubscriptionNotices.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

CVoipSignalingMessageV2::IESubscriptionMutationV1 Mutation(uint64_t uiKey, bool bKeep, uint32_t uiLifetime)
{
    CVoipSignalingMessageV2::IESubscriptionMutationV1 mutation {};
    mutation.uiValue = uiKey;
    mutation.aValues[0] = 11;
    mutation.aValues[2] = uiLifetime;
    mutation.bFlag = bKeep;
    return mutation;
}

TEST(SubscriptionNoticesTest, KeptEntriesLiveTheirLifetimeAndOthersGo)
{
    CSubscriptionNotices notices;
    notices.Apply(Mutation(1, true, 60), 1000);
    notices.Apply(Mutation(2, true, 10), 1000);
    // Not kept, or no lifetime: nothing new, and an existing entry goes.
    notices.Apply(Mutation(3, false, 60), 1000);
    notices.Apply(Mutation(4, true, 0), 1000);
    ASSERT_EQ(notices.GetEntries().size(), 2u);
    EXPECT_EQ(notices.GetEntries().at(1).i64Expiry, 1060);
    EXPECT_EQ(notices.GetEntries().at(1).mutation.aValues[0], 11u);

    // A later element of the same key replaces it.
    notices.Apply(Mutation(2, true, 100), 1005);
    EXPECT_EQ(notices.GetEntries().at(2).i64Expiry, 1105);
    notices.Apply(Mutation(2, false, 100), 1006);
    EXPECT_EQ(notices.GetEntries().count(2), 0u);

    // The expiry itself still counts; one second later the entry goes.
    EXPECT_TRUE(notices.Purge(1060));
    EXPECT_EQ(notices.GetEntries().count(1), 1u);
    EXPECT_FALSE(notices.Purge(1061));
    EXPECT_TRUE(notices.GetEntries().empty());
}

} // namespace
} // namespace Zeq::Ng
