/*
 * Plays a VTP proxy on loopback: it accepts TLS connections, splits the decrypted stream into
 * frames by channel and answers them as the test has scripted. Input runs from the socket engine's
 * events through the TLS session and a reassembly buffer to the frame handlers, with channel 0 for
 * control and the other channels for sessions; answers go back through one framing and encryption
 * path. Session data is echoed, handed to a test callback, or treated as TCP proxy commands or PAS
 * requests. One extra thread sends delayed echoes and another carries voice between UDP sockets
 * and the clients. The event handlers, both threads and the test's setters share their state under
 * m_lock, which the sending helpers expect to be held already.
 */
#include "testing/service/FakeVtpProxy.h"

#include "framework/messaging/ByteOrder.h"
#include "platform/tls/TlsContext.h"
#include "platform/tls/TlsSession.h"
#include "vtp/VtpClientMessage.h"
#include "vtp/VtpTcpProxyMessage.h"
#include "vtp/VtpSessionMessage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Zeq::Testing {

using Zav::CVTPClientMessage;
using Zeq::Ng::Connections::Zav::CPASClientMessage;
using Zeq::Ng::Connections::Zav::_Private::CVTPSessionMessage;
using HConnection = CZeqAsyncSocket::HConnection;
using TClock = std::chrono::steady_clock;

namespace {

// Length of an RTP header without contributing sources or extension. It is put before the payload
// on the way to the destination and skipped on the way back.
constexpr size_t kFakeVtpProxyRtpHeader = 12;

} // namespace

// State of one session, stored under the client's session number. A session request resets it as a
// whole; the client's EndSession, a scripted refusal or the end of the connection removes it.
struct CFakeVtpProxy::TChannel
{
    // Also selects the framing: frames on a voice channel carry no length field, so OnFrame has to
    // know this before it can find the frame's end.
    bool bVoice = false;
    bool bPas = false;
    bool bTcpProxy = false;
    bool bHttpOrigin = false;
    // Engine handle of the real outbound connection and its key in m_relays; 0 while there is
    // none.
    uint64_t uiRelay = 0;
    // Payload bytes of one voice frame in either direction, without the channel byte, the sequence
    // byte or an RTP header.
    int iPayloadSize = 0;
    bool bEndSent = false; // the proxy ended it and waits for the client's reply
    // Counts the frames sent to the client and picks their sequence byte.
    unsigned uiVoiceFrames = 0;
    int iVoiceSocket = -1; // relayed voice: the channel's UDP socket
    // Relayed voice to the channel's destination, as RTP: the header's
    // payload type and the samples a frame moves the timestamp on.
    bool bRtp = false;
    uint8_t btPayloadType = 0;
    uint32_t uiFrameSamples = 0;
    // Counts the frames sent to the destination; the RTP sequence number and timestamp are both
    // derived from it.
    uint32_t uiRtpFrames = 0;
    std::string sServer; // the session server's destination, when one serves it
};

struct CFakeVtpProxy::TConnection
{
    HConnection hConnection = HConnection::None;
    std::unique_ptr<Zeq::Platform::Tls::CTlsSession> pSession;
    // Decrypted bytes that do not yet make up a complete frame.
    std::vector<uint8_t> buffer;
    std::map<uint8_t, TChannel> channels;
    // Echo requests received on this connection, including those left unanswered.
    unsigned uiEchoes = 0;
    // "address:port" of the client.
    std::string sFrom;
};

// An echo answer waiting for its time. It names the connection by handle value, because the
// connection may be gone by then, and holds plaintext, because encryption has to follow the real
// order of sending.
struct CFakeVtpProxy::TDelayed
{
    TClock::time_point due;
    uint64_t uiConnection;
    std::vector<uint8_t> frame;
};

CFakeVtpProxy::CFakeVtpProxy() = default;

CFakeVtpProxy::~CFakeVtpProxy()
{
    Stop();
}

