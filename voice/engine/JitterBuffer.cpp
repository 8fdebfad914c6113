/*
 * Evens out frames that arrive at irregular times into steady sound for the sink. PutFrame stamps
 * a frame and queues it; the playout thread runs PlayoutPass, which waits for a frame or a
 * time-out, takes the owner's lock and plays a step through HandlePacket. A step for number n
 * plays frame n - 1 from the m_minus1 store, or patches the gap, so sound runs one frame behind
 * arrival. m_usExpected and two bit masks hold the place in the sequence and decide what a late
 * frame does. Init ends with Start; Stop joins the thread before releasing what it uses.
 */
#include "voice/engine/JitterBuffer.h"

#include "framework/core/Win32ErrorName.h"
#include "platform/TickSource.h"
#include "platform/WinError.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace VoiceEngine {
namespace {

constexpr uint32_t kMaxGapUs = 1000000;
constexpr int kSearchDepth = 8;
constexpr uint64_t kRebufferAfterPackets = 100;
// More than any packet's samples in thousandths: the first use cuts it to one packet.
constexpr int64_t kFullScaleCredit = int64_t {1000} * JitterFrame::kMaxSamples;

uint64_t NowMs()
{
    return Zeq::Platform::GetMonotonicMilliseconds();
}

// trunc(0.7 x n) in integers, exact where the product is.
int SevenTenths(int n)
{
    return 7 * n / 10;
}

const char* LastErrorName(int iErrno)
{
    return Zeq::Ng::GetWin32ErrorName(Zeq::Platform::WinErrorFromErrno(iErrno));
}

} // namespace

// ---- minus-1 buffer ----

void CJitterBuffer::CMinus1Buffer::Clear()
{
    m_iWrite = 0;
    m_iValid = 0;
    m_iLastFound = -1;
}

void CJitterBuffer::CMinus1Buffer::Store(const JitterFrame& frame)
{
    m_slots[static_cast<size_t>(m_iWrite)] = frame;
    m_iWrite = (m_iWrite + 1) % static_cast<int>(m_slots.size());
    m_iValid = std::min(m_iValid + 1, static_cast<int>(m_slots.size()));
}

const JitterFrame* CJitterBuffer::CMinus1Buffer::Find(uint16_t usSeq)
{
    for (int i = 0; i < m_iValid; ++i) {
        if (m_slots[static_cast<size_t>(i)].seq == usSeq) {
            m_iLastFound = i;
            return &m_slots[static_cast<size_t>(i)];
        }
    }
    return nullptr;
}

const JitterFrame* CJitterBuffer::CMinus1Buffer::LastFound() const
{
    if (m_iLastFound < 0 || m_iLastFound >= m_iValid)
        return nullptr;
    return &m_slots[static_cast<size_t>(m_iLastFound)];
}

// ---- set-up ----

CJitterBuffer::~CJitterBuffer()
{
    Stop();
}

bool CJitterBuffer::Init(Zeq::Platform::CRecursiveMutex* pLock, CJitterBufferPlayout* pSink, int iRate,
    int iBitsPerSample, int iFrameBytes, int iDelayBase, int iOverheadBase)
{
    m_pLock = pLock;
    m_pSink = pSink;
    m_iMaxSamples = std::clamp(iFrameBytes / 2, 0, JitterFrame::kMaxSamples);
    m_iPacketBytes = iFrameBytes;
    m_iPacketSamples = iFrameBytes / 2;
    const double dBytesPerMs = iRate * (iBitsPerSample / 8) / 1000.0;
    m_iShift = dBytesPerMs > 1.0 ? static_cast<int>(std::lround(std::log2(dBytesPerMs))) : 0;

    const int iBytes20 = iRate * (iBitsPerSample / 8) * 20 / 1000;
    const int iBytes30 = iRate * (iBitsPerSample / 8) * 30 / 1000;
    m_iModeSamples = iFrameBytes;
    m_iMode = 2 * iFrameBytes == iBytes20 ? 0 : 1;
    // Tenths of the bytes of 20 ms and 30 ms, in table order.
    static constexpr int kTenths[6] = {9, 11, 7, 20, 3, 30};
    // At 8000 samples a second and 16 bits the bases are 320 and 480 bytes, so the first pair is
    // 288 and 432: the 20 ms value sits at the even index, the 30 ms value after it.
    for (size_t i = 0; i < 6; ++i) {
        m_thresholds[2 * i] = iBytes20 * kTenths[i] / 10;
        m_thresholds[2 * i + 1] = iBytes30 * kTenths[i] / 10;
    }
    m_iMinimumDelay = iDelayBase + 10;
    m_iOverhead = iOverheadBase + 34;

    m_bFirstPacket = true;
    m_bFirstPut = true;
    m_bUnderrun = false;
    m_bSizeKnown = false;
    ResetCounters();

    if (!m_delay.Init()) {
        Trace::Message("CJitterBuffer::Init - Could not init delay estimate");
        return false;
    }
    m_minus1.Clear();
    // Without its time-scalers the concealment cannot play.
    if (!m_concealment.Init(pSink, 3 * (iBytes20 / 2) / 10, 3 * (iBytes30 / 2) / 10, iRate)) {
        Trace::Message("CJitterBuffer::Init - Could not init concealment");
        return false;
    }
    m_iMissCount = 0;
    m_iSinceCompress = 0;
    m_iScaleCredit = kFullScaleCredit;
    return Start();
}

