/*
 * Checks how ids are handed out and who destroys a group, using a group class that reports its
 * destruction through a counter owned by the test.
 */
#include "framework/messaging/CallGroupList.h"

#include <gtest/gtest.h>
#include <memory>

namespace Zeq::Ng {
namespace {

// Counts its destructions so the test sees who destroys a group.
class CTestGroup : public ICallGroup
{
public:
    explicit CTestGroup(int& iDestroyed)
        : m_iDestroyed(iDestroyed)
    {
    }
    ~CTestGroup() override { ++m_iDestroyed; }
    uint32_t GetGroupId() const override { return m_uiId; }
    void SetGroupId(uint32_t uiGroupId) override { m_uiId = uiGroupId; }

private:
    uint32_t m_uiId = 0;
    // Refers to the test's own variable, which can still be read after the group is gone and must
    // outlive it.
    int& m_iDestroyed;
};

TEST(CallGroupList, IdsStartAt65AndAreNotReused)
{
    int iDestroyed = 0;
    CCallGroupList list;
    auto* pFirst = new CTestGroup(iDestroyed);
    auto* pSecond = new CTestGroup(iDestroyed);
    EXPECT_EQ(list.Add(pFirst), 1);
    EXPECT_EQ(list.Add(pSecond), 1);
    EXPECT_EQ(pFirst->GetGroupId(), 65u);
    EXPECT_EQ(pSecond->GetGroupId(), 66u);
    EXPECT_EQ(list.Find(65), pFirst);
    EXPECT_EQ(list.Find(66), pSecond);
    EXPECT_EQ(list.Find(67), nullptr);
    // 0 is what a test group holds before Add, and no group is filed under it.
    EXPECT_EQ(list.Find(0), nullptr);

    list.Remove(pFirst);
    EXPECT_EQ(iDestroyed, 1);
    EXPECT_EQ(list.Find(65), nullptr);
    EXPECT_EQ(list.Find(66), pSecond);

    // Id 65 is free again by now, yet the counter goes on to 67.
    auto* pThird = new CTestGroup(iDestroyed);
    list.Add(pThird);
    EXPECT_EQ(pThird->GetGroupId(), 67u);
    list.Remove(pSecond);
    list.Remove(pThird);
    EXPECT_EQ(iDestroyed, 3);
}

TEST(CallGroupList, DestroyingTheListLeavesItsGroupsAlive)
{
    int iDestroyed = 0;
    auto pGroup = std::make_unique<CTestGroup>(iDestroyed);
    {
        // The inner scope ends the list while pGroup still owns the group, so a destruction by the
        // list would show in the counter.
        CCallGroupList list;
        list.Add(pGroup.get());
    }
    EXPECT_EQ(iDestroyed, 0);
    EXPECT_EQ(pGroup->GetGroupId(), 65u);
}

} // namespace
} // namespace Zeq::Ng
