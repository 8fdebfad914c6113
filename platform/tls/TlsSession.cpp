/*
 * Runs OpenSSL without a socket: two custom BIOs stand where the network would be, one handing out
 * kept and fed bytes, the other appending to m_output. Start and Feed both go through Step, which
 * first drives the handshake and then decrypts records and passes the plaintext to the handler.
 * Whatever the handshake, Write or Shutdown produce waits in m_output, so the owner has to call
 * TakeOutput after each of them. Errors in Step and Write end in Fail, after which both refuse
 * further work.
 */
#include "platform/tls/TlsSession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Zeq::Platform::Tls {
// Both methods are made once, for the life of the process.
const BIO_METHOD* CTlsSession::InputMethod()
{
    // When a step fails, the half-made method is freed and the null is kept for the life of the
    // process, so each later session comes out invalid.
    static BIO_METHOD* const pMethod = [] {
        BIO_METHOD* p = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "TLS session input");
        if (p && (BIO_meth_set_read_ex(p, &ReadInput) != 1 || BIO_meth_set_ctrl(p, &ControlInput) != 1)) {
            BIO_meth_free(p);
            p = nullptr;
        }
        return p;
    }();
    return pMethod;
}

const BIO_METHOD* CTlsSession::OutputMethod()
{
    static BIO_METHOD* const pMethod = [] {
        BIO_METHOD* p = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "TLS session output");
        if (p && (BIO_meth_set_write_ex(p, &WriteOutput) != 1 || BIO_meth_set_ctrl(p, &ControlOutput) != 1)) {
            BIO_meth_free(p);
            p = nullptr;
        }
        return p;
    }();
    return pMethod;
}

// Example: with 3 kept bytes, 20 fed and 5 asked for, it copies the 3, then 2 from the feed, and
// leaves 18 for the next call.
int CTlsSession::ReadInput(BIO* pBio, char* pOut, size_t uiSize, size_t* puiRead)
{
    BIO_clear_retry_flags(pBio);
    auto* pSession = static_cast<CTlsSession*>(BIO_get_data(pBio));
    size_t uiDone = 0;
    // Kept bytes came before the ones being fed.
    std::vector<uint8_t>& input = pSession->m_input;
    if (pSession->m_uiInputAt < input.size()) {
        uiDone = std::min(uiSize, input.size() - pSession->m_uiInputAt);
        std::memcpy(pOut, input.data() + pSession->m_uiInputAt, uiDone);
        pSession->m_uiInputAt += uiDone;
        if (pSession->m_uiInputAt == input.size()) {
            input.clear();
            pSession->m_uiInputAt = 0;
        }
    }
    if (uiDone < uiSize && pSession->m_uiFeedLeft > 0) {
        const size_t uiTake = std::min(uiSize - uiDone, pSession->m_uiFeedLeft);
        std::memcpy(pOut + uiDone, pSession->m_pFeed, uiTake);
        pSession->m_pFeed += uiTake;
        pSession->m_uiFeedLeft -= uiTake;
        uiDone += uiTake;
    }
    *puiRead = uiDone;
    if (uiDone == 0) {
        // Nothing yet means "wait for more", not the end of the stream.
        BIO_set_retry_read(pBio);
        return 0;
    }
    return 1;
}

long CTlsSession::ControlInput(BIO* pBio, int iCommand, long, void*)
{
    const auto* pSession = static_cast<const CTlsSession*>(BIO_get_data(pBio));
    switch (iCommand) {
    case BIO_CTRL_PENDING:
        return static_cast<long>(pSession->m_input.size() - pSession->m_uiInputAt + pSession->m_uiFeedLeft);
    case BIO_CTRL_FLUSH:
        return 1;
    default:
        return 0;
    }
}

// m_pFeed points into the caller's memory, which counts as valid only during Feed, so the unread
// rest is copied before Feed returns. The null also marks that no feed is running.
void CTlsSession::KeepFeedRest()
{
    if (m_uiFeedLeft > 0) {
        m_input.insert(m_input.end(), m_pFeed, m_pFeed + m_uiFeedLeft);
    }
    m_pFeed = nullptr;
    m_uiFeedLeft = 0;
}

