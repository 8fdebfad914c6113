#pragma once
// A call that the service sets up between two telephone numbers for the
// user: it calls the A side, and once that answers, the B side, and joins
// them. No audio passes through the client; the object asks for the
// session, follows the server's progress messages (312 to 317), tells its
// owner window of every step, can end the session and keeps the record the
// history writes. The main window makes one per request and deletes it
// through the kernel after msgClick2CallCleanup; objects made without a
// window are history records only.
//
// Every entry takes the framework lock (re-entrant) or is called with it
// held (kernel routing, timer service).
#include <cstdint>
#include <ctime>
#include <string>

#include "client/calls/p2p/P2PReference.h"
#include "client/stores/HistoryFile.h"
#include "platform/winmsg/WindowMessages.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

class CCallRequests;

// What a click-to-call needs of the kernel and the P2P engine.
class IClick2CallHost
{
public:
    virtual bool IsLoggedOn() = 0;
    // Registers the owner under a free call id of the engine; -1 when none is free.
    virtual int32_t AllocateClick2CallId(CP2PReference& owner) = 0;
    // The start request and the session end go through these builders.
    virtual CCallRequests& Requests() = 0;
    virtual void IncrementUsage(int32_t iCounter) = 0;
    virtual bool IsAutoPhonebookEnabled() = 0;

protected:
    ~IClick2CallHost() = default;
};

class CClick2Call final : public CP2PReference, public IHistoryRecord
{
public:
    enum EState : int32_t {
        stNull = 0,
        stFinal = 1,
        stStarting = 2,
        stASideDialing = 3,
        stASideRinging = 4,
        stASideConnected = 5,
        stBSideDialing = 6,
        stBSideRinging = 7,
        stConnected = 8,
    };
    enum EEvent : int32_t {
        evtStart = 0,
        evtASideDialing = 2,
        evtASideRinging = 3,
        evtASideConnected = 4,
        evtBSideDialing = 5,
        evtBSideRinging = 6,
        evtBSideConnected = 7,
        evtLocalEnd = 8,
        evtLogoff = 9,
        evtRemoteEnd = 10,
        evtCleanup = 11,
        evtDuration = 12,
        evtLinkClosed = 13,
        evtResponseTimeout = 14,
    };
    enum ETimer : uint32_t {
        tmResponseExpected = 0,
        tmCleanup = 1,
        tmDuration = 2,
        tmAutoAddContact = 3,
        kTimerCount = 4,
    };
    // wParam of the owner window's messages.
    enum EUiMessage : uint32_t {
        msgClick2CallAddToUI = 0,
        msgClick2CallAppendToHistory = 2,
        msgClick2CallConnecting = 3,
        msgClick2CallASideConnected = 4,
        msgClick2CallConnected = 5,
        msgClick2CallFailed = 6,
        msgClick2CallCleanup = 7,
        msgClick2CallUpdate = 8,
        msgClick2CallEnded = 9,
        msgClick2CallOptAddContact = 10,
        msgClick2CallDestinationNotFree = 11,
        msgClick2CallBalanceTooLow = 12,
        msgClick2CallFreeTimeLimitReached = 13,
        msgClick2CallTestTimeLimitReached = 14,
        msgClick2CallOtherPartyNotFound = 15,
        msgClick2CallMaxFreeTrialCallsReached = 16,
        msgClick2CallNoCreditsToStart = 17,
        msgClick2CallNoCreditsToComplete = 18,
    };
    // The usage counter of connected click-to-calls.
    static constexpr int32_t kUsageConnClick2Call = 12;

    // The payload of the messages that carry a text.
    struct TTextPayload : Platform::TPayload
    {
        std::string sText;
    };

    // A history record.
    explicit CClick2Call(CTimerService& timers = CTimerService::GetInstance());
    // A live session reporting to the window.
    CClick2Call(IClick2CallHost& host, Platform::HWND hOwnerWnd, Platform::UINT uiUiMessage,
        CTimerService& timers = CTimerService::GetInstance());
    // Kills every timer of the object, so none fires after it is gone.
    ~CClick2Call() override;

