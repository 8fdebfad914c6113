#pragma once
// The adaptive jitter buffer between a leg's decoder and its playout sink.
// The receive path hands it decoded frames with 16-bit sequence numbers
// (PutFrame, any thread, never blocks on playout); the playout thread takes
// them out in order, one packet behind the newest arrival (the "minus1
// buffer"), recognises lost, late and reordered frames, keeps the sink's
// fill between a lower and an upper level by time-scaling single packets and
// conceals gaps through the concealment.
//
// Each playout pass takes the owner's lock (the framework mutex) with a zero
// time-out, polling every 5 ms and giving up when Stop is asked for, so an
// owner holding the lock can always stop the buffer. Owner operations (Init,
// Reset, Stop, SetMinimumDelay, SetConcealmentRecording) run on the owner's
// thread under that lock; GetStatistics reads atomics.
#include "framework/messaging/BufferQueue.h"
#include "platform/Event.h"
#include "platform/RecursiveMutex.h"
#include "platform/Thread.h"
#include "voice/engine/Concealment.h"
#include "voice/engine/DelayEstimator.h"
#include "voice/engine/JitterBufferPlayout.h"
#include "voice/engine/JitterStatistics.h"
#include "voice/engine/LineQuality.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace VoiceEngine {

// One decoded frame in the packet queue.
struct JitterFrame {
    static constexpr int kMaxSamples = 960;
    int16_t samples[kMaxSamples];
    int32_t sampleCount;
    int32_t payloadBytes;
    uint32_t gapUs;
    uint64_t arrivalMs;
    uint16_t seq;
};

class CJitterBuffer
{
public:
    using CConcealment = VoiceEngine::CConcealment;
    using CDelayEstimator = VoiceEngine::CDelayEstimator;
    using CLineQuality = VoiceEngine::CLineQuality;

    static constexpr uint32_t kInfinite = Zeq::Platform::kInfinite;
    static constexpr uint32_t kIgnoredWait = 1000000;
    static constexpr uint32_t kQueueRecords = 200;
    static constexpr uint32_t kMaxQueued = 50;
    static constexpr int kStretchScratchSamples = 8000;
    static constexpr uint32_t kLockPollMs = 5;
    // Time-scaling of packets one hears earns 1.5 % of each played
    // packet and may spend at most one packet's samples at a time, so that
    // no 4 s of speech change their pace by more than 2 %. Quiet packets
    // (below -50 dBFS) are scaled without it: a pause that grows or shrinks
    // is not heard.
    static constexpr int kScalePerMille = 15;
    // Frames that come late after their time was concealed for longer than
    // this (a held packet and those queued behind it) are dropped: played
    // after their concealment they would add its length to the delay for
    // the rest of the call. A shorter concealment is jitter the buffer
    // rides, and the late frame still plays. After the first drop only the
    // rest of a burst (frames coming faster than they were sent) is
    // dropped; frames at the sender's pace again play: a sender that
    // paused, or whose numbers went back, is followed. A frame that comes
    // after a gap of this length itself starts a burst of its own.
    static constexpr int kMaxConcealedForLateMs = 100;
    // Frames in a row that come at their sender's pace before the burst
    // counts as over: one late frame in a talker's catch-up is not yet its
    // pace.
    static constexpr int kAtPaceToFollow = 2;
    // How far below the expected frame the steps that passed frames over
    // are remembered.
    static constexpr int kPassedOverBits = 64;

    // Rows of the threshold table; each holds the 20 ms and 30 ms value.
    enum EThreshold { eSnapLow, eSnapHigh, eMinTarget, eMaxTarget, eCompressionFloor, eExpansionCeiling };

    // The samples of the minus-1 buffer: the last five stored frames.
    class CMinus1Buffer
    {
    public:
        void Clear();
        void Store(const JitterFrame& frame);
        // The frame with that number, remembered as the last found.
        const JitterFrame* Find(uint16_t usSeq);
        const JitterFrame* LastFound() const;

    private:
        std::array<JitterFrame, 5> m_slots {};
        int m_iWrite = 0;
        int m_iValid = 0;
        int m_iLastFound = -1;
    };

    CJitterBuffer() = default;
    ~CJitterBuffer();
    CJitterBuffer(const CJitterBuffer&) = delete;
    CJitterBuffer& operator=(const CJitterBuffer&) = delete;

