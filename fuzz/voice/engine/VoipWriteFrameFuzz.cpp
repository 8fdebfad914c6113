// Received payloads into a started call leg on in-memory devices: the first
// byte picks the leg's codec (from the ids the engine knows) and whether it
// is a narrowband conference's main leg; then records of a sequence number
// (2 bytes, little endian), a length (2 bytes, little endian) and that many
// payload bytes, each handed to WriteFrame and followed by a playout pass.
// At most kFrames records count (two seconds of 20 ms frames), so a run
// stays short.
#include <cstddef>
#include <cstdint>

#include "testing/audio/MemoryAudioBackend.h"
#include "voice/engine/Vocoder.h"
#include "voice/engine/VoipTransport.h"

namespace {

Zeq::Testing::Audio::CMemoryAudioBackend& Backend()
{
    static Zeq::Testing::Audio::CMemoryAudioBackend* pBackend = [] {
        auto* p = new Zeq::Testing::Audio::CMemoryAudioBackend;
        // Small 16 kHz mono devices: a stream's buffers take a 3 s window,
        // which at 48 kHz stereo costs most of a run to set up.
        Zeq::Testing::Audio::TMemoryDeviceSetup setup;
        setup.format = Zeq::Platform::Audio::MakeIntegerFormat(1, 16000, 16);
        setup.bKeepPlayed = false;
        p->AddDevice(Zeq::Platform::Audio::EDataFlow::Capture, "Microphone", "Microphone", setup);
        p->AddDevice(Zeq::Platform::Audio::EDataFlow::Render, "Speakers", "Speakers", setup);
        Zeq::Platform::Audio::SetAudioBackend(p);
        return p;
    }();
    return *pBackend;
}

void OnFrame(void*, uint8_t*, int32_t) { }
void OnConferenceFrame(void*, int32_t, uint8_t*, int32_t) { }
void OnEvent(void*, int32_t, int32_t) { }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    static constexpr int kCodecs[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 16, 18, 22};
    static Zeq::Platform::CRecursiveMutex lock;
    if (uiSize < 1)
        return 0;
    Backend();
    const int iCodec = kCodecs[(pData[0] & 0x7F) % (sizeof(kCodecs) / sizeof(kCodecs[0]))];
    const bool bConference = (pData[0] & 0x80) != 0;
    // A transport per mode and codec rate for the process: building one (its
    // device table, its playout device thread) costs more than a run, and a
    // call at the other rate than the last sets up its transforms and filters
    // anew. Each run initialises and starts it afresh and stops it whole, as
    // a call after a call does.
    static VoiceEngine::CVoipTransport* pTransports[2][3] = {};
    const int iRate = VoiceEngine::CVocoder::GetSampleRate(iCodec);
    VoiceEngine::CVoipTransport*& pTransport = pTransports[bConference ? 1 : 0][iRate == 8000 ? 0 : iRate == 16000 ? 1 : 2];
    if (!pTransport)
        pTransport = new VoiceEngine::CVoipTransport;
    VoiceEngine::CVoipTransport& transport = *pTransport;
    transport.DriveByHand();
    int iLeg = 0;
    int aiContext[1] = {};
    if (bConference) {
        if (!transport.InitConference(&lock, "", 18, 0, 0, 0, aiContext, &OnConferenceFrame, &OnEvent, false)
            || !transport.AddConferenceLeg(aiContext, iCodec, iLeg)) {
            transport.Stop();
            return 0;
        }
        transport.RefreshConferenceLeg(iLeg);
    } else if (!transport.Init(&lock, nullptr, 18, 0, 0, 0, aiContext, &OnFrame, nullptr, &OnEvent, false)
        || !transport.Start(iCodec, aiContext)) {
        transport.Stop();
        return 0;
    }
    transport.SetReceivedAudioProcessing((pData[0] & 0x40) != 0);
    constexpr int kFrames = 100;
    int iFrames = 0;
    for (size_t uiAt = 1; uiAt + 4 <= uiSize && iFrames++ < kFrames;) {
        const uint16_t usSeq = static_cast<uint16_t>(pData[uiAt] | pData[uiAt + 1] << 8);
        const size_t uiLength = static_cast<size_t>(pData[uiAt + 2] | pData[uiAt + 3] << 8);
        uiAt += 4;
        const size_t uiTake = uiLength < uiSize - uiAt ? uiLength : uiSize - uiAt;
        if (bConference)
            transport.WriteConferenceFrame(iLeg, pData + uiAt, static_cast<int>(uiTake), usSeq);
        else
            transport.WriteFrame(pData + uiAt, static_cast<int>(uiTake), usSeq);
        transport.GetJitterBuffer().PlayoutPass(0);
        uiAt += uiTake;
    }
    // Once to stop the call, once to end the initialisation.
    transport.Stop();
    transport.Stop();
    return 0;
}
