// Calls and SMS from outside are asked one at a time; a call to a number is
// asked with the charge the service tells, or without it once the request
// timed out or the window gave up, and the command service's CALL is
// answered only once the user answered.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "client/kernel/MoneyAmount.h"
#include "client/kernel/KernelNotifications.h"
#include "client/stores/SmsRecord.h"
#include "platform/instance/Broadcast.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/session/WindowAttention.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "ui/app/AccountRequests.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/MainWindowConfirmations.h"
#include "ui/app/SessionKernelTesting.h"
#include "ui/app/ZeriDarevoDlgTesting.h"
#include "ui/app/base/AppTexts.h"
#include "ui/app/base/StartupCommandLine.h"

namespace Zeq::Ng {
namespace {

using namespace VoipApi;
using Platform::MatchesGolden;

// Charge requests into the log, each with the next query id.
class CChargeRequests : public IAccountRequests
{
public:
    explicit CChargeRequests(std::vector<std::string>& log)
        : m_log(log)
    {
    }
    bool RequestCharge(HWND, UINT, uint16_t& uiQueryId, const TDirectCallRequest& request) override
    {
        uiQueryId = ++m_uiLastId;
        m_log.push_back("charge " + request.sDestination + " id " + std::to_string(uiQueryId));
        return true;
    }
    bool SendRequest(HWND, UINT, uint16_t&, CVoipSignalingMessageV2&, int32_t) override { return false; }
    void CancelRequest(uint16_t uiQueryId) override { m_log.push_back("cancel " + std::to_string(uiQueryId)); }
    bool CreateGuid(std::string&) override { return false; }
    void OpenUrl(const std::string&) override { }

private:
    std::vector<std::string>& m_log;
    uint16_t m_uiLastId = 40;
};

// SMS requests kept instead of sent.
class CConfirmedSmsContext : public CSystemSmsContext
{
public:
    bool SendToServer(CVoipSignalingMessageV2& message) override
    {
        numbers.push_back(message.DestinationV1.sNumber);
        return true;
    }
    std::string GetUserName() const override { return "alice"; }
    bool CreateGuid(std::string& sGuid) const override
    {
        sGuid = "guid";
        return true;
    }

    std::vector<std::string> numbers;
};

class ConfirmationsTest : public KernelEventsTest
{
protected:
    void SetUp() override
    {
        KernelEventsTest::SetUp();
        pWindow->UseCallSeams(kernel, factory);
        pWindow->UseSessionKernel(session);
        session.eState = CFakeSessionKernel::EState::LoggedOn;
        pWindow->UseAccountRequests(std::make_unique<CChargeRequests>(log));
        SetAccountCurrencyCode("EUR");
        links.iMessageBoxAnswer = IDYES;
        links.kernelUi.pSmsContext = &sms;
        links.kernelUi.sLoggedOnUser = "alice";
        log.clear();
    }
    void TearDown() override
    {
        WriteHandOverValue("TempNumber", "");
        KernelEventsTest::TearDown();
    }
    void HandOver(const std::string& sNumber)
    {
        Platform::PostMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::GetProtocolMessage(), 0, 0,
            std::make_unique<Platform::TBroadcastValue>("call\n" + sNumber));
        PumpUntilIdle();
    }
    // A charge answer of the service (status 0) with a rate per minute,
    // or a time-out (status 1).
    void AnswerCharge(uint16_t uiId, uint16_t uiStatus, uint64_t uiRate = 0)
    {
        auto pPayload = std::make_unique<TKernelMessagePayload>();
        pPayload->pMessage = std::make_unique<CVoipSignalingMessageV2>();
        CVoipSignalingMessageV2& answer = *pPayload->pMessage;
        answer.Header.uiMessageType = 134;
        answer.HasResultV1 = true;
        answer.ResultV1.uiResultCode = 1;
        answer.HasChargeInfoV2 = true;
        answer.ChargeInfoV2.uiSecond = uiRate;
        Platform::PostMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::kChargeAnswerMsg,
            WPARAM(uiId) << 16 | uiStatus, 0, uiStatus == 0 ? std::move(pPayload) : nullptr);
        PumpUntilIdle();
    }
    // The lines that begin so, in their order.
    std::vector<std::string> Lines(const std::vector<std::string>& prefixes) const
    {
        std::vector<std::string> lines;
        for (const std::string& s : log)
            if (std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) { return s.rfind(p, 0) == 0; }))
                lines.push_back(s);
        return lines;
    }
    size_t CallsTo(const std::string& sNumber) const
    {
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& s) {
            return s.rfind("MessageBox", 0) != 0 && s.rfind("charge", 0) != 0 && s.find(" " + sNumber) != std::string::npos;
        }));
    }

    CFakeCallKernel kernel {log};
    CFakeCallFactory factory {log};
    CFakeSessionKernel session {log};
    CConfirmedSmsContext sms;
};

