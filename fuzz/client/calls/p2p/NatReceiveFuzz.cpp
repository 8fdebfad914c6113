// Datagrams from the V-Stun server at the NAT detector's receive entry,
// during a detection that has just sent its first Basic pass. Each is a
// length byte, a tag byte and its bytes. Tag bit 7: the test wait runs out
// first. Bits 5-6: 0 raw V-Stun bytes, 1 raw text from the SIP port, 2 a
// reply of the running test (address chosen by the first byte, port by the
// next two), 3 a SIP answer with the probe's Call-ID followed by the bytes.
// Bits 0-3: the server port P + n the datagram comes from.
#include <arpa/inet.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "client/calls/p2p/NatDetector.h"
#include "client/calls/p2p/P2PUdpSocket.h"
#include "client/calls/p2p/VStunMessage.h"
#include "framework/core/FrameworkLock.h"
#include "framework/net/DnsQueryTestLibrary.h"
#include "framework/net/WebDns.h"
#include "platform/TickSource.h"
#include "platform/net/AdapterList.h"

namespace {

using namespace Zeq::Ng;
using Synchronization::CFrameworkLock;

constexpr const char* kServer = "127.0.0.91";

struct TRig
{
    TRig()
    {
        WebDns::SetWebDnsBaseOverride("http://127.0.0.1:1/dnsserver.aspx");
        dns.SetAnswer("vstun.fuzz.test", {0, {Testing::CDnsQueryTestLibrary::A(kServer)}});
        adapters.SetBindAddress("127.0.0.92");
        CFrameworkLock lock;
        socket.SetBindAddress(inet_addr("127.0.0.92"));
        socket.Start(this, &Ignore, nullptr, nullptr, 534, 4000, 4, 100);
        std::string sError;
        socket.OpenMainPort(sError);
        detector.Start("fuzz.test", this, &OnRecord, socket);
    }
    static void Ignore(void*, uintptr_t, uint32_t, const TP2PAddress&, const uint8_t*, uint32_t, bool) { }
    static void OnRecord(void*, const P2PRecord&) { }

    // A new detection with its first Basic pass sent.
    void Begin()
    {
        for (int i = 0; i < 2000; ++i) {
            {
                CFrameworkLock lock;
                if (i == 0)
                    detector.StartDetection("fuzz");
                if (detector.GetState() != 13)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    Zeq::Platform::CTestTickSource clock {1000};
    Zeq::Platform::CScopedTickSource scopedClock {clock};
    Testing::CDnsQueryTestLibrary dns;
    Zeq::Platform::Net::CAdapterList adapters;
    P2PUdpSocket socket {adapters};
    NatDetector detector;
};

std::vector<uint8_t> Reply(uint32_t uiTransaction, const uint8_t* pBytes, size_t uiLength)
{
    static const char* const kAddresses[] = {"127.0.0.99", "127.0.0.98", "127.0.0.92", "x"};
    CVStunMessage reply;
    reply.bHasMessageType = true;
    reply.uiMessageType = MT_REPLY_INTERNETIPADDRESS_AND_PORT;
    reply.bHasReply = true;
    reply.uiReplyTransactionId = uiTransaction;
    reply.sReplyAddress = kAddresses[uiLength > 0 ? pBytes[0] % 4 : 0];
    reply.uiReplyPort = uiLength > 2 ? uint32_t(pBytes[1]) << 8 | pBytes[2] : 20000;
    std::vector<uint8_t> datagram(256);
    uint32_t uiSize = 0;
    reply.Encode(datagram.data(), static_cast<uint32_t>(datagram.size()), uiSize);
    datagram.resize(uiSize);
    return datagram;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static TRig rig;
    rig.Begin();
    size_t uiPosition = 0;
    while (uiSize - uiPosition >= 2) {
        const size_t uiLength = pData[uiPosition];
        const uint8_t uiTag = pData[uiPosition + 1];
        uiPosition += 2;
        const size_t uiTake = uiLength < uiSize - uiPosition ? uiLength : uiSize - uiPosition;
        const uint8_t* pBytes = pData + uiPosition;
        uiPosition += uiTake;
        if ((uiTag & 0x80) != 0) {
            rig.clock.Advance(NatDetector::kTestWaitMs);
            rig.detector.OnTimersDue();
        }
        CFrameworkLock lock;
        const auto uiPort = static_cast<uint16_t>(NatDetector::kVStunPort + (uiTag & 0x0F));
        std::vector<uint8_t> datagram(pBytes, pBytes + uiTake);
        switch ((uiTag >> 5) & 3) {
        case 0:
            rig.detector.OnReceive(datagram.data(), static_cast<uint32_t>(datagram.size()), uiPort, true);
            break;
        case 1:
            rig.detector.OnReceive(datagram.data(), static_cast<uint32_t>(datagram.size()), NatDetector::kSipPort, false);
            break;
        case 2:
            datagram = Reply(rig.detector.GetTransactionId(), pBytes, uiTake);
            rig.detector.OnReceive(datagram.data(), static_cast<uint32_t>(datagram.size()), uiPort, true);
            break;
        default: {
            const std::string sText = "SIP/2.0 200 OK\r\nCall-ID: " + std::to_string(rig.detector.GetTransactionId())
                + "\r\n" + std::string(pBytes, pBytes + uiTake);
            datagram.assign(sText.begin(), sText.end());
            rig.detector.OnReceive(datagram.data(), static_cast<uint32_t>(datagram.size()), NatDetector::kSipPort, false);
            break;
        }
        }
    }
    CFrameworkLock lock;
    rig.detector.StopDetection();
    return 0;
}