// Brings things up in the order address check, TLS context, engine, listener, delay thread. A
// failure at any stage returns false with the reason in sError.
bool CFakeVtpProxy::Start(const TSettings& settings, std::string& sError)
{
    in_addr address {};
    if (inet_pton(AF_INET, settings.sAddress.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
        sError = "The stand-in binds to 127.0.0.0/8 only";
        return false;
    }
    Zeq::Platform::Tls::TTlsSettings tls;
    tls.bServer = true;
    tls.sCertificateFile = settings.sCertificateFile;
    tls.sKeyFile = settings.sKeyFile;
    tls.bVerifyPeer = false;
    m_pContext = Zeq::Platform::Tls::CTlsContext::Create(tls, sError);
    if (!m_pContext) {
        return false;
    }
    m_bRawEcho = settings.bRawEcho;
    m_sAddress = settings.sAddress;
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    if (!m_engine.StartEx(&CFakeVtpProxy::OnEngineEvent, this, 0, 2, -1, false, &uiCode, &uiSystemCode)) {
        sError = CZeqAsyncSocket::GetErrorText(uiCode, uiSystemCode);
        return false;
    }
    HConnection hListener = HConnection::None;
    const uint32_t uiBind = address.s_addr;
    if (!m_engine.Listen(settings.uiPort, nullptr, 0, hListener, 3, &uiBind, &m_uiPort, &uiCode, &uiSystemCode)) {
        sError = CZeqAsyncSocket::GetErrorText(uiCode, uiSystemCode);
        // The engine is already running when the listener fails, so it is stopped again.
        m_engine.Shutdown();
        return false;
    }
    // Reset before the thread exists; a true value left by an earlier Stop would end DelayedThread
    // at once.
    m_bStopDelayed = false;
    m_pDelayedThread = std::make_unique<std::thread>([this] { DelayedThread(); });
    return true;
}

// Ends the two threads first, since both send through the engine, then the engine, and only then
// drops the shared state. The joins run without m_lock, because each thread needs the lock to see
// its flag and leave its loop. The null checks let the destructor call this again after an
// explicit Stop.
void CFakeVtpProxy::Stop()
{
    if (m_pDelayedThread) {
        {
            std::lock_guard lock(m_lock);
            // Set under the lock, so DelayedThread cannot test the flag, miss the notification and
            // then sleep on.
            m_bStopDelayed = true;
        }
        m_changed.notify_all();
        m_pDelayedThread->join();
        m_pDelayedThread.reset();
    }
    if (m_pVoiceRelayThread) {
        {
            std::lock_guard lock(m_lock);
            // No notification is needed: VoiceRelayThread looks at the flag after each poll, which
            // lasts 20 ms at most.
            m_bStopVoiceRelay = true;
        }
        m_pVoiceRelayThread->join();
        m_pVoiceRelayThread.reset();
    }
    // Called without m_lock, so that an event still being handled in OnEvent can get the lock and
    // finish.
    m_engine.Shutdown();
    std::lock_guard lock(m_lock);
    m_connections.clear();
    // With the relay thread joined, nothing polls these descriptors any more.
    for (const auto& [fd, voiceSocket] : m_voiceSockets) {
        close(fd);
    }
    m_voiceSockets.clear();
    // Cleared without closing: a queued descriptor is still listed in m_voiceSockets, so the loop
    // above has closed it already.
    m_voiceSocketsToClose.clear();
    m_uiVoiceRelayAddress = 0;
}

// The key is "address:port" as the client asks for it, or "PAS" for the PAS session. Destinations
// without an entry are answered with Established.
void CFakeVtpProxy::SetSessionAnswer(const std::string& sDestination, ESessionAnswer eAnswer)
{
    std::lock_guard lock(m_lock);
    m_sessionAnswers[sDestination] = eAnswer;
}

// Both callbacks are called with m_lock held. A session is tied to the server when it is
// requested, so registering one later does not change open sessions.
void CFakeVtpProxy::SetSessionServer(const std::string& sDestination, TSessionServer server, TSessionEnded ended)
{
    std::lock_guard lock(m_lock);
    m_sessionServers[sDestination] = std::move(server);
    m_sessionEnded[sDestination] = std::move(ended);
}

void CFakeVtpProxy::SetEchoDelay(uint32_t uiDelayMs)
{
    std::lock_guard lock(m_lock);
    m_uiEchoDelayMs = uiDelayMs;
}

// Counted per connection: with 3, the first two echoes are answered and the third and later ones
// are not. 0 answers them all.
void CFakeVtpProxy::SetEchoSilentFrom(unsigned uiFirstSilent)
{
    std::lock_guard lock(m_lock);
    m_uiEchoSilentFrom = uiFirstSilent;
}

// Cuts echo answers to their first byte; an empty echo stays empty.
void CFakeVtpProxy::SetShortEchoes(bool bShort)
{
    std::lock_guard lock(m_lock);
    m_bShortEchoes = bShort;
}

// Encodes the response right away and keeps only the bytes, so the caller's message need not
// outlive the call. Without a response the stored bytes are empty.
void CFakeVtpProxy::SetPasAnswer(EPasAnswer eAnswer, const CPASClientMessage* pResponse, const std::string& sReason)
{
    std::vector<uint8_t> response;
    if (pResponse != nullptr) {
        // Encode changes the message, hence the cast; the object passed in must not itself be
        // const.
        auto& message = const_cast<CPASClientMessage&>(*pResponse);
        message.Encode();
        // The encoded bytes lie at the end of the message's buffer: with a total length of 64 and
        // 20 encoded bytes they start at offset 44. The other senders in this file find them the
        // same way.
        const uint8_t* pEncoded = message.GetEncodedData() + message.GetTotalLength() - message.GetEncodedLength();
        response.assign(pEncoded, pEncoded + message.GetEncodedLength());
    }
    std::lock_guard lock(m_lock);
    m_ePasAnswer = eAnswer;
    m_pasResponse = std::move(response);
    m_sRejectReason = sReason;
}

// The sequence bytes for voice sent to a client, used in a circle per channel. An empty list goes
// back to plain counting.
void CFakeVtpProxy::SetVoiceSequence(std::vector<uint8_t> sequence)
{
    std::lock_guard lock(m_lock);
    m_voiceSequence = std::move(sequence);
}

// Sends the voice of sessions requested from now on to one fixed UDP target, without an RTP
// header. It takes precedence over SetVoiceToDestination.
bool CFakeVtpProxy::SetVoiceRelay(const std::string& sAddress, uint16_t uiPort, std::string& sError)
{
    in_addr address {};
    if (inet_pton(AF_INET, sAddress.c_str(), &address) != 1 || (ntohl(address.s_addr) >> 24) != 127) {
        sError = "Voice is relayed to 127.0.0.0/8 only";
        return false;
    }
    if (uiPort == 0) {
        sError = "Voice relay needs a port";
        return false;
    }
    std::lock_guard lock(m_lock);
    // A non-zero address is what switches the fixed relay on in OnControl; it stays in network
    // order for sin_addr.
    m_uiVoiceRelayAddress = address.s_addr;
    m_uiVoiceRelayPort = uiPort;
    StartVoiceRelay();
    return true;
}

// Switching off affects new sessions only: open voice sockets stay, and so does the thread that
// serves them.
void CFakeVtpProxy::SetVoiceToDestination(bool bOn)
{
    std::lock_guard lock(m_lock);
    m_bVoiceToDestination = bOn;
    if (bOn)
        StartVoiceRelay();
}

// Called with m_lock held and does nothing when the thread already runs. The new thread begins by
// taking m_lock, so it waits until the caller has finished.
void CFakeVtpProxy::StartVoiceRelay()
{
    if (!m_pVoiceRelayThread) {
        m_bStopVoiceRelay = false;
        m_pVoiceRelayThread = std::make_unique<std::thread>([this] { VoiceRelayThread(); });
    }
}

// Gives the destination's server a turn without client data (null, length 0), so a test can have
// it push messages into open sessions.
void CFakeVtpProxy::ServeSessions(const std::string& sDestination)
{
    std::lock_guard lock(m_lock);
    for (auto& [uiConnection, pConnection] : m_connections) {
        for (auto& [btChannel, channel] : pConnection->channels) {
            // After the proxy has sent its end, the channel only waits for the client's reply, so
            // the server is not asked again.
            if (channel.sServer == sDestination && !channel.bEndSent)
                OnServedSession(*pConnection, btChannel, channel, nullptr, 0);
        }
    }
}

// Takes effect with the next data from a client: the connection ends before those bytes reach the
// TLS session, so a new client never gets a handshake answer.
void CFakeVtpProxy::SetCloseDuringHandshake(bool bClose)
{
    std::lock_guard lock(m_lock);
    m_bCloseDuringHandshake = bClose;
}

// Targets are written "host:port" and compared as text with what the client's create command asks
// for.
void CFakeVtpProxy::SetTcpProxy(
    const std::string& sDestination, std::vector<std::string> refusedTargets, std::vector<std::string> httpOrigins)
{
    std::lock_guard lock(m_lock);
    m_sTcpProxy = sDestination;
    m_tcpProxyRefused = std::move(refusedTargets);
    m_httpOrigins = std::move(httpOrigins);
}

std::vector<CFakeVtpProxy::TFrame> CFakeVtpProxy::GetFrames()
{
    std::lock_guard lock(m_lock);
    return m_frames;
}

bool CFakeVtpProxy::WaitFor(const TFramesCheck& check, uint32_t uiTimeoutMs)
{
    std::unique_lock lock(m_lock);
    // The check runs under m_lock, once before waiting and again after each notification. On a
    // timeout the result is that of a last check.
    return m_changed.wait_for(lock, std::chrono::milliseconds(uiTimeoutMs), [&] { return check(m_frames); });
}

int CFakeVtpProxy::GetConnectionCount()
{
    std::lock_guard lock(m_lock);
    return static_cast<int>(m_connections.size());
}

// ---- commands

void CFakeVtpProxy::SendEndSession(uint8_t btChannel, bool bWithReason, int iCode, const std::string& sReason)
{
    std::lock_guard lock(m_lock);
    for (auto& [uiHandle, pConnection] : m_connections) {
        // Marks the client's coming EndSession as the reply, so that OnControl does not answer it
        // with another one.
        pConnection->channels[btChannel].bEndSent = true;
        SendControl(*pConnection, CVTPClientMessage::EndSession, btChannel, bWithReason, iCode, sReason);
    }
}

void CFakeVtpProxy::SendStopRequest(uint8_t btChannel)
{
    std::lock_guard lock(m_lock);
    for (auto& [uiHandle, pConnection] : m_connections) {
        SendControl(*pConnection, CVTPClientMessage::StopRequest, btChannel);
    }
}

void CFakeVtpProxy::SendShutdownRequested()
{
    std::lock_guard lock(m_lock);
    for (auto& [uiHandle, pConnection] : m_connections) {
        SendControl(*pConnection, CVTPClientMessage::ShutdownRequested, 0);
    }
}

void CFakeVtpProxy::SendPreferredWan(int iWan)
{
    std::lock_guard lock(m_lock);
    for (auto& [uiHandle, pConnection] : m_connections) {
        CVTPClientMessage message;
        message.SetMessageType(CVTPClientMessage::PreferredWanUpdate);
        message.preferredWan.iPreferredWan.Set(iWan);
        message.preferredWan.SetPresent(true);
        SendFrame(*pConnection, 0, message);
    }
}

void CFakeVtpProxy::DropConnections()
{
    std::lock_guard lock(m_lock);
    for (auto& [uiHandle, pConnection] : m_connections) {
        // The entries stay in m_connections here; OnEvent removes them when the engine reports the
        // close.
        m_engine.EndConnection(pConnection->hConnection);
    }
}

void CFakeVtpProxy::SetReading(bool bRead)
{
    std::lock_guard lock(m_lock);
    // Kept for connections still to come as well: OnEvent pauses a new one while this is false.
    m_bReading = bRead;
    for (auto& [uiHandle, pConnection] : m_connections) {
        if (bRead) {
            m_engine.ResumeReceiving(pConnection->hConnection);
        } else {
            m_engine.PauseReceiving(pConnection->hConnection);
        }
    }
}

// ---- sending (m_lock held)

void CFakeVtpProxy::SendPlain(TConnection& connection, const std::vector<uint8_t>& bytes)
{
    // Before the handshake is complete the bytes are dropped, not queued.
    if (!connection.pSession->IsEstablished() || !connection.pSession->Write(bytes.data(), bytes.size())) {
        return;
    }
    std::vector<uint8_t> output;
    // Write only encrypts into the session; the records have to be fetched and given to the
    // engine. Holding m_lock across both steps keeps them on the wire in the order they were
    // encrypted.
    connection.pSession->TakeOutput(output);
    if (!output.empty()) {
        m_engine.Send(connection.hConnection, output.data(), static_cast<uint32_t>(output.size()));
    }
}

// Puts the channel byte and a 4-byte message length before the encoded message, so a 300-byte
// message becomes a frame of 305 bytes. Voice does not come this way, as its frames have no
// length.
void CFakeVtpProxy::SendFrame(TConnection& connection, uint8_t btChannel, Zeq::Ng::Messaging::CMessage& message)
{
    message.Encode();
    const uint8_t* pEncoded = message.GetEncodedData() + message.GetTotalLength() - message.GetEncodedLength();
    std::vector<uint8_t> frame(5);
    frame[0] = btChannel;
    Zeq::Ng::Messaging::WriteUInt32(frame.data() + 1, message.GetEncodedLength());
    frame.insert(frame.end(), pEncoded, pEncoded + message.GetEncodedLength());
    SendPlain(connection, frame);
}

// Control messages travel on channel 0 and name the session they mean inside the message. A
// session number of 0 leaves that field out.
void CFakeVtpProxy::SendControl(
    TConnection& connection, int iType, int iSession, bool bWithReason, int iCode, const std::string& sReason)
{
    CVTPClientMessage message;
    message.SetMessageType(static_cast<CVTPClientMessage::EMessageType>(iType));
    if (iSession != 0) {
        message.SetSessionNumber(iSession);
    }
    if (bWithReason) {
        message.SetEndSessionReason(iCode, sReason);
    }
    SendFrame(connection, 0, message);
}

// Wraps the bytes in an EndPointData message on the session's own channel.
void CFakeVtpProxy::SendSessionData(TConnection& connection, uint8_t btChannel, const uint8_t* pData, uint32_t uiLength)
{
    CVTPSessionMessage message;
    message.SetMessageType(CVTPSessionMessage::EndPointData);
    message.endPointData.cData.SetData(pData, uiLength, true);
    message.endPointData.SetPresent(true);
    SendFrame(connection, btChannel, message);
}

// Keeps a frame for the test and wakes WaitFor. Type 0 marks a message that could not be decoded,
// -1 a voice payload.
void CFakeVtpProxy::Record(TConnection& connection, uint8_t btChannel, int iType, const uint8_t* pData, size_t uiLength)
{
    m_frames.push_back({static_cast<uint64_t>(connection.hConnection), btChannel, iType,
        std::vector<uint8_t>(pData, pData + uiLength)});
    m_changed.notify_all();
}

// ---- receiving

void CFakeVtpProxy::OnEngineEvent(void* pContext, CZeqAsyncSocket*, uint32_t uiEvent, uint32_t,
    HConnection hConnection, void*, uint32_t, void* pReference, uint32_t, const void* pBuffer, uint32_t uiBufferLength,
    uint32_t, uint32_t, uint32_t uiSystemCode)
{
    // Outbound connections of the TCP proxy carry the stand-in as reference.
    static_cast<CFakeVtpProxy*>(pContext)->OnEvent(uiEvent, hConnection, static_cast<const uint8_t*>(pBuffer),
        uiBufferLength, pReference != nullptr, uiSystemCode);
}

// When on, targets that are in neither of SetTcpProxy's lists get a real loopback connection; when
// off, they only appear to connect and their data is echoed.
void CFakeVtpProxy::SetTcpProxyRelay(bool bRelay)
{
    std::lock_guard lock(m_lock);
    m_bRelay = bRelay;
}

// The notification is encoded on its own and then sent as session data, so the client unpacks
// frame, EndPointData and notification in turn. Null data and a zero error leave out their parts.
void CFakeVtpProxy::SendTcpProxyNotification(
    TConnection& connection, uint8_t btChannel, int iType, const uint8_t* pData, uint32_t uiLength, int iError)
{
    CVtpTcpProxyMessage notification;
    notification.SetMessageType(static_cast<CVtpTcpProxyMessage::EMessageType>(iType));
    if (pData != nullptr) {
        notification.data.binMessage.SetData(pData, uiLength, true);
        notification.data.SetPresent(true);
    }
    if (iError != 0) {
        notification.errorInfo.eError.Set(34);
        notification.errorInfo.iError.Set(iError);
        notification.errorInfo.SetPresent(true);
    }
    notification.Encode();
    const uint8_t* pEncoded
        = notification.GetEncodedData() + notification.GetTotalLength() - notification.GetEncodedLength();
    SendSessionData(connection, btChannel, pEncoded, notification.GetEncodedLength());
}

// Translates the events of an outbound connection into notifications on the client channel that
// asked for it.
void CFakeVtpProxy::OnRelayEvent(
    uint32_t uiEvent, uint64_t uiRelay, const uint8_t* pData, uint32_t uiLength, uint32_t uiSystemCode)
{
    const auto relay = m_relays.find(uiRelay);
    if (relay == m_relays.end()) {
        return;
    }
    // A copy, because the entry may be erased before its fields are used.
    const TRelay target = relay->second;
    const auto client = m_connections.find(target.uiConnection);
    const bool bEnd = uiEvent == CZeqAsyncSocket::eClosed || uiEvent == CZeqAsyncSocket::eConnectError;
    if (bEnd) {
        // Erased before the client is looked up, so the entry also goes away when the client has
        // already left.
        m_relays.erase(relay);
    }
    if (client == m_connections.end()) {
        return;
    }
    TConnection& connection = *client->second;
    if (uiEvent == CZeqAsyncSocket::eConnected) {
        relay->second.bConnected = true;
        SendTcpProxyNotification(connection, target.btChannel, CVtpTcpProxyMessage::Notify_Connected, nullptr, 0, 0);
    } else if (uiEvent == CZeqAsyncSocket::eData) {
        SendTcpProxyNotification(
            connection, target.btChannel, CVtpTcpProxyMessage::Notify_ReceivedData, pData, uiLength, 0);
    } else if (bEnd) {
        // Lets a later create command on the same channel open a new connection.
        connection.channels[target.btChannel].uiRelay = 0;
        // An end before the connection was ever up is reported as a failed connect, with 10061
        // (connection refused) when the engine gives no code of its own.
        if (target.bConnected) {
            SendTcpProxyNotification(connection, target.btChannel, CVtpTcpProxyMessage::Notify_Closed, nullptr, 0, 0);
        } else {
            SendTcpProxyNotification(connection, target.btChannel, CVtpTcpProxyMessage::Notify_ConnectError, nullptr,
                0, uiSystemCode != 0 ? static_cast<int>(uiSystemCode) : 10061);
        }
    }
}

// Entry point for every engine event. It holds m_lock throughout, so the handlers it calls rely on
// the lock and do not take it.
void CFakeVtpProxy::OnEvent(uint32_t uiEvent, HConnection hConnection, const uint8_t* pData, uint32_t uiLength,
    bool bRelay, uint32_t uiSystemCode)
{
    std::lock_guard lock(m_lock);
    const auto uiHandle = static_cast<uint64_t>(hConnection);
    // Outbound connections have no TLS session and no entry in m_connections, so they are sorted
    // out first.
    if (bRelay) {
        OnRelayEvent(uiEvent, uiHandle, pData, uiLength, uiSystemCode);
        return;
    }
    if (uiEvent == CZeqAsyncSocket::eConnected) {
        auto pConnection = std::make_unique<TConnection>();
        pConnection->hConnection = hConnection;
        uint32_t uiAddress = 0;
        uint16_t uiPort = 0;
        if (m_engine.GetRemoteIpAndPort(hConnection, uiAddress, uiPort)) {
            pConnection->sFrom = std::to_string(uiAddress >> 24) + "." + std::to_string(uiAddress >> 16 & 0xFF) + "."
                + std::to_string(uiAddress >> 8 & 0xFF) + "." + std::to_string(uiAddress & 0xFF) + ":"
                + std::to_string(uiPort);
        }
        pConnection->pSession = std::make_unique<Zeq::Platform::Tls::CTlsSession>(*m_pContext, std::string());
        pConnection->pSession->Start();
        if (!m_bReading) {
            m_engine.PauseReceiving(hConnection);
        }
        m_connections[uiHandle] = std::move(pConnection);
        m_changed.notify_all();
        return;
    }
    if (uiEvent == CZeqAsyncSocket::eClosed || uiEvent == CZeqAsyncSocket::eConnectError) {
        // Only asks the engine to end them. Their entries leave m_relays in OnRelayEvent, which
        // then finds no client to notify.
        for (const auto& [uiRelay, relay] : m_relays) {
            if (relay.uiConnection == uiHandle) {
                m_engine.EndConnection(static_cast<HConnection>(uiRelay));
            }
        }
        // Voice sockets and served sessions are settled while the channels still exist; erasing
        // the connection first would lose the descriptors and session numbers.
        const auto closed = m_connections.find(uiHandle);
        if (closed != m_connections.end()) {
            for (auto& [btChannel, channel] : closed->second->channels) {
                ReleaseVoiceSocket(channel);
                EndServedSession(*closed->second, btChannel, channel);
            }
        }
        m_connections.erase(uiHandle);
        m_changed.notify_all();
        return;
    }
    const auto found = m_connections.find(uiHandle);
    if (uiEvent != CZeqAsyncSocket::eData || found == m_connections.end()) {
        return;
    }
    TConnection& connection = *found->second;
    if (m_bCloseDuringHandshake) {
        m_engine.EndConnection(hConnection);
        return;
    }
    std::vector<uint8_t> plaintext;
    // Feed may hand over plaintext in several pieces. They are gathered and handled after the TLS
    // output below, so handshake records leave before any answer to the data.
    const bool bFed = connection.pSession->Feed(pData, uiLength, [&](const uint8_t* pPlain, size_t uiPlain) {
        plaintext.insert(plaintext.end(), pPlain, pPlain + uiPlain);
    });
    std::vector<uint8_t> output;
    connection.pSession->TakeOutput(output);
    if (!output.empty()) {
        m_engine.Send(hConnection, output.data(), static_cast<uint32_t>(output.size()));
    }
    // Whatever the session produced before failing has been sent by now; only then does the
    // connection end.
    if (!bFed) {
        m_engine.EndConnection(hConnection);
        return;
    }
    if (!plaintext.empty()) {
        OnPlaintext(connection, plaintext.data(), plaintext.size());
    }
}

// The stream has no message boundaries, so one call may bring part of a frame or several frames.
void CFakeVtpProxy::OnPlaintext(TConnection& connection, const uint8_t* pData, size_t uiLength)
{
    // Raw echo skips framing altogether, so nothing is recorded in this mode.
    if (m_bRawEcho) {
        SendPlain(connection, std::vector<uint8_t>(pData, pData + uiLength));
        return;
    }
    connection.buffer.insert(connection.buffer.end(), pData, pData + uiLength);
    size_t uiOffset = 0;
    for (;;) {
        // OnFrame gets a pointer into the buffer, so nothing it calls may change the buffer.
        const size_t uiConsumed
            = OnFrame(connection, connection.buffer.data() + uiOffset, connection.buffer.size() - uiOffset);
        if (uiConsumed == 0) {
            break;
        }
        uiOffset += uiConsumed;
    }
    // Drops the handled frames in one go. With a 305-byte frame and 100 bytes of the next one, 305
    // go and 100 wait for more data.
    connection.buffer.erase(connection.buffer.begin(), connection.buffer.begin() + static_cast<long>(uiOffset));
}

// Handles the frame at the start of the data and returns its size, or 0 when it is not complete
// yet and must be offered again with more bytes.
size_t CFakeVtpProxy::OnFrame(TConnection& connection, const uint8_t* pData, size_t uiLength)
{
    if (uiLength < 1) {
        return 0;
    }
    const uint8_t btChannel = pData[0];
    const auto found = connection.channels.find(btChannel);
    // The channel is looked up before any length is read, because a voice frame has none. The
    // voice session request must therefore be handled before the first voice frame in the stream.
    if (btChannel != 0 && found != connection.channels.end() && found->second.bVoice) {
        TChannel& channel = found->second;
        // The channel byte plus the agreed payload: a payload size of 160 makes frames of 161
        // bytes.
        const size_t uiFrame = 1 + static_cast<size_t>(channel.iPayloadSize);
        if (uiLength < uiFrame) {
            return 0;
        }
        Record(connection, btChannel, -1, pData + 1, uiFrame - 1);
        if (channel.iVoiceSocket >= 0 && channel.bRtp) {
            std::vector<uint8_t> packet(kFakeVtpProxyRtpHeader, 0);
            // The first packet gets sequence number 0 and timestamp 0. With 160 samples a frame,
            // the third gets 2 and 320. The sequence number wraps after 65535.
            const uint32_t uiCount = channel.uiRtpFrames++;
            const auto uiSequence = static_cast<uint16_t>(uiCount);
            const uint32_t uiTimestamp = uiCount * channel.uiFrameSamples;
            // RTP version 2 without padding, extension or contributing sources.
            packet[0] = 0x80;
            // Keeps the 7-bit payload type and leaves the marker bit clear.
            packet[1] = channel.btPayloadType & 0x7F;
            Zeq::Ng::Messaging::WriteUInt16(packet.data() + 2, uiSequence);
            Zeq::Ng::Messaging::WriteUInt32(packet.data() + 4, uiTimestamp);
            // The last byte of the source identifier (SSRC), so the channels of one connection
            // have different sources.
            packet[11] = btChannel;
            packet.insert(packet.end(), pData + 1, pData + uiFrame);
            // Must not block, as m_lock is held; a frame the socket cannot take at once is lost,
            // as on a real network.
            send(channel.iVoiceSocket, packet.data(), packet.size(), MSG_DONTWAIT);
        } else if (channel.iVoiceSocket >= 0) {
            send(channel.iVoiceSocket, pData + 1, uiFrame - 1, MSG_DONTWAIT);
        } else {
            // Without a voice socket the payload goes straight back to the client. This also
            // covers a socket that could not be opened.
            SendVoice(connection, btChannel, channel, pData + 1);
        }
        return uiFrame;
    }
    if (uiLength < 5) {
        return 0;
    }
    const uint32_t uiMessage = Zeq::Ng::Messaging::ReadUInt32(pData + 1);
    // Header and body must both be there before the message is handled; the sum is made in size_t
    // so that a large length does not wrap in 32 bits.
    if (uiLength < 5 + static_cast<size_t>(uiMessage)) {
        return 0;
    }
    if (btChannel == 0) {
        OnControl(connection, pData + 5, uiMessage);
    } else {
        OnSession(connection, btChannel, pData + 5, uiMessage);
    }
    return 5 + static_cast<size_t>(uiMessage);
}

// Records each control message, then acts on echoes, session requests and ends. A message that
// cannot be decoded is recorded with type 0 and gets no answer.
void CFakeVtpProxy::OnControl(TConnection& connection, const uint8_t* pData, uint32_t uiLength)
{
    CVTPClientMessage message;
    if (!message.Decode(pData, uiLength) || !message.messageType.IsPresent()) {
        Record(connection, 0, 0, pData, uiLength);
        return;
    }
    const CVTPClientMessage::EMessageType eType = message.messageType.eMessageType.Get();
    Record(connection, 0, eType, pData, uiLength);
    const int iSession = message.sessionNumber.iSessionNumber.Get();
    const auto btSession = static_cast<uint8_t>(iSession);
    switch (eType) {
    case CVTPClientMessage::EchoDataRequest: {
        // Counted before the silence check, so the count keeps rising and the connection stays
        // silent.
        ++connection.uiEchoes;
        if (m_uiEchoSilentFrom != 0 && connection.uiEchoes >= m_uiEchoSilentFrom) {
            return;
        }
        CVTPClientMessage answer;
        answer.SetMessageType(CVTPClientMessage::EchoDataResponse);
        const auto& data = message.echoData.cData;
        answer.echoData.cData.SetData(data.GetData(), m_bShortEchoes && data.GetLength() > 0 ? 1 : data.GetLength(), true);
        answer.echoData.SetPresent(true);
        if (m_uiEchoDelayMs == 0) {
            SendFrame(connection, 0, answer);
            return;
        }
        answer.Encode();
        const uint8_t* pEncoded = answer.GetEncodedData() + answer.GetTotalLength() - answer.GetEncodedLength();
        // Builds the same frame as SendFrame but keeps it for later. The channel byte stays 0, the
        // control channel.
        std::vector<uint8_t> frame(5);
        Zeq::Ng::Messaging::WriteUInt32(frame.data() + 1, answer.GetEncodedLength());
        frame.insert(frame.end(), pEncoded, pEncoded + answer.GetEncodedLength());
        // Added at the back while DelayedThread looks only at the front, so the answers leave in
        // the order of the requests.
        m_delayed.push_back({TClock::now() + std::chrono::milliseconds(m_uiEchoDelayMs),
            static_cast<uint64_t>(connection.hConnection), std::move(frame)});
        m_changed.notify_all();
        return;
    }
    case CVTPClientMessage::UdpRtpSessionRequest:
    case CVTPClientMessage::VtpTcpSessionRequest:
    case CVTPClientMessage::PasServerSessionRequest: {
        TChannel& channel = connection.channels[btSession];
        // Has to come before the reset: a number may be requested again while in use, and the
        // reset would forget the old descriptor.
        ReleaseVoiceSocket(channel);
        channel = TChannel {};
        channel.bVoice = eType == CVTPClientMessage::UdpRtpSessionRequest;
        channel.bPas = eType == CVTPClientMessage::PasServerSessionRequest;
        channel.iPayloadSize = message.rtpSessionInfo.iPayloadSize.Get();
        if (channel.bVoice) {
            in_addr destination {};
            const int iPort = message.destinationAddress.iPort.Get();
            // The fixed relay comes first, then the client's own destination, which must be a
            // loopback address with a port from 1 to 65535. In other cases iVoiceSocket stays -1
            // and the voice is echoed.
            if (m_uiVoiceRelayAddress != 0) {
                channel.iVoiceSocket = OpenVoiceSocket(connection, btSession, m_uiVoiceRelayAddress, m_uiVoiceRelayPort);
            } else if (m_bVoiceToDestination
                && inet_pton(AF_INET, message.destinationAddress.sAddress.Get().c_str(), &destination) == 1
                && (ntohl(destination.s_addr) >> 24) == 127 && iPort > 0 && iPort < 65536) {
                channel.iVoiceSocket
                    = OpenVoiceSocket(connection, btSession, destination.s_addr, static_cast<uint16_t>(iPort));
                channel.bRtp = true;
                channel.btPayloadType = message.rtpSessionInfo.btPayloadType.Get();
                channel.uiFrameSamples = static_cast<uint32_t>(message.rtpSessionInfo.iFrameSize.Get());
            }
            // A voice session gets no control answer; its frames can follow the request at once.
            return;
        }
        // A PAS request is filed under the fixed name "PAS", the same key SetSessionAnswer uses
        // for it.
        const std::string sDestination = channel.bPas
            ? std::string("PAS")
            : message.destinationAddress.sAddress.Get() + ":" + std::to_string(message.destinationAddress.iPort.Get());
        channel.bTcpProxy = !channel.bPas && sDestination == m_sTcpProxy;
        if (!channel.bPas && m_sessionServers.count(sDestination) != 0) {
            channel.sServer = sDestination;
        }
        const auto answer = m_sessionAnswers.find(sDestination);
        switch (answer != m_sessionAnswers.end() ? answer->second : ESessionAnswer::Established) {
        case ESessionAnswer::Established:
            SendControl(connection, CVTPClientMessage::VtpTcpConnectionEstablished, iSession);
            break;
        case ESessionAnswer::Failed:
            // The channel goes before the refusal is sent, so later data on this number is
            // recorded but not answered.
            connection.channels.erase(btSession);
            SendControl(connection, CVTPClientMessage::VtpTcpConnectionFailed, iSession);
            break;
        case ESessionAnswer::FailedWithReason:
            connection.channels.erase(btSession);
            SendControl(connection, CVTPClientMessage::VtpTcpConnectionFailed, iSession, true, 10061,
                "Connection refused by " + sDestination);
            break;
        case ESessionAnswer::Refused:
            connection.channels.erase(btSession);
            SendControl(connection, CVTPClientMessage::SessionRefused, iSession);
            break;
        // Sends nothing but keeps the channel, so data the client sends anyway is still handled.
        case ESessionAnswer::Silent:
            break;
        }
        return;
    }
    case CVTPClientMessage::EndSession: {
        const auto found = connection.channels.find(btSession);
        // Only when the proxy ended the session first is this message the client's reply and needs
        // no answer. An end for an unknown channel is answered too.
        const bool bAnswer = found == connection.channels.end() || !found->second.bEndSent;
        // The socket and the test's callback need the channel's data, so they come before the
        // erase.
        if (found != connection.channels.end()) {
            ReleaseVoiceSocket(found->second);
            EndServedSession(connection, btSession, found->second);
        }
        connection.channels.erase(btSession);
        if (bAnswer) {
            SendControl(connection, CVTPClientMessage::EndSession, iSession);
        }
        return;
    }
    default:
        return;
    }
}

// Records the message and passes endpoint data on by the channel's kind. The TCP proxy is checked
// first, then a session server, then the plain echo; what is left is the PAS session.
void CFakeVtpProxy::OnSession(TConnection& connection, uint8_t btChannel, const uint8_t* pData, uint32_t uiLength)
{
    CVTPSessionMessage message;
    if (!message.Decode(pData, uiLength) || !message.messageType.IsPresent()) {
        Record(connection, btChannel, 0, pData, uiLength);
        return;
    }
    Record(connection, btChannel, message.messageType.eMessageType.Get(), pData, uiLength);
    if (message.messageType.eMessageType.Get() != CVTPSessionMessage::EndPointData
        || !message.endPointData.IsPresent()) {
        return;
    }
    // Data for a channel that was refused or has ended stops here, after being recorded.
    const auto found = connection.channels.find(btChannel);
    if (found == connection.channels.end()) {
        return;
    }
    const auto& data = message.endPointData.cData;
    if (found->second.bTcpProxy) {
        OnTcpProxyCommand(connection, btChannel, data.GetData(), data.GetLength());
        return;
    }
    if (!found->second.sServer.empty()) {
        OnServedSession(connection, btChannel, found->second, data.GetData(), data.GetLength());
        return;
    }
    if (!found->second.bPas) {
        SendSessionData(connection, btChannel, data.GetData(), data.GetLength());
        return;
    }
    CPASClientMessage request;
    // On the PAS channel only an info request is answered; other messages are just recorded.
    if (!request.Decode(data.GetData(), data.GetLength()) || !request.messageType.IsPresent()
        || request.messageType.eMessageType.Get() != CPASClientMessage::CMessageType::PasInfoRequest) {
        return;
    }
    // With an answer setting other than Response or Reject, the request stays unanswered.
    if (m_ePasAnswer == EPasAnswer::Response) {
        SendSessionData(connection, btChannel, m_pasResponse.data(), static_cast<uint32_t>(m_pasResponse.size()));
    } else if (m_ePasAnswer == EPasAnswer::Reject) {
        CPASClientMessage reject;
        reject.SetMessageType(CPASClientMessage::CMessageType::PasReject);
        if (!m_sRejectReason.empty()) {
            reject.rejectReason.sReason.Set(m_sRejectReason);
            reject.rejectReason.SetPresent(true);
        }
        reject.Encode();
        const uint8_t* pEncoded = reject.GetEncodedData() + reject.GetTotalLength() - reject.GetEncodedLength();
        SendSessionData(connection, btChannel, pEncoded, reject.GetEncodedLength());
    }
}

void CFakeVtpProxy::OnServedSession(
    TConnection& connection, uint8_t btChannel, TChannel& channel, const uint8_t* pData, uint32_t uiLength)
{
    // One number for the session across all connections: handle 5 and channel 3 give 5 * 256 + 3 =
    // 1283. EndServedSession builds it the same way, so a server can match the end to its session.
    const uint64_t uiSession = static_cast<uint64_t>(connection.hConnection) << 8 | btChannel;
    const TSessionReply reply = m_sessionServers[channel.sServer](uiSession, connection.sFrom, pData, uiLength);
    // The server's messages go out before its end, so the client gets them while the session is
    // still open.
    for (const std::vector<uint8_t>& message : reply.messages) {
        SendSessionData(connection, btChannel, message.data(), static_cast<uint32_t>(message.size()));
    }
    if (reply.bEnd) {
        // The channel is kept until the client's EndSession arrives; the flag stops that reply
        // from being answered.
        channel.bEndSent = true;
        // A reason is sent only with a non-zero code; with code 0 the text in sReason is left out.
        SendControl(connection, CVTPClientMessage::EndSession, btChannel, reply.iCode != 0, reply.iCode, reply.sReason);
    }
}

// Tells the test's server that a session is over, whether the client ended it or its connection
// closed. Sessions without a server and servers without an end callback are passed over.
void CFakeVtpProxy::EndServedSession(const TConnection& connection, uint8_t btChannel, const TChannel& channel)
{
    if (channel.sServer.empty()) {
        return;
    }
    const auto ended = m_sessionEnded.find(channel.sServer);
    if (ended != m_sessionEnded.end() && ended->second) {
        ended->second(static_cast<uint64_t>(connection.hConnection) << 8 | btChannel);
    }
}

// Carries out a client's proxy command, either on a real outbound connection or by a scripted
// answer.
void CFakeVtpProxy::OnTcpProxyCommand(
    TConnection& connection, uint8_t btChannel, const uint8_t* pData, uint32_t uiLength)
{
    CVtpTcpProxyMessage command;
    if (!command.Decode(pData, uiLength) || !command.messageType.IsPresent()) {
        return;
    }
    CVtpTcpProxyMessage notification;
    TChannel& channel = connection.channels[btChannel];
    // With a real connection, commands are only passed on. Its data and its end come back as
    // engine events through OnRelayEvent.
    if (channel.uiRelay != 0) {
        const auto hRelay = static_cast<HConnection>(channel.uiRelay);
        if (command.messageType.eMessageType.Get() == CVtpTcpProxyMessage::Cmd_WriteData && command.data.IsPresent()) {
            m_engine.Send(hRelay, command.data.binMessage.GetData(), command.data.binMessage.GetLength());
        } else if (command.messageType.eMessageType.Get() == CVtpTcpProxyMessage::Cmd_CloseConnection) {
            m_engine.CloseConnection(hRelay);
        }
        return;
    }
    switch (command.messageType.eMessageType.Get()) {
    case CVtpTcpProxyMessage::Cmd_CreateConnection: {
        const std::string sHost = command.createConnection.sHost.Get();
        const int iPort = command.createConnection.iPort.Get();
        const std::string sTarget = sHost + ":" + std::to_string(iPort);
        in_addr target {};
        // Targets from SetTcpProxy's lists keep their scripted behaviour even when relaying is on.
        const bool bScripted = std::find(m_httpOrigins.begin(), m_httpOrigins.end(), sTarget) != m_httpOrigins.end()
            || std::find(m_tcpProxyRefused.begin(), m_tcpProxyRefused.end(), sTarget) != m_tcpProxyRefused.end();
        if (m_bRelay && !bScripted) {
            // Real connections go to loopback only.
            HConnection hRelay = HConnection::None;
            // Connect is tried only for a dotted loopback address with a valid port. A name,
            // another network and a connect that fails at once all lead to the error notification
            // below.
            if (inet_pton(AF_INET, sHost.c_str(), &target) == 1 && (ntohl(target.s_addr) >> 24) == 127 && iPort > 0
                && iPort < 65536
                && m_engine.Connect(sHost.c_str(), static_cast<uint16_t>(iPort), this, 0, 3, hRelay, nullptr)) {
                channel.uiRelay = static_cast<uint64_t>(hRelay);
                // Not connected yet, hence false. m_lock is held here and OnEvent needs it, so an
                // event on another thread finds this entry in place.
                m_relays[channel.uiRelay] = {static_cast<uint64_t>(connection.hConnection), btChannel, false};
                return;
            }
            SendTcpProxyNotification(connection, btChannel, CVtpTcpProxyMessage::Notify_ConnectError, nullptr, 0, 10061);
            return;
        }
        // Assigned on each create command, so a channel used again for another target does not
        // keep the old answer.
        connection.channels[btChannel].bHttpOrigin
            = std::find(m_httpOrigins.begin(), m_httpOrigins.end(), sTarget) != m_httpOrigins.end();
        if (std::find(m_tcpProxyRefused.begin(), m_tcpProxyRefused.end(), sTarget) != m_tcpProxyRefused.end()) {
            notification.SetMessageType(CVtpTcpProxyMessage::Notify_ConnectError);
            notification.errorInfo.eError.Set(34);
            notification.errorInfo.iError.Set(10061);
            notification.errorInfo.SetPresent(true);
        } else {
            // Nothing is opened; the client is merely told that it is connected.
            notification.SetMessageType(CVtpTcpProxyMessage::Notify_Connected);
        }
        break;
    }
    case CVtpTcpProxyMessage::Cmd_WriteData:
        notification.SetMessageType(CVtpTcpProxyMessage::Notify_ReceivedData);
        // Each write to an HTTP origin gets the same small response and then a close, without
        // looking at the request. The data notification is sent here, the closing one by the
        // common code at the end.
        if (connection.channels[btChannel].bHttpOrigin) {
            static constexpr char kResponse[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            // The size without the terminating zero, which is not part of the response.
            notification.data.binMessage.SetData(
                reinterpret_cast<const uint8_t*>(kResponse), sizeof(kResponse) - 1, true);
            notification.data.SetPresent(true);
            notification.Encode();
            const uint8_t* pEncoded
                = notification.GetEncodedData() + notification.GetTotalLength() - notification.GetEncodedLength();
            SendSessionData(connection, btChannel, pEncoded, notification.GetEncodedLength());
            // The message is used a second time; without this the close would still carry the
            // response data.
            notification.Clear();
            notification.SetMessageType(CVtpTcpProxyMessage::Notify_Closed);
            break;
        }
        // Other targets get back what they wrote.
        notification.data.binMessage.CopyValue(command.data.binMessage);
        notification.data.SetPresent(true);
        break;
    case CVtpTcpProxyMessage::Cmd_CloseConnection:
        notification.SetMessageType(CVtpTcpProxyMessage::Notify_Closed);
        break;
    default:
        return;
    }
    notification.Encode();
    const uint8_t* pEncoded
        = notification.GetEncodedData() + notification.GetTotalLength() - notification.GetEncodedLength();
    SendSessionData(connection, btChannel, pEncoded, notification.GetEncodedLength());
}

// Sends the delayed echoes when they are due. It holds m_lock except while waiting, so other
// threads may change the queue during each wait.
void CFakeVtpProxy::DelayedThread()
{
    std::unique_lock lock(m_lock);
    while (!m_bStopDelayed) {
        if (m_delayed.empty()) {
            // m_changed also signals recorded frames and connection changes, so after a wake-up
            // the loop looks at everything again.
            m_changed.wait(lock);
            continue;
        }
        // Copied out of the queue, because the wait releases the lock while using it.
        const TClock::time_point due = m_delayed.front().due;
        if (TClock::now() < due) {
            m_changed.wait_until(lock, due);
            continue;
        }
        TDelayed next = std::move(m_delayed.front());
        m_delayed.pop_front();
        // The client may have gone during the delay; its answer is then dropped.
        const auto found = m_connections.find(next.uiConnection);
        if (found != m_connections.end()) {
            SendPlain(*found->second, next.frame);
        }
    }
}

// ---- voice relay

void CFakeVtpProxy::SendVoice(TConnection& connection, uint8_t btChannel, TChannel& channel, const uint8_t* pPayload)
{
    // With the list 5, 5, 7 the frames carry 5, 5, 7, 5 and so on. Without a list the byte counts
    // from 0 to 255 and starts over.
    const uint8_t btSequence = m_voiceSequence.empty()
        ? static_cast<uint8_t>(channel.uiVoiceFrames)
        : m_voiceSequence[channel.uiVoiceFrames % m_voiceSequence.size()];
    ++channel.uiVoiceFrames;
    // Towards the client a sequence byte follows the channel byte, which the client's own frames
    // do not have. A payload of 160 bytes thus makes 162.
    std::vector<uint8_t> frame {btChannel, btSequence};
    frame.insert(frame.end(), pPayload, pPayload + channel.iPayloadSize);
    SendPlain(connection, frame);
}

// Opens a UDP socket for one voice channel and registers it for the relay thread. The address is
// in network order, the port in host order. Returns -1 on failure, which leaves the channel
// echoing.
int CFakeVtpProxy::OpenVoiceSocket(TConnection& connection, uint8_t btChannel, uint32_t uiAddress, uint16_t uiPort)
{
    sockaddr_in local {};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, m_sAddress.c_str(), &local.sin_addr);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = uiAddress;
    target.sin_port = htons(uiPort);
    // Connected, so only datagrams from the relay target arrive on it.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0
        || connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof(target)) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    // Lets VoiceRelayThread get from a readable descriptor back to the connection and channel.
    m_voiceSockets[fd] = {static_cast<uint64_t>(connection.hConnection), btChannel};
    return fd;
}