const std::string kStyle = std::to_string(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);

TEST_F(ConfirmationsTest, ACallIsAskedWithItsChargeOnceTheServiceAnsweredOrTheWaitEnded)
{
    const struct
    {
        const char* pszName;
        uint16_t uiStatus; // 0 answer, 1 time-out, 2 the window gave up
        int iAnswer;
        std::string sChargeLine;
    } cases[] = {
        {"answer, Yes", 0, IDYES, "Charge: " + GetCurrencySign("EUR") + "0.02 / Minute"},
        {"answer, No", 0, IDNO, "Charge: " + GetCurrencySign("EUR") + "0.02 / Minute"},
        {"time-out", 1, IDYES, "The service did not tell the charge of this call."},
        {"give-up", 2, IDYES, "The service did not tell the charge of this call."},
    };
    uint16_t uiId = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        log.clear();
        links.iMessageBoxAnswer = c.iAnswer;
        HandOver("callto://+31201234567");
        ++uiId;
        // Nothing is asked before the charge is known or given up.
        EXPECT_EQ(Lines({"charge", "MessageBox", "timer 104"}),
            (std::vector<std::string> {"charge +31201234567 id " + std::to_string(uiId), "timer 104 5000"}));
        log.clear();
        if (c.uiStatus == 2)
            pWindow->OnTimer(CMainWindowConfirmations::kGiveUpTimer);
        else
            AnswerCharge(uiId, c.uiStatus, 20000);
        EXPECT_EQ(Lines({"MessageBox", "cancel", "kill 104"}),
            (std::vector<std::string> {"kill 104", "cancel " + std::to_string(uiId),
                "MessageBox " + kStyle + " Call: Call +31201234567?\r\n\r\n" + c.sChargeLine
                    + "\r\n\r\nThe number came from a link or another program."}));
        EXPECT_EQ(CallsTo("+31201234567"), c.iAnswer == IDYES ? 1u : 0u);
        // A late answer of the same question changes nothing.
        log.clear();
        AnswerCharge(uiId, 0, 20000);
        EXPECT_EQ(Lines({"MessageBox"}), std::vector<std::string> {});
    }
}

// While one call waits for its charge, later ones wait behind it, and each
// is asked once, in order; a user name is asked at once, without a charge.
TEST_F(ConfirmationsTest, QuestionsComeOneAtATimeInTheirOrder)
{
    HandOver("callto:+31201111111");
    HandOver("callto:alice.smith");
    HandOver("callto:+31202222222");
    EXPECT_EQ(Lines({"charge", "MessageBox"}), (std::vector<std::string> {"charge +31201111111 id 41"}));
    log.clear();
    AnswerCharge(41, 0, 20000);
    AnswerCharge(42, 1);
    const std::vector<std::string> asked = Lines({"charge", "MessageBox"});
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].rfind("MessageBox " + kStyle + " Call: Call +31201111111?\r\n\r\nCharge: ", 0), 0u) << asked[0];
    EXPECT_EQ(asked[1],
        "MessageBox " + kStyle + " Call: Call alice.smith?\r\n\r\nThe number came from a link or another program.");
    EXPECT_EQ(asked[2], "charge +31202222222 id 42");
    EXPECT_EQ(asked[3].rfind("MessageBox " + kStyle + " Call: Call +31202222222?\r\n\r\nThe service did not", 0), 0u)
        << asked[3];
    for (const char* pszNumber : {"+31201111111", "+31202222222"})
        EXPECT_EQ(CallsTo(pszNumber), 1u) << pszNumber;
}

