#pragma once
// One file sent to or received from a peer over an active P2P session:
// offer (319) with name and size, the peer's answer (320) within 30 s, then
// blocks of up to 8192 bytes (322), each acknowledged (323) before the next;
// either side may cancel (321). The receiver writes into a private temporary
// file and moves it onto the chosen path at the end. Progress goes to the
// owner through a callback.
//
// Every entry runs under the framework lock (it takes it, or the session's
// listeners and the timer service call it with the lock held).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/core/TimersV2.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

class CP2PSession;

class CP2PFileTransfer final : public TimersV2::ITimers
{
public:
    enum EState : uint32_t {
        stIdle = 0,
        stOffered = 1,
        stOfferReceived = 2,
        stSending = 3,
        stReceiving = 4,
        stFinished = 5,
    };
    enum ENotification : uint32_t {
        ntfProgress = 0,
        ntfOffer = 1,
        ntfFailed = 2,
        ntfCompleted = 3,
    };
    static constexpr uint32_t kBlockBytes = 8192;
    static constexpr uint32_t kAcceptTimeoutMs = 30000;
    static constexpr uint16_t kRefusalResult = 45;
    static constexpr uint16_t kRefusalCause = 24;

    // What an incoming offer tells the owner (notification 1).
    struct TOffer
    {
        std::string sFileName;
        uint32_t uiSize = 0;
    };
    // (owner, code, data): data is a TOffer for notification 1, else nullptr.
    using TNotify = void (*)(void* pOwner, uint32_t uiCode, const void* pData);
    // The session of a call id, nullptr when there is none.
    using TSessionLookup = std::function<CP2PSession*(int32_t iCallId)>;

    CP2PFileTransfer(TNotify notify, void* pOwner, TSessionLookup lookup,
        TimersV2::Timers& timers = TimersV2::_Private::TimersImplementation::GetInstance());
    ~CP2PFileTransfer();
    CP2PFileTransfer(const CP2PFileTransfer&) = delete;
    CP2PFileTransfer& operator=(const CP2PFileTransfer&) = delete;

    void StartSend(int32_t iCallId, const std::string& sPath);
    void OnOffer(int32_t iCallId, const CVoipSignalingMessageV2& offer);
    void Accept(const std::string& sTargetPath);
    void Reject();
    void Cancel();

    uint32_t GetState() const { return m_uiState; }
    const std::string& GetFileName() const { return m_sFileName; }
    uint32_t GetTransferred() const { return m_uiTransferred; }
    int32_t GetTransferId() const { return m_iTransferId; }

    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

private:
    enum EEvent : uint32_t {
        evtStartSend = 0,
        evtCancel = 1,
        evtRejectOffer = 2,
        evtAcceptOffer = 3,
        evtOffer = 4,
        evtAccepted = 5,
        evtRefused = 6,
        evtPeerCancel = 7,
        evtBlock = 8,
        evtBlockAck = 9,
        evtSessionGone = 10,
        evtAcceptTimeout = 11,
    };

    void Raise(uint32_t uiEvent);
    bool BeginSend();
    bool TakeOffer();
    void Finish(uint32_t uiCode);
    bool Send(uint32_t uiType, const std::function<void(CVoipSignalingMessageV2&)>& fill = {});
    void SendRefusal();
    void SendNextBlock();
    void ReceiveBlock();
    bool CreateTemporaryFile();
    bool MoveToTarget();
    void CloseFile();
    void KillAcceptTimer();
    CP2PSession* Session() const { return m_lookup(m_iCallId); }
    void AddListeners();
    void RemoveListeners();
    static void OnSessionState(void* pObject, int32_t iCallId, uint32_t uiOld, uint32_t uiNew);
    static void OnSessionMessage(void* pObject, int32_t iCallId, const CVoipSignalingMessageV2& message);

    TNotify m_notify;
    void* m_pOwner;
    TSessionLookup m_lookup;
    TimersV2::Timers& m_timers;
    TimersV2::TimerHandle m_hAcceptTimer = 0;
    const CVoipSignalingMessageV2* m_pCurrent = nullptr;
    uint32_t m_uiState = stIdle;
    int32_t m_iCallId = -1;
    std::string m_sPath;
    std::string m_sFileName;
    std::string m_sTemporaryPath;
    int m_fd = -1;
    uint32_t m_uiSize = 0;
    uint32_t m_uiTransferred = 0;
    std::vector<uint8_t> m_block;
    bool m_bSender = false;
    int32_t m_iTransferId = 0;
    bool m_bListening = false;
};

} // namespace Zeq::Ng
