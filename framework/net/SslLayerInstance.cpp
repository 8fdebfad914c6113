/*
 * Carries one connection's bytes between the raw link and the TLS session. Received chunks are
 * decrypted and reach OnData directly or, when framed, through the parser; outgoing data passes
 * the optional parser, then the session, and leaves through Flush and OnTransmit. The first
 * failure is latched in m_bFailed, after which both directions refuse work. The handle has to be
 * set before the handshake or any data starts, since every callback carries it.
 */
#include "framework/net/SslLayerInstance.h"

namespace Zeq::Ng::Connections::_Private::Ssl {

SslLayerInstance::SslLayerInstance(uint32_t uiConnection, ISsl* pCallback, bool bFramed,
    Platform::Tls::CTlsContext& context, const std::string& sHostName)
    : m_pCallback(pCallback)
    , m_uiConnection(uiConnection)
    , m_bFramed(bFramed)
    , m_session(context, sHostName)
{
    // The parser calls back into OnMessage with received messages and into OnTransmit with framed
    // bytes to send.
    if (bFramed)
        m_parser.SetOwner(this);
}

SslLayerInstance::~SslLayerInstance() = default;

bool SslLayerInstance::Flush(CAsyncTcp64Error* pError)
{
    // A buffer of this call's own, as the link may feed this instance again
    // from OnTransmit. The session takes the spare's memory for its next
    // records in exchange for the records it hands out, so nothing is copied.
    std::vector<uint8_t> output = std::move(m_spareOutput);
    // The spare still holds the previous flush's records; clear drops them but keeps the capacity.
    output.clear();
    m_session.TakeOutput(output);
    bool bSent = true;
    if (!output.empty())
        bSent = m_pCallback->OnTransmit(
            m_uiHandle, m_uiConnection, pError, output.data(), static_cast<uint32_t>(output.size()));
    // A nested flush during OnTransmit leaves its own buffer here; replacing it loses only memory,
    // as its records were already handed out.
    m_spareOutput = std::move(output);
    return bSent;
}

void SslLayerInstance::Fail()
{
    if (m_bFailed)
        return;
    // Set before the callback, so a failure met again from inside OnFailed is not reported twice.
    m_bFailed = true;
    m_parser.Reset();
    m_pCallback->OnFailed(m_uiHandle, m_uiConnection);
}

bool SslLayerInstance::StartHandshake()
{
    if (!m_session.Start()) {
        Fail();
        return false;
    }
    Flush(nullptr);
    return true;
}

void SslLayerInstance::RxData(const uint8_t* pData, uint32_t uiLength)
{
    if (m_bFailed)
        return;
    bool bFramingValid = true;
    const bool bFed = m_session.Feed(pData, uiLength, [&](const uint8_t* pPlain, size_t uiPlain) {
        // Once the framing is broken, the rest of the chunk's plain text is skipped.
        if (!bFramingValid)
            return;
        if (m_bFramed)
            bFramingValid = m_parser.Feed(pPlain, static_cast<uint32_t>(uiPlain));
        else
            m_pCallback->OnData(m_uiHandle, m_uiConnection, pPlain, static_cast<uint32_t>(uiPlain));
    });
    // Alerts and handshake answers go out even when the session failed.
    Flush(nullptr);
    if (!bFed || !bFramingValid) {
        Fail();
        return;
    }
    if (m_session.IsEstablished() && !m_bReportedEstablished) {
        // Set before the callbacks, so data fed from inside them cannot report the handshake a
        // second time.
        m_bReportedEstablished = true;
        OnHandshakeDone();
        m_pCallback->OnEstablished(m_uiHandle, m_uiConnection);
    }
}

bool SslLayerInstance::Transmit(
    CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError)
{
    if (!m_session.IsEstablished() || m_bFailed)
        return false;
    // Both ways end in TxData: the parser comes back through OnTransmit with the framed bytes.
    return m_bFramed ? m_parser.Send(pError, pData, uiLength, sError)
                     : TxData(pError, pData, uiLength, sError);
}

bool SslLayerInstance::TxData(
    CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError)
{
    if (!m_session.Write(pData, uiLength)) {
        sError = m_session.GetError();
        return false;
    }
    return Flush(pError);
}

void SslLayerInstance::OnMessage(const uint8_t* pData, uint32_t uiLength)
{
    m_pCallback->OnData(m_uiHandle, m_uiConnection, pData, uiLength);
}

bool SslLayerInstance::OnTransmit(
    CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError)
{
    return TxData(pError, pData, uiLength, sError);
}

SslServerLayerInstance::SslServerLayerInstance(uint32_t uiConnection, ISsl* pCallback, bool bFramed,
    Platform::Tls::CTlsContext& context, TimersV2::Timers& timers, uint32_t uiHandshakeTimeoutMs)
    : SslLayerInstance(uiConnection, pCallback, bFramed, context, "")
    , m_timers(timers)
{
    // Armed at construction, so a client that never sends a byte is timed out too.
    m_timers.SetTimer(uiHandshakeTimeoutMs, *this, 0, m_timer);
}

SslServerLayerInstance::~SslServerLayerInstance()
{
    // The timer refers to this object and must not outlive it.
    if (m_timer != 0)
        m_timers.KillTimer(m_timer);
}

void SslServerLayerInstance::OnHandshakeDone()
{
    if (m_timer != 0) {
        m_timers.KillTimer(m_timer);
        m_timer = 0;
    }
}

void SslServerLayerInstance::OnTimer(TimersV2::TimerHandle, uintptr_t)
{
    // The timer is spent; with 0 here neither the destructor nor OnHandshakeDone kills it again.
    m_timer = 0;
    if (!IsEstablished())
        Fail();
}

SslClientLayerInstance::SslClientLayerInstance(uint32_t uiConnection, ISsl* pCallback, bool bFramed,
    Platform::Tls::CTlsContext& context, const std::string& sHostName)
    : SslLayerInstance(uiConnection, pCallback, bFramed, context, sHostName)
{
}

} // namespace Zeq::Ng::Connections::_Private::Ssl
