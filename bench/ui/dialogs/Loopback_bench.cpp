// The audio test's loop-back hand-over per 20 ms frame (G.711, 160 bytes):
// the capture side puts the frame in, the lock holder's side takes it out
// and copies it to the engine's receive buffer; beside the same hand-over
// through boost::lockfree::spsc_queue of fixed-size frames.
#include <benchmark/benchmark.h>

#include <array>
#include <boost/lockfree/spsc_queue.hpp>
#include <cstring>
#include <vector>

#include "ui/dialogs/LoopbackRing.h"

namespace {

constexpr uint32_t kFrameBytes = 160;

struct TFrame
{
    uint32_t uiLength = 0;
    std::array<uint8_t, Zeq::Ng::CLoopbackRing::kSlotBytes> bytes {};
};

void LoopbackRingOurs(benchmark::State& state)
{
    Zeq::Ng::CLoopbackRing ring;
    std::vector<uint8_t> frame(kFrameBytes, 0x55);
    std::vector<uint8_t> received(kFrameBytes);
    for (auto _ : state) {
        ring.Push(frame.data(), kFrameBytes);
        const uint8_t* pFrame = nullptr;
        uint32_t uiLength = 0;
        while (ring.Front(pFrame, uiLength)) {
            std::memcpy(received.data(), pFrame, uiLength);
            ring.Pop();
        }
        benchmark::DoNotOptimize(received.data());
    }
}
BENCHMARK(LoopbackRingOurs);

void LoopbackBoostSpscQueue(benchmark::State& state)
{
    boost::lockfree::spsc_queue<TFrame, boost::lockfree::capacity<Zeq::Ng::CLoopbackRing::kSlots>> queue;
    std::vector<uint8_t> frame(kFrameBytes, 0x55);
    std::vector<uint8_t> received(kFrameBytes);
    TFrame in;
    TFrame out;
    for (auto _ : state) {
        in.uiLength = kFrameBytes;
        std::memcpy(in.bytes.data(), frame.data(), kFrameBytes);
        queue.push(in);
        while (queue.pop(out)) {
            std::memcpy(received.data(), out.bytes.data(), out.uiLength);
        }
        benchmark::DoNotOptimize(received.data());
    }
}
BENCHMARK(LoopbackBoostSpscQueue);

} // namespace
