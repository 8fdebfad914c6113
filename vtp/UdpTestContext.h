#pragma once
// The UDP port test of a proxy: ten sockets each send one test datagram to
// the proxy, each on another of the proxy's ten test ports, and the first
// port whose datagram comes back (type 1, from that address and port) is
// the result; no answer within 1000 ms fails the attempt. The connection
// control may run a second attempt. The port index moves on across
// attempts, so the first socket ever opened tests 443 and every attempt
// covers all ten ports once.
//
// Called under the framework lock (the connection control, the timers and
// the UDP connector all hold it).
#include "vtp/OsInterfaces.h"
#include "vtp/SslConnectionControlInterfaces.h"
#include "vtp/UdpConnector.h"
#include "vtp/UdpTestServices.h"

#include <array>
#include <map>
#include <memory>
#include <string>

namespace Zav {

class CUdpTestContext : public IUdpPortTestContext,
                        public IApplicationTimers,
                        public IUdpConnector,
                        public CUdpTestServices
{
public:
    static constexpr int kSockets = 10;
    static constexpr unsigned kTimeoutMs = 1000;
    // The proxy's test ports, in the order they are tried after the first.
    static constexpr std::array<int, kSockets> kDefaultPorts
        = {995, 443, 143, 110, 389, 201, 636, 52, 37, 22};

    CUdpTestContext() = default;
    ~CUdpTestContext() override;
    CUdpTestContext(const CUdpTestContext&) = delete;
    CUdpTestContext& operator=(const CUdpTestContext&) = delete;

    // A setting: tests put the ports of a loopback stand-in here.
    void SetPorts(const std::array<int, kSockets>& ports) { m_ports = ports; }

    void SetListener(IUdpPortTest* pListener) override { m_pListener = pListener; }
    void Start(const std::string& sAddress, bool bFirstAttempt) override;
    void Stop() override;
    int GetAttempts() const override { return m_iAttempts; }
    int GetResultPort() const override { return m_iResultPort; }

    void OnTimer(int iTimerId) override;
    void OnOpened(int iHandle, void* pUserValue) override;
    void OnClosed(int iHandle, void* pUserValue, int iErrorCode, const std::string& sReason) override;
    void OnData(int iHandle, void* pUserValue, const std::string& sSenderAddress, int iSenderPort,
        const uint8_t* pData, int iLength) override;

private:
    struct TSocket
    {
        int iHandle = 0;
        std::string sAddress;
        int iPort = 0;
    };

    IUdpPortTest* m_pListener = nullptr;
    int m_iAttempts = 0;
    bool m_bRunning = false;
    bool m_bDone = false;
    int m_iResultPort = 0;
    bool m_bTimerActive = false;
    std::string m_sTarget;
    std::array<int, kSockets> m_ports = kDefaultPorts;
    int m_iPortIndex = 0;
    std::map<int, std::unique_ptr<TSocket>> m_sockets;
};

} // namespace Zav
