#pragma once
// Configured links between the framework's service clients and in-process
// stand-ins of their servers, for tests: a stand-in is attached as a link of
// a configured name, and everything that travels (link up, messages both
// ways, link down) waits in one queue until the test calls Pump, so each
// side handles one message at a time, as over a real link. Used with the
// framework lock held.
#include "framework/core/ConfiguredLinks.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace Zeq::Ng::Testing {

class CLoopbackLinks;

// The server side of a link.
class ILoopbackStandIn
{
public:
    virtual void OnClientMessage(CLoopbackLinks& links, Connections::TLinkHandle link, const std::vector<uint8_t>& bytes)
        = 0;

protected:
    ~ILoopbackStandIn() = default;
};

class CLoopbackLinks final : public Connections::IConfiguredLinks
{
public:
    // A link of the name to the stand-in; the client hears it come up at the next Pump.
    Connections::TLinkHandle AddLink(const std::string& sName, ILoopbackStandIn& standIn,
        const std::string& sAddress = "127.0.0.1", uint32_t uiPort = 4000);
    // The link goes down at the next Pump.
    void CloseLink(Connections::TLinkHandle link);
    // A message from the stand-in to the client.
    void Reply(Connections::TLinkHandle link, const std::vector<uint8_t>& bytes);
    // Delivers everything queued, also what the deliveries queue; the count delivered.
    size_t Pump();

    bool Register(const std::string& sName, Connections::IConfigurationConnection& client) override;
    bool Unregister(const std::string& sName, bool, bool, bool) override;
    Connections::ESendResult Send(Connections::TLinkHandle link, const uint8_t* pData, uint32_t uiLength) override;
    void CloseConnection(Connections::TLinkHandle link) override { CloseLink(link); }
    void AbortConnection(Connections::TLinkHandle link) override { CloseLink(link); }
    bool GetLinkPeer(Connections::TLinkHandle link, Connections::TLinkPeer& peer) override;

    size_t GetClientCount() const { return m_clients.size(); }

private:
    struct TLink
    {
        std::string sName;
        ILoopbackStandIn* pStandIn = nullptr;
        std::string sAddress;
        uint32_t uiPort = 0;
        bool bUp = false; // the client was told
    };
    enum class EEvent { eUp, eDown, eToClient, eToStandIn };
    struct TEvent
    {
        EEvent eEvent;
        Connections::TLinkHandle link;
        std::vector<uint8_t> bytes;
    };

    Connections::IConfigurationConnection* ClientOf(const TLink& link);

    std::map<std::string, Connections::IConfigurationConnection*> m_clients;
    std::map<Connections::TLinkHandle, TLink> m_links;
    std::deque<TEvent> m_events;
    Connections::TLinkHandle m_nextLink = 1;
};

} // namespace Zeq::Ng::Testing
