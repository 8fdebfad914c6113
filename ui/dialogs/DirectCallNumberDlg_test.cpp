/*
 * Runs the number dialog once with OK and once with Cancel, and checks its caption, its result and
 * the number it hands back.
 */
#include "ui/dialogs/DirectCallNumberDlg.h"

#include <gtest/gtest.h>

#include <QTimer>

#include "platform/ui/Resources.h"
#include "platform/ui/testing/UiTest.h"
#include "resources/ClientResources.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

TEST(DirectCallNumberDlgTest, ShowsTheProductNameAndOkTakesTheTypedNumber)
{
    Resources::InstallClientResources();
    for (const UINT uiButton : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(uiButton);
        CDirectCallNumberDlg dialog(nullptr);
        std::string sCaption;
        // DoModal blocks, so the typing and the button press are queued beforehand and run inside
        // its message loop.
        QTimer::singleShot(0, [&] {
            sCaption = dialog.GetWindowText();
            dialog.SetDlgItemText(CDirectCallNumberDlg::kNumberId, "+31 20 555 0100");
            dialog.PostMessage(WM_COMMAND, uiButton);
        });
        EXPECT_EQ(dialog.DoModal(), static_cast<INT_PTR>(uiButton));
        EXPECT_EQ(sCaption, GetProductName());
        // Cancel must leave the typed text behind.
        EXPECT_EQ(dialog.m_sNumber, uiButton == IDOK ? "+31 20 555 0100" : "");
    }
    SetResourceTables(nullptr);
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
