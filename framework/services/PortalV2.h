#pragma once
// PortalV2 as its users see it: sessions started on a portal's peers
// (StartSession, CloseSession), the callbacks of a session and of the
// acceptor that takes sessions peers start, the signaling of portals,
// distributions and identified peers, and the peer identity the TCP engine
// asks for. Portals and sessions are named by system-reference handles.
//
// Every operation and every callback runs with the framework lock held.
#include "framework/messaging/BinaryField.h"
#include "framework/messaging/Message.h"

#include <cstdint>
#include <string>

namespace Zeq::Ng::PortalV2 {

class ISession
{
public:
    virtual void OnFailSession(uint32_t uiSession, uintptr_t uiContext, const std::string& sReason) = 0;
    // pLastMessage is null when the stop carried no message.
    virtual void OnStopSession(
        uint32_t uiSession, uintptr_t uiContext, const Messaging::CBinaryField* pLastMessage)
        = 0;
    virtual void OnSessionMessage(uint32_t uiSession, uintptr_t uiContext, const Messaging::CBinaryField& message)
        = 0;

protected:
    ~ISession() = default;
};

class ISessionAcceptor
{
public:
    // A peer started a session; the acceptor gives its callback and context
    // (a null callback leaves the session to CloseSession).
    virtual void OnNewSession(uint32_t uiPortal, uintptr_t uiPortalContext, uint32_t uiSession,
        const Messaging::CBinaryField* pFirstMessage, ISession*& pCallback, uintptr_t& uiContext)
        = 0;

protected:
    ~ISessionAcceptor() = default;
};

struct TSignalingInstance;

class ISignalingListener
{
public:
    virtual void PortalAnnounced(
        TSignalingInstance* pRegistration, uintptr_t uiValue, uint32_t uiPortal, const std::string& sName)
        = 0;
    virtual void InstanceIdentified(TSignalingInstance* pRegistration, uintptr_t uiValue, uint32_t uiConnection,
        const std::string& sName, const std::string& sInstance)
        = 0;

protected:
    ~ISignalingListener() = default;
};

class IPortalListener
{
public:
    virtual void PortalUp(TSignalingInstance* pRegistration, uintptr_t uiValue) = 0;
    virtual void PortalDown(TSignalingInstance* pRegistration, uintptr_t uiValue) = 0;

protected:
    ~IPortalListener() = default;
};

class IDistributionListener
{
public:
    virtual void DistributionUp(TSignalingInstance* pRegistration, uintptr_t uiValue, int32_t iNumber) = 0;
    virtual void DistributionDown(TSignalingInstance* pRegistration, uintptr_t uiValue, int32_t iNumber) = 0;

protected:
    ~IDistributionListener() = default;
};

// Listeners first hear the present state, then every change.
class CSignaling
{
public:
    virtual void RegisterDistributionListener(uint32_t uiPortal, IDistributionListener* pListener,
        uintptr_t uiValue, TSignalingInstance*& pRegistration)
        = 0;
    virtual void RegisterPortalListener(
        uint32_t uiPortal, IPortalListener* pListener, uintptr_t uiValue, TSignalingInstance*& pRegistration)
        = 0;
    virtual void RegisterListener(
        ISignalingListener* pListener, uintptr_t uiValue, TSignalingInstance*& pRegistration)
        = 0;
    virtual void Unregister(TSignalingInstance* pRegistration) = 0;

protected:
    ~CSignaling() = default;
};

// What an identified peer said of itself: a label, never a proof.
struct TPeerIdentity
{
    std::string sName;
    std::string sInstance;
    int32_t iInstanceNumber = 0;
    std::string sVersion;
    std::string sComputerName;
    int32_t iPriority = 0;
};

class CPortalV2
{
public:
    static CPortalV2& GetInstance();

    // Starts a session with the request on an up instance of the portal,
    // chosen by distribution and priority. False, creating nothing, for an
    // unknown portal or when no up instance is there.
    bool StartSession(uint32_t uiPortal, Messaging::CMessage& request, ISession* pCallback, uintptr_t uiContext,
        uint32_t& uiSession);
    // Ends the session here; nothing is sent to the peer.
    void CloseSession(uint32_t uiSession);
    bool GetPeerIdentity(uint32_t uiConnection, TPeerIdentity& identity);
    CSignaling& GetSignaling();
};

} // namespace Zeq::Ng::PortalV2
