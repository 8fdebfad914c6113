/*
 * Watches the drift between the play-out position and the caller's and decides whether to
 * resample, and at what ratio. Step runs for each frame and every kCheckFrames frames passes the
 * distance to Check. Check is a state machine that goes from Start over Probing to Running, with a
 * normal and a resampling branch, and answers too large a distance with a shift of the echo
 * filter, a new ratio or a restart. CRatioHistory tells it whether recent ratios have settled near
 * 1. Start picks the state from a stored ratio and frame count.
 */
#include "voice/processing/ResamplingControl.h"
#include "voice/engine/base/VoiceTrace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace VoiceEngine {

CRatioHistory::CRatioHistory()
    : m_pValues(new double[kSize]())
{
}

// Once full, the values move down by one, so index 0 is the oldest. The ranges overlap, which
// memcpy would not allow.
void CRatioHistory::Push(double dRatio)
{
    if (m_nCount < kSize) {
        m_pValues[m_nCount++] = dRatio;
        return;
    }
    std::memmove(m_pValues.get(), m_pValues.get() + 1, (kSize - 1) * sizeof(double));
    m_pValues[kSize - 1] = dRatio;
}

// Until the history is full the answer is true, with a deviation of -1 and a mean of 0 to mark
// that there are no figures yet.
bool CRatioHistory::NeedsResampling(double* pStdDev, double* pMean) const
{
    if (m_nCount < kSize) {
        if (pStdDev)
            *pStdDev = -1.0;
        if (pMean)
            *pMean = 0.0;
        return true;
    }
    double dSum = 0.0;
    for (int i = 0; i < kSize; ++i)
        dSum += m_pValues[i];
    const double dMean = dSum / kSize;
    double dSquares = 0.0;
    for (int i = 0; i < kSize; ++i)
        dSquares += (m_pValues[i] - dMean) * (m_pValues[i] - dMean);
    const double dStdDev = std::sqrt(dSquares / (kSize - 1));
    if (pStdDev)
        *pStdDev = dStdDev;
    if (pMean)
        *pMean = dMean;
    // Resampling is needless only for a steady ratio close to 1: a constant 1.0 gives false, while
    // a constant 1.0001 has no deviation but a mean outside the window and gives true.
    return !(dStdDev < 0.00004 && dMean > 0.99999 && dMean < 1.000001);
}

const char* CResamplingControl::GetStateName(int eState)
{
    switch (eState) {
    case Start_NoHistory:
        return "Start_NoHistory";
    case Start_Normal:
        return "Start_Normal";
    case Start_Resampling:
        return "Start_Resampling";
    case Probing_Normal:
        return "Probing_Normal";
    case Probing_Resampling:
        return "Probing_Resampling";
    case Running_Normal:
        return "Running_Normal";
    case Running_Resampling:
        return "Running_Resampling";
    default:
        return "unknown state";
    }
}

double CResamplingControl::ClampRatio(double dRatio)
{
    return std::clamp(dRatio, kMinRatio, kMaxRatio);
}

void CResamplingControl::Restart()
{
    m_nFrames = 0;
    m_dRatio = 1.0;
    m_eState = Start_NoHistory;
}

void CResamplingControl::Start(int nFrameLen, double dCorrection, int nFrames)
{
    m_nTolerance = nFrameLen;
    m_nFrameLen = nFrameLen;
    m_nFrames = 0;
    End();
    double c = dCorrection;
    // 0 stands for no stored ratio. The negated range test also sends NaN to 1.0, since
    // comparisons with NaN are false.
    if (c != 0.0 && !(c >= kMinRatio && c <= kMaxRatio))
        c = 1.0;
    const uint32_t uiStored = static_cast<uint32_t>(std::max(nFrames, 0));
    if (c == 0.0) {
        m_dRatio = 1.0;
        m_eState = Start_NoHistory;
    } else if (c == 1.0) {
        m_dRatio = 1.0;
        m_nFrames = uiStored;
        m_nMoves = -3;
        // The limits match those in Check, so 4500 stored frames resume in Probing_Normal.
        m_eState = uiStored <= 3000 ? Start_Normal : uiStored <= 6000 ? Probing_Normal : Running_Normal;
    } else {
        m_dRatio = c;
        m_nFrames = uiStored;
        m_nLastCorrection = static_cast<int>(uiStored);
        m_nMoves = -3;
        m_eState = uiStored <= 3000 ? Start_Resampling : uiStored <= 6000 ? Probing_Resampling : Running_Resampling;
    }
    m_bActive = true;
}