bool CJitterBuffer::Start()
{
    if (m_thread.IsJoinable())
        return true;
    // A queue kept from an earlier start still holds what came after its
    // stop: those frames belong to the call before, not to this one.
    if (!m_queue.Init(kQueueRecords)) {
        Trace::Message("CJitterBuffer::Start - Could not claim memory for the queue");
        return false;
    }
    m_queue.Reset();
    // Nor is the place in the sequence the playout had reached: the next
    // call's first frame starts its own.
    m_uiWait = kInfinite;
    m_uiEarly = 0;
    m_usExpected = 0xFFFF;
    // 0 and 10 do not follow each other, so the first frame cannot pass HandleFrame's test for
    // three numbers in a row and adds no gap.
    m_usPrevious = 0;
    m_usBeforePrevious = 10;
    m_uiPassEndMs = 0;
    m_stopEvent.Reset();
    m_bStopMark = false;
    if (m_bDrivenByHand)
        return true;
    std::string sError;
    if (!m_thread.Start("JitterPlayout", [this] { ThreadMain(); }, sError)) {
        Trace::Message("CJitterBuffer::Start - Could not start thread [%s]", LastErrorName(errno));
        return false;
    }
    return true;
}

void CJitterBuffer::ThreadMain()
{
    std::string sGot;
    if (const int iError = Zeq::Platform::CThread::RaiseCurrentThreadToRealTime(Zeq::Platform::kAudioThreadPriority, sGot);
        iError != 0)
        Trace::Message("CJitterBuffer::StartThread - Could not set thread priority to priority_highest [%s]",
            LastErrorName(iError));
    while (PlayoutPass()) {
    }
}

void CJitterBuffer::SetMinimumDelay(int iMs)
{
    m_iMinimumDelay = std::max(iMs, 25);
}

void CJitterBuffer::SetConcealmentRecording(bool bOn, const std::string& sFileName)
{
    m_concealment.SetRecording(bOn, sFileName);
}

// ---- receive path ----

void CJitterBuffer::PutFrame(const int16_t* pSamples, int iBytes, uint16_t usSeq, int iPayloadBytes)
{
    // The record holds at most 960 samples; the rest of a longer frame is cut.
    const int iSamples = std::clamp(iBytes / 2, 0, JitterFrame::kMaxSamples);
    JitterFrame frame {};
    if (iSamples > 0 && pSamples)
        std::memcpy(frame.samples, pSamples, static_cast<size_t>(iSamples) * sizeof(int16_t));
    frame.sampleCount = iSamples;
    frame.payloadBytes = iPayloadBytes;
    frame.seq = usSeq;
    m_lineQuality.OnPacket();

    const uint64_t uiNow = NowMs();
    frame.arrivalMs = uiNow;
    // Taken for the first frame too, and before the queue limit below, so the next gap counts from
    // this frame even when it is dropped. 20 ms give 20000; a pause of 5 s is cut to 1000000,
    // which fits 32 bits.
    const uint64_t uiLast = m_uiLastPutMs.exchange(uiNow);
    if (m_bFirstPut.exchange(false))
        frame.gapUs = 0;
    else
        frame.gapUs = static_cast<uint32_t>(std::min<uint64_t>((uiNow - uiLast) * 1000u, kMaxGapUs));

    if (m_queue.GetCount() > kMaxQueued)
        return;
    m_queue.Put(frame);
}

// ---- playout thread ----

bool CJitterBuffer::GateOnOwnerLock()
{
    // On true the lock is held (when there is one) and the pass must unlock it; on false it is
    // not. The wait is cut into polls so that the stop event is seen while the owner holds the
    // lock: a Stop called with it held would otherwise wait in Join for a thread that waits for
    // the lock.
    while (!m_bStopMark) {
        if (m_stopEvent.Wait(0)) {
            m_bStopMark = true;
            break;
        }
        if (!m_pLock)
            return true;
        // A wait, not a try: the holder runs at this thread's priority.
        const Zeq::Platform::ELockResult eResult = m_pLock->Lock(kLockPollMs);
        if (eResult == Zeq::Platform::ELockResult::Acquired
            || eResult == Zeq::Platform::ELockResult::AcquiredAbandoned)
            return true;
        if (eResult != Zeq::Platform::ELockResult::TimedOut)
            usleep(kLockPollMs * 1000);
    }
    return false;
}

