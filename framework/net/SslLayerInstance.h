#pragma once
// The TLS work of one connection of a configured link, between the link and
// its raw TCP connection: received chunks go in through RxData, application
// data through Transmit, and the instance calls the link back through ISsl.
// With the framed flag whole messages travel inside the TLS stream. Any
// failure (a refused peer, an undecryptable or oversized record, a server
// handshake that does not end in time) reaches ISsl::OnFailed once.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/TimersV2.h"
#include "framework/net/Ssl.h"
#include "framework/net/ZeqSyncParser.h"
#include "platform/tls/TlsSession.h"

namespace Zeq::Ng::Connections::_Private::Ssl {

class SslLayerInstance : public IZeqSyncParser
{
public:
    SslLayerInstance(uint32_t uiConnection, ISsl* pCallback, bool bFramed,
        Platform::Tls::CTlsContext& context, const std::string& sHostName);
    ~SslLayerInstance() override;

    void SetHandle(uint32_t uiHandle) { m_uiHandle = uiHandle; }
    uint32_t GetHandle() const { return m_uiHandle; }
    bool IsValid() const { return m_session.IsValid(); }
    bool IsEstablished() const { return m_session.IsEstablished(); }

    void RxData(const uint8_t* pData, uint32_t uiLength);
    // False before the handshake has ended.
    bool Transmit(CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError);

protected:
    bool StartHandshake();
    void Fail();
    virtual void OnHandshakeDone() { }

    void OnMessage(const uint8_t* pData, uint32_t uiLength) override;
    bool OnTransmit(
        CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError) override;

private:
    bool TxData(CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError);
    bool Flush(CAsyncTcp64Error* pError);

    ISsl* m_pCallback;
    uint32_t m_uiConnection;
    uint32_t m_uiHandle = 0;
    bool m_bFramed;
    bool m_bReportedEstablished = false;
    bool m_bFailed = false;
    ZeqSyncParser m_parser;
    Platform::Tls::CTlsSession m_session;
    // The memory of the last flush's records, lent to the next flush.
    std::vector<uint8_t> m_spareOutput;
};

// The server side of an accepted connection; fails when the client has not
// completed the handshake within the time-out (300000 ms).
class SslServerLayerInstance : public SslLayerInstance, public TimersV2::ITimers
{
public:
    SslServerLayerInstance(uint32_t uiConnection, ISsl* pCallback, bool bFramed,
        Platform::Tls::CTlsContext& context, TimersV2::Timers& timers, uint32_t uiHandshakeTimeoutMs);
    ~SslServerLayerInstance() override;

private:
    void OnHandshakeDone() override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

    TimersV2::Timers& m_timers;
    TimersV2::TimerHandle m_timer = 0;
};

// The client side of an outbound connection; sends its hello at once.
class SslClientLayerInstance : public SslLayerInstance
{
public:
    SslClientLayerInstance(uint32_t uiConnection, ISsl* pCallback, bool bFramed,
        Platform::Tls::CTlsContext& context, const std::string& sHostName);
    // After the handle is set: the client hello goes out.
    bool Start() { return StartHandshake(); }
};

} // namespace Zeq::Ng::Connections::_Private::Ssl
