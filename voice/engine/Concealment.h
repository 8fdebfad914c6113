#pragma once
// The last stage before a jitter buffer's playout sink (CJitterBuffer::
// CConcealment): keeps the samples produced and not yet played ("pending"),
// joins new audio onto them with a WSOLA merge, plays whole or partial
// results, inserts silence and expands single packets. Two packet
// time-scalers, for 20 ms and 30 ms packets, do the signal work.
//
// Only the jitter buffer's playout thread plays; Clear and SetRecording come
// from the owner, serialised with the playout thread by the owner's lock.
#include "voice/engine/JitterBufferPlayout.h"
#include "voice/engine/PacketWsola.h"
#include "voice/engine/base/WaveFileWriter.h"

#include <array>
#include <cstdint>
#include <string>

namespace VoiceEngine {

class CConcealment
{
public:
    static constexpr int kPendingCapacity = 32768;
    static constexpr int kMaxSilence = 8196;
    static constexpr int kMaxPrefillBytes = 8192;
    static constexpr int kPendingLimit = 4000;
    static constexpr int16_t kMergeMarker = 32000;

    CConcealment();
    CConcealment(const CConcealment&) = delete;
    CConcealment& operator=(const CConcealment&) = delete;

    bool Init(CJitterBufferPlayout* pSink, int iOverlap20, int iOverlap30, int iRate);
    // 20 or 30 ms.
    void SetPacketMode(int iMs);
    void AppendAndPlayout(const int16_t* pSamples, int n, bool bSilence);
    void AppendAndPartlyPlayout(const int16_t* pSamples, int iAppendSize, int iPlayoutSize, bool bSilence);
    // The packet stretched to between 1.3 and 1.6 times its length; pOut
    // holds 2n samples.
    void Expand1dot3(const int16_t* pSamples, int n, int16_t* pOut, int& iOutLength);
    // Where Expand1dot3's merge may end: n x 1.3 and n x 1.6 in single precision.
    static void ExpandBounds(int n, int& iMinEnd, int& iMaxEnd);
    void InsertSilence(int n);
    void PrefillSilence(int iABytes, int iBBytes);
    void Playout(const int16_t* pSamples, int n);
    bool IsMergePending() const { return m_bMergePending; }
    void SetMergePending(bool bPending) { m_bMergePending = bPending; }
    void Clear();
    void Shutdown();
    void SetRecording(bool bOn, const std::string& sFileName);

    int GetMode() const { return m_iMode; }
    int GetOverlap(int iMode) const { return m_overlap[static_cast<size_t>(iMode)]; }
    int GetPendingCount() const { return m_iPendingCount; }
    // Samples handed to the sink so far.
    int64_t GetPlayedSamples() const { return m_iPlayedSamples; }
    const int16_t* GetPending() const { return m_pending.data(); }
    bool IsRecording() const { return m_bRecording; }
    CPacketWsola& GetWsola() { return m_wsola[static_cast<size_t>(m_iMode)]; }

private:
    // Plays the pending samples when n more would not fit behind them.
    void MakeRoom(int n);
    void PlayPendingFront(int n);
    void Record(const int16_t* pSamples, int n);

    std::array<int16_t, kPendingCapacity> m_pending {};
    int m_iPendingCount = 0;
    int64_t m_iPlayedSamples = 0;
    std::array<int, 2> m_overlap {};
    std::array<int, 2> m_packetSamples {};
    int m_iMode = 0;
    std::array<CPacketWsola, 2> m_wsola;
    CJitterBufferPlayout* m_pSink = nullptr;
    bool m_bMergePending = false;
    bool m_bRecording = false;
    bool m_bRecordingWanted = false;
    std::string m_sRecordingName;
    CWaveFileWriter m_recorder;
    TWaveFormat m_format {};
    bool m_bFormatSet = false;
    std::array<int16_t, kMaxSilence> m_zeros {};
    std::array<int16_t, kMaxSilence> m_marker {};
};

} // namespace VoiceEngine