void CResamplingControl::End()
{
    if (!m_bActive)
        return;
    SaveCorrection(m_dRatio, static_cast<int>(std::min<uint32_t>(m_nFrames, INT32_MAX)));
    m_bActive = false;
}

// Step stores the caller's ratio unchecked, so the range is enforced here; a value outside it
// becomes 1.0, not the nearest limit.
double CResamplingControl::GetRatio()
{
    if (m_dRatio < kMinRatio || m_dRatio > kMaxRatio)
        m_dRatio = 1.0;
    return m_dRatio;
}

// The ratio is speaker rate over microphone rate: 48010 over 48000 gives about 1.0002 before
// clamping. When a rate can't be had or the microphone's is 0, nothing changes and Check falls
// back to a move.
bool CResamplingControl::StartResampling()
{
    double dMic = 0.0;
    double dSpeaker = 0.0;
    if (!GetSpeakerRate(dSpeaker) || !GetMicrophoneRate(dMic) || dMic == 0.0)
        return false;
    m_dRatio = ClampRatio(dSpeaker / dMic);
    ResetEchoFilter();
    return true;
}

void CResamplingControl::Move(int64_t nDiff, bool bResetDrift)
{
    ShiftEchoFilter(static_cast<int>(std::clamp<int64_t>(nDiff, INT32_MIN, INT32_MAX)), bResetDrift);
}

// Position 0 is handed back without counting a frame. Otherwise the result is the position to go
// on from: the caller's own, or the play-out position after a jump.
int64_t CResamplingControl::Step(int64_t nPosition, double dRatio, int64_t nCaptureTime)
{
    if (nPosition == 0)
        return 0;
    ++m_nFrames;
    if (m_eState == Start_Resampling || m_eState == Probing_Resampling || m_eState == Running_Resampling) {
        m_dRatio = dRatio;
        m_history.Push(dRatio);
    }
    if (m_nFrames % kCheckFrames != 0)
        return nPosition;
    const int64_t nPlay = GetPlayOutPosition(nCaptureTime);
    const int64_t nDiff = nPlay - nPosition;
    bool bJump = false;
    Check(nDiff, bJump);
    return bJump ? nPlay : nPosition;
}

// Corrects the ratio by a quarter of the drift per sample since the last correction. With nDiff
// 640, n 1000 and frames of 160 samples that is 320 / (320 * 1000) = 0.001, where the full drift
// is 0.004. n is at least 1, which keeps the divisor above 0.
void CResamplingControl::FrequencyCorrection(int64_t nDiff)
{
    const int64_t n = std::max<int64_t>(static_cast<int64_t>(m_nFrames) - m_nLastCorrection, 1);
    double dCorrection = static_cast<double>(nDiff >> 1) / (static_cast<double>(m_nFrameLen) * 2.0 * static_cast<double>(n));
    dCorrection = std::clamp(dCorrection, -kMaxCorrection, kMaxCorrection);
    m_dRatio = ClampRatio(m_dRatio + dCorrection);
    // Probing starts over from 3000, so Check can't leave it until the count passes 6000 again. n
    // above needs the old count and must be taken first.
    m_nFrames = 3000;
    m_nLastCorrection = 3000;
    const int64_t T2 = 2 * static_cast<int64_t>(m_nTolerance);
    // With a tolerance of 160, a distance of 300 shifts the echo filter and one of 400 resets it.
    if (nDiff > T2 || nDiff < -T2) {
        Trace::Message("Diff = %d State:%s (Freq-reset)", static_cast<int>(nDiff), GetStateName(m_eState));
        ResetEchoFilter();
    } else {
        Trace::Message("Diff = %d State:%s (Freq-move)", static_cast<int>(nDiff), GetStateName(m_eState));
        ShiftEchoFilter(static_cast<int>(nDiff), true);
    }
}