// Only queues the descriptor. The relay thread may be polling it without the lock, and closing it
// now could give its number to a new socket while that poll still uses it.
void CFakeVtpProxy::ReleaseVoiceSocket(TChannel& channel)
{
    if (channel.iVoiceSocket >= 0) {
        m_voiceSocketsToClose.push_back(channel.iVoiceSocket);
        channel.iVoiceSocket = -1;
    }
}

void CFakeVtpProxy::VoiceRelayThread()
{
    std::vector<pollfd> waits;
    std::unique_lock lock(m_lock);
    while (!m_bStopVoiceRelay) {
        // Done before the poll list is built, when no poll is under way, so a closed descriptor is
        // not in the list.
        for (const int fd : m_voiceSocketsToClose) {
            m_voiceSockets.erase(fd);
            close(fd);
        }
        m_voiceSocketsToClose.clear();
        waits.clear();
        for (const auto& [fd, voiceSocket] : m_voiceSockets) {
            waits.push_back({fd, POLLIN, 0});
        }
        lock.unlock();
        // Runs without the lock so that events go on being handled. The 20 ms limit is also how
        // long a new socket or the stop flag may wait to be noticed; with no sockets it is a plain
        // pause.
        poll(waits.data(), waits.size(), 20);
        lock.lock();
        for (const pollfd& wait : waits) {
            if ((wait.revents & POLLIN) == 0) {
                continue;
            }
            uint8_t buffer[2048];
            const ssize_t iRead = recv(wait.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            // The entry is still there: while this thread runs, nothing else erases from
            // m_voiceSockets.
            const auto voiceSocket = m_voiceSockets.find(wait.fd);
            const auto connection = m_connections.find(voiceSocket->second.uiConnection);
            // The connection may have closed during the poll; its sockets are then waiting in the
            // queue to be closed.
            if (iRead < 0 || connection == m_connections.end()) {
                continue;
            }
            const auto channel = connection->second->channels.find(voiceSocket->second.btChannel);
            // A voice frame to the client has exactly the channel's payload
            // size; other datagrams would break the stream's framing.
            const size_t uiHeader = channel != connection->second->channels.end() && channel->second.bRtp ? kFakeVtpProxyRtpHeader : 0;
            // The channel may have ended or been opened again with another socket during the poll,
            // so the descriptor must still be its own. With a payload of 160 bytes, the datagram
            // must have 172 bytes with an RTP header and 160 without.
            if (channel == connection->second->channels.end() || channel->second.iVoiceSocket != wait.fd
                || iRead != static_cast<ssize_t>(uiHeader) + channel->second.iPayloadSize) {
                continue;
            }
            // Passes on the payload alone; the sequence byte the client sees comes from SendVoice,
            // not from the RTP header.
            SendVoice(*connection->second, voiceSocket->second.btChannel, channel->second, buffer + uiHeader);
        }
    }
}

} // namespace Zeq::Testing