    // False when not logged on (end cause 22 here, nothing sent) or when no
    // call id was free (nothing sent, no timer); the call id or -1 goes to
    // piCallId when given.
    bool Start(const std::string& sASide, const std::string& sBSide, int32_t iCountry, int32_t* piCallId,
        bool bDestinationIsContact);
    void End(int32_t iEndCause);
    void EndOnLogoff();
    void StartAutoAddContactTimer(uint32_t uiIntervalMs);
    // The machine; the caller holds the framework lock.
    void HandleEvent(int32_t iEvent, const CVoipSignalingMessageV2* pMessage = nullptr);

    // From the kernel.
    void OnServerMessage(CVoipSignalingMessageV2& message) override;
    void OnHangupAll(uint32_t uiReason, bool bEndClick2Calls) override
    {
        if (bEndClick2Calls)
            End(static_cast<int32_t>(uiReason));
        else
            EndOnLogoff();
    }
    void OnTimer(uintptr_t uiKey) override;
    std::string GetTimerName(uintptr_t uiKey) const override;

    void GetNumbers(std::string& sASide, std::string& sBSide) const;
    int32_t GetState() const;
    int32_t GetEndCause() const;
    int32_t GetEndLocation() const;
    const std::string& GetEndCauseString() const { return m_sEndCauseString; }
    int64_t GetStartTime() const { return m_tCallStart; }
    uint32_t GetDuration() const { return m_uiDuration; }
    bool IsActive() const override;
    std::string GetStatusText() const;
    std::string GetEndCauseText() const;
    // False, sText untouched, when there is no connected time.
    bool GetDurationText(std::string& sText);
    // tNow gives "today" for the day names.
    std::string GetStartTimeText(bool bTimeOnly, std::time_t tNow) const;
    // Both sides' charges; false, sText untouched, without charge
    // information or outside A-side dialing to Connected.
    bool GetRateText(std::string& sText) const;
    // The record fields of another click-to-call; the caller holds the lock.
    void CopyRecord(const CClick2Call& other);

    // The history record.
    bool Read(CHistoryReader& reader) override;
    void Write(CHistoryWriter& writer) const override;
    int64_t GetTime() const override { return m_tCallStart; }

    static const char* GetStateName(int32_t iState);
    static const char* GetEventName(int32_t iEvent);
    static const char* GetUiMessageName(uint32_t uiCode);

private:
    void SetState(int32_t iState);
    void SetEndCause(int32_t iCause, int32_t iLocation, const std::string& sText);
    void LocalEnd();
    // The server's end; iLocation -1 takes the message's location.
    void RemoteEnd(const CVoipSignalingMessageV2* pMessage, int32_t iLocation);
    void TakeCharges(const CVoipSignalingMessageV2* pMessage);
    void SendStartRequest();
    bool Notify(uint32_t uiCode);
    bool NotifyText(uint32_t uiCode, const std::string& sText);
    uint32_t* Timer(ETimer eTimer) { return &m_auiTimers[eTimer]; }

    IClick2CallHost* m_pHost = nullptr;
    CTimerService& m_timers;
    uint32_t m_auiTimers[kTimerCount] = {30000, 5000, 500, 5000};
    Platform::HWND m_hOwnerWnd = Platform::kNoWindow;
    Platform::UINT m_uiUiMessage = 0;
    int32_t m_iCountry = 0;
    std::string m_sASideNumber;
    std::string m_sBSideNumber;
    bool m_bDestinationIsContact = false;
    bool m_bAppendedToHistory = false;
    int32_t m_eState = stNull;
    int32_t m_iRequestedEndCause = 0;
    int32_t m_iEndCause = 0;
    std::string m_sEndCauseString;
    int32_t m_iEndLocation = 0;
    uint32_t m_uiDuration = 0;
    std::time_t m_tCallStart = 0;
    std::time_t m_tConnStart = 0;
    std::time_t m_tCallEnd = 0;
    uint32_t m_uiConnectTick = 0;
    uint32_t m_uiEndTick = 0;
    bool m_bHasChargeInfo = false;
    bool m_bFairUsePolicyExceeded = false;
    CVoipSignalingMessageV2::IEClickToCallChargeInfoV1 m_tChargeInfo {};
};

} // namespace Zeq::Ng
