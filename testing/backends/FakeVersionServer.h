#pragma once
// A version server on 127.0.0.1 (any free port) for tests: it answers every
// request with the response value it is given, with a message that lacks
// "VersionResponse", with bytes that do not decode, or by closing the
// connection. Its engine calls in with the framework lock held; the test
// calls with the lock held too.
#include "framework/net/AsyncTcp64.h"
#include "framework/services/VersionServer.h"

#include <set>
#include <string>
#include <vector>

namespace Zeq::Ng::Testing {

class CFakeVersionServer final : public Connections::IAsyncTcp64Server, public Connections::IAsyncTcp64Client
{
public:
    enum class EMode { eAnswer, eNoResponse, eGarbage, eClose };

    explicit CFakeVersionServer(Connections::CAsyncTcp64& engine);
    ~CFakeVersionServer();

    bool Start();
    uint32_t GetPort() const { return m_uiPort; }
    void SetAnswer(int32_t iResponse)
    {
        m_eMode = EMode::eAnswer;
        m_iResponse = iResponse;
    }
    void SetMode(EMode eMode) { m_eMode = eMode; }

    // The requests received, decoded.
    std::vector<VersionServer::_Private::CVersionServerMessage::CVersionInfo> requests;

    void IAsyncTcp64ServerAccepted(uint32_t, uint32_t, uint32_t uiConnection) override;
    void IAsyncTcp64ClientClosed(uint32_t, uint32_t uiConnection, const char*, uint32_t,
        const Connections::CAsyncTcp64Error&) override
    {
        m_accepted.erase(uiConnection);
    }
    void IAsyncTcp64ClientSendBufferNotification(uint32_t, uint32_t, uint32_t, uint32_t) override { }
    void IAsyncTcp64ClientData(uint32_t, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) override;

private:
    Connections::CAsyncTcp64& m_engine;
    uint32_t m_uiServer = 0;
    uint32_t m_uiPort = 0;
    // Accepted connections that still call this object; aborted with it.
    std::set<uint32_t> m_accepted;
    EMode m_eMode = EMode::eAnswer;
    int32_t m_iResponse = 4;
};

} // namespace Zeq::Ng::Testing
