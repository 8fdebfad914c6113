// Datagrams of any shape from a few senders through the echo recorder: no
// fault, no server counts more echoes than it got probes, and every counted
// delay lies within 0 and the largest accepted.
#include "client/kernel/wantest/WanTest.h"

#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using Zeq::Ng::WanTest::_Private::CWanTest;
    using TServer = CWanTest::TWan::TServer;
    TServer a;
    a.sAddress = "127.0.0.51";
    TServer b;
    b.sAddress = "127.0.0.52";
    const std::vector<TServer*> servers {&a, &b};
    CWanTest::CEchoRecorder recorder(80);
    for (uint16_t i = 0; i < 100; ++i) {
        TServer& server = i % 2 == 0 ? a : b;
        recorder.Sent(i, server);
        ++server.uiSent;
    }
    // Each datagram: a sender byte, a length byte, then that many bytes.
    const char* const senders[] = {"127.0.0.51", "127.0.0.52", "127.0.0.59"};
    size_t uiAt = 0;
    uint32_t uiNow = 5000;
    while (uiAt + 2 <= uiSize) {
        const uint8_t btSender = pData[uiAt];
        const size_t uiLength = std::min<size_t>(pData[uiAt + 1], uiSize - uiAt - 2);
        sockaddr_in sender {};
        sender.sin_family = AF_INET;
        sender.sin_port = htons(btSender & 0x80 ? 81 : 80);
        inet_pton(AF_INET, senders[(btSender & 0x7F) % 3], &sender.sin_addr);
        uiNow += btSender;
        recorder.Record(sender, pData + uiAt + 2, static_cast<uint32_t>(uiLength), uiNow, servers);
        uiAt += 2 + uiLength;
    }
    for (const TServer* pServer : servers) {
        if (pServer->delays.size() > pServer->uiSent || pServer->delays.size() != pServer->uiAnswers)
            std::abort();
        for (int32_t iDelay : pServer->delays) {
            if (iDelay < 0 || iDelay > CWanTest::kMaxDelayMs)
                std::abort();
        }
    }
    if (recorder.GetReceived() != a.delays.size() + b.delays.size())
        std::abort();
    return 0;
}
