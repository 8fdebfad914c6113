#pragma once
// The owner of a call id: a call (kind 1), a peer-to-peer session (kind 2)
// or a click-to-call (kind 3). The kernel finds owners by call id through
// the engine and routes to them through these entries; an owner overrides
// those it takes, the others ignore what arrives. Called under the
// framework lock.
#include <cstdint>

#include "client/calls/p2p/P2PTypes.h"
#include "util/TimerBase.h"

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

class CP2PReference : public CTimerBase
{
public:
    enum EKind : int32_t {
        kindCall = 1,
        kindSession = 2,
        kindClick2Call = 3,
    };

    explicit CP2PReference(int32_t iKind, CTimerService& service = CTimerService::GetInstance())
        : CTimerBase(service)
        , m_iKind(iKind)
    {
    }

    int32_t GetKind() const { return m_iKind; }
    int32_t GetCallId() const { return m_iCallId; } // -1 while none
    void SetCallId(int32_t iCallId) { m_iCallId = iCallId; }

    // A V2 signaling message for this owner, from its flag byte on.
    virtual void OnMessage(const uint8_t*, uint32_t) {}
    // A decoded message the kernel routed to this owner by its call id.
    virtual void OnServerMessage(CVoipSignalingMessageV2&) {}
    // A media payload of the peer.
    virtual void OnData(const uint8_t*, uint32_t, uint32_t /*codec*/, uint16_t /*sequence*/) {}
    // A keep-alive packet of the peer on a direct, reachable path.
    virtual void OnKeepAlive(const uint8_t*, uint32_t) {}
    // The segmentation connection of the id closed with a reason.
    virtual void OnLinkClosed(uint32_t) {}
    // A set-up record (message, media) or the probing give-up (TIMEOUT).
    virtual void OnSetupData(uint32_t, const MediaInfo&) {}
    // The kernel hangs up everything (a log-off gives 22 and false): a call
    // hangs up, a session ends, a click-to-call ends with the reason when
    // bEndClick2Calls, else as on a log-off.
    virtual void OnHangupAll(uint32_t /*reason*/, bool /*bEndClick2Calls*/) {}
    // Whether the owner still has something going on (calls in progress keep the kernel from idling).
    virtual bool IsActive() const { return false; }

protected:
    ~CP2PReference() = default;

private:
    const int32_t m_iKind;
    int32_t m_iCallId = -1;
};

} // namespace Zeq::Ng
