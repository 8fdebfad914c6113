/*
 * Checks that read flags are kept per user, against a registry store in a test folder. The fixture
 * supplies the user name from m_sUser; changing it and calling Fill again acts like another user
 * logging on, since tips read their flags when constructed.
 */
#include "ui/controls/Tip.h"

#include <gtest/gtest.h>

#include "platform/TestFolder.h"
#include "platform/registry/RegistryStore.h"
#include "util/Registry.h"

namespace Zeq::Ng {
namespace {

class TipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAppRegistryStore(&m_store);
        SetTipUserNameSource([this] { return m_sUser; });
    }
    void TearDown() override
    {
        // The installed source captures the fixture and must be gone before the fixture is; the
        // null source brings back the kernel's.
        SetTipUserNameSource(nullptr);
        SetAppRegistryStore(nullptr);
    }
    // Each id must be in the list, as the result of Find is used unchecked. The order of ids is
    // kept.
    static std::vector<uint32_t> Unread(const CTipList& list, const std::vector<uint32_t>& ids)
    {
        std::vector<uint32_t> unread;
        for (const uint32_t uiId : ids) {
            if (!list.Find(uiId)->IsRead())
                unread.push_back(uiId);
        }
        return unread;
    }
    static void Fill(CTipList& list)
    {
        // Rebuilding drops the flags held in memory, so only what the registry holds survives.
        list.RemoveAll();
        for (const uint32_t uiId : {0U, 1U, 7U})
            list.Add(uiId, "Tip " + std::to_string(uiId));
    }

    // Stands before the store, whose path is built from it.
    Platform::CTestFolder m_folder;
    Platform::Registry::CRegistryStore m_store {m_folder / "registry.db"};
    std::string m_sUser = "anna";
};

TEST_F(TipTest, EachUserSeesOnlyTheTipsTheyReadThemselves)
{
    CTipList list;
    Fill(list);
    // Tip 0 is unread until it is marked: its value is missing.
    EXPECT_EQ(Unread(list, {0, 1, 7}), (std::vector<uint32_t> {0, 1, 7}));
    EXPECT_EQ(list.FirstUnread()->GetId(), 0U);
    list.MarkRead(0, true);
    list.MarkRead(7, true);
    EXPECT_EQ(AppRegGetDword("anna\\Tips\\Read", "7", 0), 7U);
    // The default of 99 tells a stored 0 from a missing value.
    EXPECT_EQ(AppRegGetDword("anna\\Tips\\Read", "0", 99), 0U);

    m_sUser = "bert";
    Fill(list);
    EXPECT_EQ(Unread(list, {0, 1, 7}), (std::vector<uint32_t> {0, 1, 7}));
    list.MarkRead(1, true);

    m_sUser = "anna";
    Fill(list);
    // Tips 0 and 7 were read by this user; tip 1 only by the other one.
    EXPECT_EQ(Unread(list, {0, 1, 7}), std::vector<uint32_t> {1});
    EXPECT_EQ(list.FirstUnread()->GetId(), 1U);
    EXPECT_EQ(list.FirstUnread()->GetText(), "Tip 1");
}

TEST_F(TipTest, AValueOtherThanTheIdLeavesTheTipUnread)
{
    // The value must equal the id: 8 under the name 7 does not count as read.
    AppRegWriteDword("anna\\Tips\\Read", "7", 8);
    CTipList list;
    Fill(list);
    EXPECT_EQ(Unread(list, {0, 1, 7}), (std::vector<uint32_t> {0, 1, 7}));
}

TEST_F(TipTest, WithoutPersistingAReadTipHoldsUntilTheListIsRebuilt)
{
    CTipList list;
    Fill(list);
    list.MarkRead(0, false);
    list.MarkRead(1, false);
    EXPECT_EQ(list.FirstUnread()->GetId(), 7U);
    list.MarkRead(7, false);
    EXPECT_EQ(list.FirstUnread(), nullptr);
    // No tip has this id, so nothing is marked.
    list.MarkRead(42, true);
    Fill(list);
    EXPECT_EQ(Unread(list, {0, 1, 7}), (std::vector<uint32_t> {0, 1, 7}));
}

TEST_F(TipTest, AUserNameThatIsNoSingleKeyKeepsTheFlagsInMemory)
{
    for (const char* pszUser : {"a\\b", "a/b", ""}) {
        m_sUser = pszUser;
        EXPECT_EQ(CTip::GetRegistrySection(), "") << pszUser;
        CTipList list;
        Fill(list);
        list.MarkRead(7, true);
        EXPECT_TRUE(list.Find(7)->IsRead());
        Fill(list);
        EXPECT_FALSE(list.Find(7)->IsRead()) << pszUser;
    }
    CRegKey appKey;
    ASSERT_TRUE(OpenAppRegistryKey(appKey));
    // None of the three names may have left a key behind, although persisting was asked for.
    EXPECT_TRUE(RegGetSubKeyNames(appKey, "").empty());
}

} // namespace
} // namespace Zeq::Ng
