#pragma once
// A loopback stand-in of the service's VTP proxy for tests and the demo: a
// TLS server (certificate of a test CA) that speaks the transport's framing
// with the real message classes. It takes the client's identification,
// answers echo requests (with a delay, silence from a given echo on, or
// short answers), answers session requests per destination (established,
// failed with or without a reason, refused, silence), echoes the bytes of
// established TCP-like sessions, answers the PAS request with a scripted
// response, a reject or silence, loops voice frames back or relays them to
// a loopback UDP port or as RTP to the channel's destination, with scripted
// sequence numbers, lets session servers speak unasked, and on command ends or stops channels, announces its
// shutdown, names a preferred WAN or drops every connection. With bRawEcho
// it only sends every decrypted byte back. It records every frame the client
// sends.
//
// It binds to 127.0.0.0/8 only. Every operation may be called from any
// thread; its work runs on the threads of its own socket engine.
#include "framework/net/ZeqAsyncSocket.h"
#include "vtp/PASClientMessage.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Zeq::Platform::Tls {
class CTlsContext;
}

namespace Zeq::Testing {

class CFakeVtpProxy
{
public:
    enum class ESessionAnswer { Established, Failed, FailedWithReason, Refused, Silent };
    enum class EPasAnswer { Response, Reject, Silent };

    struct TSettings
    {
        std::string sAddress = "127.0.0.2";
        uint16_t uiPort = 0; // 0: the system chooses
        std::string sCertificateFile;
        std::string sKeyFile;
        bool bRawEcho = false;
    };

    // One frame the client sent: the control or session message type, or -1
    // for a voice frame, with the frame's message bytes (voice: the payload).
    struct TFrame
    {
        uint64_t uiConnection = 0;
        uint8_t btChannel = 0;
        int iType = 0;
        std::vector<uint8_t> body;
    };
    using TFramesCheck = std::function<bool(const std::vector<TFrame>&)>;

    CFakeVtpProxy();
    ~CFakeVtpProxy();
    CFakeVtpProxy(const CFakeVtpProxy&) = delete;
    CFakeVtpProxy& operator=(const CFakeVtpProxy&) = delete;

    bool Start(const TSettings& settings, std::string& sError);
    void Stop();
    uint16_t GetPort() const { return m_uiPort; }

    // Session requests to "address:port" (PAS: "PAS"); Established otherwise.
    void SetSessionAnswer(const std::string& sDestination, ESessionAnswer eAnswer);
    void SetEchoDelay(uint32_t uiDelayMs);
    // Echo requests from the n-th of a connection on (1-based) get no answer; 0: all answered.
    void SetEchoSilentFrom(unsigned uiFirstSilent);
    // Echo answers carry only the first byte of the data.
    void SetShortEchoes(bool bShort);
    void SetPasAnswer(EPasAnswer eAnswer, const Zeq::Ng::Connections::Zav::CPASClientMessage* pResponse = nullptr,
        const std::string& sRejectReason = std::string());
    // The sequence numbers put before looped voice frames, in turn; empty: a counter from 0.
    void SetVoiceSequence(std::vector<uint8_t> sequence);
    // Voice of channels opened from now on goes as UDP datagrams (one per
    // frame, the payload only) to this loopback address and port instead of
    // back to the client; datagrams that come back from there and have the
    // channel's payload size reach the client on that channel. False for an
    // address outside 127.0.0.0/8 or port 0.
    bool SetVoiceRelay(const std::string& sAddress, uint16_t uiPort, std::string& sError);
    // Without a voice relay, voice of channels opened from now on goes as
    // RTP packets (the channel's payload type, a frame counter from 0 as
    // the sequence number, the frame size times it as the timestamp, the
    // channel number as the SSRC) from a UDP socket of the channel's own to
    // the loopback address and port the channel names; the payloads of RTP
    // packets that come back from there with the channel's payload size
    // reach the client on that channel. Voice to other addresses is looped back.
    void SetVoiceToDestination(bool bOn);
    // Connections are dropped as soon as the client's first bytes arrive.
    void SetCloseDuringHandshake(bool bClose);
    // Sessions to this "address:port" speak the TCP proxy's messages: a
    // connection is reported connected and echoes what is written, except
    // to the refused "host:port" targets, which get Notify_ConnectError
    // (34, 10061), and the HTTP origins, which answer whatever is written
    // with a 200 response "ok" and close. No real connection is made.
    void SetTcpProxy(const std::string& sDestination, std::vector<std::string> refusedTargets = {},
        std::vector<std::string> httpOrigins = {});
    // With relay on, the TCP proxy opens real TCP connections to other
    // targets in 127.0.0.0/8 and relays their bytes (others are refused).
    void SetTcpProxyRelay(bool bRelay);

