/*
 * Queues calls and SMS from outside the window and puts each to the user as a Yes/No box before it
 * is started or sent. Both Ask overloads append to one queue, and Next works it off from the
 * front. A call to a number may first pause there for its charge; the answer or the give-up timer
 * then ends the pause and runs Next again. Two flags, one for an open box and one for a pending
 * charge, keep a second question from starting meanwhile.
 */
#include "ui/app/MainWindowConfirmations.h"

#include "platform/TextCodec.h"
#include "platform/ui/DesktopDialogs.h"
#include "ui/app/AccountRequests.h"
#include "ui/app/CallControl.h"
#include "ui/app/CommandServiceWords.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/AppTexts.h"
#include "util/EncodedSms.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

// No is the default: Return alone never places a paid call or SMS.
constexpr UINT kConfirmStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
constexpr uint16_t kStatusAnswer = 0;

// Blank entries don't count: with ";" as separator, "0611; ;0622" gives 2.
size_t CountRecipients(const std::string& sNumbers)
{
    CStringArray numbers;
    SplitString(sNumbers, GetLocaleListSeparator(), numbers);
    size_t uiCount = 0;
    for (const std::string& sNumber : numbers)
        uiCount += sNumber.find_first_not_of(" \t") != std::string::npos ? 1 : 0;
    return uiCount;
}

} // namespace

CMainWindowConfirmations::CMainWindowConfirmations(CZeriDarevoDlg& window)
    : m_window(window)
{
}

CMainWindowConfirmations::~CMainWindowConfirmations()
{
    // A caller may be blocked until its callback runs, so calls still queued are answered here; an
    // SMS has no callback.
    for (TRequest& request : m_waiting) {
        if (!request.bSms && request.call.done)
            request.call.done(false, 0);
    }
}

void CMainWindowConfirmations::Ask(TCall call)
{
    // What is asked is what is dialled.
    call.sDestination = CommandService::CleanOutsideCallTarget(call.sDestination);
    // A target that cleans to nothing is refused at once and never reaches the queue.
    if (call.sDestination.empty()) {
        if (call.done)
            call.done(false, 0);
        return;
    }
    TRequest request;
    request.call = std::move(call);
    m_waiting.push_back(std::move(request));
    Next();
}

void CMainWindowConfirmations::Ask(TSms sms)
{
    TRequest request;
    request.bSms = true;
    request.sms = std::move(sms);
    m_waiting.push_back(std::move(request));
    Next();
}

// While a box is open or a charge is pending, a call to this returns at once; the loop already
// running, or the end of the wait, picks up what was added.
void CMainWindowConfirmations::Next()
{
    while (!m_bAsking && !m_bWaitingForCharge && !m_waiting.empty()) {
        TRequest& front = m_waiting.front();
        if (!front.bSms && !front.bChargeAsked) {
            front.bChargeAsked = true;
            m_sCharge.clear();
            const std::string& sTarget = front.call.sDestination;
            // The charge is requested without a leading '#': "#3120000002" asks for 3120000002,
            // while the question and the call keep the '#'.
            if (CommandService::IsNumberTarget(sTarget)
                && m_window.RequestChargeOf(sTarget.substr(sTarget.starts_with('#') ? 1 : 0), m_uiChargeQuery)) {
                // The call stays at the front during the wait. Its bChargeAsked stays set, so the
                // next pass goes straight to the question instead of requesting again.
                m_bWaitingForCharge = true;
                m_window.StartTimer(kGiveUpTimer, kGiveUpMs);
                return;
            }
            // No request went out, so CallQuestion must not say that the service failed to tell.
            front.bChargeAsked = false;
        }
        // Taken out of the queue before the box opens, because the queue can grow while it is
        // open.
        TRequest request = std::move(front);
        m_waiting.pop_front();
        // The box runs its own loop: hand-overs and commands that come
        // meanwhile are queued behind this one.
        m_bAsking = true;
        Put(request);
        m_bAsking = false;
    }
}

