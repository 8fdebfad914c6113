// One 20 ms frame at 16 kHz through the device speaker buffer: WriteFrame
// (mix, device callback, both rings, record) and both echo-reference
// lookups, beside a baseline that keeps one ring indexed by a std::map of
// positions and does the same copies and lookups.
#include "voice/engine/SpeakerBufBase.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

constexpr int kFrameBytes = 640;
// Exactly 150 frames of 640 bytes, so a frame in the baseline's ring never straddles the end and
// one memcpy is enough.
constexpr int kMainBytes = 96000;

// Adding 1 makes the mixed frame differ from the plain one (100 becomes 101); the baseline repeats
// the same addition.
class CAddMixer : public VoiceEngine::ISpeakerBufferMixer
{
public:
    void MixIntoDeviceFrame(int16_t* pFrame, int iBytes, uint64_t) override
    {
        for (int i = 0; i < iBytes / 2; ++i)
            pFrame[i] = static_cast<int16_t>(pFrame[i] + 1);
    }
};

void DeviceWrite(void*, const int16_t* pSamples, int iBytes, int& iWritten, bool& bUnderrun)
{
    benchmark::DoNotOptimize(pSamples);
    iWritten = iBytes;
    bUnderrun = false;
}

void SpeakerBufOurs(benchmark::State& state)
{
    CAddMixer mixer;
    int iUser = 0;
    VoiceEngine::CSpeakerBufBase buffer;
    buffer.Init(&mixer, &iUser, &DeviceWrite, 16000, 3000, 20, 160);
    std::vector<int16_t> frame(kFrameBytes / 2, 100);
    uint32_t uiPlay = 0;
    for (auto _ : state) {
        buffer.WriteFrame(frame.data(), kFrameBytes);
        bool bAhead = false, bUnderrun = false;
        benchmark::DoNotOptimize(buffer.GetLastSpeakerFrame(uiPlay, bAhead, bUnderrun));
        benchmark::DoNotOptimize(buffer.GetLastSpeakerFrameMix(uiPlay, bAhead, bUnderrun));
        // Advanced after both lookups, so each pass asks for the position where the frame just
        // written begins: 0, then 640, then 1280.
        uiPlay += kFrameBytes;
    }
}
BENCHMARK(SpeakerBufOurs);

void SpeakerBufMapBaseline(benchmark::State& state)
{
    std::vector<uint8_t> ring(kMainBytes), mixed(kMainBytes);
    std::vector<int16_t> frame(kFrameBytes / 2, 100), out(kFrameBytes / 2);
    std::map<uint64_t, int> index;
    uint64_t uiWritten = 0;
    int iWrite = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), frame.data(), kFrameBytes);
        for (auto& s : out)
            s = static_cast<int16_t>(s + 1);
        std::memcpy(ring.data() + iWrite, frame.data(), kFrameBytes);
        std::memcpy(mixed.data() + iWrite, out.data(), kFrameBytes);
        index[uiWritten] = iWrite;
        // Keys only grow, so begin() is the oldest entry. From the 154th insert on, each pass
        // drops one and the map stays at 153 entries, which keeps the lookup cost steady.
        if (index.size() > 153)
            index.erase(index.begin());
        const uint64_t uiKey = uiWritten;
        // upper_bound finds the first key past the position, and one step back gives the frame
        // that holds it. The key was inserted just above, so there is always an entry to step back
        // to.
        auto it = index.upper_bound(uiKey);
        --it;
        benchmark::DoNotOptimize(ring.data() + it->second);
        benchmark::DoNotOptimize(mixed.data() + it->second);
        uiWritten += kFrameBytes;
        // The last frame starts at 95360, and 95360 + 640 = 96000 wraps to 0.
        iWrite = (iWrite + kFrameBytes) % kMainBytes;
    }
}
BENCHMARK(SpeakerBufMapBaseline);

} // namespace
