#pragma once
// The peer-to-peer engine: the table of the 64 call ids and their path
// state, signaling records to the connection server or straight to a peer,
// media framings, the classification of everything received, the keep-alive
// handshake that opens NAT mappings, and the connection layer's event records
// turned into the kernel's five callbacks.
//
// The receive, record and timer entries and the lookups GetReference,
// GetCallIdForServerLine, FindCallId and GetCallIdCount take the framework
// lock themselves; every other operation is called with it held. Callbacks
// run with the lock held. One process-wide engine (GetInstance); tests make
// their own with fakes of the layers below.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "client/calls/p2p/P2PConnectionItf.h"
#include "client/calls/p2p/P2PTypes.h"
#include "framework/core/TimerQueue.h"
#include "platform/net/AdapterList.h"

namespace Zeq::Ng {

class CCryptoSession;
class CP2PReference;
class CSrtpSession;

// Kinds of OnUserNotification.
enum EP2PNotification : uint32_t {
    pnSignaling = 0,
    pnMedia = 0x40,
    pnKeepAlive = 0x80,
};

// SendRecord modes.
enum ESendMode : uint32_t {
    smAutomatic = 1,
    smServer = 2,
    smPeer = 3,
    smServerRaw = 4,
};

// Room in front of a V2 message's flag byte or a media frame.
inline constexpr uint32_t kP2PHeadRoom = 18;

struct CallIdEntry
{
    CallIdEntry() { Reset(); }
    void Reset();

    bool bInUse;
    CP2PReference* pOwner;
    bool bPeerReachable;
    TP2PAddress peerAddress;
    uint32_t uiProbeSocket; // 0: none
    uint16_t uiProbePort;
    uint32_t uiSipCallNumber;
    bool bSingleProbe;
    bool bDirect;
    MediaInfo peerMedia;
    bool bKeySet;
    int32_t iKey; // the peer's call id
    uint32_t auiPeerIdentity[2];
    bool bSendSetupText;
    bool bProbingTimer;
    bool bKeepAliveTimer;
    CCryptoSession* pMediaCipher;
    bool bIncoming;
    bool bMediaSeen;
    uint32_t uiFrameCounter;
    uintptr_t uiPeerTcpLink;
    bool bViaProxy;
    uint32_t uiProxyId;
    uint16_t uiProxyChannel;
    uint32_t uiConfirmedTransport;
    uint8_t uiKeepAliveValue;
    int32_t iGiveUpMs; // -1: none
    bool bRelayPrefix;
    TP2PAddress relayAddress;
    CSrtpSession* pSrtpSession;
    uint32_t uiCipherKind; // 1 SRTP session, 3 media cipher
    // The call ended and keeps its id until its cleanup: media from its
    // relay belongs to a newer call there.
    bool bLinkReleased;
};

class P2PEngine
{
public:
    using TOnCallEvent = void (*)(void* pUser, const P2PRecord& record);
    using TOnUserNotification = void (*)(void* pUser, uint32_t uiKind, int32_t iCallId, const uint8_t* pData,
        uint32_t uiLength, bool bDirect, uint32_t uiCodec, uint16_t uiSequence, uint32_t uiServerFlag);
    using TOnCallData = void (*)(void* pUser, uint32_t uiMessage, int32_t iCallId, const MediaInfo& media);
    using TOnNetworkState = void (*)(void* pUser, uint32_t uiMessage, const char* pszDescription, uint32_t uiLength);
    using TOnHeartbeatIntervalChanged = void (*)(void* pUser, uint32_t uiMessage, uint32_t uiHeartbeatMs);

    // Results of OfferP2PCall and AcceptP2PCall.
    enum EOfferResult : int32_t {
        orReady = 0,
        orPortLater = 2, // the final port arrives as an RT_CALLSETUP record
        orNoPublicAddress = 3,
        orNoFreeCallId = 9,
    };

    // The process-wide engine over the layers given to SetInstanceLayers
    // before its first use, else over the process-wide connection and NAT
    // detector.
    static P2PEngine& GetInstance();
    static void SetInstanceLayers(IP2PConnection* pConnection, INatDetector* pDetector);

    P2PEngine(IP2PConnection& connection, INatDetector& detector);
    ~P2PEngine();
    P2PEngine(const P2PEngine&) = delete;
    P2PEngine& operator=(const P2PEngine&) = delete;

