// Payloads into a running conference leg: the first byte picks the leg's
// codec (from the ids the engine knows), the second the conference rate (bit
// 0), whether each frame is followed by a playout pass of the leg (bit 1
// clear) and how many records count (bit 2); then records of a sequence
// number (2 bytes, little endian), a length byte (in pairs of bytes) and that
// many payload bytes, each handed to WriteLegFrame. With bit 2 set, at most
// kLongFrames records count: a few more than the leg's jitter queue takes, so
// without passes its overflow runs; otherwise kShortFrames, enough for
// reordering, loss and concealment, so that most runs stay short.
#include "voice/engine/Conferencer.h"

#include <cstddef>
#include <cstdint>

namespace {

// A conference per rate for the process, with its main leg: each run adds
// the leg it writes to and removes it, as a party joining and leaving does,
// so a run starts on the streams the last leg left, stopped and set up
// again. Those streams' playout is driven by hand: no thread per run, and
// every pass runs where the input puts it.
VoiceEngine::CConferencer& Conference(int iRate)
{
    static VoiceEngine::CConferencer* const pConferences[2] = {
        new VoiceEngine::CConferencer, new VoiceEngine::CConferencer};
    VoiceEngine::CConferencer& conferencer = *pConferences[iRate == 16000 ? 1 : 0];
    if (!conferencer.IsInitialised()) {
        int iMain = 0;
        int iLeg = 0;
        bool bMain = false;
        void* pOwner = nullptr;
        if (!conferencer.Init(nullptr, nullptr, nullptr, 3000, iRate, iRate / 50, 12)
            || !conferencer.Add(1, nullptr, iMain, bMain) || !conferencer.Add(1, nullptr, iLeg, bMain))
            __builtin_trap();
        conferencer.GetInputStream(iLeg)->GetJitterBuffer().DriveByHand();
        conferencer.Remove(iLeg, pOwner);
    }
    return conferencer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static constexpr int kCodecs[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 16, 18, 22};
    if (uiSize < 2)
        return 0;
    const int iCodec = kCodecs[pData[0] % (sizeof(kCodecs) / sizeof(kCodecs[0]))];
    const int iRate = pData[1] & 1 ? 16000 : 8000;
    const bool bPlayout = (pData[1] & 2) == 0;
    constexpr int kLongFrames = static_cast<int>(VoiceEngine::CJitterBuffer::kMaxQueued) + 14;
    constexpr int kShortFrames = 16;
    const int iFrameLimit = pData[1] & 4 ? kLongFrames : kShortFrames;
    VoiceEngine::CConferencer& conferencer = Conference(iRate);
    int iLeg = 0;
    bool bMain = false;
    if (!conferencer.Add(iCodec, nullptr, iLeg, bMain))
        return 0;
    VoiceEngine::CJitterBuffer& playout = conferencer.GetInputStream(iLeg)->GetJitterBuffer();
    int iFrames = 0;
    for (size_t uiAt = 2; uiAt + 3 <= uiSize && iFrames++ < iFrameLimit;) {
        const uint16_t usSeq = static_cast<uint16_t>(pData[uiAt] | pData[uiAt + 1] << 8);
        const size_t uiLength = pData[uiAt + 2] * 2u;
        uiAt += 3;
        const size_t uiTake = uiLength < uiSize - uiAt ? uiLength : uiSize - uiAt;
        conferencer.WriteLegFrame(iLeg, pData + uiAt, static_cast<int>(uiTake), usSeq);
        if (bPlayout)
            playout.PlayoutPass(0);
        uiAt += uiTake;
    }
    void* pOwner = nullptr;
    conferencer.Remove(iLeg, pOwner);
    return 0;
}
