#pragma once
// The UDP rate test of a proxy: one socket sends a burst of 20 numbered
// test datagrams, one every 20 ms, to the port the port test found, and
// the answers (type 2, from that address and port) give how many were
// lost and out of sequence and the average round trip. Only the first
// answer to each datagram sent counts: repeats and numbers never sent
// would otherwise make the loss negative. The far end echoes the send
// times, so a round trip counts at most as long as the run. The run ends when
// 20 answers were taken or after 5000 ms, and always reports a result,
// unless the socket fails.
//
// Called under the framework lock (the connection control, the timers and
// the UDP connector all hold it).
#include "vtp/OsInterfaces.h"
#include "vtp/SslConnectionControlInterfaces.h"
#include "vtp/UdpConnector.h"
#include "vtp/UdpTestServices.h"

#include <array>
#include <string>
#include <vector>

namespace Zav {

class CUdpRateTestContext : public IUdpRateTestContext,
                            public IApplicationTimers,
                            public IUdpConnector,
                            public CUdpTestServices
{
public:
    static constexpr int kBurstSize = 20;
    static constexpr unsigned kRunMs = 5000;
    static constexpr unsigned kPacingMs = 20;

    CUdpRateTestContext() = default;
    ~CUdpRateTestContext() override;
    CUdpRateTestContext(const CUdpRateTestContext&) = delete;
    CUdpRateTestContext& operator=(const CUdpRateTestContext&) = delete;

    void SetListener(IUdpRateTest* pListener) override { m_pListener = pListener; }
    bool Start(const std::string& sAddress, int iPort) override;
    void Stop() override;
    int GetPort() const override { return m_iPort; }

    void OnTimer(int iTimerId) override;
    void OnOpened(int iHandle, void* pUserValue) override;
    void OnClosed(int iHandle, void* pUserValue, int iErrorCode, const std::string& sReason) override;
    void OnData(int iHandle, void* pUserValue, const std::string& sSenderAddress, int iSenderPort,
        const uint8_t* pData, int iLength) override;

private:
    struct TAnswer
    {
        uint8_t btSequence;
        uint32_t uiSendTime;
        uint32_t uiReceiveTime;
    };

    void SendNext();
    void Finish();

    IUdpRateTest* m_pListener = nullptr;
    bool m_bRunning = false;
    bool m_bRunTimerActive = false;
    bool m_bPacingTimerActive = false;
    std::string m_sTarget;
    int m_iPort = -1;
    int m_iSocket = 0;
    int m_iSent = 0;
    int m_iReceived = 0;
    std::vector<TAnswer> m_answers;
    std::array<bool, kBurstSize> m_answered {};
};

} // namespace Zav
