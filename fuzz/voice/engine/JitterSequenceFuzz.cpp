// Streams of frames through a jitter buffer driven by hand: the first byte
// picks the rate, then records of five bytes: sequence number (2, little
// endian), frame size in steps of 8 samples, gap in ms before the put, and
// the number of passes after it (low two bits). The sink drains by the gap.
// The queue, the pending samples and the sink's fill must stay bounded.
#include "platform/TickSource.h"
#include "voice/engine/JitterBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

class CDrainingSink : public VoiceEngine::CJitterBufferPlayout
{
public:
    int GetBufferedBytes() override { return m_iFill; }
    void Play(const int16_t* pSamples, int iBytes) override
    {
        if (iBytes < 0 || iBytes > 2 * VoiceEngine::CConcealment::kPendingCapacity)
            __builtin_trap();
        int iSum = 0;
        for (int i = 0; i < iBytes / 2; ++i)
            iSum += pSamples[i];
        (void)iSum;
        m_iFill += iBytes;
    }
    void Drain(int iBytes) { m_iFill = std::max(0, m_iFill - iBytes); }

private:
    int m_iFill = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 1)
        return 0;
    static Zeq::Platform::CTestTickSource clock(1000);
    static Zeq::Platform::CScopedTickSource scope(clock);
    const int iRate = pData[0] & 1 ? 16000 : 8000;
    const int iBytesPerMs = iRate / 500;
    CDrainingSink sink;
    VoiceEngine::CJitterBuffer buffer;
    buffer.DriveByHand();
    if (!buffer.Init(nullptr, &sink, iRate, 16, iRate / 25, 65, 0))
        __builtin_trap();
    std::vector<int16_t> frame(1200);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<int16_t>((i * 2654435761u) >> 16);
    for (size_t uiAt = 1; uiAt + 5 <= uiSize; uiAt += 5) {
        const uint16_t usSeq = static_cast<uint16_t>(pData[uiAt] | pData[uiAt + 1] << 8);
        const int iSamples = pData[uiAt + 2] * 8 % 1200;
        const int iGapMs = pData[uiAt + 3];
        clock.Advance(static_cast<uint64_t>(iGapMs));
        sink.Drain(iGapMs * iBytesPerMs);
        buffer.PutFrame(frame.data(), 2 * iSamples, usSeq, 20);
        for (int iPass = 0; iPass < (pData[uiAt + 4] & 3); ++iPass)
            buffer.PlayoutPass(0);
        if (buffer.GetQueued() > VoiceEngine::CJitterBuffer::kMaxQueued + 1
            || buffer.GetConcealment().GetPendingCount() > VoiceEngine::CConcealment::kPendingCapacity
            || sink.GetBufferedBytes() > 1100 * iBytesPerMs + 4 * VoiceEngine::CConcealment::kPendingCapacity)
            __builtin_trap();
    }
    buffer.Stop();
    return 0;
}
