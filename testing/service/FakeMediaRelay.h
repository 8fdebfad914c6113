#pragma once
// The media relay's stand-in: one UDP port on a loopback address that joins
// the two legs of each relayed call. The connection server adds a call's
// legs, each with the StreamId it gave that leg, the address its client
// sends from, the framing of the relay's description and, for SRTP, the
// account's 16-byte media key. A packet is taken only from its leg's
// address and, where the framing carries one, with the leg's StreamId, so
// two calls on one relay address cannot cross. Header-only packets (a
// client sends one per 50 frames until media comes back) are counted and
// passed on like media. An echo leg gets its own packets back. With a key,
// each payload is decrypted with libsrtp2 (AES-CM-128, null
// authentication, zero salt, SSRC 1), kept for the test, and encrypted again
// for the other leg. A leg through the transport's proxy (one of its voice
// channels) gets a port of its own, whose first sender becomes the leg, so
// it needs no address beforehand; with the client's CryptoAPI session key,
// its payloads are decrypted at the stream position of their RTP timestamp
// (as the client encrypts them) and what it receives is encrypted in turn.
// Packets may be lost and held back at random, as on a poor network. Its
// own thread; any thread may call.
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace Zeq::Ng {
class CCryptoSession;
}

namespace Zeq::Testing {

class CFakeMediaRelay
{
public:
    enum class EFraming {
        ZeqCustom1, // StreamId (2), sequence number (2), frame
        ZeqCustom2, // codec (1), sequence number (2), frame
        ZeqCustom3, // [relay prefix (6)], RTP header (12), frame
    };

    struct TLeg
    {
        uint16_t uiStreamId = 0;
        // Port 0: the first packet with the leg's StreamId sets it; no
        // address: the first packet no other leg takes sets both.
        sockaddr_in source {};
        EFraming eFraming = EFraming::ZeqCustom1;
        bool bRelayPrefix = false;
        // 16 bytes for SRTP on ZeqCustom3; empty: payloads pass as they are.
        std::vector<uint8_t> mediaKey;
        // A port of the leg's own (GetLegPort); source and StreamId unused.
        bool bOwnPort = false;
        // The client's session key in a session of ours that no one else
        // uses: the CryptoAPI stream cipher of ZeqCustom3 payloads.
        std::shared_ptr<Ng::CCryptoSession> pCryptoSession;
    };

    // What one leg sent.
    struct TLegReport
    {
        uint32_t uiHeaderOnlyBeforeMedia = 0;
        uint32_t uiFrames = 0;
        // Payloads as the relay read them (decrypted with a key), in order;
        // the first kMaxKeptFrames.
        std::vector<std::vector<uint8_t>> frames;
        std::vector<uint16_t> sequences;
    };

    static constexpr size_t kMaxKeptFrames = 2000;

    CFakeMediaRelay();
    ~CFakeMediaRelay();
    CFakeMediaRelay(const CFakeMediaRelay&) = delete;
    CFakeMediaRelay& operator=(const CFakeMediaRelay&) = delete;

    // Port 0 takes a free one. Loopback addresses only.
    bool Start(const std::string& sAddress, uint16_t uiPort, std::string& sError);
    void Stop();
    uint16_t GetPort() const { return m_uiPort; }
    const std::string& GetAddress() const { return m_sAddress; }

    // A call's two legs; its id. False (id 0) when a key is not 16 bytes
    // or a leg's own port cannot be had.
    uint32_t AddCall(const TLeg& first, const TLeg& second);
    // A leg whose packets go back to its own client.
    uint32_t AddEcho(const TLeg& leg);
    void RemoveCall(uint32_t uiCall);
    // Leg 0 or 1 of a call (an echo has leg 0 only).
    TLegReport GetReport(uint32_t uiCall, int iLeg);
    // The port of a leg of its own; 0 for none.
    uint16_t GetLegPort(uint32_t uiCall, int iLeg);
    // Packets that matched no leg.
    uint64_t GetRefused() const { return m_uiRefused.load(); }
    // From now on each packet a leg gets is lost with probability dLoss or
    // held back by 0 to iJitterMs (uniform), so that later ones may pass
    // it; the draws come from a generator seeded with uiSeed. 0, 0: none.
    void SetImpairment(double dLoss, int iJitterMs, uint32_t uiSeed);

private:
    struct TLegState;
    struct TCall;

    uint32_t AddLegs(const std::vector<const TLeg*>& legs);
    TLegState* FindLegState(uint32_t uiCall, int iLeg);
    void Run();
    // One datagram of the socket; with bOwnPort only one leg's.
    void ReadFrom(int iSocket);
    void Receive(int iSocket, const uint8_t* pData, size_t uiLength, const sockaddr_in& source);
    TLegState* FindLeg(
        int iSocket, const uint8_t* pData, size_t uiLength, const sockaddr_in& source, TCall*& pCall);
    void Forward(TLegState& from, TLegState& to, const uint8_t* pData, size_t uiLength);
    // The worker closes the sockets of removed legs, so that it never
    // polls a descriptor that was closed or reused; their held-back packets
    // are dropped.
    void ReleaseSockets(TCall& call);
    void Wake();
    // Under the lock: sends the packet from the socket now, later or never.
    void Send(int iSocket, const sockaddr_in& to, std::vector<uint8_t> packet);
    // Sends the held-back packets that are due; the milliseconds until the
    // next one (-1: none).
    int SendDue();

    struct TDelayed
    {
        std::chrono::steady_clock::time_point due;
        int iSocket;
        sockaddr_in to;
        std::vector<uint8_t> packet;
    };

    std::mutex m_lock;
    std::map<uint32_t, std::unique_ptr<TCall>> m_calls;
    uint32_t m_uiNextCall = 1;
    double m_dLoss = 0;
    int m_iJitterMs = 0;
    std::mt19937 m_random;
    std::vector<TDelayed> m_delayed;
    std::string m_sAddress;
    uint16_t m_uiPort = 0;
    int m_iSocket = -1;
    int m_iWake[2] = {-1, -1};
    std::vector<int> m_socketsToClose;
    std::atomic<bool> m_bStop {false};
    std::atomic<uint64_t> m_uiRefused {0};
    std::thread m_worker;
};

} // namespace Zeq::Testing
