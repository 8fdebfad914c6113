// Answers to the UDP port test and rate test, as any host may send them to
// the test sockets, between the tests' timers. Whatever arrives, the port
// test reports one of its ports and the rate test a loss between none and
// all it sent, and a round trip no longer than its run.
#include "vtp/UdpRateTestContext.h"
#include "vtp/UdpTestContext.h"
#include "vtp/UdpTestDatagram.h"
#include "vtp/TestConfiguration.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

using namespace Zav;

namespace {

// Runs a port test and a rate test side by side on in-memory timers, sockets and listeners, with
// one clock for both. Each step byte of the input delivers an answer, moves the clock, fires
// timers or starts the rate test again. Answers are mostly derived from the datagrams the
// connector recorded, so they can get past the first checks of a test. Rate results are checked as
// they are reported, port results after the last step.
class CTimers : public IOs_ApplicationTimers
{
public:
    // The interval is dropped: the input decides when a timer fires. Setting an armed timer again
    // leaves a single entry.
    void SetTimer(int iTimerId, unsigned, IApplicationTimers* pClient) override { armed[{pClient, iTimerId}] = true; }
    void KillTimer(int iTimerId, IApplicationTimers* pClient) override { armed.erase({pClient, iTimerId}); }
    // Fires the timer when it is armed.
    void Fire(IApplicationTimers& client, int iTimerId)
    {
        // The entry goes before the callback runs, so a timer that OnTimer sets again stays armed
        // for a later step.
        if (armed.erase({&client, iTimerId}) != 0) {
            client.OnTimer(iTimerId);
        }
    }
    std::map<std::pair<IApplicationTimers*, int>, bool> armed;
};

class CConnector : public IOs_UdpConnector
{
public:
    bool Open(void* pUserValue, int* piHandle, std::string*, IUdpConnector* pListener, uint32_t, int) override
    {
        *piHandle = ++iLastHandle;
        // The listener hears of the opening before Open returns, so the handle must be written
        // first. Handles count up from 1 and are not reused.
        pListener->OnOpened(*piHandle, pUserValue);
        return true;
    }
    bool SendTo(int, const std::string&, int iPort, const void* pData, int iLength, std::string*) override
    {
        TUdpTestDatagram sent;
        // What the tests send must itself decode; the decoded form is kept as a template for
        // answers.
        FuzzCheck(sent.Decode(static_cast<const uint8_t*>(pData), static_cast<size_t>(iLength)));
        sends.push_back({iPort, sent});
        return true;
    }
    void Close(int) override {}
    int iLastHandle = 0;
    std::vector<std::pair<int, TUdpTestDatagram>> sends;
};

class CResults : public IUdpPortTest, public IUdpRateTest
{
public:
    void UdpPortTestFailed(const std::string&) override {}
    void UdpPortTestSuccess(int iPort) override { ports.push_back(iPort); }
    void UdpRateTestFailed(const std::string&) override {}
    void UdpRateTestSuccess(int iSent, int iLost, int iOutOfSequence, int iAverage) override
    {
        FuzzCheck(iSent >= 0 && iSent <= CUdpRateTestContext::kBurstSize);
        FuzzCheck(iLost >= 0 && iLost <= iSent);
        // Only datagrams that arrived can be out of order: with 10 sent and 3 lost, at most 7.
        FuzzCheck(iOutOfSequence >= 0 && iOutOfSequence <= iSent - iLost);
        FuzzCheck(iAverage >= 0 && iAverage <= static_cast<int>(CUdpRateTestContext::kRunMs));
    }
    std::vector<int> ports;
};

// An answer built from the input: a sent datagram with fields replaced, or raw bytes.
std::vector<uint8_t> Answer(const uint8_t*& p, const uint8_t* pEnd, const CConnector& connector)
{
    if (p == pEnd) {
        return {};
    }
    const uint8_t btKind = *p++;
    if ((btKind & 1) != 0 || connector.sends.empty()) {
        // The upper six bits give the raw length, at most 63 and cut to what is left. Kind 21 is
        // odd, so it takes 21 >> 2 = 5 bytes.
        const size_t uiLength = std::min<size_t>(static_cast<size_t>(pEnd - p), btKind >> 2);
        std::vector<uint8_t> raw(p, p + uiLength);
        p += uiLength;
        return raw;
    }
    TUdpTestDatagram answer = connector.sends[(btKind >> 1) % connector.sends.size()].second;
    uint8_t fields[6] = {};
    // Fields the input no longer covers stay zero; with no bytes left, the datagram is echoed
    // unchanged.
    const size_t uiTaken = std::min<size_t>(static_cast<size_t>(pEnd - p), sizeof fields);
    std::copy(p, p + uiTaken, fields);
    p += uiTaken;
    if ((fields[0] & 1) != 0) {
        answer.btType = fields[1];
    }
    if ((fields[0] & 2) != 0) {
        // Type and sequence share one input byte, so with both bits set they get the same value.
        answer.btSequence = fields[1];
    }
    if ((fields[0] & 4) != 0) {
        answer.uiSendTime = static_cast<uint32_t>(fields[2]) << 24 | static_cast<uint32_t>(fields[3]) << 16
            | static_cast<uint32_t>(fields[4]) << 8 | fields[5];
    }
    const auto bytes = answer.Encode();
    return {bytes.begin(), bytes.end()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Testing::CTestConfiguration clock;
    clock.uiMilliseconds = 1000;
    CTimers timers;
    CConnector connector;
    CResults results;
    CUdpTestContext portTest;
    portTest.Configure(&clock, &timers, &connector);
    portTest.SetListener(&results);
    CUdpRateTestContext rateTest;
    rateTest.Configure(&clock, &timers, &connector);
    rateTest.SetListener(&results);
    portTest.Start("127.0.0.2", true);
    rateTest.Start("127.0.0.2", 443);

    const uint8_t* p = data;
    const uint8_t* const pEnd = data + size;
    while (p != pEnd) {
        const uint8_t btStep = *p++;
        switch (btStep % 6) {
        case 0:
        case 1: {
            const std::vector<uint8_t> bytes = Answer(p, pEnd, connector);
            // Mostly from the proxy's port; sometimes from another host or port.
            const int iPort = btStep % 12 < 6 ? 443 : btStep;
            // Step 6 comes from the right host but port 6, step 18 from the other host and port
            // 18.
            const char* pszFrom = btStep % 24 < 18 ? "127.0.0.2" : "127.0.0.66";
            if (btStep % 6 == 0) {
                rateTest.OnData(connector.iLastHandle, nullptr, pszFrom, iPort, bytes.data(),
                    static_cast<int>(bytes.size()));
            } else {
                // Steps back up to 15 handles from the newest, so answers also reach older sockets
                // or handles that were never opened. Step 49 goes to the third before the last.
                portTest.OnData(connector.iLastHandle - (btStep >> 4), nullptr, pszFrom, iPort, bytes.data(),
                    static_cast<int>(bytes.size()));
            }
            break;
        }
        case 2:
            clock.uiMilliseconds += btStep;
            timers.Fire(rateTest, 1);
            break;
        case 3:
            // Time passes without any timer firing, as when a timer runs late: step 3 adds 768 ms.
            clock.uiMilliseconds += static_cast<uint64_t>(btStep) << 8;
            break;
        case 4:
            timers.Fire(rateTest, 0);
            timers.Fire(portTest, 0);
            break;
        default:
            // The rate test may still be running here, so late answers to the earlier run can meet
            // the new one.
            rateTest.Start("127.0.0.2", 443);
            break;
        }
    }
    // Gives tests that still have timer 0 armed a last call before the ports are checked.
    timers.Fire(rateTest, 0);
    timers.Fire(portTest, 0);
    for (const int iPort : results.ports) {
        const auto& ports = CUdpTestContext::kDefaultPorts;
        FuzzCheck(std::find(ports.begin(), ports.end(), iPort) != ports.end());
    }
    return 0;
}
