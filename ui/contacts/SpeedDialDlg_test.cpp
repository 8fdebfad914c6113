/*
 * Checks how the dialog words a contact's name and what it returns after OK. The first test calls
 * the static function with no dialog; the second runs the modal dialog and works it from a timer
 * callback.
 */
#include "ui/contacts/SpeedDialDlg.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include "client/stores/Contact.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

TEST(SpeedDialDlg, NamesTheContactByItsKind)
{
    struct Case
    {
        const char* pszUser;
        const char* pszDisplay;
        uint32_t uiKind;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"bob", "", TContact::kAccount, "bob"},
        {"bob", "Bob Smith", TContact::kAccount, "Bob Smith (bob)"},
        {"carl", "Carl", TContact::kPhone, "Carl"},
        {"dora", "Dora", 3, "Dora (dora)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSpeedDialDlg::DescribeContact(c.pszUser, c.pszDisplay, c.uiKind), c.pszExpected) << c.pszUser;
}

// The dialog as a person sees it, the current number in the edit; OK
// hands back what the edit holds, at most 40 characters.
TEST(SpeedDialDlg, LooksAsAPersonSeesItAndReturnsTheNumber)
{
    Resources::InstallClientResources();
    CSpeedDialDlg dialog(nullptr);
    dialog.m_sNumber = "7";
    QImage image;
    // Queued before RunForContact, which blocks until the dialog closes; the callback then runs
    // inside the dialog's own event loop. The picture is taken before the text changes, so it
    // shows the 7.
    QTimer::singleShot(0, [&] {
        if (dialog.GetSafeHwnd() == kNoWindow)
            return;
        image = WidgetOf(dialog)->grab().toImage();
        auto* pEdit = WidgetOf(dialog)->findChild<QLineEdit*>();
        // 45 nines go in and 40 are expected back, so the edit's length limit is tested too.
        pEdit->setText(QString(45, '9'));
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.RunForContact("bob", "Bob Smith", TContact::kAccount), IDOK);
    EXPECT_EQ(dialog.m_sNumber, std::string(40, '9'));
    EXPECT_TRUE(MatchesGolden(image, "speed-dial-dialog", {8, 60}));
    SetResourceTables(nullptr);
    PumpUntilIdle();
}

} // namespace
} // namespace Zeq::Ng
