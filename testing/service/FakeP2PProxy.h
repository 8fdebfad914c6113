#pragma once
// The service's P2P proxy stand-in, beside the media relay: one UDP port
// that passes the packets of a direct call between the two clients the
// connection server paired (each known by the address and port its set-up
// advertised), as they are, and nothing else. What each leg sent is counted
// by the kind in its lead byte (0 signaling, 1 media, 2 keep-alive); the
// first media packet of each leg is kept as it came on the wire. A second
// port takes every datagram and answers none: the address a broken direct
// path leads to. Its own thread; any thread may call.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Zeq::Testing {

class CFakeP2PProxy
{
public:
    enum EKind : uint8_t {
        kindSignaling = 0,
        kindMedia = 1,
        kindKeepAlive = 2,
        kindOther = 3,
    };
    struct TLegReport
    {
        // Packets by the kind of their lead byte.
        uint32_t auiPackets[4] = {};
        std::vector<uint8_t> firstMedia;
    };
    // A keep-alive passed: the pair, the leg, ms since the pair was made,
    // and the media packets of that leg so far. On the proxy's thread.
    using TKeepAliveSeen = std::function<void(uint32_t uiPair, int iLeg, uint64_t uiMs, uint32_t uiMedia)>;

    CFakeP2PProxy() = default;
    ~CFakeP2PProxy();
    CFakeP2PProxy(const CFakeP2PProxy&) = delete;
    CFakeP2PProxy& operator=(const CFakeP2PProxy&) = delete;

    // Both ports free ones of a loopback address.
    bool Start(const std::string& sAddress, std::string& sError);
    void Stop();
    const std::string& GetAddress() const { return m_sAddress; }
    uint16_t GetPort() const { return m_uiPort; }
    uint16_t GetSilentPort() const { return m_uiSilentPort; }
    // Before Start.
    void SetKeepAliveSeen(TKeepAliveSeen seen) { m_keepAliveSeen = std::move(seen); }

    // The two legs of a call; the pair's id (from 1).
    uint32_t AddPair(const sockaddr_in& first, const sockaddr_in& second);
    void RemovePair(uint32_t uiPair);
    TLegReport GetReport(uint32_t uiPair, int iLeg);
    // "leg 0 media M keep-alives K first HEX leg 1 ...": each leg's counts
    // and its first media packet in hex ("-" for none).
    std::string ReportText(uint32_t uiPair);
    std::vector<uint32_t> GetPairs();
    // Packets from no leg of a pair.
    uint64_t GetRefused() const { return m_uiRefused.load(); }
    // Datagrams the silent port took.
    uint64_t GetSilenced() const { return m_uiSilenced.load(); }

private:
    struct TPair
    {
        sockaddr_in legs[2] {};
        TLegReport reports[2];
        uint64_t uiStartMs = 0;
    };

    void Run();
    void Receive(const uint8_t* pData, size_t uiLength, const sockaddr_in& source);

    std::mutex m_lock;
    std::map<uint32_t, TPair> m_pairs;
    uint32_t m_uiNextPair = 1;
    std::string m_sAddress;
    uint16_t m_uiPort = 0;
    uint16_t m_uiSilentPort = 0;
    int m_iSocket = -1;
    int m_iSilent = -1;
    int m_iWake[2] = {-1, -1};
    TKeepAliveSeen m_keepAliveSeen;
    std::atomic<bool> m_bStop {false};
    std::atomic<uint64_t> m_uiRefused {0};
    std::atomic<uint64_t> m_uiSilenced {0};
    std::thread m_worker;
};

} // namespace Zeq::Testing