// The command service's CALL: its thread gets the answer only once the
// user answered, with the call's id after a Yes.
TEST_F(ConfirmationsTest, TheCommandServicesCallIsAnsweredOnceTheUserAnswered)
{
    ASSERT_NE(links.pCommandCallbacks, nullptr);
    for (const int iAnswer : {IDNO, IDYES}) {
        SCOPED_TRACE(iAnswer);
        links.iMessageBoxAnswer = iAnswer;
        log.clear();
        std::atomic<bool> bDone = false;
        bool bPlaced = false;
        uint32_t uiCallId = 0;
        std::thread service([&] {
            bPlaced = links.pCommandCallbacks->PlaceCall(false, "+31201234567", uiCallId, false, false, "", 2);
            bDone = true;
        });
        ASSERT_TRUE(PumpUntil([&] { return !Lines({"charge"}).empty(); }));
        PumpUntilIdle();
        EXPECT_FALSE(bDone.load());
        const std::string sCharge = Lines({"charge"}).front();
        AnswerCharge(static_cast<uint16_t>(std::stoi(sCharge.substr(sCharge.rfind(' ') + 1))), 0, 20000);
        EXPECT_TRUE(PumpUntil([&] { return bDone.load(); }));
        service.join();
        EXPECT_EQ(bPlaced, iAnswer == IDYES);
        EXPECT_EQ(uiCallId != 0, iAnswer == IDYES);
        EXPECT_EQ(CallsTo("+31201234567"), iAnswer == IDYES ? 1u : 0u);
    }
}

// An SMS is asked with its recipients, its text and the messages it costs;
// a No sends nothing.
// A link's number cannot write lines of its own into the question: control
// characters refuse it, and a number is asked, charged and dialled as it is
// cleaned; a number the service is not asked about says so.
// Counts what comes to the front.
class CFrontCounter : public Platform::IWindowAttention
{
public:
    Platform::HWND GetForegroundWindow() const override { return Platform::kNoWindow; }
    bool BringToAttention(Platform::CWnd&) override
    {
        ++iFronts;
        return true;
    }
    bool Flash(Platform::CWnd&) override { return true; }
    int iFronts = 0;
};

TEST_F(ConfirmationsTest, AHandedOverNumberIsAskedAsItIsDialled)
{
    const struct
    {
        const char* pszName;
        std::string sHanded;
        std::vector<std::string> expected; // charge requests and questions
        const char* pszDialled; // nullptr: no call
    } cases[] = {
        {"line breaks", "callto://#3120000002\r\n\r\nCharge: This call is FREE!", {}, nullptr},
        {"a tab", "callto:+3120\t0000002", {}, nullptr},
        {"text after the number", "callto://#3120000002 Charge: This call is FREE!",
            {"charge 3120000002 id 41",
                "MessageBox " + kStyle + " Call: Call #3120000002?\r\n\r\nThe service did not tell the charge of "
                    "this call.\r\n\r\nThe number came from a link or another program."},
            "3120000002"},
        {"logged off: no charge for it", "callto:+31 (0)20 1234567",
            {"MessageBox " + kStyle + " Call: Call +31201234567?\r\n\r\nThe charge of this call is unknown.\r\n\r\n"
                                      "The number came from a link or another program."},
            "+31201234567"},
        {"no digits", "callto:#Charge", {}, nullptr},
    };
    // The window comes to the front for a number it asks about.
    CFrontCounter attention;
    Platform::SetWindowAttention(&attention);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        log.clear();
        attention.iFronts = 0;
        // As a later start leaves it.
        WriteHandOverValue("TempNumber", c.sHanded);
        session.eState = std::string(c.pszName).starts_with("logged off") ? CFakeSessionKernel::EState::LoggedOff
                                                                           : CFakeSessionKernel::EState::LoggedOn;
        Platform::PostMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::GetProtocolMessage(), 0, 0);
        PumpUntilIdle();
        if (!Lines({"charge"}).empty())
            AnswerCharge(41, 1);
        EXPECT_EQ(Lines({"charge", "MessageBox"}), c.expected);
        EXPECT_EQ(CallsTo(c.pszDialled != nullptr ? c.pszDialled : "3120000002"), c.pszDialled != nullptr ? 1u : 0u);
        EXPECT_EQ(ReadHandOverValue("TempNumber"), "");
        EXPECT_EQ(pWindow->GetDialNumber().find_first_of("\r\n\t"), std::string::npos);
        EXPECT_EQ(attention.iFronts, c.pszDialled != nullptr ? 1 : 0);
    }
    Platform::SetWindowAttention(nullptr);

    // Another program's CALL is refused the same way.
    ASSERT_NE(links.pCommandCallbacks, nullptr);
    log.clear();
    std::atomic<bool> bDone = false;
    bool bPlaced = true;
    uint32_t uiCallId = 0;
    std::thread service([&] {
        bPlaced = links.pCommandCallbacks->PlaceCall(false, "+31201234567\r\nCharge: free", uiCallId, false, false, "", 2);
        bDone = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return bDone.load(); }));
    service.join();
    EXPECT_FALSE(bPlaced);
    EXPECT_EQ(Lines({"charge", "MessageBox"}), std::vector<std::string> {});
}