// One step of the playout: a frame taken within the wait goes to HandleFrame, a time-out plays a
// concealment for m_usExpected. False ends the thread's loop, and comes only from a queue result
// other than done or empty.
bool CJitterBuffer::PlayoutPass(uint32_t uiMaxWaitMs)
{
    const uint64_t uiT0 = NowMs();

    const uint32_t uiResult = m_queue.Get(m_frame, std::min(m_uiWait, uiMaxWaitMs));
    if (uiResult != Zeq::Ng::eBQ_DONE && uiResult != Zeq::Ng::eBQ_EMPTY)
        return false;
    // True although stopping: Stop stops the queue before it sets the event, so ending the loop is
    // left to the next Get.
    if (!GateOnOwnerLock())
        return true;
    // One reading of the clock: the tests step it at each.
    const uint64_t uiNow = NowMs();
    PassOverHeldTime(uiNow);

    if (uiResult == Zeq::Ng::eBQ_EMPTY) {
        // Zero marks the first time-out of a run; InTurnAgain sets it back. Steps that
        // PassOverHeldTime has already counted are noted apart, as KeepUpWithConcealment reckons
        // from this moment.
        if (m_uiConcealedFromMs == 0) {
            m_uiConcealedFromMs = uiNow;
            m_iStepsBeforeTimeOut = m_iConcealedSteps;
        }
        const int64_t iPlayed = m_concealment.GetPlayedSamples();
        m_uiWait = HandlePacket(m_usExpected, false);
        m_iConcealedSamples += m_concealment.GetPlayedSamples() - iPlayed;
        NextExpected(EPassed::PassedOver);
        KeepUpWithConcealment(uiNow);
    } else {
        HandleFrame(m_frame, uiNow > uiT0 ? uiNow - uiT0 : 0);
    }
    // A packet that came early makes the next wait longer; a wait without
    // limit stays one.
    if (m_uiEarly != 0 && m_uiWait != kInfinite && m_uiWait > m_uiEarly)
        m_uiWait += m_uiEarly;
    m_uiEarly = 0;
    m_uiPassEndMs = uiNow;
    m_iFillAtPassEndMs = m_pSink ? BytesToMs(m_pSink->GetBufferedBytes()) : 0;
    if (m_pLock)
        m_pLock->Unlock();
    return true;
}

// With 20 ms packets, 500 ms since the last pass and a sink gone from 60 ms to 0, 440 ms went by
// without the sink: 22 frames are passed over, if the two limits allow it. Without a place in the
// sequence (a wait without limit) or a known packet size there is nothing to move on.
void CJitterBuffer::PassOverHeldTime(uint64_t uiNow)
{
    const int iPacketMs = BytesToMs(m_iPacketBytes);
    if (m_uiPassEndMs == 0 || uiNow < m_uiPassEndMs || m_uiWait == kInfinite || !m_bSizeKnown || iPacketMs <= 0
        || !m_pSink)
        return;
    // What the sink played since the last pass; the rest of the time the
    // sound went on without it (this thread, or the whole process, was
    // kept from running). The frames of that time are passed over as if
    // concealed, and dropped when they come.
    const int64_t iPlayedMs = std::max(0, m_iFillAtPassEndMs - BytesToMs(m_pSink->GetBufferedBytes()));
    const int64_t iWithoutMs = static_cast<int64_t>(uiNow - m_uiPassEndMs) - iPlayedMs;
    if (iWithoutMs <= kMaxConcealedForLateMs)
        return;
    const int iFrames = static_cast<int>(std::min<int64_t>(iWithoutMs / iPacketMs, kPassedOverBits));
    for (int i = 0; i < iFrames; ++i)
        NextExpected(EPassed::PassedOver);
    m_iConcealedSamples += int64_t {iFrames} * m_iPacketSamples;
}

