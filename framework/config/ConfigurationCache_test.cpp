/*
 * These tests cover the subscriber cache and the list of pending registrations, both read with a
 * first and next pair of calls. The cache tests check that an update reaches the subscribers of a
 * pair and that removing one leaves the others in place. The last test checks how opposite
 * requests for the same pair cancel out.
 */
#include "framework/config/ConfigurationCache.h"
#include "framework/config/PendingRegistrations.h"

#include <gtest/gtest.h>

#include <vector>

namespace Zeq::Ng::Configuration {
namespace {

TEST(ConfigurationCache, SubscribersShareAPairUntilTheLastGoes)
{
    CConfigurationCache cache;
    cache.AddSubscription("first", "\\k", "v");
    cache.AddSubscription("second", "\\k", "v");
    CConfigurationValue value("new");
    cache.UpdateValue("\\k", "v", value, true);
    // One update must reach both subscribers, each with its own copy of the value and the deleted
    // flag.
    for (const char* pszSubscriber : {"first", "second"}) {
        std::string sKey;
        std::string sName;
        CConfigurationValue read;
        bool bDeleted = false;
        ASSERT_TRUE(cache.GetFirstValue(pszSubscriber, sKey, sName, read, bDeleted)) << pszSubscriber;
        EXPECT_EQ(read.GetString(), "new");
        EXPECT_TRUE(bDeleted);
    }
    // Adding a pair again keeps the stored entry.
    cache.AddSubscription("first", "\\k", "v");
    cache.RemoveSubscriber("second");
    // The pair still has "first" as a subscriber, so removing "second" must not stop this update.
    cache.UpdateValue("\\k", "v", CConfigurationValue("newer"), false);
    std::string sKey;
    std::string sName;
    CConfigurationValue read;
    bool bDeleted = true;
    ASSERT_TRUE(cache.GetFirstValue("first", sKey, sName, read, bDeleted));
    EXPECT_EQ(read.GetString(), "newer");
    EXPECT_FALSE(cache.GetFirstValue("second", sKey, sName, read, bDeleted));
    cache.RemoveSubscriber("first");
    cache.AddSubscription("third", "\\other", "");
    // Nobody watches this pair any more; the update must not bring back an entry for "first".
    cache.UpdateValue("\\k", "v", value, false);
    EXPECT_FALSE(cache.GetFirstValue("first", sKey, sName, read, bDeleted));
}

TEST(ConfigurationCache, EntriesComeInTreeOrder)
{
    CConfigurationCache cache;
    cache.AddSubscription("s", "\\k\\sub", "a");
    cache.AddSubscription("s", "\\k", "z");
    // In plain character order "!" (0x21) comes before the backslash (0x5C), which would put this
    // key ahead of the subkey. The expected order keeps \k\sub directly behind its parent \k.
    cache.AddSubscription("s", "\\k!", "b");
    std::vector<std::string> pairs;
    std::string sKey;
    std::string sName;
    CConfigurationValue value;
    bool bDeleted = false;
    for (bool bFound = cache.GetFirstValue("s", sKey, sName, value, bDeleted); bFound;
         bFound = cache.GetNextValue(sKey, sName, value, bDeleted)) {
        pairs.push_back(sKey + "|" + sName);
    }
    EXPECT_EQ(pairs, (std::vector<std::string> {"\\k|z", "\\k\\sub|a", "\\k!|b"}));
}

// The repeated registration of \k is kept once. For \j an unregistration is followed by a
// registration, so the two cancel and neither is listed. The unregistration of \k\s has no
// counterpart and remains.
TEST(PendingRegistrations, RegistrationAndUnregistrationCancel)
{
    CPendingRegistrations pending;
    pending.Add("\\k", "v", false);
    pending.Add("\\k", "v", false);
    pending.Add("\\j", "", true);
    pending.Add("\\j", "", false);
    pending.Add("\\k\\s", "", true);
    std::vector<std::string> seen;
    std::string sKey;
    std::string sName;
    bool bUnregister = false;
    for (bool bFound = pending.GetFirst(sKey, sName, bUnregister); bFound;
         bFound = pending.GetNext(sKey, sName, bUnregister)) {
        seen.push_back(sKey + "|" + sName + (bUnregister ? "|unregister" : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string> {"\\k|v", "\\k\\s||unregister"}));
    pending.Clear();
    EXPECT_FALSE(pending.GetFirst(sKey, sName, bUnregister));
}

} // namespace
} // namespace Zeq::Ng::Configuration
