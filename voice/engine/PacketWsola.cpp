/*
 * Changes the length of audio in small repeated steps: FindBestOffset chooses how far to shift,
 * and CompressOnce, ExpandOnce or Merge fades across the shifted samples. TimeScale loops over the
 * one-step methods, keeping the current samples in m_input and each step's result in m_work. m_iL,
 * m_iS and m_iM are shared settings that TimeScale and Merge change before they search, so a
 * direct call of a one-step method uses what the last call left there. Init must succeed first;
 * Release sets the packet length to zero, which makes TimeScale and Merge fail.
 */
#include "voice/engine/PacketWsola.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace VoiceEngine {
namespace {

// The attribute lets the compiler check the arguments from the third on against the format string
// in the second.
bool Fail(std::string* psReason, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));

// Returns false in every case, so a caller can report and leave in one statement. vsnprintf cuts
// the text at 159 characters.
bool Fail(std::string* psReason, const char* pszFormat, ...)
{
    if (psReason) {
        char szText[160];
        va_list args;
        va_start(args, pszFormat);
        std::vsnprintf(szText, sizeof(szText), pszFormat, args);
        va_end(args);
        *psReason = szText;
    }
    return false;
}

bool Succeed(std::string* psReason)
{
    if (psReason)
        *psReason = "Ok";
    return true;
}

// A count of zero or less copies nothing, so callers may pass a computed remainder, or a null
// source with no samples. Merge moves samples within one buffer, where the ranges can overlap,
// hence memmove.
void CopySamples(int16_t* pTo, const int16_t* pFrom, int iCount)
{
    if (iCount > 0)
        std::memmove(pTo, pFrom, static_cast<size_t>(iCount) * sizeof(int16_t));
}

} // namespace

int16_t CPacketWsola::CrossFade(int iA, int iB, int j, int n)
{
    // The weights add up to n, so the result stays between iA and iB. j = 0 gives iA alone; n must
    // not be zero.
    const int iValue = (iA * (n - j) + iB * j) / n;
    if (iValue > 32670)
        return 32760;
    if (iValue < -32670)
        return -32760;
    return static_cast<int16_t>(iValue);
}

bool CPacketWsola::Init(int /*iRate*/, int iN, int iK)
{
    // Buffers of the same sizes are kept and zeroed: a time-scaler set up
    // again for the next call does not allocate or plan again.
    if (iN < 5 || iK < 1 || iN > 4096 || iK > 64) {
        // At least 5 samples per packet keep the minimum offset N / 5 at 1 or more.
        Release();
        return false;
    }
    m_iN = iN;
    m_iK = iK;
    // N = 160 gives L = S = 120, a minimum offset of 32 and a correlator length of 240. S is never
    // set above 3N / 4 later, so half the correlator length covers every search.
    m_iL = m_iS = 3 * iN / 4;
    m_iM = iN / 5;
    m_iH = 0;
    m_iCorrelatorLength = 2 * m_iL;
    // A step adds at most N samples to an input of at most 2NK, behind up to
    // N samples of history.
    const size_t uiWork = static_cast<size_t>(MaxInput() + iN);
    const size_t uiCorrelation = static_cast<size_t>(std::max(kCorrelationLength, m_iCorrelatorLength));
    if (!m_work.Allocate(uiWork) || !m_input.Allocate(uiWork + static_cast<size_t>(iN))
        || !m_corr.Allocate(uiCorrelation) || !m_templ.Allocate(uiCorrelation) || !m_region.Allocate(uiCorrelation)
        || !m_correlator.Init(m_iCorrelatorLength)) {
        // m_iN is already set and is all that IsReady looks at, so a failed allocation must clear
        // it again.
        Release();
        return false;
    }
    return true;
}

void CPacketWsola::Release()
{
    m_correlator.Release();
    m_corr.Release();
    m_work.Release();
    m_input.Release();
    m_templ.Release();
    m_region.Release();
    m_iL = m_iN = m_iS = m_iM = m_iH = m_iK = 0;
    m_iCorrelatorLength = 0;
}

