// Reception of voice frames from the proxy: 64 KiB of 34-byte frames
// (channel byte, sequence number, 32 bytes of payload) through the client
// protocol, whole and in TLS-record-sized pieces, beside a plain single-pass
// walk over the same bytes that only finds the frames.
#include "vtp/VtpClientProtocol.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Zav;

namespace {

constexpr int kPayloadSize = 32;
constexpr size_t kFrameSize = 2 + kPayloadSize;
constexpr size_t kFrames = 65536 / kFrameSize;

class CSink : public IVtpClientProtocolTx,
              public IVtpClientProtocolReport,
              public IVtpClientProtocolRxRtp,
              public IOs_UtcTime
{
public:
    void Send(int, const uint8_t*, unsigned) override { }
    void ReportText(const std::string&) override { }
    void PreferredWanUpdate(int) override { }
    void ShutdownRequested() override { }
    void NoMoreActiveSessions() override { }
    void OnRxRtpClosed(TVtpChannel*, void*, int, const std::string&) override { }
    void OnRxRtpData(TVtpChannel*, void*, uint16_t uiSequence, uint32_t, const uint8_t* pPayload, unsigned) override
    {
        uiSum += uiSequence + pPayload[0];
    }
    uint32_t GetUtcTime() override { return 0; }
    int SuspendInternetTime() override { return 1; }
    int ResumeInternetTime() override { return 0; }
    uint64_t uiSum = 0;
};

std::vector<uint8_t> VoiceStream()
{
    std::vector<uint8_t> stream;
    stream.reserve(kFrames * kFrameSize);
    for (size_t i = 0; i < kFrames; ++i) {
        stream.push_back(1);
        stream.push_back(static_cast<uint8_t>(i));
        stream.insert(stream.end(), kPayloadSize, static_cast<uint8_t>(i * 7));
    }
    return stream;
}

void ProtocolReceive(benchmark::State& state)
{
    const std::vector<uint8_t> stream = VoiceStream();
    const auto uiPiece = static_cast<size_t>(state.range(0));
    CSink sink;
    CVtpClientProtocol protocol;
    protocol.Init(&sink, &sink, &sink);
    TVtpChannel* pChannel = nullptr;
    protocol.Tx_UdpRtpSessionStart(1, nullptr, "127.0.0.3", 5004, 0, 160, kPayloadSize, &sink, &pChannel);
    for (auto _ : state) {
        for (size_t uiOffset = 0; uiOffset < stream.size(); uiOffset += uiPiece) {
            protocol.Rx_Receive(1, stream.data() + uiOffset, std::min(uiPiece, stream.size() - uiOffset));
        }
        benchmark::DoNotOptimize(sink.uiSum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(ProtocolReceive)->Arg(65536)->Arg(16384)->Arg(1460);

// The least a receiver can do: step from frame to frame by offset and call
// the receiver through its interface.
void SinglePassOffsetParser(benchmark::State& state)
{
    const std::vector<uint8_t> stream = VoiceStream();
    CSink sink;
    IVtpClientProtocolRxRtp* pReceiver = &sink;
    benchmark::DoNotOptimize(pReceiver);
    TVtpChannel channel;
    for (auto _ : state) {
        size_t uiOffset = 0;
        while (stream.size() - uiOffset >= kFrameSize) {
            const uint8_t* pFrame = stream.data() + uiOffset;
            pReceiver->OnRxRtpData(&channel, nullptr, pFrame[1], 0, pFrame + 2, kPayloadSize);
            uiOffset += kFrameSize;
        }
        benchmark::DoNotOptimize(sink.uiSum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(SinglePassOffsetParser);

} // namespace