    bool Start(const std::string& sHost, TOnCallEvent onCallEvent, TOnUserNotification onUserNotification,
        TOnCallData onCallData, TOnNetworkState onNetworkState, TOnHeartbeatIntervalChanged onHeartbeat, void* pUser,
        uint32_t uiMethod, bool bFlag);
    void Stop();
    bool IsRunning() const { return m_bRunning; }
    // The user name goes to NAT detection, the proxy user and password to an
    // HTTPS proxy of the TCP method.
    bool ConnectToServer(const TP2PAddress& server, std::string& sError, const std::string& sUser = "",
        const std::string& sProxyUser = "", const std::string& sProxyPassword = "");
    void SetCipher(CCryptoSession* pCipher) { m_pServerCipher = pCipher; }
    bool GetUdpPort(uint16_t& uiPort);
    bool SetUdpPort(uint32_t uiPort);
    uint32_t GetConnectionMethod() const { return m_connection.GetConnectionMethod(); }
    // The NAT type the last detection found.
    uint32_t GetNatType() const { return m_uiNatType; }
    // The public address text and port the NAT test found; false before it.
    bool GetPublicAddress(std::string& sAddress, uint16_t& uiPort) const;
    bool GetProxyAddress(sockaddr_in& address) const { return m_connection.GetProxyAddress(address); }
    void SwitchToProbeSocket() { m_detector.SwitchToProbeSocket(); }
    bool StartNatHeartbeatTest(uint32_t uiIntervalMs) { return m_detector.StartNatHeartbeatTest(uiIntervalMs); }
    bool IsNatHeartbeatTestRunning() const { return m_detector.IsNatHeartbeatTestRunning(); }
    bool HasNatHeartbeatResult() const { return m_detector.HasNatHeartbeatResult(); }
    void StopNatHeartbeatTest() { m_detector.StopNatHeartbeatTest(); }

    // Call ids.
    bool AllocateServerCallId(CP2PReference* pOwner, int32_t& iCallId, MediaInfo& media);
    bool AllocateServerLineCallId(CP2PReference* pOwner, uint32_t uiLine, int32_t& iCallId, MediaInfo& media);
    bool AllocateClick2CallId(CP2PReference* pOwner, int32_t& iCallId);
    int32_t GetCallIdForServerLine(uint32_t uiLine);
    int32_t FindCallId(const uint32_t* puiPeerIdentity, int32_t iPeerCallId);
    CP2PReference* GetReference(int32_t iCallId);
    uint32_t GetCallIdCount();
    void ReleaseCallId(int32_t iCallId, bool bTerminate, bool bKeepId);
    void ReleaseLink(int32_t iCallId, bool bTerminate) { ReleaseCallId(iCallId, bTerminate, true); }

    // Media paths.
    bool SetRelayMedia(int32_t iCallId, const MediaInfo& peerMedia, const TP2PAddress* pRelay, uint32_t uiCipherKind,
        CCryptoSession* pMediaCipher, CSrtpSession* pSrtpSession);
    bool UpdateRelayMedia(int32_t iCallId, const MediaInfo& peerMedia, uint32_t uiCipherKind,
        CCryptoSession* pMediaCipher, CSrtpSession* pSrtpSession);
    bool GetPeerAddress(int32_t iCallId, TP2PAddress& address);
    int32_t OfferP2PCall(CP2PReference* pOwner, int32_t& iCallId, MediaInfo& media, uint32_t uiProbeArgument,
        int32_t iGiveUpMs);
    int32_t AcceptP2PCall(CP2PReference* pOwner, const MediaInfo& peerMedia, const uint32_t* puiPeerIdentity,
        int32_t iPeerCallId, int32_t& iCallId, MediaInfo& media, uint32_t uiKind, const uint32_t* puiProxyId,
        uint32_t uiProbeArgument, int32_t iGiveUpMs);
    bool SetPeerMedia(int32_t iCallId, const MediaInfo& peerMedia, CCryptoSession* pMediaCipher, uint32_t uiKind,
        const uint32_t* puiProxyId);
    bool SetMediaCipher(int32_t iCallId, CCryptoSession* pMediaCipher);
    bool SwitchToRelay(int32_t iCallId, MediaInfo& media);
    bool SetCodec(int32_t iCallId, uint32_t uiCodec);
    void StartKeepAlive(int32_t iCallId);
    void StopKeepAlive(int32_t iCallId);
    void CloseTcpLink(int32_t iCallId);
    // From the connection layer: the peer's TCP link and proxy channel of an id.
    void SetPeerTcpLink(int32_t iCallId, uintptr_t uiLink);
    void SetProxyChannel(int32_t iCallId, uint16_t uiChannel);