void CJitterBuffer::HandleFrame(JitterFrame& frame, uint64_t uiSpentMs)
{
    const uint16_t usSeq = frame.seq;
    // A gap counts for the delay estimate only after two steps of exactly one; across a loss or a
    // reordering it would not be the time between neighbours.
    if (static_cast<uint16_t>(usSeq - m_usPrevious) == 1 && static_cast<uint16_t>(m_usPrevious - m_usBeforePrevious) == 1)
        m_delay.AddGap(frame.gapUs);
    m_usBeforePrevious = m_usPrevious;
    m_usPrevious = usSeq;
    ++m_iPacketsReceived;
    m_iBytesReceived += frame.payloadBytes + m_iOverhead;
    if (!m_bStartKnown.exchange(true))
        m_uiStartSeconds = NowMs() / 1000;

    frame.sampleCount = std::min(frame.sampleCount, m_iMaxSamples);
    if (!m_bSizeKnown) {
        m_iPacketSamples = frame.sampleCount;
        m_iPacketBytes = 2 * frame.sampleCount;
        m_bSizeKnown = true;
    }
    // Only frames of the first one's size reach m_minus1, so HandlePacket may read
    // m_iPacketSamples from any stored frame. Reset forgets the size and the store together.
    if (frame.sampleCount != m_iPacketSamples) {
        Trace::Message("CJitterBuffer::HandlePacket - Received a packet with size %d words expected %d words",
            frame.sampleCount, m_iPacketSamples);
        return;
    }
    if (m_iPacketSamples != m_iModeSamples) {
        m_iModeSamples = m_iPacketSamples;
        const int iMs = BytesToMs(m_iPacketBytes);
        if (iMs == 20)
            m_iMode = 0;
        else if (iMs == 30)
            m_iMode = 1;
    }
    const int iPacketMs = BytesToMs(m_iPacketBytes);

    if (m_uiWait == kInfinite) {
        m_usExpected = usSeq;
        ForgetPassed();
        InTurnAgain();
        m_minus1.Store(frame);
        m_uiWait = HandlePacket(m_usExpected, true);
        NextExpected(EPassed::Came);
        return;
    }
    if (usSeq == m_usExpected) {
        CountPassedOver();
        InTurnAgain();
        const uint32_t uiPacketUs = static_cast<uint32_t>(iPacketMs) * 1000u;
        // 20 ms packets with a gap of 5000 us give 15: the frame came 15 ms ahead, and PlayoutPass
        // adds that to the wait if the wait is longer.
        if (frame.gapUs < uiPacketUs)
            m_uiEarly = (uiPacketUs - frame.gapUs) / 1000u;
        m_minus1.Store(frame);
        m_uiWait = HandlePacket(usSeq, true);
        NextExpected(EPassed::Came);
        return;
    }
    // Farther below than the search reaches, but each step since only
    // concealed (a held burst, a sender that paused): taken as nearer ones.
    const int iBelow = static_cast<uint16_t>(m_usExpected - 1 - usSeq);
    // iBelow counts back from the last step, modulo 65536: expected 2 and number 65534 give 3, as
    // 1, 0 and 65535 lie between.
    if (iBelow >= kSearchDepth && iBelow < kPassedOverBits && AllPassedOverSince(iBelow)) {
        TakeLate(frame, iBelow, !DropAfterConcealment(frame, iPacketMs), uiSpentMs);
        return;
    }
    for (int k = 0; k < kSearchDepth; ++k) {
        const uint16_t usBelow = static_cast<uint16_t>(m_usExpected - 1 - k);
        const uint16_t usAbove = static_cast<uint16_t>(m_usExpected + 1 + k);
        if (usSeq == usBelow) {
            // When no frame came since, the steps that missed it only
            // concealed: the sequence goes back to it, and it plays in the
            // next step instead of one more concealment - unless that
            // concealment already stood in for it at length.
            const bool bGoBack = AllPassedOverSince(k) && !DropAfterConcealment(frame, iPacketMs);
            // bGoBack asks AllPassedOverSince first, because DropAfterConcealment changes the
            // burst's state and must not run when going back is ruled out.
            TakeLate(frame, k, bGoBack, uiSpentMs);
            return;
        }
        if (usSeq == usAbove) {
            CountPassedOver();
            InTurnAgain();
            const int iMissing = static_cast<uint16_t>(usSeq - m_usExpected);
            m_lineQuality.AddLosses(iMissing);
            m_minus1.Store(frame);
            // Expected 100, number 103: steps 100 to 102 play without their packet, then 103 as
            // present. Step 100 can still play 99, step 101 falls back on 99 again, and steps 102
            // and 103 find neither neighbour; 103 itself sounds in step 104.
            for (int i = 0; i < iMissing; ++i) {
                m_uiWait = HandlePacket(m_usExpected, false);
                NextExpected(EPassed::CountedLost);
            }
            m_iPacketsLost += iMissing;
            m_uiWait = HandlePacket(m_usExpected, true);
            NextExpected(EPassed::Came);
            return;
        }
    }
    // Too far either way: the next frame starts the sequence again.
    m_uiWait = kInfinite;
    ForgetPassed();
}

bool CJitterBuffer::AllPassedOverSince(int iBelow) const
{
    // Bit 0 is the step just before m_usExpected. iBelow 2 gives 7, the last three steps; iBelow
    // 63 shifts to zero, and the subtraction then wraps to all 64 bits.
    const uint64_t uiSince = (uint64_t {2} << iBelow) - 1;
    return (m_uiPassedOver & uiSince) == uiSince;
}

bool CJitterBuffer::LongConcealment() const
{
    // Concealed milliseconds against the limit, multiplied out so that nothing is divided: 800
    // samples in packets of 160 and 20 ms count as 100 ms.
    return m_iConcealedSamples * BytesToMs(m_iPacketBytes) > int64_t {kMaxConcealedForLateMs} * m_iPacketSamples;
}

void CJitterBuffer::KeepUpWithConcealment(uint64_t uiNow)
{
    const int iPacketMs = BytesToMs(m_iPacketBytes);
    if (iPacketMs <= 0 || !LongConcealment() || uiNow < m_uiConcealedFromMs)
        return;
    // A step may play more than a packet (a silence refill up to the
    // window plays two). Counted one a time-out, the frames of a held
    // talker's backlog would look late by part of their hold only, come in
    // turn while it still catches up, and the rest of the backlog would
    // play after them: from the first time-out on, a frame is due every
    // packet's time.
    const int64_t iSteps = std::min<int64_t>(
        m_iStepsBeforeTimeOut + 1 + static_cast<int64_t>(uiNow - m_uiConcealedFromMs) / iPacketMs, kPassedOverBits);
    // First time-out 90 ms ago, 20 ms packets, no steps before it: 0 + 1 + 4 = 5 are due. If 3
    // were counted, two more are passed over; nothing is played for them.
    while (m_iConcealedSteps < iSteps)
        NextExpected(EPassed::PassedOver);
}

