#pragma once
// The links of the configured-connection service as the framework's own
// clients use them (the resource controller, the remote storage channel): a
// client registers under a configured connection name and hears of its links
// coming up, going down and carrying messages; it sends on a link by its
// handle through the TCP engine, or through the link's TLS layer when it has
// one. The connection subsystems implement IConfiguredLinks; the client
// callbacks run under the framework lock.
#include <cstdint>
#include <string>

namespace Zeq::Ng::Connections {

using TLinkHandle = uint32_t;

enum class ESendResult {
    eSent,
    // The link's send queue is full; the message was not queued.
    eFlowControlMaxQueuedMessagesReached,
    eFailed,
};

// What a client needs to know about the other end of a link before it trusts it.
struct TLinkPeer
{
    std::string sPeerAddress; // numeric address of the connected peer
    bool bTls = false; // the link runs through TLS
    bool bPeerVerified = false; // TLS with the peer's certificate and host name checked
};

class IConfigurationConnection
{
public:
    virtual ~IConfigurationConnection() = default;
    virtual void OnLinkUp(
        TLinkHandle link, const std::string& sConnectionName, const std::string& sAddress, uint32_t uiPort)
        = 0;
    virtual void OnLinkDown(TLinkHandle link, const std::string& sConnectionName) = 0;
    // One message of the link's framing.
    virtual void OnLinkData(TLinkHandle link, const uint8_t* pData, uint32_t uiLength) = 0;
};

class IConfiguredLinks
{
public:
    virtual ~IConfiguredLinks() = default;
    // True when the name has at least one link that is not disabled.
    virtual bool Register(const std::string& sConnectionName, IConfigurationConnection& client) = 0;
    virtual bool Unregister(
        const std::string& sConnectionName, bool bIncludeConnected, bool bAbortOpen, bool bTellClient)
        = 0;
    virtual ESendResult Send(TLinkHandle link, const uint8_t* pData, uint32_t uiLength) = 0;
    virtual void CloseConnection(TLinkHandle link) = 0;
    virtual void AbortConnection(TLinkHandle link) = 0;
    // False for a handle of no connected link.
    virtual bool GetLinkPeer(TLinkHandle link, TLinkPeer& peer) = 0;
};

} // namespace Zeq::Ng::Connections
