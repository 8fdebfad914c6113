#pragma once
// A data session between two clients (chat, contacts, pictures, files). It
// takes a call id in the P2P engine, agrees on the media path and a session
// key with the peer through V2 messages 301 (set-up request), 302
// (response), 305 (end) and 310 (data), then carries 310 messages straight
// to the peer once keep-alives confirm the path, through the server before.
// Progress goes to an owner window as notifications and to listeners.
//
// Every entry runs under the framework lock (it takes it, or the kernel,
// the engine or the timer service call it with the lock held). The session
// destroys itself when its cleanup timer fires in Ended; nobody touches it
// after notification 7.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/calls/p2p/P2PReference.h"
#include "platform/winmsg/WindowMessages.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/CryptoSession.h"

namespace Zeq::Ng {

class P2PEngine;

// What a session needs of the kernel and the engine.
class IP2PSessionHost
{
public:
    virtual P2PEngine& GetEngine() = 0;
    // Gives the call id back through the kernel's call access.
    virtual void ReleaseCallId(int32_t iCallId) = 0;
    // The header's session value.
    virtual int32_t GetSessionValue() = 0;
    virtual std::string GetOwnUserName() = 0;
    virtual std::string GetOwnDisplayText() = 0;
    // The contact store's display name of a user, empty when unknown.
    virtual std::string LookupDisplayName(const std::string& sUser) = 0;
    // The own IPv4 address for the media description, empty when none.
    virtual std::string GetLocalAddress() = 0;
    // The program's product version; false when it cannot be read.
    virtual bool GetProductVersion(int32_t& iMajor, int32_t& iMinor, int32_t& iBuild) = 0;

protected:
    ~IP2PSessionHost() = default;
};

class CP2PSession final : public CP2PReference
{
public:
    enum EState : uint32_t {
        stIdle = 0,
        stOutgoing = 1,
        stIncoming = 2,
        stConnected = 3,
        stActive = 4,
        stDirectTimedOut = 5,
        stLocalEnding = 6,
        stEnded = 7,
    };
    enum EEvent : uint32_t {
        evtReject = 2,
        evtNatReady = 3,
        evtNatFailed = 4,
        evtSetupResponse = 5,
        evtKeepAlive = 6,
        evtEndRequest = 7,
        evtPeerEnd = 8,
        evtUnused = 9,
        evtAcceptRequest = 11,
        evtSessionData = 12,
        evtLinkClosed = 13,
        evtCleanupTimer = 14,
        evtConnectTimeout = 15,
        evtLocalEndTimeout = 16,
        evtTestMessageTimeout = 17,
        evtDirectTimeout = 18,
    };
    // Notification codes (wParam).
    enum ENotification : uint32_t {
        ntfPrepared = 1,
        ntfEnded = 2,
        ntfConnected = 3,
        ntfActive = 4,
        ntfDirectTimedOut = 5,
        ntfFailed = 6,
        ntfReleased = 7,
        ntfData = 100,
        ntfDataKind3Or7 = 101,
        ntfUserInfo = 102,
        ntfOther = 103,
    };
    enum ESide : uint32_t {
        sideHere = 4,
        sidePeer = 5,
    };
    static constexpr uint32_t kConnectTimeoutMs = 5000;
    static constexpr uint32_t kTestMessageTimeoutMs = 5000;
    static constexpr uint32_t kLocalEndTimeoutMs = 5000;
    static constexpr uint32_t kProbeArgument = 5000;
    static constexpr const char* kKeyContainer = "S6K OakhOjhgme";
    static constexpr uint32_t kKeyBlobCapacity = 100;

    // What the owner window receives with a notification.
    struct TNotification : Platform::TPayload
    {
        int32_t iCallId = -1;
        uint32_t uiSessionKind = 0;
        std::unique_ptr<CVoipSignalingMessageV2> pMessage;
    };
    using TStateListener = void (*)(void* pObject, int32_t iCallId, uint32_t uiOld, uint32_t uiNew);
    using TMessageListener = void (*)(void* pObject, int32_t iCallId, const CVoipSignalingMessageV2& message);

    CP2PSession(IP2PSessionHost& host, Platform::HWND hWnd, Platform::UINT uiMsg,
        CTimerService& timers = CTimerService::GetInstance());
    ~CP2PSession();

    bool StartOutbound(uint32_t uiSessionKind, const std::string& sPeerUser, const std::string& sPeerDisplayName,
        int32_t& iCallId, uint32_t uiCleanupMs);
    bool StartInbound(const CVoipSignalingMessageV2& request, int32_t iGiveUpMs);
    // Answers a set-up with a refusal without taking a call id; false.
    bool RefuseInbound(const CVoipSignalingMessageV2& request, uint32_t uiReason);
    void Accept(uint32_t uiCleanupMs);
    void Reject(uint32_t uiReason, uint32_t uiCleanupMs);
    void End(uint32_t uiReason);