// True when the frame is to be dropped because concealment has already filled its time. Call it
// once a frame: it moves the burst's start, its earliest arrival and the run at pace.
bool CJitterBuffer::DropAfterConcealment(const JitterFrame& frame, int iPacketMs)
{
    if (!LongConcealment())
        return false;
    // Its arrival against its sender's pace, from the burst's first frame:
    // a talker catching up a backlog comes earlier with each frame, one that
    // paused or whose numbers went back keeps its pace.
    const int64_t iAgainstPaceMs = static_cast<int64_t>(frame.arrivalMs - m_uiBurstArrivalMs)
        - int64_t {static_cast<int16_t>(frame.seq - m_usBurstSeq)} * iPacketMs;
    const bool bNewBurst = m_iDroppedAfterConcealment == 0
        || static_cast<int64_t>(frame.gapUs) > int64_t {1000} * kMaxConcealedForLateMs;
    if (bNewBurst) {
        m_usBurstSeq = frame.seq;
        m_uiBurstArrivalMs = frame.arrivalMs;
        m_iBurstEarliestMs = 0;
        m_iAtPace = 0;
    } else if (iAgainstPaceMs < m_iBurstEarliestMs || m_queue.GetCount() > 0) {
        // Burst from number 50 at 1000 ms: number 55 at 1030 ms is 30 - 100 = -70 against 20 ms
        // packets, so the talker still catches up and the run at pace starts over. More frames
        // waiting in the queue are taken the same way.
        m_iBurstEarliestMs = std::min(m_iBurstEarliestMs, iAgainstPaceMs);
        m_iAtPace = 0;
    } else if (++m_iAtPace >= kAtPaceToFollow) {
        return false;
    }
    ++m_iDroppedAfterConcealment;
    return true;
}

void CJitterBuffer::TakeLate(const JitterFrame& frame, int iBelow, bool bGoBack, uint64_t uiSpentMs)
{
    ++m_iLatePackets;
    const uint64_t uiBit = uint64_t {1} << iBelow;
    // The line rating counted it when a later frame showed it missing.
    if ((m_uiCountedLost & uiBit) != 0)
        --m_iPacketsLost;
    else
        m_lineQuality.AddLosses(1);
    if (bGoBack) {
        InTurnAgain();
        m_minus1.Store(frame);
        // Expected 100 with 97 to 99 passed over, and 97 comes: iBelow is 2, expected becomes 98
        // and the masks shift by two. Bit 0 is then 97's own and is cleared, as it came. The next
        // step, for 98, plays 97 as the frame before it.
        m_usExpected = static_cast<uint16_t>(m_usExpected - iBelow);
        m_uiPassedOver >>= iBelow;
        m_uiCountedLost >>= iBelow;
        m_uiPassedOver &= ~uint64_t {1};
        m_iPassedOver = std::popcount(m_uiPassedOver);
    } else {
        if ((m_uiPassedOver & uiBit) != 0)
            --m_iPassedOver;
        m_uiCountedLost &= ~uiBit;
        m_uiPassedOver &= ~uiBit;
    }
    // No step was played, so the wait under way goes on less the time spent: 30 ms with 12 gone
    // leave 18, and 0 when more went by.
    m_uiWait = m_uiWait > uiSpentMs ? static_cast<uint32_t>(m_uiWait - uiSpentMs) : 0;
}

void CJitterBuffer::NextExpected(EPassed ePassed)
{
    // Bit 0 of both masks is the newest step and older ones move up; a step whose frame came sets
    // neither. The 16-bit number wraps from 65535 to 0.
    ++m_usExpected;
    m_uiCountedLost = (m_uiCountedLost << 1) | (ePassed == EPassed::CountedLost ? 1u : 0u);
    m_uiPassedOver = (m_uiPassedOver << 1) | (ePassed == EPassed::PassedOver ? 1u : 0u);
    if (ePassed == EPassed::PassedOver) {
        ++m_iPassedOver;
        ++m_iConcealedSteps;
    }
}

void CJitterBuffer::InTurnAgain()
{
    m_iConcealedSamples = 0;
    m_iConcealedSteps = 0;
    m_uiConcealedFromMs = 0;
    m_iDroppedAfterConcealment = 0;
}

void CJitterBuffer::CountPassedOver()
{
    // Timed-out steps turn into losses only when the awaited frame or a later one shows that the
    // sequence went on. Moving their bits to m_uiCountedLost lets TakeLate take one off again if
    // it comes after all.
    m_iPacketsLost += m_iPassedOver;
    if (m_iPassedOver > 0)
        m_lineQuality.AddLosses(m_iPassedOver);
    m_uiCountedLost |= m_uiPassedOver;
    m_uiPassedOver = 0;
    m_iPassedOver = 0;
}

