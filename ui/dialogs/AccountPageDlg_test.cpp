/*
 * Runs each event code through the matching setter of the shared page and checks the return value,
 * the action and the notice text. The table holds the mapped codes and some unmapped neighbours,
 * for which action 0 is expected.
 */
#include "ui/dialogs/AccountPageDlg.h"

#include <string>

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(AccountPageDlgTest, ActionOfEachEventAndNoneForOthers)
{
    enum EKind { kCall, kClickToCall };
    struct TCase
    {
        EKind eKind;
        uint32_t uiEvent;
        // 0 where the event has no action. Code 16 is listed for both kinds, with 0 for a call and
        // 12 for a click-to-call, so mixing up the two tables would fail.
        int32_t iActionId;
    } const cases[] = {
        {kCall, 17, 3}, {kCall, 18, 4}, {kCall, 19, 5}, {kCall, 20, 6}, {kCall, 22, 7},
        {kCall, 0, 0}, {kCall, 16, 0}, {kCall, 21, 0}, {kCall, 26, 0}, {kCall, 27, 0}, {kCall, 28, 0},
        {kClickToCall, 12, 9}, {kClickToCall, 13, 10}, {kClickToCall, 14, 11}, {kClickToCall, 16, 12},
        {kClickToCall, 11, 0}, {kClickToCall, 15, 0}, {kClickToCall, 17, 0}, {kClickToCall, 22, 0},
    };
    CAccountPageDlg& page = CAccountPageDlg::GetInstance();
    for (const TCase& c : cases) {
        SCOPED_TRACE((c.eKind == kCall ? "call " : "click-to-call ") + std::to_string(c.uiEvent));
        // A stale action from before must not survive an event without one.
        page.SetNotice("before", 99);
        const std::string sNotice = "notice " + std::to_string(c.uiEvent);
        EXPECT_EQ(c.eKind == kCall ? page.SetNoticeForCallEvent(sNotice, c.uiEvent)
                                   : page.SetNoticeForClickToCallEvent(sNotice, c.uiEvent),
            0);
        EXPECT_EQ(page.GetActionId(), c.iActionId);
        EXPECT_EQ(page.GetNotice(), sNotice);
    }
}

} // namespace
} // namespace Zeq::Ng