    uint32_t GetState() const { return m_uiState; }
    bool IsActive() const override { return m_uiState >= stConnected && m_uiState <= stDirectTimedOut; }
    void GetEndInfo(uint32_t& uiReason, uint32_t& uiSide) const
    {
        uiReason = m_uiEndReason;
        uiSide = m_uiEndSide;
    }
    uint32_t GetSessionKind() const { return m_uiSessionKind; }
    const std::string& GetPeerUser() const { return m_sPeerUser; }
    const std::string& GetPeerDisplayName() const { return m_sPeerDisplayName; }
    bool IsOutgoing() const { return m_bOutgoing; }
    bool IsViaServer() const { return m_bViaServer; }
    void ReleaseLink();

    void AddStateListener(TStateListener listener, void* pObject);
    void RemoveStateListener(TStateListener listener, void* pObject);
    void AddMessageListener(TMessageListener listener, void* pObject);
    void RemoveMessageListener(TMessageListener listener, void* pObject);
    void SetMinimumPeerVersion(int32_t iMajor, int32_t iMinor, int32_t iBuild, int32_t iRevision);

    // Header, identity and call id filled, then sent; true when the engine took it.
    bool SendMessage(CVoipSignalingMessageV2& message);

    // From the kernel and the engine.
    void OnServerMessage(CVoipSignalingMessageV2& message) override;
    void OnSetupData(uint32_t uiMessage, const MediaInfo& media) override;
    void OnKeepAlive(const uint8_t* pData, uint32_t uiLength) override;
    void OnLinkClosed(uint32_t uiReason) override;
    void OnHangupAll(uint32_t uiReason, bool) override { End(uiReason); }

    void OnTimer(uintptr_t uiKey) override;
    std::string GetTimerName(uintptr_t uiKey) const override;

private:
    void TakePeer(const CVoipSignalingMessageV2& request);
    void Raise(uint32_t uiEvent);
    void SetState(uint32_t uiState);
    void Notify(uint32_t uiCode, const CVoipSignalingMessageV2* pMessage);
    void EndHere(uint32_t uiReason, uint32_t uiState);
    bool VersionTest(const CVoipSignalingMessageV2& message);
    void FillOwnMedia(MediaInfo& media);
    void AddCommonElements(CVoipSignalingMessageV2& message);
    bool SendSetupRequest(const MediaInfo& media);
    bool SendResponse(bool bAccept, uint32_t uiReason);
    bool SendEnd(uint32_t uiReason);
    void OnSetupResponse(const CVoipSignalingMessageV2& response);
    bool GiveMediaToEngine(const CVoipSignalingMessageV2& response);
    void StartKeepAlive();

    IP2PSessionHost& m_host;
    std::vector<std::pair<TStateListener, void*>> m_stateListeners;
    std::vector<std::pair<TMessageListener, void*>> m_messageListeners;
    uint32_t m_uiCleanupSession = 0;
    uint32_t m_uiConnectTimeout = kConnectTimeoutMs;
    uint32_t m_uiTestMessageTimeout = kTestMessageTimeoutMs;
    uint32_t m_uiLocalEndTimeout = kLocalEndTimeoutMs;
    uint32_t m_uiState = stIdle;
    uint32_t m_uiSessionKind = 0;
    std::string m_sPeerUser;
    std::string m_sPeerDisplayName;
    bool m_bPeerIdentityKnown = false;
    uint32_t m_auiPeerIdentity[2] = {};
    int32_t m_iPeerCallId = -1;
    bool m_bOutgoing = false;
    MediaInfo m_ownMedia;
    Platform::HWND m_hWnd;
    Platform::UINT m_uiMsg;
    bool m_bPeerVersionKnown = false;
    int32_t m_aiPeerVersion[4] = {};
    bool m_bMinimumSet = false;
    int32_t m_aiMinimum[4] = {};
    uint32_t m_uiEndSide = 0;
    uint32_t m_uiEndReason = 0;
    bool m_bMediaSet = false;
    bool m_bKeepAliveSeen = false;
    const CVoipSignalingMessageV2* m_pCurrent = nullptr;
    const MediaInfo* m_pNatMedia = nullptr;
    uint32_t m_uiReasonArgument = 0;
    bool m_bCurrentNotified = false;
    bool m_bViaServer = false;
    int32_t m_iSequence = 0;
    CCryptoSession m_cipher;
    uint8_t m_keyBlob[kKeyBlobCapacity] = {};
    uint32_t m_uiKeyBlobLength = 0;
};

} // namespace Zeq::Ng