void CJitterBuffer::ForgetPassed()
{
    m_uiCountedLost = 0;
    m_uiPassedOver = 0;
    m_iPassedOver = 0;
}

bool CJitterBuffer::IsQuiet(const JitterFrame& frame)
{
    // -50 dBFS: mean square below 32768^2 / 10^5.
    constexpr double kQuietMeanSquare = 32768.0 * 32768.0 / 100000.0;
    double dSum = 0;
    for (int i = 0; i < frame.sampleCount; ++i)
        dSum += static_cast<double>(frame.samples[i]) * frame.samples[i];
    // 160 samples of constant 100 are quiet (10000 against about 10737), of constant 104 are not
    // (10816). An empty frame counts as not quiet.
    return frame.sampleCount > 0 && dSum < kQuietMeanSquare * frame.sampleCount;
}

void CJitterBuffer::PartlyPlay(const JitterFrame& frame, int iPlayout)
{
    m_concealment.AppendAndPartlyPlayout(frame.samples, frame.sampleCount, iPlayout, false);
}

void CJitterBuffer::PlayMergedOrDirect(const int16_t* pSamples, int n)
{
    // A concealment for a missing step leaves the merge pending; the next real sound is then
    // joined to it instead of played directly.
    if (m_concealment.IsMergePending()) {
        m_concealment.AppendAndPlayout(pSamples, n, false);
        m_concealment.SetMergePending(false);
    } else {
        m_concealment.Playout(pSamples, n);
    }
}

void CJitterBuffer::HandleMissingBoth()
{
    // Up to a count of 3, seven tenths of the frame last found are repeated; from 4 on, or with
    // none found, it is silence.
    ++m_iMissCount;
    const JitterFrame* pLast = m_minus1.LastFound();
    if (m_iMissCount < 4 && pLast) {
        PartlyPlay(*pLast, SevenTenths(pLast->sampleCount));
        return;
    }
    m_bUnderrun = true;
    // Silence up to the delay the buffer keeps, not beyond: what is refilled
    // stays in the delay once the frames come again.
    int iLow = 0;
    int iRefill = 0;
    TargetWindow(iLow, iRefill);
    // The fill is reckoned here, not read again: from 0 to 640 bytes with 160-sample packets, two
    // silences go in. Without a sink it starts at the goal and adds none; with a packet size of 0
    // it would not advance, hence the test.
    for (int iFill = m_pSink ? m_pSink->GetBufferedBytes() : iRefill; iFill < iRefill && m_iPacketSamples > 0;
         iFill += 2 * m_iPacketSamples)
        m_concealment.InsertSilence(m_iPacketSamples);
}