int CTlsSession::WriteOutput(BIO* pBio, const char* pData, size_t uiLength, size_t* puiWritten)
{
    auto* pSession = static_cast<CTlsSession*>(BIO_get_data(pBio));
    const auto* p = reinterpret_cast<const uint8_t*>(pData);
    pSession->m_output.insert(pSession->m_output.end(), p, p + uiLength);
    *puiWritten = uiLength;
    return 1;
}

long CTlsSession::ControlOutput(BIO* pBio, int iCommand, long, void*)
{
    switch (iCommand) {
    // OpenSSL flushes after its handshake messages; a 0 here would read as a flush not done and
    // hold the handshake up.
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_PENDING:
    case BIO_CTRL_WPENDING:
        return static_cast<long>(static_cast<CTlsSession*>(BIO_get_data(pBio))->m_output.size());
    default:
        return 0;
    }
}

// m_pSsl is set last, so each early return leaves IsValid false. The BIOs hold this as their data,
// so the session must stay at its address.
CTlsSession::CTlsSession(CTlsContext& context, const std::string& sHostName)
{
    SSL* pSsl = SSL_new(context.GetHandle());
    if (!pSsl)
        return;
    for (auto [ppBio, pMethod] :
        {std::pair(&m_pNetworkIn, InputMethod()), std::pair(&m_pNetworkOut, OutputMethod())}) {
        *ppBio = pMethod ? BIO_new(pMethod) : nullptr;
        if (*ppBio) {
            BIO_set_data(*ppBio, this);
            BIO_set_init(*ppBio, 1);
        }
    }
    if (!m_pNetworkIn || !m_pNetworkOut) {
        BIO_free(m_pNetworkIn);
        BIO_free(m_pNetworkOut);
        SSL_free(pSsl);
        m_pNetworkIn = m_pNetworkOut = nullptr;
        return;
    }
    SSL_set_bio(pSsl, m_pNetworkIn, m_pNetworkOut);
    if (context.IsServer()) {
        SSL_set_accept_state(pSsl);
    } else {
        SSL_set_connect_state(pSsl);
        if (!sHostName.empty()) {
            SSL_set_tlsext_host_name(pSsl, sHostName.c_str());
            // An address is checked as an address, a name as a name.
            X509_VERIFY_PARAM* pParam = SSL_get0_param(pSsl);
            if (X509_VERIFY_PARAM_set1_ip_asc(pParam, sHostName.c_str()) != 1) {
                // Trying a name as an address can leave an error in the queue, which Fail would
                // later report as the reason.
                ERR_clear_error();
                SSL_set_hostflags(pSsl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
                SSL_set1_host(pSsl, sHostName.c_str());
            }
        } else {
            // Without a name any trusted certificate would pass for any server.
            m_eState = EState::Failed;
            m_sError = "No host name to check the server's certificate against";
        }
    }
    m_pSsl = pSsl;
}

CTlsSession::~CTlsSession()
{
    SSL_free(m_pSsl); // frees both buffers
}

// Builds the reason, preferring the certificate check's result to the queue's first error, as in
// "TLS handshake failed: certificate has expired". The queue belongs to the thread, so it is
// emptied before another session there can mistake the error for its own.
bool CTlsSession::Fail(const std::string& sWhat)
{
    m_eState = EState::Failed;
    m_sError = sWhat;
    const long iVerify = m_pSsl ? SSL_get_verify_result(m_pSsl) : X509_V_OK;
    if (iVerify != X509_V_OK) {
        m_sError += ": ";
        m_sError += X509_verify_cert_error_string(iVerify);
    } else if (const unsigned long uiError = ERR_peek_error()) {
        char sReason[256];
        ERR_error_string_n(uiError, sReason, sizeof(sReason));
        m_sError += ": ";
        m_sError += sReason;
    }
    ERR_clear_error();
    return false;
}

bool CTlsSession::Start()
{
    if (!m_pSsl)
        return false;
    return Step(nullptr);
}

bool CTlsSession::Step(const PlaintextHandler& onPlaintext)
{
    if (m_eState == EState::Failed)
        return false;
    if (m_eState == EState::Handshaking) {
        const int iResult = SSL_do_handshake(m_pSsl);
        if (iResult == 1) {
            m_eState = EState::Established;
        } else {
            const int iError = SSL_get_error(m_pSsl, iResult);
            // Wanting more bytes is no failure: the retry flag set in ReadInput leads here, and
            // the next feed resumes the handshake.
            if (iError == SSL_ERROR_WANT_READ || iError == SSL_ERROR_WANT_WRITE)
                return true;
            return Fail("TLS handshake failed");
        }
    }
    if (m_eState != EState::Established || !onPlaintext)
        return true;
    // A TLS record carries at most 16384 bytes of plaintext, so one read can take a record's whole
    // content.
    uint8_t abyBuffer[16384];
    for (;;) {
        size_t uiRead = 0;
        const int iResult = SSL_read_ex(m_pSsl, abyBuffer, sizeof(abyBuffer), &uiRead);
        if (iResult == 1) {
            // The handler may feed this session again but must not destroy it: the loop reads from
            // it right afterwards.
            onPlaintext(abyBuffer, uiRead);
            continue;
        }
        const int iError = SSL_get_error(m_pSsl, iResult);
        if (iError == SSL_ERROR_WANT_READ || iError == SSL_ERROR_WANT_WRITE)
            return true;
        if (iError == SSL_ERROR_ZERO_RETURN) {
            m_eState = EState::Closed;
            return true;
        }
        return Fail("TLS record refused");
    }
}

bool CTlsSession::Feed(const uint8_t* pData, size_t uiLength, const PlaintextHandler& onPlaintext)
{
    if (!m_pSsl || m_eState == EState::Failed)
        return false;
    // Step reads no records without a handler, so an empty one is replaced by one that drops the
    // plaintext.
    const PlaintextHandler& handler
        = onPlaintext ? onPlaintext : PlaintextHandler([](const uint8_t*, size_t) {});
    if (m_pFeed != nullptr) {
        // Fed again from a plaintext handler: behind what the running feed left.
        KeepFeedRest();
        // Example: the outer feed has 40 bytes unread when its handler feeds 30 more. The 40 go to
        // m_input, the 30 behind them, and this Step reads all 70 in the order they arrived.
        m_input.insert(m_input.end(), pData, pData + uiLength);
        return Step(handler);
    }
    m_pFeed = pData;
    m_uiFeedLeft = uiLength;
    const bool bStepped = Step(handler);
    KeepFeedRest();
    return bStepped;
}

bool CTlsSession::Write(const uint8_t* pData, size_t uiLength)
{
    if (m_eState != EState::Established)
        return false;
    size_t uiDone = 0;
    while (uiDone < uiLength) {
        size_t uiWritten = 0;
        if (SSL_write_ex(m_pSsl, pData + uiDone, uiLength - uiDone, &uiWritten) != 1)
            return Fail("TLS write failed");
        uiDone += uiWritten;
    }
    return true;
}

// The state stays as it is: only the peer's close_notify, read in Step, makes it Closed. Called in
// Closed, this answers the peer.
bool CTlsSession::Shutdown()
{
    if (m_eState != EState::Established && m_eState != EState::Closed)
        return false;
    // 0: our close_notify is queued, the peer's not seen yet; 1: both done.
    if (SSL_shutdown(m_pSsl) < 0) {
        ERR_clear_error();
        return false;
    }
    return true;
}

// The state is not checked, so an alert queued by a failed handshake can still be sent.
void CTlsSession::TakeOutput(std::vector<uint8_t>& out)
{
    if (m_output.empty())
        return;
    if (out.empty()) {
        out.swap(m_output);
    } else {
        out.insert(out.end(), m_output.begin(), m_output.end());
    }
    m_output.clear();
}

bool CTlsSession::HasOutput() const
{
    return !m_output.empty();
}

// Also empty once the session is closed or failed; the state check keeps a null m_pSsl away from
// OpenSSL.
std::string CTlsSession::GetProtocol() const
{
    return m_eState == EState::Established ? SSL_get_version(m_pSsl) : "";
}

} // namespace Zeq::Platform::Tls
