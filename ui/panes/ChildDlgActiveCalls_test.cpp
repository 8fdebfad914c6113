#include "ui/panes/ChildDlgActiveCalls.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/panes/ActiveCallRowsTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class ChildDlgActiveCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        ASSERT_TRUE(m_parent.CreateEx(0, "Static", "", WS_VISIBLE, RECT {20, 20, 460, 420}, nullptr, 0));
        ASSERT_TRUE(m_pane.Create(CChildDlgActiveCalls::kTemplateId, &m_parent));
        m_pane.ShowWindow(SW_SHOW);
        m_pane.GetList().MoveWindow(0, 0, 400, 300);
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_pane.DestroyWindow();
        m_parent.DestroyWindow();
        PumpUntilIdle();
    }
    const std::string& TextOf(int iRow, ECallRowText eText)
    {
        return m_pane.GetList().Model().GetItem(iRow)->Text(eText);
    }

    CFakeRowKernel m_kernel;
    CWnd m_parent;
    CChildDlgActiveCalls m_pane {m_kernel, &m_parent};
};

TEST_F(ChildDlgActiveCallsTest, RowsFollowTheCallsAndReadTheKernel)
{
    m_kernel.contactNames["bob"] = "Bob Smith";
    m_kernel.calls[1] = {.sStatus = "Connected", .sRate = "0.02 EUR/min", .sOtherParty = "bob", .sNumber = "+3120"};
    m_kernel.calls[66] = {.sStatus = "Ringing...", .sNumber = "0201", .sName = "Dora", .bHeld = true};
    m_kernel.calls[3] = {.iKind = 3, .sStatus = "Call ended<a href=https://x.test/>Buy</a>", .iEndCause = 5,
        .sASide = "+31201", .sBSide = "+31202", .sRate = "A 0.02 B-side 0.05"};
    m_pane.SetCalls({1, 66, 3});
    ASSERT_EQ(m_pane.GetCallCount(), 3);
    EXPECT_EQ(m_pane.GetCallIdAt(1), 66);
    EXPECT_EQ(m_pane.GetCallIdAt(3), -1);
    EXPECT_EQ(TextOf(0, ECallRowText::Name), "Bob Smith (+3120)");
    EXPECT_EQ(TextOf(0, ECallRowText::RateLine1), "0.02 EUR/min");
    EXPECT_EQ(TextOf(1, ECallRowText::Name), "Dora (0201)");
    EXPECT_TRUE(m_pane.GetList().Model().GetItem(1)->bOnHold);
    EXPECT_EQ(TextOf(2, ECallRowText::Name), "Phone-to-phone (+31201 to +31202)");
    EXPECT_EQ(TextOf(2, ECallRowText::RateLine2), "B-side 0.05");
    EXPECT_EQ(TextOf(2, ECallRowText::LinkLine), "<a href=https://x.test/>Buy</a>");
    EXPECT_TRUE(m_pane.GetList().Model().GetItem(2)->bAccountLink);

    // A refresh reads the call again; a status without a link keeps the
    // link line, and the account link stays.
    m_kernel.calls[3].sStatus = "Call ended";
    m_kernel.calls[66].bHeld = false;
    m_pane.UpdateCall(3);
    m_pane.UpdateCall(66);
    m_pane.UpdateCall(9);
    EXPECT_EQ(TextOf(2, ECallRowText::StatusLine1), "Call ended");
    EXPECT_EQ(TextOf(2, ECallRowText::LinkLine), "<a href=https://x.test/>Buy</a>");
    EXPECT_TRUE(m_pane.GetList().Model().GetItem(2)->bAccountLink);
    EXPECT_FALSE(m_pane.GetList().Model().GetItem(1)->bOnHold);

    m_pane.SetCalls({66, 4});
    ASSERT_EQ(m_pane.GetCallCount(), 2);
    EXPECT_EQ(m_pane.GetCallIdAt(0), 66);
    EXPECT_EQ(m_pane.GetCallIdAt(1), 4);
    EXPECT_FALSE(m_pane.ContainsCall(1));
}

TEST_F(ChildDlgActiveCallsTest, ASelectionByTheUserReachesTheHandler)
{
    m_kernel.calls[1] = {};
    m_kernel.calls[2] = {};
    m_pane.SetCalls({1, 2});
    std::vector<std::vector<int32_t>> seen;
    m_pane.SetSelectionHandler([&] { seen.push_back(m_pane.GetSelectedCallIds()); });
    EXPECT_EQ(m_pane.GetFirstSelectedCallId(), -1);
    QTest::mouseClick(WidgetOf(m_pane.GetList()), Qt::LeftButton, Qt::ControlModifier, QPoint(100, 130));
    PumpUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::vector<int32_t>> {{2}}));
    EXPECT_EQ(m_pane.GetFirstSelectedCallId(), 2);
    EXPECT_TRUE(m_pane.IsCallSelectedAt(1));
    EXPECT_EQ(m_pane.GetSelectedCallCount(), 1);
}

} // namespace
} // namespace Zeq::Ng