    // What a server behind sessions answers to one message the client wrote:
    // messages to send back in order, then, with bEnd, the session's end
    // (carrying a reason when iCode is not 0).
    struct TSessionReply
    {
        std::vector<std::vector<uint8_t>> messages;
        bool bEnd = false;
        int iCode = 0;
        std::string sReason;
    };
    // Called on the proxy's threads with its lock held; must not call the
    // proxy. uiSession tells the sessions apart (connection and channel);
    // sFrom is the "address:port" the client's connection came from.
    using TSessionServer = std::function<TSessionReply(
        uint64_t uiSession, const std::string& sFrom, const uint8_t* pData, size_t uiLength)>;
    // A served session ended: the client ended it or its connection closed.
    using TSessionEnded = std::function<void(uint64_t uiSession)>;
    // Established sessions to this "address:port" opened from now on are
    // served by it instead of echoing.
    void SetSessionServer(const std::string& sDestination, TSessionServer server, TSessionEnded ended = {});
    // Each session to the destination's server gets a turn with no data
    // (null): what the server answers is sent on it. For what a server has
    // to say unasked; call it without a lock the server takes.
    void ServeSessions(const std::string& sDestination);

    // Commands to every connection.
    void SendEndSession(uint8_t btChannel, bool bWithReason, int iCode = 0, const std::string& sReason = {});
    void SendStopRequest(uint8_t btChannel);
    void SendShutdownRequested();
    void SendPreferredWan(int iWan);
    // Ends every connection at once.
    void DropConnections();
    // Stops reading from the clients' connections (what a client sends then
    // waits in its own queues), or reads on.
    void SetReading(bool bRead);

    std::vector<TFrame> GetFrames();
    // Waits until the check holds for the frames recorded so far.
    bool WaitFor(const TFramesCheck& check, uint32_t uiTimeoutMs);
    int GetConnectionCount();

private:
    struct TChannel;
    struct TConnection;
    struct TDelayed;

