#pragma once
// Calls and SMS that come from outside the window (a link, a later start,
// another program through the command service) wait for the user's Yes: a
// web page or a program could otherwise spend the user's credit. They are
// asked one at a time, in the order they came. A call to a number is asked
// with its charge, once the service answered, the request timed out or the
// window gave up waiting for it, so the window never stops on the service;
// an SMS is asked with its recipients, text and the messages it costs. No
// is the default answer. UI thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/ui/UiTypes.h"
#include "platform/winmsg/WindowMessages.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

class CZeriDarevoDlg;

class CMainWindowConfirmations
{
public:
    // The window's own bound on the wait for the charge.
    static constexpr Platform::UINT_PTR kGiveUpTimer = 104;
    static constexpr Platform::UINT kGiveUpMs = 5000;

    // Told once whether the call started, with its id.
    using TCallDone = std::function<void(bool bStarted, uint32_t uiCallId)>;
    struct TCall
    {
        int32_t iKind = 0; // as CCallControl::TCallRequest
        std::string sDestination;
        bool bQuiet = false;
        bool bSkipSetupCheck = false;
        bool bClick2Call = false;
        TCallDone done;
    };
    struct TSms
    {
        // Separated by the locale's list separator, as SendSms splits them.
        std::string sNumbers;
        std::string sCallerId;
        std::string sText;
    };

    explicit CMainWindowConfirmations(CZeriDarevoDlg& window);
    // Calls still waiting are told they did not start.
    ~CMainWindowConfirmations();
    CMainWindowConfirmations(const CMainWindowConfirmations&) = delete;
    CMainWindowConfirmations& operator=(const CMainWindowConfirmations&) = delete;

    void Ask(TCall call);
    void Ask(TSms sms);
    // A charge answer (status 0) or time-out (1); false when the query is
    // not the one this waits for.
    bool OnChargeAnswer(uint16_t uiQueryId, uint16_t uiStatus, const CVoipSignalingMessageV2* pAnswer);
    void OnGiveUpTimer();

private:
    struct TRequest
    {
        bool bSms = false;
        TCall call;
        TSms sms;
        bool bChargeAsked = false;
    };
    // Puts the waiting questions in order until one waits for its charge.
    void Next();
    void StopWaiting();
    void Put(TRequest& request);
    std::string CallQuestion(const TRequest& request) const;
    std::string SmsQuestion(const TSms& sms) const;

    CZeriDarevoDlg& m_window;
    std::deque<TRequest> m_waiting;
    // A question is open; what comes meanwhile waits its turn.
    bool m_bAsking = false;
    uint16_t m_uiChargeQuery = 0;
    bool m_bWaitingForCharge = false;
    // The charge text of the call in front; empty when the service gave none.
    std::string m_sCharge;
};

} // namespace Zeq::Ng