    // Starts the playout thread unless the buffer is driven by hand.
    bool Init(Zeq::Platform::CRecursiveMutex* pLock, CJitterBufferPlayout* pSink, int iRate, int iBitsPerSample,
        int iFrameBytes, int iDelayBase, int iOverheadBase);
    void SetMinimumDelay(int iMs);
    // Any thread.
    void PutFrame(const int16_t* pSamples, int iBytes, uint16_t usSeq, int iPayloadBytes);
    void Reset();
    void Stop();
    void ResetCounters();
    int GetStatistics(TJitterStatistics& statistics);
    void SetConcealmentRecording(bool bOn, const std::string& sFileName);

    // For tests: Init then starts no thread, and the test calls PlayoutPass.
    void DriveByHand() { m_bDrivenByHand = true; }
    // One pass of the playout thread: take a frame (waiting at most the
    // current wait, and at most uiMaxWaitMs), take the owner's lock, handle.
    // False when the thread must end.
    bool PlayoutPass(uint32_t uiMaxWaitMs = kInfinite);

    // Playout bytes as milliseconds, by the buffer's shift.
    int BytesToMs(int iBytes) const { return m_iShift > 0 ? iBytes >> m_iShift : iBytes; }
    uint32_t GetWait() const { return m_uiWait; }
    int GetMinimumDelay() const { return m_iMinimumDelay; }
    int GetThreshold(EThreshold eKind, int iMode) const { return m_thresholds[static_cast<size_t>(2 * eKind + iMode)]; }
    int GetPacketSamples() const { return m_iPacketSamples; }
    int GetMode() const { return m_iMode; }
    uint32_t GetQueued() { return m_queue.GetCount(); }
    CConcealment& GetConcealment() { return m_concealment; }
    CDelayEstimator& GetDelayEstimator() { return m_delay; }
    CLineQuality& GetLineQuality() { return m_lineQuality; }
    // Samples added or taken out by time-scaling packets one hears.
    int64_t GetAudibleScaledSamples() const { return m_iAudibleScaled; }
    int GetOverheadBytes() const { return m_iOverhead; }

    // The steps of a pass, visible for tests.
    uint32_t HandlePacket(uint16_t usSeq, bool bPacketPresent);
    void TargetWindow(int& iLow, int& iHigh);
    int ClampStretch(int iTarget) const;
    void DecideStretch(int iSamples, int& iLower, int& iUpper);
    uint32_t NextWait();

private:
    bool Start();
    void ThreadMain();
    bool GateOnOwnerLock();
    // uiSpentMs: how long the pass waited for the frame.
    void HandleFrame(JitterFrame& frame, uint64_t uiSpentMs);
    void HandleMissingBoth();
    // On to the next frame number, past one that came, was counted lost or
    // was passed over.
    enum class EPassed { Came, CountedLost, PassedOver };
    void NextExpected(EPassed ePassed);
    // A frame plays in turn again: the concealment before it is done with.
    void InTurnAgain();
    // Each of the iBelow + 1 frames below the one expected was passed over.
    bool AllPassedOverSince(int iBelow) const;
    // Whether the concealment since a frame last played in turn is longer
    // than kMaxConcealedForLateMs.
    bool LongConcealment() const;
    // After a long concealment, the frames of all the time it stood in for
    // are passed over: a step of it may play more than a packet.
    void KeepUpWithConcealment(uint64_t uiNow);
    // Whether a frame that comes after the concealment of its turn is
    // dropped (counted when it is).
    bool DropAfterConcealment(const JitterFrame& frame, int iPacketMs);
    // A frame iBelow + 1 below the one expected: played next when bGoBack,
    // otherwise left out.
    void TakeLate(const JitterFrame& frame, int iBelow, bool bGoBack, uint64_t uiSpentMs);
    // A pass that comes after the sink played out, and the sound went on
    // without it for more than kMaxConcealedForLateMs, passes over the
    // frames of that time.
    void PassOverHeldTime(uint64_t uiNow);
    // A frame at or above the one expected: those passed over are lost.
    void CountPassedOver();
    // The sequence starts again: nothing below it is known.
    void ForgetPassed();
    void PartlyPlay(const JitterFrame& frame, int iPlayout);
    void PlayMergedOrDirect(const int16_t* pSamples, int n);
    int MsToBytes(int iMs) const { return m_iShift > 0 ? iMs << m_iShift : iMs; }
    int Threshold(EThreshold eKind) const { return GetThreshold(eKind, m_iMode); }
    static bool IsQuiet(const JitterFrame& frame);