    static void OnEngineEvent(void* pContext, CZeqAsyncSocket* pEngine, uint32_t uiEvent, uint32_t uiPort,
        CZeqAsyncSocket::HConnection hConnection, void* pData, uint32_t uiDataLength, void* pReference,
        uint32_t uiReferenceLength, const void* pBuffer, uint32_t uiBufferLength, uint32_t uiTag, uint32_t uiCode,
        uint32_t uiSystemCode);
    void OnEvent(uint32_t uiEvent, CZeqAsyncSocket::HConnection hConnection, const uint8_t* pData, uint32_t uiLength,
        bool bRelay, uint32_t uiSystemCode);
    void OnRelayEvent(uint32_t uiEvent, uint64_t uiRelay, const uint8_t* pData, uint32_t uiLength, uint32_t uiSystemCode);
    void SendTcpProxyNotification(
        TConnection& connection, uint8_t btChannel, int iType, const uint8_t* pData, uint32_t uiLength, int iError);
    void OnPlaintext(TConnection& connection, const uint8_t* pData, size_t uiLength);
    size_t OnFrame(TConnection& connection, const uint8_t* pData, size_t uiLength);
    void OnControl(TConnection& connection, const uint8_t* pData, uint32_t uiLength);
    void OnSession(TConnection& connection, uint8_t btChannel, const uint8_t* pData, uint32_t uiLength);
    void SendPlain(TConnection& connection, const std::vector<uint8_t>& bytes);
    void SendFrame(TConnection& connection, uint8_t btChannel, Zeq::Ng::Messaging::CMessage& message);
    void SendControl(TConnection& connection, int iType, int iSession, bool bWithReason = false, int iCode = 0,
        const std::string& sReason = {});
    void SendSessionData(TConnection& connection, uint8_t btChannel, const uint8_t* pData, uint32_t uiLength);
    void OnTcpProxyCommand(TConnection& connection, uint8_t btChannel, const uint8_t* pData, uint32_t uiLength);
    void OnServedSession(
        TConnection& connection, uint8_t btChannel, TChannel& channel, const uint8_t* pData, uint32_t uiLength);
    void EndServedSession(const TConnection& connection, uint8_t btChannel, const TChannel& channel);
    void Record(TConnection& connection, uint8_t btChannel, int iType, const uint8_t* pData, size_t uiLength);
    void DelayedThread();
    void SendVoice(TConnection& connection, uint8_t btChannel, TChannel& channel, const uint8_t* pPayload);
    int OpenVoiceSocket(TConnection& connection, uint8_t btChannel, uint32_t uiAddress, uint16_t uiPort);
    void StartVoiceRelay();
    void ReleaseVoiceSocket(TChannel& channel);
    void VoiceRelayThread();

    CZeqAsyncSocket m_engine;
    std::unique_ptr<Zeq::Platform::Tls::CTlsContext> m_pContext;
    uint16_t m_uiPort = 0;
    std::string m_sAddress;
    bool m_bRawEcho = false;

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<uint64_t, std::unique_ptr<TConnection>> m_connections;
    std::vector<TFrame> m_frames;
    std::map<std::string, ESessionAnswer> m_sessionAnswers;
    std::map<std::string, TSessionServer> m_sessionServers;
    std::map<std::string, TSessionEnded> m_sessionEnded;
    uint32_t m_uiEchoDelayMs = 0;
    unsigned m_uiEchoSilentFrom = 0;
    bool m_bShortEchoes = false;
    EPasAnswer m_ePasAnswer = EPasAnswer::Silent;
    std::vector<uint8_t> m_pasResponse;
    std::string m_sRejectReason;
    std::vector<uint8_t> m_voiceSequence;
    bool m_bCloseDuringHandshake = false;
    bool m_bReading = true;
    std::string m_sTcpProxy;
    std::vector<std::string> m_tcpProxyRefused;
    std::vector<std::string> m_httpOrigins;
    bool m_bRelay = false;
    // Real connections of the TCP proxy: the client connection and channel they serve.
    struct TRelay
    {
        uint64_t uiConnection;
        uint8_t btChannel;
        bool bConnected;
    };
    std::map<uint64_t, TRelay> m_relays;

    // Voice relay: each relayed voice channel has its own UDP socket, closed
    // only by the relay thread so that it never polls a reused descriptor.
    struct TVoiceSocket
    {
        uint64_t uiConnection;
        uint8_t btChannel;
    };
    uint32_t m_uiVoiceRelayAddress = 0; // network order; 0: voice is looped back
    uint16_t m_uiVoiceRelayPort = 0;
    bool m_bVoiceToDestination = false;
    std::map<int, TVoiceSocket> m_voiceSockets;
    std::vector<int> m_voiceSocketsToClose;
    bool m_bStopVoiceRelay = false;
    std::unique_ptr<std::thread> m_pVoiceRelayThread;

    std::deque<TDelayed> m_delayed;
    bool m_bStopDelayed = false;
    std::unique_ptr<std::thread> m_pDelayedThread;
};

} // namespace Zeq::Testing
