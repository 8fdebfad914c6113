#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/ui/testing/UiTest.h"
#include "ui/app/ZeriDarevoDlgTesting.h"

namespace Zeq::Ng {
namespace {

using AboutCommandTest = KernelEventsTest;

// The shaped window on the screen: the about box.
QWidget* FindShapedWindow()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets())
        if (pWidget->isVisible() && !pWidget->mask().isEmpty())
            return pWidget;
    return nullptr;
}

TEST_F(AboutCommandTest, OpensTheAboutBoxUntilItIsClicked)
{
    bool bShown = false;
    QTimer::singleShot(0, [&] {
        QWidget* pBox = FindShapedWindow();
        ASSERT_NE(pBox, nullptr);
        bShown = true;
        QTest::mouseClick(pBox, Qt::LeftButton, {}, QPoint(40, 40));
    });
    // Help's "About..." in the menu bar and "About" in the pop-up menu.
    pWindow->SendMessage(WM_COMMAND, 32784);
    PumpUntilIdle();
    EXPECT_TRUE(bShown);
    EXPECT_EQ(FindShapedWindow(), nullptr);
}

} // namespace
} // namespace Zeq::Ng
