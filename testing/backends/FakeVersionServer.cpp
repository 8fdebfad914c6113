/*
 * Listens on the loopback address through the engine and attaches itself as the client of each
 * connection it accepts. Incoming data is decoded and recorded, then answered as the current mode
 * says, so a mode set between two requests affects the second. Accepted connections are tracked
 * until they close, which lets the destructor cut off those still open.
 */
#include "testing/backends/FakeVersionServer.h"

#include <arpa/inet.h>

namespace Zeq::Ng::Testing {

using VersionServer::_Private::CVersionServerMessage;

CFakeVersionServer::CFakeVersionServer(Connections::CAsyncTcp64& engine)
    : m_engine(engine)
{
}

CFakeVersionServer::~CFakeVersionServer()
{
    // A handle of 0 means there is no server to stop.
    if (m_uiServer != 0) {
        m_engine.StopServer(m_uiServer, nullptr);
    }
    // Their end would otherwise be reported to this object once it is gone.
    for (const uint32_t uiConnection : m_accepted)
        m_engine.AbortConnection(uiConnection, nullptr);
}

bool CFakeVersionServer::Start()
{
    // The address is given in network byte order; the port in use comes back through m_uiPort, so
    // GetPort is meaningful only after Start has succeeded.
    const uint32_t uiLoopback = htonl(INADDR_LOOPBACK);
    return m_engine.StartServer(this, 0, 0, m_uiServer, Connections::CAsyncTcp64::eCT_TYPED, false, &uiLoopback,
        &m_uiPort, nullptr, 15, 10);
}

void CFakeVersionServer::IAsyncTcp64ServerAccepted(uint32_t, uint32_t, uint32_t uiConnection)
{
    // Only a connection that was attached is remembered, as only that one reports its data and its
    // end to this object.
    if (m_engine.AttachClient(uiConnection, this, 0, nullptr))
        m_accepted.insert(uiConnection);
}

void CFakeVersionServer::IAsyncTcp64ClientData(uint32_t, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength)
{
    CVersionServerMessage request;
    // Data that does not decode, or lacks versionInfo, is left out of requests but still gets the
    // mode's reaction.
    if (request.Decode(pData, uiLength) && request.versionInfo.IsPresent()) {
        requests.push_back(request.versionInfo);
    }
    CVersionServerMessage answer;
    answer.Clear();
    answer.messageType.SetPresent(true);
    answer.messageType.eMessageType.Set(CVersionServerMessage::mtVersionResponse);
    switch (m_eMode) {
    case EMode::eAnswer:
        answer.versionResponse.SetPresent(true);
        answer.versionResponse.eResponse.Set(m_iResponse);
        break;
    case EMode::eNoResponse:
        break;
    case EMode::eGarbage: {
        const uint8_t garbage[] = {0xde, 0xad, 0xbe, 0xef, 0, 0, 0, 9, 1};
        m_engine.Send(uiConnection, garbage, sizeof(garbage), nullptr, nullptr);
        return;
    }
    case EMode::eClose:
        m_engine.CloseConnection(uiConnection, nullptr);
        return;
    }
    answer.Encode();
    m_engine.Send(uiConnection, answer.GetEncodedData(), answer.GetEncodedLength(), nullptr, nullptr);
}

} // namespace Zeq::Ng::Testing
