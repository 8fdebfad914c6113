// The data operations of the shared-stream device: 20 ms capture frames
// with their capture times and the measured capture rate; the render ring,
// play-out positions and the measured render rate.
#include <algorithm>
#include <cstring>

#include "voice/engine/WmAudioDevice.h"

namespace VoiceEngine {

namespace {
// Times are in 100 ns units, so a millisecond is 10,000 of them.
constexpr uint64_t kUnitsPerSecond = 10000000;
// Both rate functions ask for strictly more than this span, so readings exactly 10 s apart still
// give a measured rate of 0.
constexpr uint64_t kRateWindow = 10 * kUnitsPerSecond;
} // namespace

// Each call first drops the frame handed out before, which stayed at the front of vAccumulation
// because the caller's pointer refers to it. If another whole frame is left it is returned without
// asking the client; otherwise at most one packet is read. False covers no data, a partial frame
// and a failure alike, and *puiTime is not written then.
bool CWmAudioDevice::ReadCaptureFrame(const uint8_t** ppData, int* piBytes, uint64_t* puiTime)
{
    TCaptureStream& c = m_capture;
    if (!c.bOpen || !m_pClient)
        return false;
    const uint32_t uiP = c.uiFramesPerPeriod;
    const auto uiB = static_cast<uint32_t>(c.mixFormat.BlockAlign());
    *ppData = c.vAccumulation.data();
    *piBytes = static_cast<int>(uiP * uiB);
    const uint64_t uiPeriod = static_cast<uint64_t>(c.uiPeriodMs) * 10000;
    if (c.uiAccumulated >= uiP) {
        // The previous call handed out the first frame.
        std::memmove(c.vAccumulation.data(), c.vAccumulation.data() + static_cast<size_t>(uiP) * uiB,
            static_cast<size_t>(c.uiAccumulated - uiP) * uiB);
        c.uiAccumulated -= uiP;
        // With 30 ms packets at 48 kHz, 1,920 buffered frames leave 960 here. No new packet
        // supplies a time, so the stamp is the previous one plus a period.
        if (c.uiAccumulated >= uiP) {
            c.uiFramesHandedOut += uiP;
            c.uiFrameTime += uiPeriod;
            *puiTime = c.uiFrameTime;
            return true;
        }
    }
    uint32_t uiFrames = 0;
    if (m_pClient->GetNextPacketSize(uiFrames) != 0) {
        // The endpoint is gone or invalid: the stream counts as closed.
        ReleaseCaptureStream();
        return false;
    }
    if (uiFrames == 0)
        return false;
    Audio::TCapturePacket packet;
    // Unlike a failed size query, this leaves the stream open for the next call.
    if (m_pClient->GetPacket(packet) != 0)
        return false;
    uint64_t uiPosition = packet.uiDevicePosition;
    // uiFramesHandedOut counts from 0 but the device's position may not, so positions are taken
    // relative to the first packet's.
    if (!c.bBasePositionSet) {
        c.uiBasePosition = uiPosition;
        c.bBasePositionSet = true;
    }
    uiPosition -= c.uiBasePosition;
    const size_t nBytes = static_cast<size_t>(packet.uiFrames) * uiB;
    const size_t nAt = static_cast<size_t>(c.uiAccumulated) * uiB;
    if (nAt + nBytes > c.vAccumulation.size()) {
        // A packet larger than the endpoint buffer cannot be real; it is dropped.
        m_pClient->ReleasePacket(packet.uiFrames);
        return false;
    }
    std::memcpy(c.vAccumulation.data() + nAt, packet.pData, nBytes);
    c.uiAccumulationUsed = std::max(c.uiAccumulationUsed, nAt + nBytes);
    m_pClient->ReleasePacket(packet.uiFrames);
    c.uiAccumulated += packet.uiFrames;
    if (c.uiAccumulated < uiP)
        return false;
    const auto uiRate = static_cast<uint64_t>(c.mixFormat.iRate);
    // Without a usable packet time the frame is stamped one period after the last one, and it
    // cannot become the rate's reference.
    if (packet.uiFlags & Audio::kPacketTimestampError)
        c.uiFrameTime += uiPeriod;
    else {
        // The frame began before its packet by the frames still waiting from
        // earlier packets.
        const double dEarlier = (static_cast<double>(uiPosition) - static_cast<double>(c.uiFramesHandedOut))
            * static_cast<double>(kUnitsPerSecond) / static_cast<double>(uiRate);
        // With 15 ms packets at 48 kHz, the second packet has position 720 while no frame was
        // handed out, so the frame began 720 frames, or 150,000 units, before the packet's time.
        c.uiFrameTime = static_cast<uint64_t>(static_cast<int64_t>(packet.uiTime) - static_cast<int64_t>(dEarlier));
        // A reference count of 0 stands for no reference yet. Both values describe this frame's
        // start, because the count is raised only afterwards.
        if (c.uiReferenceFrames == 0 && uiPosition > 2 * uiRate) {
            c.uiReferenceFrames = c.uiFramesHandedOut;
            c.uiReferenceTime = c.uiFrameTime;
        }
    }
    c.uiFramesHandedOut += uiP;
    *puiTime = c.uiFrameTime;
    return true;
}

bool CWmAudioDevice::GetCaptureRate(double* pdMeasured, int* piNominal) const
{
    *pdMeasured = 0;
    const TCaptureStream& c = m_capture;
    // A frame time of 0 means no frame was stamped yet, and *piNominal is left alone. Later the
    // result is true even while *pdMeasured is 0, so callers must check the value too.
    if (!c.bOpen || c.uiFrameTime == 0)
        return false;
    // Frames from the reference frame's start to the latest frame's start:
    // the latest frame itself is already counted as handed out.
    if (c.uiReferenceFrames != 0 && c.uiFrameTime > c.uiReferenceTime + kRateWindow)
        *pdMeasured = static_cast<double>(c.uiFramesHandedOut - c.uiFramesPerPeriod - c.uiReferenceFrames)
            * kUnitsPerSecond / static_cast<double>(c.uiFrameTime - c.uiReferenceTime);
    *piNominal = c.mixFormat.iRate;
    return true;
}

// uiPadding is what the endpoint still holds, in frames. Only whole frames move; a trailing
// partial frame stays in the ring. Having nothing to move is a success with bMoved false.
bool CWmAudioDevice::MoveRingToEndpoint(uint32_t uiPadding, bool& bMoved)
{
    TRenderStream& r = m_render;
    bMoved = false;
    const uint32_t uiFree = r.uiBufferFrames > uiPadding ? r.uiBufferFrames - uiPadding : 0;
    const uint32_t uiFrames = std::min(uiFree, m_ring.Used() / r.uiBytesPerFrame);
    if (uiFrames == 0)
        return true;
    uint32_t uiCopied = 0;
    const uint32_t uiBytes = uiFrames * r.uiBytesPerFrame;
    // The ring may return less than asked for, so the pieces are joined into one block for the
    // endpoint.
    while (uiCopied < uiBytes) {
        const uint8_t* pPiece = nullptr;
        const uint32_t uiPiece = m_ring.Read(pPiece, uiBytes - uiCopied);
        std::memcpy(r.vTransfer.data() + uiCopied, pPiece, uiPiece);
        uiCopied += uiPiece;
    }
    r.uiTransferUsed = std::max<size_t>(r.uiTransferUsed, uiCopied);
    // A refused transfer loses the bytes taken from the ring.
    if (m_pClient->Write(r.vTransfer.data(), uiFrames, r.bSilent) != 0)
        return false;
    r.uiFramesWritten += uiFrames;
    bMoved = true;
    return true;
}

void CWmAudioDevice::WriteRenderData(const uint8_t* pData, uint32_t uiBytes, uint32_t* puiAccepted, bool* pbClockReset)
{
    *puiAccepted = 0;
    *pbClockReset = false;
    TRenderStream& r = m_render;
    if (!r.bOpen || !m_bOpened || !m_pClient)
        return;
    *puiAccepted = m_ring.Write(pData, uiBytes);
    // The bytes are already in the ring; if the padding cannot be read they wait there for a later
    // write or flush.
    uint32_t uiPadding = 0;
    if (m_pClient->GetCurrentPadding(uiPadding) != 0)
        return;
    // This is tested before the new bytes move, and the written count keeps the first write from
    // looking like a gap. The position pairs go because a rate measured across a pause would come
    // out too low.
    if (uiPadding == 0 && r.uiFramesWritten > 0) {
        // The endpoint played everything it was given.
        r.uiReferencePosition = r.uiReferenceTime = r.uiLatestPosition = r.uiLatestTime = 0;
        *pbClockReset = true;
    }
    bool bMoved = false;
    MoveRingToEndpoint(uiPadding, bMoved);
}

bool CWmAudioDevice::FlushRenderRing()
{
    if (!m_render.bOpen || !m_pClient || m_ring.Used() == 0)
        return false;
    uint32_t uiPadding = 0;
    if (m_pClient->GetCurrentPadding(uiPadding) != 0)
        return false;
    bool bMoved = false;
    return MoveRingToEndpoint(uiPadding, bMoved) && bMoved;
}

uint32_t CWmAudioDevice::GetRenderPending()
{
    if (!m_render.bOpen || !m_bOpened || !m_pClient)
        return 0;
    uint32_t uiPadding = 0;
    if (m_pClient->GetCurrentPadding(uiPadding) != 0)
        return 0;
    // The endpoint counts frames and the ring bytes: 4,800 frames of 8 bytes plus 15,360 bytes
    // make 53,760.
    return uiPadding * m_render.uiBytesPerFrame + m_ring.Used();
}

bool CWmAudioDevice::GetDevicePosition(uint64_t* puiPosition, uint64_t* puiTime)
{
    if (!m_render.bOpen || !m_pClient)
        return false;
    // The client reports bytes played, and a failed reading is tried once more.
    for (int iAttempt = 0; iAttempt < 2; ++iAttempt) {
        uint64_t uiBytes = 0;
        if (m_pClient->GetPosition(uiBytes, *puiTime) == 0) {
            *puiPosition = uiBytes / m_render.uiBytesPerFrame;
            return true;
        }
    }
    return false;
}

// Extends the last device reading to uiNow at the nominal rate: position 480 read 50,000 units
// before uiNow gives 480 + 240 = 720 at 48 kHz. The rate pairs move only here, so GetRenderRate
// depends on repeated calls.
uint64_t CWmAudioDevice::EstimatePlayPosition(uint64_t uiNow)
{
    TRenderStream& r = m_render;
    uint64_t uiPosition = 0, uiTime = 0;
    if (!r.bOpen || !GetDevicePosition(&uiPosition, &uiTime) || uiPosition == 0)
        return 0;
    const int64_t iDelta = (static_cast<int64_t>(uiNow) - static_cast<int64_t>(uiTime)) * r.mixFormat.iRate
        / static_cast<int64_t>(kUnitsPerSecond);
    const bool bBeforeStart = iDelta < 0 && static_cast<uint64_t>(-iDelta) > uiPosition;
    if (r.uiReferenceTime == 0) {
        // A position equal to the frames written means the endpoint has played out, and a standing
        // clock is no use as a reference.
        if (uiPosition != r.uiFramesWritten && uiPosition > 2 * static_cast<uint64_t>(r.mixFormat.iRate)) {
            r.uiReferencePosition = uiPosition;
            r.uiReferenceTime = uiTime;
        }
        return bBeforeStart ? 0 : uiPosition + iDelta;
    }
    if (uiPosition == r.uiFramesWritten) {
        // Ran dry: the clock starts over.
        r.uiReferencePosition = r.uiReferenceTime = r.uiLatestPosition = r.uiLatestTime = 0;
        return uiPosition;
    }
    r.uiLatestPosition = uiPosition;
    r.uiLatestTime = uiTime;
    return bBeforeStart ? uiPosition : uiPosition + iDelta;
}

bool CWmAudioDevice::GetRenderRate(double* pdMeasured, int* piNominal) const
{
    *pdMeasured = 0;
    const TRenderStream& r = m_render;
    // The latest pair is first set by a call after the one that took the reference, so the
    // earliest true result still carries a measured rate of 0.
    if (!r.bOpen || r.uiLatestTime == 0)
        return false;
    if (r.uiLatestTime > r.uiReferenceTime + kRateWindow)
        *pdMeasured = static_cast<double>(r.uiLatestPosition - r.uiReferencePosition) * kUnitsPerSecond
            / static_cast<double>(r.uiLatestTime - r.uiReferenceTime);
    *piNominal = r.mixFormat.iRate;
    return true;
}

} // namespace VoiceEngine