// With count lags to try, forward results lie in [M, M + count) and backward ones in [-M - count,
// -M). With nothing to search, or a failed correlation, the result is -M: CompressOnce takes that
// as no candidate, while ExpandOnce uses it as a real shift if i0 is at least M.
int CPacketWsola::FindBestOffset(const int16_t* pX, int i0, int iLength, bool bBackward, int iValidEnd)
{
    if (iValidEnd < 0)
        iValidEnd = i0 + iLength;
    int iCount;
    int iFirst;
    if (!bBackward) {
        iCount = std::min(m_iS, iLength - m_iM);
        iFirst = i0 + m_iM;
    } else {
        // For i0 = 160, M = 32 and S = 120, the count is min(128, 120) = 120 and the region starts
        // at 8, so offsets run from -152 to -33 and stay inside the buffer.
        iCount = std::min(i0 - m_iM, m_iS);
        iFirst = std::max(0, i0 - m_iM - iCount);
    }
    if (iCount <= 0 || !m_correlator.GetSize())
        return -m_iM;
    iCount = std::min(iCount, m_iCorrelatorLength / 2);

    // Template and region, zero beyond their lengths and beyond the valid samples.
    int16_t* pTempl = m_templ.Data();
    int16_t* pRegion = m_region.Data();
    std::fill(pTempl, pTempl + m_iCorrelatorLength, int16_t {0});
    std::fill(pRegion, pRegion + m_iCorrelatorLength, int16_t {0});
    CopySamples(pTempl, pX + i0, std::min(iCount, iValidEnd - i0));
    CopySamples(pRegion, pX + iFirst, std::min(2 * iCount, iValidEnd - iFirst));
    if (!m_correlator.Correlate(pTempl, pRegion, m_corr.Data()))
        return -m_iM;

    int iBest = 0;
    // The strict comparison keeps the lowest index on a tie: the shortest shift forward, the
    // longest one backward.
    for (int k = 1; k < iCount; ++k) {
        if (m_corr[static_cast<size_t>(k)] > m_corr[static_cast<size_t>(iBest)])
            iBest = k;
    }
    return bBackward ? iFirst - i0 + iBest : m_iM + iBest;
}

// With 320 samples, an offset of 40 and L = 80, samples 0 to 79 fade into 40 to 119, 200 more are
// copied from index 120, and iLength becomes 280.
void CPacketWsola::CompressOnce(const int16_t* pX, int& iLength, int16_t* pOut)
{
    const int iOffset = FindBestOffset(pX, 0, iLength, false);
    if (iOffset <= 0 || iOffset >= iLength) {
        // No candidate, or nothing would be left.
        if (iOffset >= iLength)
            iLength = 0;
        else
            CopySamples(pOut, pX, iLength);
        return;
    }
    const int iNewLength = iLength - iOffset;
    const int iFade = std::min(m_iL, iNewLength);
    for (int j = 0; j < iFade; ++j)
        pOut[j] = CrossFade(pX[j], pX[iOffset + j], j, m_iL);
    CopySamples(pOut + iFade, pX + iOffset + iFade, iNewLength - iFade);
    iLength = iNewLength;
}

// With 160 samples, an offset of -40 and L = 120, the fade leads 40 samples back and 80 more are
// copied from pY[80], giving 200. pOut must not be the input, because the fade reads samples
// behind the one it writes.
void CPacketWsola::ExpandOnce(const int16_t* pX, int i0, int& iLength, int16_t* pOut)
{
    const int iOffset = FindBestOffset(pX, i0, iLength, true);
    const int16_t* pY = pX + i0;
    if (iOffset >= 0 || iOffset < -i0) {
        // Without history before the input there is nothing to repeat.
        CopySamples(pOut, pY, iLength);
        return;
    }
    const int iNewLength = iLength - iOffset;
    const int iFade = std::min(m_iL, iLength);
    for (int j = 0; j < iFade; ++j)
        pOut[j] = CrossFade(pY[j], pY[iOffset + j], j, m_iL);
    CopySamples(pOut + iFade, pY + iOffset + iFade, iNewLength - iFade);
    iLength = iNewLength;
}

