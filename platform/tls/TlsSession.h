#pragma once
// One TLS connection run through memory buffers: the owner feeds it the
// bytes received from the network, takes from it the bytes to send, and
// exchanges plaintext with it. A record that cannot be decrypted, an
// oversized record or a failed check of the peer ends the session for good
// (Failed, with the reason). One thread at a time per session.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/tls/TlsContext.h"

struct ssl_st;
struct bio_st;
struct bio_method_st;

namespace Zeq::Platform::Tls {

class CTlsSession
{
public:
    enum class EState { Handshaking, Established, Failed, Closed };
    using PlaintextHandler = std::function<void(const uint8_t* pData, size_t uiLength)>;

    // sHostName: the name or address the server's certificate must carry
    // (client only; a name is also sent as the server name). A client without
    // one fails at Start. Check IsValid before use.
    CTlsSession(CTlsContext& context, const std::string& sHostName);
    ~CTlsSession();
    CTlsSession(const CTlsSession&) = delete;
    CTlsSession& operator=(const CTlsSession&) = delete;

    bool IsValid() const { return m_pSsl != nullptr; }
    // A client writes its hello; a server waits for one.
    bool Start();
    // Received bytes; each piece of plaintext goes to onPlaintext. False when
    // the session failed.
    bool Feed(const uint8_t* pData, size_t uiLength, const PlaintextHandler& onPlaintext);
    // Plaintext to send; only once established.
    bool Write(const uint8_t* pData, size_t uiLength);
    // Queues close_notify, so that the peer can tell this end from a cut
    // connection; send the output before closing the connection.
    bool Shutdown();
    // Moves the bytes waiting to go on the wire into out (appending). An
    // empty out trades buffers with the session instead of copying: pass
    // the buffer of an earlier call back to reuse its memory.
    void TakeOutput(std::vector<uint8_t>& out);
    bool HasOutput() const;

    EState GetState() const { return m_eState; }
    bool IsEstablished() const { return m_eState == EState::Established; }
    // The peer ended the stream with close_notify (state Closed); a
    // connection that ends without it may have been cut short.
    bool IsClosedByPeer() const { return m_eState == EState::Closed; }
    const std::string& GetError() const { return m_sError; }
    // The negotiated protocol ("TLSv1.3"), empty before the handshake ends.
    std::string GetProtocol() const;

private:
    bool Step(const PlaintextHandler& onPlaintext);
    bool Fail(const std::string& sWhat);

    // The network side: the input reads the bytes being fed, then those kept
    // from earlier feeds; the output appends to m_output.
    static const bio_method_st* InputMethod();
    static const bio_method_st* OutputMethod();
    static int ReadInput(bio_st* pBio, char* pOut, size_t uiSize, size_t* puiRead);
    static long ControlInput(bio_st* pBio, int iCommand, long iNumber, void* pPointer);
    static int WriteOutput(bio_st* pBio, const char* pData, size_t uiLength, size_t* puiWritten);
    static long ControlOutput(bio_st* pBio, int iCommand, long iNumber, void* pPointer);
    // Keeps the bytes of the running feed that the session has not read.
    void KeepFeedRest();

    ssl_st* m_pSsl = nullptr;
    // Reads the caller's bytes in place during Feed; only what is left of a
    // partial record is copied, into m_input.
    bio_st* m_pNetworkIn = nullptr;
    const uint8_t* m_pFeed = nullptr;
    size_t m_uiFeedLeft = 0;
    std::vector<uint8_t> m_input;
    size_t m_uiInputAt = 0;
    // Writes into m_output: the records leave without another copy.
    bio_st* m_pNetworkOut = nullptr;
    std::vector<uint8_t> m_output;
    EState m_eState = EState::Handshaking;
    std::string m_sError;
};

} // namespace Zeq::Platform::Tls