// Plays the step for usSeq, which sounds the frame before it (pP1), with the one two before (pP2)
// as the second input for time-scaling. Returns the next wait in ms. A packet that is present must
// be in m_minus1 already, as the step after this one looks for it there.
uint32_t CJitterBuffer::HandlePacket(uint16_t usSeq, bool bPacketPresent)
{
    const JitterFrame* pP1 = m_minus1.Find(static_cast<uint16_t>(usSeq - 1));
    const JitterFrame* pP2 = m_minus1.Find(static_cast<uint16_t>(usSeq - 2));
    const int iFill = m_pSink ? m_pSink->GetBufferedBytes() : 0;
    int iLow = 0;
    int iHigh = 0;
    int iLower = 0;
    int iUpper = 0;

    if (bPacketPresent) {
        if (m_bFirstPacket) {
            m_bFirstPacket = false;
            const int iBytes = MsToBytes(m_iMinimumDelay + 40);
            m_concealment.PrefillSilence(iBytes, iBytes - MsToBytes(20));
            // The frames' time runs from the first: a talker held right
            // after it sends what it captured meanwhile late, and played
            // after the silence that waited for it that backlog would stay
            // in the delay.
            return NextWait();
        }
        if (BytesToMs(iFill) > 1000) {
            Trace::Message("Play buffer would exceed 1 second, ignored packet");
            // Only this step's playing is left out; the packet stays in m_minus1 for the steps to
            // come.
            return kIgnoredWait;
        }
        if (pP1) {
            m_concealment.SetPacketMode(BytesToMs(2 * pP1->sampleCount));
            if (m_iMissCount > 4) {
                m_concealment.PrefillSilence(MsToBytes(20), MsToBytes(10));
                m_iMissCount = 0;
            }
            if (pP2) {
                TargetWindow(iLow, iHigh);
                int iTarget = m_iPacketBytes;
                // Aims to make up half the distance in one packet: 320 bytes with low 800 and fill
                // 600 aim at 420, before ClampStretch.
                if (iFill < iLow)
                    iTarget = ClampStretch(iTarget + (iLow - iFill) / 2);
                else if (iFill > iHigh)
                    iTarget = ClampStretch(iTarget - (iFill - iHigh) / 2);
                const bool bAudible = !IsQuiet(*pP1) || !IsQuiet(*pP2);
                const int64_t iFullCredit = int64_t {1000} * m_iPacketSamples;
                // Credit, in thousandths of a sample, grows by kScalePerMille of a packet up to
                // one whole packet. Audible sound is scaled only at full credit and pays for the
                // samples added or cut, which bounds the scaling one hears in the long run; quiet
                // sound pays nothing.
                m_iScaleCredit = std::min(m_iScaleCredit + kScalePerMille * m_iPacketSamples, iFullCredit);
                if (bAudible && m_iScaleCredit < iFullCredit)
                    iTarget = m_iPacketBytes;
                DecideStretch(iTarget / 2, iLower, iUpper);
                // An expansion one hears adds at most a packet.
                if (bAudible && iUpper > 2 * m_iPacketSamples)
                    iUpper = std::max(iLower + 1, 2 * m_iPacketSamples);
                int iLength = m_iPacketSamples;
                const int16_t* pPlay = pP1->samples;
                // Equal limits mean that the frame plays as it is; the cap above keeps iUpper over
                // iLower for that reason.
                if (iLower != iUpper) {
                    if (m_concealment.GetWsola().TimeScale(pP1->samples, m_iPacketSamples, pP2->samples,
                            pP2->sampleCount, m_scratch.data(), iLength, iLower, iUpper)) {
                        pPlay = m_scratch.data();
                    } else {
                        iLength = m_iPacketSamples;
                        Trace::Message("CJitterBuffer::HandlePacket - Stretch operation failed on minus1 buffer");
                    }
                }
                if (bAudible) {
                    const int iScaled = std::abs(iLength - m_iPacketSamples);
                    m_iAudibleScaled += iScaled;
                    m_iScaleCredit -= int64_t {1000} * iScaled;
                }
                PlayMergedOrDirect(pPlay, iLength);
            } else {
                int iLength = 0;
                m_concealment.Expand1dot3(pP1->samples, m_iPacketSamples, m_scratch.data(), iLength);
                PlayMergedOrDirect(m_scratch.data(), iLength);
            }
        } else if (pP2) {
            PartlyPlay(*pP2, SevenTenths(pP2->sampleCount));
        } else {
            HandleMissingBoth();
            return NextWait();
        }
        // The flag outlasts steps that find neither neighbour, as those return above. Stalls while
        // no more than 100 packets have come are not counted, so the start does not show as
        // rebuffering.
        if (m_bUnderrun) {
            m_bUnderrun = false;
            if (static_cast<uint64_t>(m_iPacketsReceived.load()) > kRebufferAfterPackets)
                ++m_iRebufferEvents;
        }
        return NextWait();
    }

    if (pP1 && pP2) {
        TargetWindow(iLow, iHigh);
        int iTarget = m_iPacketBytes;
        if (iFill < iHigh)
            iTarget += iHigh;
        m_concealment.SetMergePending(true);
        if (iTarget > m_iPacketBytes) {
            iTarget = ClampStretch(iTarget);
            DecideStretch(iTarget / 2, iLower, iUpper);
            int iLength = 0;
            if (!m_concealment.GetWsola().TimeScale(pP1->samples, m_iPacketSamples, pP2->samples, pP2->sampleCount,
                    m_scratch.data(), iLength, iLower, iUpper)) {
                std::memcpy(m_scratch.data(), pP1->samples, static_cast<size_t>(m_iPacketSamples) * sizeof(int16_t));
                iLength = m_iPacketSamples;
                Trace::Message("CJitterBuffer::HandlePacket -> CJitterBuffer::HandlePacket - Stretch operation failed "
                               "on minus1 buffer");
            }
            const int iPlayout = iLength > 2 * m_iPacketSamples ? iLength - MsToBytes(5) : m_iPacketSamples;
            m_concealment.AppendAndPartlyPlayout(m_scratch.data(), iLength, iPlayout, false);
        } else {
            PartlyPlay(*pP1, pP1->sampleCount / 2);
        }
    } else if (pP1) {
        TargetWindow(iLow, iHigh);
        int iTarget = m_iPacketBytes;
        if (iFill < iHigh)
            iTarget += (iHigh - iFill) / 2;
        PartlyPlay(*pP1, pP1->sampleCount / 2);
        // Twice only when the fill is two packets or more below iHigh: 320-byte packets, high 960
        // and fill 320 give 320 + 320 = 640, which is enough.
        if (iTarget >= 2 * m_iPacketBytes)
            PartlyPlay(*pP1, pP1->sampleCount / 2);
    } else if (pP2) {
        PartlyPlay(*pP2, SevenTenths(pP2->sampleCount));
        PartlyPlay(*pP2, SevenTenths(pP2->sampleCount));
        m_iMissCount = 0;
    } else {
        HandleMissingBoth();
    }
    return NextWait();
}

void CJitterBuffer::TargetWindow(int& iLow, int& iHigh)
{
    const uint32_t uiDelayMs = m_delay.GetDelayMs();
    iLow = MsToBytes(m_iMinimumDelay);
    // At least a packet above the low mark, so the window does not close when the estimated delay
    // is small.
    iHigh = std::max(iLow + m_iPacketBytes, MsToBytes(static_cast<int>(uiDelayMs)));
    m_lineQuality.SetDelay(uiDelayMs);
}