// Compresses if the input is longer than iUpper and otherwise expands. The first step is kept
// whatever length it gives; a later one that passes the far bound is undone, so the result can
// still lie outside the bounds.
bool CPacketWsola::TimeScale(const int16_t* pIn, int iInLength, const int16_t* pPrev, int iPrevLength,
    int16_t* pOut, int& iOutLength, int iLower, int iUpper, std::string* psReason)
{
    if (iInLength <= 0) {
        iOutLength = 0;
        return Fail(psReason, "Length of inputbuffer is zero");
    }
    if (iInLength > MaxInput()) {
        iOutLength = 0;
        return Fail(psReason, "Input buffer too large, actual %d, maximal %d", iInLength, MaxInput());
    }
    if (iPrevLength > m_iN) {
        iOutLength = 0;
        return Fail(psReason, "Input buffer previous packet too large, actual %d, maximal %d", iPrevLength, m_iN);
    }
    iOutLength = iInLength;
    if (iLower == iUpper) {
        CopySamples(pOut, pIn, iInLength);
        return Succeed(psReason);
    }

    int16_t* pWork = m_work.Data();
    if (iUpper < iInLength) {
        int16_t* pBuffer = m_input.Data();
        CopySamples(pBuffer, pIn, iInLength);
        m_iL = m_iS = m_iN / 2;
        for (int iStep = 0; iStep < kMaxScaleSteps; ++iStep) {
            const int iBefore = iOutLength;
            // A long way to go raises the minimum offset: from 2560 samples to 1280 with N = 160
            // it is 1280 / 6 = 213 instead of 32.
            m_iM = std::max(m_iN / 5, std::abs(iUpper - iOutLength) / 6);
            CompressOnce(pBuffer, iOutLength, pWork);
            if (iStep > 0 && iOutLength < iLower) {
                // m_input still holds the samples from before this step, so restoring the length
                // undoes it.
                iOutLength = iBefore;
                break;
            }
            CopySamples(pBuffer, pWork, iOutLength);
            if (iOutLength <= iUpper)
                break;
        }
        CopySamples(pOut, pBuffer, iOutLength);
        return Succeed(psReason);
    }

    int16_t* pInput = m_input.Data();
    m_iH = pPrev ? std::max(iPrevLength, 0) : 0;
    CopySamples(pInput, pPrev, m_iH);
    CopySamples(pInput + m_iH, pIn, iInLength);
    m_iL = m_iS = 3 * m_iN / 4;
    // A shift reaches back no further than the history, so a step adds at most N samples; starting
    // only at MaxInput or below keeps the result within m_work.
    for (int iStep = 0; iStep < kMaxScaleSteps && iOutLength <= MaxInput(); ++iStep) {
        const int iBefore = iOutLength;
        m_iM = std::max(m_iN / 5, std::abs(iLower - iOutLength) / 6);
        ExpandOnce(pInput, m_iH, iOutLength, pWork);
        if (iStep > 0 && iOutLength > iUpper) {
            iOutLength = iBefore;
            break;
        }
        CopySamples(pInput + m_iH, pWork, iOutLength);
        if (iOutLength >= iLower)
            break;
    }
    CopySamples(pOut, pInput + m_iH, iOutLength);
    return Succeed(psReason);
}

bool CPacketWsola::Merge(int16_t* pX, int& iLength, int iSplit, int iMinEnd, int iMaxEnd, bool bNoSearch,
    std::string* psReason)
{
    if (iLength <= 0)
        return Fail(psReason, "Length of inputbuffer is zero");
    if (iSplit > iLength)
        return Fail(psReason, "Splitposition (%d) beyond end of packet (%d)", iSplit, iLength);
    if (iSplit < m_iN / 5)
        return Fail(psReason, "Splitposition (%d) smaller than PacketSize/5 (%d)", iSplit, m_iN / 5);
    if (!IsReady())
        return Fail(psReason, "Not initialised");

    int iEnd = iLength;
    int iPos = iSplit;
    int iOffset = 0;
    // Without a search the overlap is just what brings the length to iMinEnd: 320 samples split at
    // 160 with iMinEnd 280 give an offset of -40 and a join at 120.
    if (bNoSearch) {
        // The join may not reach before the start of the old samples.
        iOffset = std::clamp(iMinEnd - iLength, -iSplit, 0);
        iEnd += iOffset;
        iPos += iOffset;
    } else {
        m_iS = m_iN / 2;
        m_iM = m_iN / 5;
        for (int iStep = 0; iStep < kMaxMergeSteps; ++iStep) {
            iOffset = FindBestOffset(pX, iPos, iLength - iSplit, true, iLength);
            if (iStep > 0) {
                if (iEnd - iOffset < iMinEnd)
                    break;
                if (iEnd - iOffset == iMinEnd)
                    continue;
            }
            iEnd += iOffset;
            iPos += iOffset;
            if (iEnd < iMaxEnd || iPos <= m_iS)
                break;
        }
    }

    // The fade can run in place because iPos is never behind iSplit, so no new sample is
    // overwritten before it is read.
    const int iFade = std::min(-iOffset, iLength - iSplit);
    for (int j = 0; j < iFade; ++j)
        pX[iPos + j] = CrossFade(pX[iPos + j], pX[iSplit + j], j, iFade);
    CopySamples(pX + iPos + iFade, pX + iSplit + iFade, iEnd - iPos - iFade);
    iLength = iEnd;
    return Succeed(psReason);
}

} // namespace VoiceEngine