void CResamplingControl::Check(int64_t nDiff, bool& bJump)
{
    const int64_t T = m_eState == Running_Resampling ? 2 * static_cast<int64_t>(m_nTolerance) : m_nTolerance;
    const bool bInside = nDiff >= -T && nDiff <= T;
    const uint32_t nCount = m_nFrames;
    const int iDiff = static_cast<int>(std::clamp<int64_t>(nDiff, INT32_MIN, INT32_MAX));
    // The outcome's trace suffix; null for a check that changed nothing.
    const char* pszOutcome = "";
    // Leaves the ratio alone and realigns: bJump makes Step return the play-out position that the
    // echo filter was shifted for.
    auto move = [&](bool bResetDrift) {
        Move(nDiff, bResetDrift);
        pszOutcome = " (moved)";
        bJump = true;
    };
    auto resample = [&]() {
        if (!StartResampling())
            return false;
        pszOutcome = " (resampling)";
        bJump = true;
        return true;
    };
    switch (m_eState) {
    case Start_NoHistory:
        // Up to 1500 frames a large distance is only shifted away; after that the device rates are
        // tried first.
        if (bInside) {
            if (nCount > 1500)
                m_eState = Start_Normal;
        } else if (nCount <= 1500) {
            move(false);
        } else if (resample()) {
            m_history.Clear();
            m_eState = Start_Resampling;
        } else {
            move(false);
            m_eState = Start_Normal;
        }
        break;
    case Start_Normal:
        if (bInside) {
            if (nCount > 3000)
                m_eState = Probing_Normal;
        } else if (nCount <= 3000) {
            move(false);
        } else if (resample()) {
            m_nLastCorrection = static_cast<int>(nCount);
            m_history.Clear();
            m_eState = Probing_Resampling;
        } else {
            move(false);
            m_eState = Probing_Normal;
        }
        break;
    case Start_Resampling:
        if (bInside) {
            m_nLastCorrection = static_cast<int>(nCount);
            // A history that is not full counts as needing resampling, so the normal branch takes
            // a full set of steady ratios.
            if (nCount > 3000)
                m_eState = m_history.NeedsResampling() ? Probing_Resampling : Probing_Normal;
        } else if (nCount <= 3000) {
            move(false);
        } else if (resample()) {
            m_history.Clear();
            m_nLastCorrection = static_cast<int>(nCount);
            m_eState = Probing_Resampling;
        } else {
            move(false);
            m_nLastCorrection = static_cast<int>(nCount);
            m_eState = Probing_Resampling;
        }
        break;
    case Probing_Normal:
        if (bInside) {
            if (nCount > 6000) {
                m_eState = Running_Normal;
                m_nMoves = -3;
            }
        } else if (nCount <= 6000) {
            // Changes to the resampling branch without a new ratio; the next distance outside the
            // tolerance there makes FrequencyCorrection work one out, counting from frame 3000.
            move(true);
            m_history.Clear();
            m_nFrames = 3000;
            m_nLastCorrection = 3000;
            m_eState = Probing_Resampling;
        } else if (resample()) {
            m_nFrames = 3000;
            m_nLastCorrection = 3000;
            m_history.Clear();
            m_eState = Probing_Resampling;
        } else {
            move(false);
            m_nMoves = -3;
            m_eState = Running_Normal;
        }
        break;
    case Probing_Resampling:
        if (bInside) {
            if (nCount > 6000) {
                if (m_history.NeedsResampling()) {
                    m_eState = Running_Resampling;
                } else {
                    m_dRatio = 1.0;
                    m_eState = Running_Normal;
                }
                m_nMoves = -3;
            }
        } else {
            FrequencyCorrection(nDiff);
            bJump = true;
            // FrequencyCorrection has written its own trace, so the one at the end is skipped.
            return;
        }
        break;
    case Running_Normal:
        if (bInside) {
            // Checks inside lower the counter and checks outside raise it. From -3, six moves in a
            // row bring it to 3 and a seventh check outside restarts, while moves far apart never
            // add up.
            if (m_nMoves > -3)
                --m_nMoves;
        } else if (++m_nMoves > 3) {
            Restart();
            m_nMoves = 0;
            // Restart has already changed m_eState, so the state being left is named outright.
            Trace::Message("Diff = %d State:%s (restarted)", iDiff, GetStateName(Running_Normal));
            return;
        } else {
            move(false);
        }
        break;
    case Running_Resampling:
        if (bInside) {
            if (!m_history.NeedsResampling()) {
                m_dRatio = 1.0;
                m_eState = Running_Normal;
            }
            if (m_nMoves > -3)
                --m_nMoves;
        } else if (++m_nMoves > 3) {
            Restart();
            Trace::Message("Diff = %d State:%s (restart)", iDiff, GetStateName(Running_Resampling));
            return;
        } else {
            move(false);
        }
        break;
    default:
        break;
    }
    Trace::Message("Diff = %d State:%s%s", iDiff, GetStateName(m_eState), pszOutcome);
}

} // namespace VoiceEngine
