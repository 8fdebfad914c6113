#pragma once
// The send side of one conference leg that is not the main leg: brings the
// mix meant for that leg to its codec's rate, encodes it with its own vocoder
// and hands the payload to the transport's send operation. Runs on the
// capture path, under the conferencer's lock.
#include "voice/engine/base/UpDownSampler.h"
#include "voice/processing/dsp/AlignedBuffer.h"

#include <cstdint>
#include <memory>

namespace VoiceEngine {

class CVocoder;

class CConferenceOutputStream
{
public:
    // (transport, owner, handle, buffer, length): the payload follows the
    // header room at the start of the buffer.
    using TSend = void (*)(void* pTransport, void* pOwner, int iHandle, uint8_t* pBuffer, int iLength);

    CConferenceOutputStream();
    ~CConferenceOutputStream();
    CConferenceOutputStream(const CConferenceOutputStream&) = delete;
    CConferenceOutputStream& operator=(const CConferenceOutputStream&) = delete;

    bool Init(void* pTransport, void* pOwner, TSend pfnSend, int iCodec, int iHandle, int iConferenceRate,
        int iHeaderRoom);
    // One frame at the conference rate.
    void Process(const int16_t* pFrame);
    void ChangeCodec(int iCodec);
    void Stop();

private:
    bool m_bInitialised = false;
    void* m_pTransport = nullptr;
    void* m_pOwner = nullptr;
    TSend m_pfnSend = nullptr;
    int m_iHandle = 0;
    CUpDownSampler m_sampler;
    std::unique_ptr<CVocoder> m_pVocoder;
    bool m_bResample = false;
    int m_iHeaderRoom = 0;
    int m_iFrameSamples = 0;
    int m_iCodecBytes = 0;
    CAlignedBuffer<uint8_t> m_frame;
    CAlignedBuffer<int16_t> m_input;
    CAlignedBuffer<int16_t> m_resampled;
};

} // namespace VoiceEngine
