#pragma once
// Loopback stand-ins of the service's quality servers for the WAN test: each
// address echoes every datagram back to its sender from the shared port.
// Knobs per address: drop given probes (by arrival, 1-based), hold echoes
// until released (so a test decides the delay on its own clock), echo twice,
// send a copy from a foreign address, or answer with a few undecodable
// bytes. Loopback addresses only; one thread of its own.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace Zeq::Testing {

class CFakeQualityServer
{
public:
    struct TBehaviour
    {
        std::set<unsigned> dropped; // arrival numbers (1-based) that get no echo
        bool bSilent = false;
        bool bHold = false;
        bool bDuplicate = false;
        bool bForeignCopy = false; // a copy from the foreign address as well
        bool bGarbage = false; // 4 bytes instead of the echo
    };

    CFakeQualityServer() = default;
    ~CFakeQualityServer();
    CFakeQualityServer(const CFakeQualityServer&) = delete;
    CFakeQualityServer& operator=(const CFakeQualityServer&) = delete;

    // Binds every address on one port that the system chooses, and the
    // foreign address on that port too. False for an address outside
    // 127.0.0.0/8 or when a socket cannot be bound.
    bool Start(const std::vector<std::string>& addresses, const std::string& sForeignAddress, std::string& sError);
    void Stop();
    uint16_t GetPort() const { return m_uiPort; }

    void SetBehaviour(const std::string& sAddress, const TBehaviour& behaviour);
    unsigned GetReceived(const std::string& sAddress);
    // The first datagram the address received.
    std::vector<uint8_t> GetFirstDatagram(const std::string& sAddress);
    // Sends the held echoes of the address (of every address for "") and
    // holds no more.
    void ReleaseHeld(const std::string& sAddress = {});

private:
    struct TEndpoint
    {
        int iSocket = -1;
        TBehaviour behaviour;
        unsigned uiReceived = 0;
        std::vector<uint8_t> firstDatagram;
        std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> held; // (sender, datagram)
    };
    void Run();
    void Answer(TEndpoint& endpoint, const std::vector<uint8_t>& sender, const std::vector<uint8_t>& datagram);

    std::mutex m_mutex;
    std::map<std::string, TEndpoint> m_endpoints;
    int m_iForeign = -1;
    uint16_t m_uiPort = 0;
    std::atomic<bool> m_bStop {false};
    std::thread m_thread;
};

} // namespace Zeq::Testing