    Zeq::Platform::CRecursiveMutex* m_pLock = nullptr;
    CJitterBufferPlayout* m_pSink = nullptr;
    int m_iMinimumDelay = 0;
    int m_iOverhead = 0;
    int m_iShift = 0;
    int m_iPacketBytes = 0;
    int m_iPacketSamples = 0;
    int m_iMaxSamples = 0;
    int m_iMode = 0;
    int m_iModeSamples = 0;
    std::array<int, 12> m_thresholds {};
    int m_iMissCount = 0;
    int m_iSinceCompress = 0;
    // What audible packets may still be scaled by, in thousandths of samples.
    int64_t m_iScaleCredit = 0;
    std::atomic<int64_t> m_iAudibleScaled {0};

    std::atomic<bool> m_bFirstPut {true};
    bool m_bFirstPacket = true;
    bool m_bSizeKnown = false;
    bool m_bUnderrun = false;
    std::atomic<uint64_t> m_uiLastPutMs {0};

    std::atomic<int32_t> m_iLatePackets {0};
    std::atomic<int32_t> m_iCompressions {0};
    std::atomic<int32_t> m_iExpansions {0};
    std::atomic<int32_t> m_iStretchDecisions {0};
    std::atomic<int32_t> m_iRebufferEvents {0};
    std::atomic<int32_t> m_iPacketsReceived {0};
    std::atomic<int64_t> m_iBytesReceived {0};
    std::atomic<int32_t> m_iPacketsLost {0};
    std::atomic<uint64_t> m_uiStartSeconds {0};
    std::atomic<bool> m_bStartKnown {false};

    // The playout thread's own state.
    uint32_t m_uiWait = kInfinite;
    uint32_t m_uiEarly = 0;
    uint16_t m_usExpected = 0xFFFF;
    // Samples the concealment played since a frame last played in turn,
    // the steps it passed over, when its first time-out came (0: none yet)
    // and the steps passed over before that, and the late frames dropped
    // since for coming after a long one.
    int64_t m_iConcealedSamples = 0;
    int m_iConcealedSteps = 0;
    uint64_t m_uiConcealedFromMs = 0;
    int m_iStepsBeforeTimeOut = 0;
    int m_iDroppedAfterConcealment = 0;
    // The burst of late frames being dropped: its first frame's number and
    // arrival, the earliest any of its frames came against its sender's
    // pace (ms, from the first frame's), and the frames in a row since at
    // that pace.
    uint16_t m_usBurstSeq = 0;
    uint64_t m_uiBurstArrivalMs = 0;
    int64_t m_iBurstEarliestMs = 0;
    int m_iAtPace = 0;
    // When the last pass ended (0: none yet), and what the sink held then.
    uint64_t m_uiPassEndMs = 0;
    int m_iFillAtPassEndMs = 0;
    // Bit k: the frame numbered k + 1 below the one expected was counted
    // lost, or was passed over when its wait ran out. One that comes late
    // after all was received, not lost; those passed over count as lost
    // once a later frame shows they are missing (a silent sender shows
    // nothing).
    uint64_t m_uiCountedLost = 0;
    uint64_t m_uiPassedOver = 0;
    int32_t m_iPassedOver = 0;
    uint16_t m_usPrevious = 0;
    uint16_t m_usBeforePrevious = 10;
    bool m_bStopMark = false;

    Zeq::Ng::CBufferQueue<JitterFrame> m_queue;
    CMinus1Buffer m_minus1;
    std::array<int16_t, kStretchScratchSamples> m_scratch {};
    JitterFrame m_frame {};
    CConcealment m_concealment;
    CDelayEstimator m_delay;
    CLineQuality m_lineQuality;
    Zeq::Platform::CEvent m_stopEvent {Zeq::Platform::EEventReset::Manual};
    Zeq::Platform::CThread m_thread;
    bool m_bDrivenByHand = false;
};

} // namespace VoiceEngine
