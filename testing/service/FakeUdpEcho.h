#pragma once
// The UDP side of the proxy stand-in: every datagram that arrives on one of
// its ports goes back unchanged to where it came from, as the proxy answers
// the transport's UDP port and rate tests. Knobs drop every n-th datagram
// and swap neighbouring answers. Loopback addresses only; its own thread.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Zeq::Testing {

class CFakeUdpEcho
{
public:
    // The proxy's test ports; binding them needs the right to bind below 1024.
    static const std::vector<uint16_t>& GetDefaultPorts();

    CFakeUdpEcho() = default;
    ~CFakeUdpEcho();
    CFakeUdpEcho(const CFakeUdpEcho&) = delete;
    CFakeUdpEcho& operator=(const CFakeUdpEcho&) = delete;

    // Port 0 in the list: one the system chooses. False when an address
    // outside loopback is given or a port cannot be bound.
    bool Start(const std::string& sAddress, const std::vector<uint16_t>& ports, std::string& sError);
    void Stop();
    // The ports bound, in the order given.
    std::vector<uint16_t> GetPorts() const { return m_ports; }

    // Every n-th datagram (1-based, counted over all ports) gets no answer; 0: none dropped.
    void SetDropEvery(unsigned uiEveryNth) { m_uiDropEvery.store(uiEveryNth); }
    // Answers leave in swapped pairs: the first waits for the second.
    void SetReorder(bool bReorder) { m_bReorder.store(bReorder); }
    unsigned GetReceived() const { return m_uiReceived.load(); }

private:
    void Run();

    std::vector<int> m_sockets;
    std::vector<uint16_t> m_ports;
    std::atomic<unsigned> m_uiDropEvery {0};
    std::atomic<bool> m_bReorder {false};
    std::atomic<unsigned> m_uiReceived {0};
    std::atomic<bool> m_bStop {false};
    std::thread m_thread;
};

} // namespace Zeq::Testing