bool CMainWindowConfirmations::OnChargeAnswer(
    uint16_t uiQueryId, uint16_t uiStatus, const CVoipSignalingMessageV2* pAnswer)
{
    // An answer that comes after the give-up, or for an earlier query, is turned away here.
    if (!m_bWaitingForCharge || uiQueryId != m_uiChargeQuery)
        return false;
    // On any other status m_sCharge stays empty, and the question says no charge was told.
    if (uiStatus == kStatusAnswer && pAnswer != nullptr)
        m_sCharge = CZeriDarevoDlg::ChargeTextOfAnswer(*pAnswer);
    // The wait must end before Next, whose loop does not run while it is pending.
    StopWaiting();
    Next();
    return true;
}

void CMainWindowConfirmations::OnGiveUpTimer()
{
    if (!m_bWaitingForCharge) {
        m_window.StopTimer(kGiveUpTimer);
        return;
    }
    StopWaiting();
    Next();
}

void CMainWindowConfirmations::StopWaiting()
{
    m_window.StopTimer(kGiveUpTimer);
    // Needs the query id, so it comes before the reset below.
    m_window.m_pAccountRequests->CancelRequest(m_uiChargeQuery);
    m_uiChargeQuery = 0;
    m_bWaitingForCharge = false;
}

std::string CMainWindowConfirmations::CallQuestion(const TRequest& request) const
{
    std::string sText = "Call " + request.call.sDestination + "?\r\n\r\n";
    if (request.bChargeAsked)
        sText += m_sCharge.empty() ? "The service did not tell the charge of this call.\r\n\r\n"
                                   : "Charge: " + m_sCharge + "\r\n\r\n";
    else if (CommandService::IsNumberTarget(request.call.sDestination))
        sText += "The charge of this call is unknown.\r\n\r\n";
    return sText + "The number came from a link or another program.";
}

std::string CMainWindowConfirmations::SmsQuestion(const TSms& sms) const
{
    CEncodedSms encoded;
    encoded.SetText(sms.sText);
    // Parts times recipients: 161 letters 'a' make 2 parts, so two numbers cost 4 messages.
    const size_t uiMessages = static_cast<size_t>(encoded.GetPartCount()) * CountRecipients(sms.sNumbers);
    // The service prices an SMS only once it is sent: the question names
    // what is charged.
    const std::string sPrice = std::to_string(uiMessages) + (uiMessages == 1 ? " message" : " messages")
        + " at your rate for SMS to these numbers";
    return "Send an SMS to " + sms.sNumbers + "?\r\n\r\n" + sms.sText + "\r\n\r\nPrice: " + sPrice
        + "\r\n\r\nThe SMS came from a link or another program.";
}

void CMainWindowConfirmations::Put(TRequest& request)
{
    if (request.bSms) {
        const TSms& sms = request.sms;
        if (m_window.m_links.ShowMessageBox(&m_window, SmsQuestion(sms), "Send SMS", kConfirmStyle) == IDYES)
            m_window.SendSms(sms.sNumbers, "", sms.sCallerId, Utf8ToUtf16(sms.sText), nullptr, nullptr);
        return;
    }
    TCall& call = request.call;
    bool bStarted = false;
    // Stays -1 unless StartCall fills it in; the callback then gets id 0.
    int32_t iCallId = -1;
    if (m_window.m_links.ShowMessageBox(&m_window, CallQuestion(request), "Call", kConfirmStyle) == IDYES) {
        CCallControl::TCallRequest start;
        start.iKind = call.iKind;
        start.sDestination = call.sDestination;
        start.bQuiet = call.bQuiet;
        start.piCallId = &iCallId;
        start.bSkipSetupCheck = call.bSkipSetupCheck;
        start.bClick2Call = call.bClick2Call;
        bStarted = m_window.GetCallControl().StartCall(start);
    }
    // Runs after a No as well, with false and 0.
    if (call.done)
        call.done(bStarted, bStarted && iCallId >= 0 ? static_cast<uint32_t>(iCallId) : 0);
}

} // namespace Zeq::Ng
