#pragma once
// Makes the sessions that peers set up: the kernel hands every type 301 with
// a session type other than a direct call to StartInboundSession. A peer
// user holds at most kMaxPerPeer of them at once; a further one is refused
// with reason 25, so one peer cannot take every call id.
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "client/kernel/ServerMessageHooks.h"
#include "framework/core/TimerService.h"

namespace Zeq::Ng {

class IP2PSessionHost;

class CP2PSessionFactory final : public IIncomingSessionFactory
{
public:
    static constexpr uint32_t kMaxPerPeer = 8;
    static constexpr int32_t kGiveUpMs = 2000;
    static constexpr uint32_t kRefusedReason = 25;

    CP2PSessionFactory(IP2PSessionHost& host, CTimerService& timers);

    bool StartInboundSession(CVoipSignalingMessageV2& setup, Platform::HWND hWnd, Platform::UINT uiMsg,
        bool bRequireMinimumVersion) override;

    // Sessions of a peer that have not been destroyed yet.
    uint32_t GetLiveSessions(const std::string& sPeer) const;

private:
    // One incoming session being counted.
    struct TWatch
    {
        CP2PSessionFactory* pFactory;
        std::string sPeer;
    };
    static void OnSessionState(void* pObject, int32_t iCallId, uint32_t uiOld, uint32_t uiNew);

    IP2PSessionHost& m_host;
    CTimerService& m_timers;
    // Under the framework lock.
    std::map<std::string, uint32_t> m_live;
    std::list<TWatch> m_watches;
};

} // namespace Zeq::Ng
