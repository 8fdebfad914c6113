/*
 * Joins incoming audio to samples held back from earlier calls and passes the result to the
 * playout sink. The append methods place new samples behind the pending ones, let the time-scaler
 * of the current packet mode smooth the seam, then play everything or only the front. What remains
 * moves to the start of the pending buffer for the next seam. Playout is the single exit: it
 * records if asked, counts the samples and feeds the sink. Init must come first, as it sets the
 * sink, overlaps, packet sizes and both time-scalers.
 */
#include "voice/engine/Concealment.h"

#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cstring>

namespace VoiceEngine {
namespace {

constexpr int kMaxPacketsPerInput = 8;

void MoveSamples(int16_t* pTo, const int16_t* pFrom, int iCount)
{
    // memmove is needed because source and target overlap when the rest of the pending samples
    // moves forward.
    if (iCount > 0)
        std::memmove(pTo, pFrom, static_cast<size_t>(iCount) * sizeof(int16_t));
}

} // namespace

CConcealment::CConcealment()
{
    m_marker.fill(kMergeMarker);
}

bool CConcealment::Init(CJitterBufferPlayout* pSink, int iOverlap20, int iOverlap30, int iRate)
{
    m_bMergePending = false;
    m_pSink = pSink;
    m_overlap = {iOverlap20, iOverlap30};
    m_iPendingCount = 0;
    m_iMode = 0;
    m_bFormatSet = iRate > 0;
    if (m_bFormatSet)
        CWaveFileWriter::MakeWaveFormat(true, static_cast<uint32_t>(iRate), 16, m_format);

    // A recording asked for before the call survives Init.
    const bool bWanted = m_bRecordingWanted;
    // Wish and name are copied first because switching off clears the wish. Closing and reopening
    // gives the file the format of the new rate.
    const std::string sName = m_sRecordingName;
    SetRecording(false, "");
    SetRecording(bWanted, sName);

    // Samples in 20 ms: 8000 / 50 = 160. The 30 ms size is half as much again, 240.
    m_packetSamples[0] = iRate / 50;
    if (!m_wsola[0].Init(iRate, m_packetSamples[0], kMaxPacketsPerInput)) {
        Trace::Message("CJitterBuffer::CConcealment::Init - Could not init packet wsola 20ms");
        return false;
    }
    m_packetSamples[1] = m_packetSamples[0] * 3 / 2;
    if (!m_wsola[1].Init(iRate, m_packetSamples[1], kMaxPacketsPerInput)) {
        // Init succeeds with both time-scalers or not at all, so the first one is released when
        // the second fails.
        m_wsola[0].Release();
        Trace::Message("CJitterBuffer::CConcealment::Init - Could not init packet wsola 30ms");
        return false;
    }
    return true;
}

void CConcealment::SetPacketMode(int iMs)
{
    // The mode selects time-scaler, overlap and packet size together; any other length leaves it
    // unchanged.
    if (iMs == 20)
        m_iMode = 0;
    else if (iMs == 30)
        m_iMode = 1;
    else
        Trace::Message("Illegal mode set, packetsize supplied of %d ms", iMs);
}

void CConcealment::Record(const int16_t* pSamples, int n)
{
    // The right channel marks the samples played while a merge is pending.
    const int16_t* pRight = m_bMergePending ? m_marker.data() : m_zeros.data();
    for (int iDone = 0; iDone < n && m_recorder.IsOpen();) {
        // The right-channel arrays hold kMaxSilence samples, so longer audio is written in pieces
        // of at most that size.
        const int iChunk = std::min(n - iDone, kMaxSilence);
        m_recorder.WriteStereo(pSamples + iDone, pRight, static_cast<size_t>(iChunk) * 2);
        iDone += iChunk;
    }
    // The recorder may no longer be open after writing; the flag follows it so that later playout
    // skips recording.
    if (!m_recorder.IsOpen())
        m_bRecording = false;
}

void CConcealment::Playout(const int16_t* pSamples, int n)
{
    if (n <= 0)
        return;
    if (m_bRecording)
        Record(pSamples, n);
    // Counted even without a sink, so the total tells what passed through here.
    m_iPlayedSamples += n;
    if (m_pSink)
        m_pSink->Play(pSamples, 2 * n);
}

void CConcealment::PlayPendingFront(int n)
{
    // A request for more than is pending plays just what there is.
    n = std::min(n, m_iPendingCount);
    Playout(m_pending.data(), n);
    MoveSamples(m_pending.data(), m_pending.data() + n, m_iPendingCount - n);
    m_iPendingCount -= n;
}

void CConcealment::MakeRoom(int n)
{
    // Pending samples are played, not dropped, so the order of the audio holds; only the smoothing
    // of this seam is lost.
    if (m_iPendingCount + n > kPendingCapacity)
        PlayPendingFront(m_iPendingCount);
}

void CConcealment::AppendAndPlayout(const int16_t* pSamples, int n, bool bSilence)
{
    n = std::max(n, 0);
    MakeRoom(n);
    // More than the whole buffer can hold: MakeRoom has already played anything pending, so
    // playing directly keeps the order.
    if (n > kPendingCapacity) {
        Playout(pSamples, n);
        return;
    }
    MoveSamples(m_pending.data() + m_iPendingCount, pSamples, n);
    int iTotal = m_iPendingCount + n;
    if (m_iPendingCount > 0) {
        std::string sReason;
        // The old count marks the seam, and the merged end may lie up to one overlap before the
        // plain end.
        if (!GetWsola().Merge(m_pending.data(), iTotal, m_iPendingCount, iTotal - m_overlap[m_iMode], iTotal,
                bSilence, &sReason)) {
            Trace::Message("CJitterBuffer::CConcealment::AppendAndPlayout - Merge failed [%s]", sReason.c_str());
            // After a failed merge the length returns to the plain sum, so the samples are played
            // with an unsmoothed seam.
            iTotal = m_iPendingCount + n;
        }
    }
    Playout(m_pending.data(), iTotal);
    m_iPendingCount = 0;
}

void CConcealment::AppendAndPartlyPlayout(const int16_t* pSamples, int iAppendSize, int iPlayoutSize, bool bSilence)
{
    iAppendSize = std::max(iAppendSize, 0);
    iPlayoutSize = std::max(iPlayoutSize, 0);
    if (iPlayoutSize > iAppendSize) {
        Trace::Message("CJitterBuffer::CConcealment::AppendAndPartlyPlayout - iPlayoutSize[%d] > iAppendSize[%d]",
            iPlayoutSize, iAppendSize);
        iPlayoutSize = iAppendSize;
    }
    MakeRoom(iAppendSize);
    if (iAppendSize > kPendingCapacity) {
        Playout(pSamples, iAppendSize);
        return;
    }
    // With nothing pending there is no seam to smooth. Appending 320 and playing 240 sends the
    // first 240 straight out and keeps 80.
    if (m_iPendingCount == 0) {
        Playout(pSamples, iPlayoutSize);
        MoveSamples(m_pending.data(), pSamples + iPlayoutSize, iAppendSize - iPlayoutSize);
        m_iPendingCount = iAppendSize - iPlayoutSize;
        return;
    }
    const int iPacket = m_packetSamples[static_cast<size_t>(m_iMode)];
    // Limits how much old audio goes into the merge. With 160-sample packets and 500 pending, 320
    // are played first and 180 remain.
    if (m_iPendingCount > 3 * iPacket)
        PlayPendingFront(2 * iPacket);

    MoveSamples(m_pending.data() + m_iPendingCount, pSamples, iAppendSize);
    int iTotal = m_iPendingCount + iAppendSize;
    std::string sReason;
    if (!GetWsola().Merge(m_pending.data(), iTotal, m_iPendingCount, iTotal - m_overlap[m_iMode], iTotal, bSilence,
            &sReason)) {
        Trace::Message(
            "CJitterBuffer::CConcealment::AppendAndPartlyPlayout - Merge failed [%s], performed simple copy",
            sReason.c_str());
        iTotal = m_iPendingCount + iAppendSize;
    }
    m_iPendingCount = iTotal;
    if (iPlayoutSize < iTotal) {
        PlayPendingFront(iPlayoutSize);
        // Brings the backlog down to kPendingLimit in steps of the requested size; a size of 0
        // would never shrink it, hence the second condition.
        while (m_iPendingCount > kPendingLimit && iPlayoutSize > 0)
            PlayPendingFront(iPlayoutSize);
    } else {
        Trace::Message("Playout size was smaller than merged packet, could not play");
    }
}

void CConcealment::Expand1dot3(const int16_t* pSamples, int n, int16_t* pOut, int& iOutLength)
{
    n = std::max(n, 0);
    MoveSamples(pOut, pSamples, n);
    // The packet is laid down twice and the seam at n merged. For n = 160 the 320 samples shrink
    // to an end between 207 and 256; if the merge fails, the plain double length is returned.
    MoveSamples(pOut + n, pSamples, n);
    iOutLength = 2 * n;
    int iMinEnd = 0;
    int iMaxEnd = 0;
    ExpandBounds(n, iMinEnd, iMaxEnd);
    std::string sReason;
    if (!GetWsola().Merge(pOut, iOutLength, n, iMinEnd, iMaxEnd, false, &sReason)) {
        Trace::Message("CJitterBuffer::CConcealment::Expand1dot3 - Packet merge failed [%s]", sReason.c_str());
        iOutLength = 2 * n;
    }
}

void CConcealment::ExpandBounds(int n, int& iMinEnd, int& iMaxEnd)
{
    // Widened before the product, so 160 x 1.3 stays below 208.
    iMinEnd = static_cast<int>(n * static_cast<double>(1.3f));
    // 1.6f lies slightly above 1.6, so 160 gives 256 here, whereas the lower bound falls just
    // short of its round value.
    iMaxEnd = static_cast<int>(n * static_cast<double>(1.6f));
}

void CConcealment::InsertSilence(int n)
{
    // The limit is the length of the zero array, which is the source of the silence.
    AppendAndPlayout(m_zeros.data(), std::clamp(n, 0, kMaxSilence), true);
}

void CConcealment::PrefillSilence(int iABytes, int iBBytes)
{
    // Stays set until SetMergePending, Clear or Init resets it, and marks the recording's right
    // channel meanwhile.
    m_bMergePending = true;
    iABytes = std::clamp(iABytes, 0, kMaxPrefillBytes);
    if (iBBytes > iABytes)
        iBBytes = iABytes - 160;
    AppendAndPartlyPlayout(m_zeros.data(), iABytes / 2, iBBytes / 2, true);
}

void CConcealment::Clear()
{
    m_bMergePending = false;
    // The held-back samples are discarded unplayed; the count of played samples goes on.
    m_iPendingCount = 0;
}

void CConcealment::Shutdown()
{
    // The time-scalers keep their memory for the next Init.
    SetRecording(false, m_sRecordingName);
}

void CConcealment::SetRecording(bool bOn, const std::string& sFileName)
{
    m_bRecordingWanted = bOn;
    // A request while a recording already runs keeps the current file and ignores the new name.
    if (bOn == m_bRecording)
        return;
    if (bOn) {
        m_sRecordingName = sFileName;
        // Without a format the file stays closed, but wish and name are stored, and Init opens it
        // later.
        m_bRecording = m_bFormatSet && m_recorder.Open(sFileName, m_format);
    } else {
        m_recorder.Close();
        m_bRecording = false;
    }
}

} // namespace VoiceEngine
