// The tips of the main window's controls: the table and a tip shown on
// hovering.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QToolTip>

#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/app/ZeriDarevoDlgTesting.h"

namespace Zeq::Ng {
namespace {

// Checks the tips in two ways: the text lookup directly, and a real tip brought up by a help event
// sent to the button's widget. The lookup list also covers the empty answers, for 1293, which has
// a row without a string, and for 1021, which has no row. The hover test then compares the tip's
// picture with a stored image.
TEST_F(KernelEventsTest, EachControlsTipText)
{
    const std::vector<std::pair<UINT, std::string>> expected = {
        {1001, "Change your profile"}, {1002, "Add a contact to your list"}, {1003, "Chat"},
        {1004, "Switch to speakerphone"}, {1029, "Connect"}, {1030, "Disconnect"},
        {1042, "Modify the settings of the client"}, {1043, "Check your version and perform an optional LiveUpdate"},
        {1047, "Search for a contact"}, {1050, "Show the start page"}, {1051, "Show your contacts"},
        {1052, "Show the dialpad"}, {1053, "Show the Phone-to-phone page"}, {1054, "Show the SMS page"},
        {1055, "Show your call list"}, {1056, "Show all active calls"}, {1079, "Add credit for your outbound traffic."},
        {1096, "Type a username or number with country code, example +1 123 456 7890"},
        {1099, "Call via Phone-to-phone"}, {1293, ""}, {1294, "Microphone Volume"}, {1021, ""},
    };
    for (const auto& [uiControl, sText] : expected)
        EXPECT_EQ(CZeriDarevoDlg::GetTipText(uiControl), sText) << uiControl;
}

// Hovering a button shows the tip the window answers for it.
TEST_F(KernelEventsTest, HoveringAButtonShowsItsTip)
{
    pWindow->ShowWindow(SW_SHOW);
    for (const auto& [uiControl, sText] : {std::pair<UINT, QString> {1029, "Connect"}, {1030, "Disconnect"}}) {
        QToolTip::hideText();
        // Waits until the previous tip is gone; otherwise the visibility check below could pass on
        // the old one.
        PumpUntil([] { return !QToolTip::isVisible(); });
        QWidget* pButton = WidgetOf(*pWindow->GetDlgItem(uiControl));
        // Carries the position twice, local to the button and on the screen, as Qt expects it.
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), pButton->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(pButton, &help);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), sText);
    }
    // The last tip as the toolkit shows it.
    PumpUntilIdle();
    QImage shown;
    // The toolkit offers no direct access to its tip widget, so it is found by class name among
    // the top-level widgets. The loop ended with 1030, so this is the "Disconnect" tip.
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->inherits("QTipLabel") && pWidget->isVisible())
            shown = pWidget->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(MatchesGolden(shown, "app_tip_disconnect", {24, 100}));
    QToolTip::hideText();
}

} // namespace
} // namespace Zeq::Ng