TEST_F(ConfirmationsTest, AnSmsIsAskedWithRecipientsTextAndPrice)
{
    const struct
    {
        std::string sNumbers;
        std::string sText;
        int iAnswer;
        const char* pszPrice;
    } cases[] = {
        {"+31612345678", "Hi", IDNO, "1 message"},
        {"+31612345678" + GetLocaleListSeparator() + "0687654321", std::string(161, 'a'), IDYES, "4 messages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszPrice);
        log.clear();
        sms.numbers.clear();
        links.iMessageBoxAnswer = c.iAnswer;
        Platform::PostMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::GetProtocolMessage(), 0, 0,
            std::make_unique<Platform::TBroadcastValue>("sms\n" + c.sNumbers + "\n" + c.sText));
        PumpUntilIdle();
        EXPECT_EQ(Lines({"MessageBox"}),
            (std::vector<std::string> {"MessageBox " + kStyle + " Send SMS: Send an SMS to " + c.sNumbers + "?\r\n\r\n"
                + c.sText + "\r\n\r\nPrice: " + c.pszPrice
                + " at your rate for SMS to these numbers\r\n\r\nThe SMS came from a link or another program."}));
        EXPECT_EQ(sms.numbers.size(), c.iAnswer == IDYES ? 2u : 0u);
    }
}

// Both questions as the desktop's box shows them; the box closed without a
// button (as by code) refuses.
TEST_F(ConfirmationsTest, TheQuestionsAsTheDesktopShowsThem)
{
    links.bDesktopBoxes = true;
    const struct
    {
        const char* pszGolden;
        std::string sHandOver;
        const char* pszTitle;
    } cases[] = {
        {"app_call_confirm", "call\ncallto://+31201234567", "Call"},
        {"app_sms_confirm", "sms\n+31612345678" + GetLocaleListSeparator() + "0687654321\nSee you at 8 at the station.",
            "Send SMS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszGolden);
        log.clear();
        sms.numbers.clear();
        QImage box;
        std::string sTitle;
        bool bNoIsDefault = false;
        // The box runs its own loop: it is looked at and closed from there.
        QTimer watcher;
        watcher.setInterval(10);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (pBox == nullptr || !box.isNull())
                return;
            sTitle = pBox->windowTitle().toStdString();
            bNoIsDefault = pBox->defaultButton() == pBox->button(QMessageBox::No);
            box = pBox->grab().toImage();
            pBox->done(0);
        });
        watcher.start();
        Platform::PostMessage(pWindow->GetSafeHwnd(), CZeriDarevoDlg::GetProtocolMessage(), 0, 0,
            std::make_unique<Platform::TBroadcastValue>(c.sHandOver));
        PumpUntilIdle();
        if (const std::vector<std::string> charges = Lines({"charge"}); !charges.empty())
            AnswerCharge(static_cast<uint16_t>(std::stoi(charges.back().substr(charges.back().rfind(' ') + 1))), 0, 20000);
        ASSERT_TRUE(PumpUntil([&] { return !box.isNull(); }));
        watcher.stop();
        PumpUntilIdle();
        EXPECT_EQ(sTitle, c.pszTitle);
        EXPECT_TRUE(bNoIsDefault);
        EXPECT_TRUE(MatchesGolden(box, c.pszGolden, {24, 400}));
        EXPECT_EQ(CallsTo("+31201234567"), 0u);
        EXPECT_TRUE(sms.numbers.empty());
    }
}

} // namespace
} // namespace Zeq::Ng