    // Records and media. SendRecord's buffer holds the V2 message from
    // byte 18 on; SendMedia's the encoded frame from byte 18 on.
    bool SendRecord(uint8_t* pBuffer, uint32_t uiLength, bool bEncrypt, uint32_t& uiMode, int32_t iCallId);
    bool SendMedia(int32_t iCallId, uint16_t uiSequence, uint32_t uiTimestamp, uint8_t* pFrame, uint32_t uiLength);
    // The SIP-like set-up text to UDP port 5060 of the peer's public address.
    void SendSetupText(int32_t iCallId);

    // Entries of the connection layer and the timer queue; they take the framework lock.
    void Receive(uintptr_t uiLink, const TP2PAddress& source, uint8_t* pData, uint32_t uiLength,
        uint32_t uiDeliveredBy, uint32_t uiTransport);
    void OnRecord(const P2PRecord& record);
    void OnTimersDue();

    // Datagrams from senders a direct, unreachable entry did not advertise.
    uint64_t GetDroppedStrangers() const { return m_uiDroppedStrangers; }
    // The own IPv4 address for the set-up text: the first adapter's, unless
    // a later one has a gateway; false when none is usable.
    static bool GetLocalAddress(const std::vector<Platform::Net::TAdapter>& adapters, std::string& sAddress);
    // The set-up text for a call id with these values.
    static std::string BuildSetupText(const std::string& sLocal, int32_t iPort, const std::string& sPeer,
        uint32_t uiCallNumber, int32_t iCallId, const std::string& sNameAndVersion);

private:

    CallIdEntry* EntryInUse(int32_t iCallId);
    bool TakeCallId(CP2PReference* pOwner, int32_t& iCallId);
    void FreeCallId(int32_t iCallId);
    void FillOffer(int32_t iCallId, MediaInfo& media) const;
    void FillPublicAddress(const CallIdEntry& entry, MediaInfo& media) const;
    bool CodecFitsEncapsulation(const MediaInfo& media) const;
    void TakeProxy(CallIdEntry& entry, const MediaInfo& peerMedia, uint32_t uiProxyId, uint32_t uiKind);
    void SendSetupTextIfMarked(int32_t iCallId);
    void KillTimers(int32_t iCallId);
    // One probing step or keep-alive round of an id; arms probing when no timer runs.
    void SendKeepAlives(int32_t iCallId);
    void SendKeepAlive(int32_t iCallId, const TP2PAddress& to, uint32_t uiTransport);
    void MarkReachable(CallIdEntry& entry, const TP2PAddress& source, uint32_t uiTransport);
    bool MayBecomeReachable(const CallIdEntry& entry, const TP2PAddress& source);
    void ReceiveFromServer(uint8_t* pData, uint32_t uiLength, uint32_t uiDeliveredBy, const TP2PAddress& source);
    int32_t FindRelayedSource(uintptr_t uiLink, const TP2PAddress& source, uint32_t uiTransport, uint8_t uiLead);
    void ReceiveMedia(int32_t iCallId, const TP2PAddress& source, uint32_t uiTransport, uint8_t* pData,
        uint32_t uiLength);
    void ReceiveKeepAlive(int32_t iCallId, const TP2PAddress& source, uint32_t uiTransport, const uint8_t* pData,
        uint32_t uiLength);

    IP2PConnection& m_connection;
    INatDetector& m_detector;
    bool m_bRunning = false;
    void* m_pUser = nullptr;
    TOnCallEvent m_onCallEvent = nullptr;
    TOnUserNotification m_onUserNotification = nullptr;
    TOnCallData m_onCallData = nullptr;
    TOnNetworkState m_onNetworkState = nullptr;
    TOnHeartbeatIntervalChanged m_onHeartbeat = nullptr;
    CTimerQueue m_timers;
    TP2PAddress m_server;
    CCryptoSession* m_pServerCipher = nullptr;
    std::array<int8_t, kP2PCallIds> m_lineMap {};
    std::array<uint8_t, kP2PCallIds> m_freeRing {};
    uint32_t m_uiTake = 0;
    uint32_t m_uiPut = 0;
    uint32_t m_uiInUse = 0;
    std::array<CallIdEntry, kP2PCallIds> m_entries;
    bool m_bPublicAddressKnown = false;
    std::string m_sPublicAddress;
    uint16_t m_uiPublicPort = 0;
    uint32_t m_uiNatType = 0;
    int16_t m_iPortProphecy = 0;
    uint64_t m_uiDroppedStrangers = 0;
};

} // namespace Zeq::Ng
