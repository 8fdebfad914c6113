/*
 * Walks a table of Qt tray activation reasons through TrayClickMessage and compares each result
 * with the mouse message expected for it.
 */
#include "platform/ui/TrayIcon.h"

#include <gtest/gtest.h>

#include <QSystemTrayIcon>

namespace Zeq::Platform {
namespace {

TEST(TrayIconTest, ClicksBecomeTheShellsMouseMessages)
{
    const struct
    {
        QSystemTrayIcon::ActivationReason reason;
        LPARAM lMessage;
    } cases[] = {
        {QSystemTrayIcon::Trigger, WM_LBUTTONDOWN},
        {QSystemTrayIcon::DoubleClick, WM_LBUTTONDBLCLK},
        {QSystemTrayIcon::Context, WM_RBUTTONUP},
        {QSystemTrayIcon::MiddleClick, 0},
        {QSystemTrayIcon::Unknown, 0},
    };
    // Streaming the reason into the failure text tells which row broke.
    for (const auto& c : cases)
        EXPECT_EQ(TrayClickMessage(c.reason), c.lMessage) << c.reason;
}

} // namespace
} // namespace Zeq::Platform
