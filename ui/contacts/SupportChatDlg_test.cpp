/*
 * Runs the real dialog modally on a hand-driven clock with a fake kernel. Typed keys, timer ticks
 * and a posted answer pass through the message map, and the result line and a screenshot are
 * checked.
 */
#include "ui/contacts/SupportChatDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>

#include "platform/TickSource.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "ui/contacts/SearchTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class SupportChatDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { Resources::InstallClientResources(); }
    void TearDown() override
    {
        // m_dialog is still alive here; it is destroyed after TearDown, as a member of the
        // fixture.
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // DoModal blocks, so act is queued first and runs inside the modal loop. act has to end the
    // dialog itself, or DoModal does not return.
    INT_PTR Run(const std::function<void()>& act)
    {
        QTimer::singleShot(0, [&] {
            if (m_dialog.GetSafeHwnd() != kNoWindow)
                act();
        });
        return m_dialog.DoModal();
    }
    std::string Result() { return m_dialog.GetDlgItemText(CSupportChatDlg::kResultId); }

    CTestTickSource m_clock {5000};
    CScopedTickSource m_useClock {m_clock};
    CFakeSearchKernel m_kernel;
    CSupportChatDlg m_dialog {m_kernel, nullptr};
};

TEST_F(SupportChatDlgTest, TypingLooksUpTheUserAndShowsTheAnswer)
{
    QImage image;
    EXPECT_EQ(Run([&] {
        QTest::keyClicks(WidgetOf(*m_dialog.GetDlgItem(CSupportChatDlg::kNameId)), "bob");
        AdvanceAndPump(m_clock, CSupportChatDlg::kShowPeriodMs);
        EXPECT_EQ(Result(), "Username too short");
        EXPECT_TRUE(m_kernel.lookups.empty());

        // "bobb" and "bobby" both reach the minimum length, but the clock stands still between the
        // keys, so the next tick sends only "bobby".
        QTest::keyClicks(WidgetOf(*m_dialog.GetDlgItem(CSupportChatDlg::kNameId)), "by");
        AdvanceAndPump(m_clock, CSupportChatDlg::kShowPeriodMs);
        EXPECT_EQ(Result(), "Searching...");
        EXPECT_EQ(m_kernel.lookups, std::vector<std::string> {"bobby"});

        auto pAnswer = SearchAnswer(1, 0, {FoundUser("bobby")});
        pAnswer->pMessage->UserInfoV2.eStatus = static_cast<CVoipSignalingMessageV2::EUserStatus>(4);
        pAnswer->pMessage->HasWindowMsgV1 = true;
        // The answer is shown only if this equals the id the fake kernel gave for the lookup.
        pAnswer->pMessage->WindowMsgV1.sText = "id-1";
        SendNotifyMessage(m_dialog.GetSafeHwnd(), CSupportChatDlg::kAnswerMsg, 0, 0, std::move(pAnswer));
        AdvanceAndPump(m_clock, CSupportChatDlg::kShowPeriodMs);
        EXPECT_EQ(Result(), "Away");
        image = WidgetOf(m_dialog)->grab().toImage();
        m_dialog.EndDialog(IDCANCEL);
    }),
        IDCANCEL);
    EXPECT_TRUE(MatchesGolden(image, "support_chat_lookup", {8, 60}));
}

} // namespace
} // namespace Zeq::Ng