int CJitterBuffer::ClampStretch(int iTarget) const
{
    if (iTarget > Threshold(eSnapLow) && iTarget < Threshold(eSnapHigh))
        return m_iPacketBytes;
    if (iTarget > Threshold(eMaxTarget))
        return Threshold(eMaxTarget);
    if (iTarget < Threshold(eMinTarget))
        return Threshold(eMinTarget);
    return iTarget;
}

void CJitterBuffer::DecideStretch(int iSamples, int& iLower, int& iUpper)
{
    if (iSamples > m_iPacketSamples) {
        iLower = iSamples;
        iUpper = Threshold(eExpansionCeiling);
        ++m_iExpansions;
        ++m_iStretchDecisions;
        ++m_iSinceCompress;
    } else if (iSamples < m_iPacketSamples) {
        // Seven other decisions must pass between two compressions, so at most one call in eight
        // shortens. Equal limits tell the caller not to scale.
        if (m_iSinceCompress >= 7) {
            iLower = Threshold(eCompressionFloor);
            iUpper = iSamples;
            ++m_iCompressions;
            ++m_iStretchDecisions;
            m_iSinceCompress = 0;
        } else {
            iLower = iUpper = m_iPacketSamples;
            ++m_iSinceCompress;
        }
    } else {
        iLower = iUpper = m_iPacketSamples;
        ++m_iSinceCompress;
        ++m_iStretchDecisions;
    }
}

uint32_t CJitterBuffer::NextWait()
{
    const int iFillMs = BytesToMs(m_pSink ? m_pSink->GetBufferedBytes() : 0);
    // The time until the sink has drained to the minimum delay: 90 ms filled and 35 kept give 55.
    // At or below the minimum it is 1, not 0.
    return iFillMs > m_iMinimumDelay ? static_cast<uint32_t>(iFillMs - m_iMinimumDelay) : 1u;
}

// ---- owner operations ----

void CJitterBuffer::Reset()
{
    // The next packet prefills silence again and sets the packet size. The queue and the place in
    // the sequence stay; Start clears those.
    m_bFirstPacket = true;
    m_bFirstPut = true;
    m_bUnderrun = false;
    m_bSizeKnown = false;
    m_delay.Reset();
    m_minus1.Clear();
    m_concealment.Clear();
    m_iScaleCredit = kFullScaleCredit;
    InTurnAgain();
    ResetCounters();
}

void CJitterBuffer::ResetCounters()
{
    ForgetPassed();
    m_iLatePackets = 0;
    m_iCompressions = 0;
    m_iExpansions = 0;
    m_iStretchDecisions = 0;
    m_iRebufferEvents = 0;
    m_iPacketsReceived = 0;
    m_iBytesReceived = 0;
    m_iPacketsLost = 0;
    m_iAudibleScaled = 0;
    m_bStartKnown = false;
    m_uiStartSeconds = 0;
    m_lineQuality.Reset();
}

void CJitterBuffer::Stop()
{
    if (m_thread.IsJoinable()) {
        // The queue is stopped for a thread waiting in Get, the event set for one polling at the
        // gate. Join comes before the releases below, which free what the playout uses.
        m_queue.Stop();
        m_stopEvent.Set();
        m_thread.Join();
    }
    m_delay.Reset();
    m_delay.Release();
    m_concealment.Shutdown();
    m_lineQuality.Reset();
}

int CJitterBuffer::GetStatistics(TJitterStatistics& statistics)
{
    const int iPacketMs = BytesToMs(m_iPacketBytes);
    const int iDelayMs = static_cast<int>(m_delay.GetDelayMs());
    const int iJitter = m_iPacketBytes > 0 && iDelayMs > iPacketMs ? iDelayMs - iPacketMs : 0;
    statistics.iJitterDelay = iJitter;
    statistics.iJitterDelay2 = iJitter;
    statistics.iLatePackets = m_iLatePackets;
    statistics.iExpansions = m_iExpansions;
    statistics.iCompressions = m_iCompressions;
    statistics.iStretchDecisions = m_iStretchDecisions;
    statistics.iPacketsReceived = m_iPacketsReceived;
    statistics.iBytesReceived = m_iBytesReceived;
    statistics.iPacketsLost = m_iPacketsLost;
    const uint64_t uiNow = NowMs() / 1000;
    const uint64_t uiStart = m_uiStartSeconds;
    const uint64_t uiSeconds = m_bStartKnown && uiNow > uiStart ? uiNow - uiStart : 0;
    // Bytes over 128 are units of 1024 bits: 16000 bytes in 10 s give 12. The floor of 1 avoids a
    // division by zero in the first second, when the result is the byte count itself.
    statistics.iReceivedRate = static_cast<int32_t>(
        static_cast<uint64_t>(std::max<int64_t>(m_iBytesReceived, 0)) / std::max<uint64_t>(1, uiSeconds * 128));
    statistics.iRebufferEvents = m_iRebufferEvents;
    statistics.iLineQuality = m_lineQuality.Rate();
    return statistics.iLineQuality;
}

} // namespace VoiceEngine
