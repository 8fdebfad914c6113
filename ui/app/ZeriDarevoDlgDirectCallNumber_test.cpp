// A phone-to-phone call without the user's own number asks for it first.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/TickSource.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/dialogs/DirectCallNumberDlg.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

// Runs the main window online with fake calls. The answer to the modal number dialog is queued
// before the command that opens it.
class DirectCallNumberTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        // The fakes go in before the window goes online, so nothing from then on uses the real
        // call parts.
        pWindow->UseCallSeams(m_kernel, m_factory);
        pWindow->GoOnline();
    }
    // The number dialog once it shows: the number typed in, then the button.
    void AnswerDialog(const std::string& sNumber, const char* pszButton)
    {
        // The timer fires only when an event loop runs, here the dialog's own, since the test
        // itself is blocked in SendMessage by then. The arguments are captured by value because
        // AnswerDialog has returned long before.
        QTimer::singleShot(0, [this, sNumber, pszButton] {
            PumpUntilIdle();
            for (QWidget* pWidget : QApplication::topLevelWidgets()) {
                auto* pField = pWidget->findChild<QLineEdit*>();
                // Leaves out hidden widgets, the main window and windows without a text field, so
                // that the number dialog remains.
                if (!pWidget->isVisible() || pWidget == WidgetOf(*pWindow) || pField == nullptr)
                    continue;
                // Kept in the fixture, as the dialog is closed by the time the test compares its
                // caption.
                m_sCaption = pWidget->windowTitle().toStdString();
                pField->setText(QString::fromStdString(sNumber));
                for (QPushButton* pButton : pWidget->findChildren<QPushButton*>())
                    if (pButton->text() == pszButton)
                        QTest::mouseClick(pButton, Qt::LeftButton);
            }
        });
    }
    // Reads the entry that SetClick2CallValue writes for the fake kernel's user; empty when none
    // was stored.
    std::string Cli() { return profile.GetProfileString("Click2Call\\" + m_kernel.sUserName, "Cli", ""); }

    CFakeCallKernel m_kernel {log};
    CFakeCallFactory m_factory {log};
    CTestTickSource m_clock {100000};
    CScopedTickSource m_useClock {m_clock};
    std::string m_sCaption;
};

TEST_F(DirectCallNumberTest, TheOwnNumberIsAskedForAndKeptAndCancelDropsTheCall)
{
    // Searching backwards from position 0 can match only at the start, so this counts the entries
    // that begin with the prefix.
    const auto countCalls = [this] {
        return std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("click2call ", 0) == 0; });
    };
    pWindow->SetDialNumber("0207777");
    // A number is typed before Cancel too, which shows that typing alone stores nothing.
    AnswerDialog("+31200000001", "Cancel");
    pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(1099, 0), 0);
    EXPECT_EQ(m_sCaption, GetProductName());
    EXPECT_EQ(countCalls(), 0);
    EXPECT_EQ(Cli(), "");

    m_clock.Advance(2000);
    AnswerDialog("+31200000001", "OK");
    pWindow->SendMessage(WM_COMMAND, MAKEWPARAM(1099, 0), 0);
    // The log is never cleared, so a count of 1 means that only the second command started a call.
    EXPECT_EQ(countCalls(), 1);
    EXPECT_EQ(Cli(), "+31200000001");
}

} // namespace
} // namespace Zeq::Ng
