/*
 * Runs a voice endpoint on one of two device stacks, chosen when the object is made, and branches
 * on m_bUseCoreAudio where it sets up, mutes or replaces a device. Its life goes from Init or
 * InitConference to Start and back through Stop, which undoes one of these levels per call. A
 * plain leg takes its rate from the codec, while a conference resamples an 8 kHz main leg to and
 * from its own rate. Device callbacks enter through static functions that receive the object as a
 * user pointer, and the audio computation enters through a nested host object.
 */
#pragma once
// The voice engine of one call leg, or of a conference of legs mixed at
// 16 kHz: it owns every component of the leg (devices, audio computation,
// jitter buffer, DTMF detector, received-audio noise suppressor,
// conferencer, callback-event thread, device configuration) and its
// vocoder, and decides in which order they are set up, started, stopped and
// replaced. Received payloads come in through WriteFrame on the owner's
// thread; captured frames go out through the frame callbacks on the capture
// thread (the audio computation calls back into it as its host).
//
// The owner serialises every control operation under the framework mutex
// it hands to Init; the capture and playout threads read the plain flags
// per frame. Failures are one trace line and a false result.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/RecursiveMutex.h"
#include "platform/audio/AudioTypes.h"
#include "voice/engine/CallbackEvents.h"
#include "voice/engine/ConferenceLegStatistics.h"
#include "voice/engine/Conferencer.h"
#include "voice/engine/DcRemovalFilter.h"
#include "voice/engine/JitterBuffer.h"
#include "voice/engine/Microphone.h"
#include "voice/engine/Speaker_waveout.h"
#include "voice/engine/Vocoder.h"
#include "voice/engine/WmAudio_Play.h"
#include "voice/engine/WmAudio_Record.h"
#include "voice/engine/base/DeviceConfiguration.h"
#include "voice/engine/base/UpDownSampler.h"
#include "voice/engine/base/WaveFormat.h"
#include "voice/processing/AudioComputation.h"
#include "voice/processing/AudioComputationHost.h"
#include "voice/processing/DtmfDetector.h"
#include "voice/processing/NoiseSuppressor.h"

namespace Zeq::Ng {
// Declared only, since this header uses the type by reference and so does not need its definition.
struct CCallStatistics;
}

namespace VoiceEngine {

// Which devices an engine uses: shared streams over platform/audio (the
// default) or the buffered wave-audio devices. Set once, before the first
// engine is made; each transport keeps the path it was made with.
enum class EAudioPath { CoreAudio, WaveAudio };
void SetAudioPath(EAudioPath ePath);
EAudioPath GetAudioPath();

// The encoded-frame callback: frame context, header reserve + payload, size.
using PFN_ENCODED_FRAME = void (*)(void* pContext, uint8_t* pBuffer, int32_t iSize);
// The conference frame callback: frame context, leg id, buffer, size.
using PFN_CONFERENCE_FRAME = void (*)(void* pContext, int32_t iLegId, uint8_t* pBuffer, int32_t iSize);

class CVoipTransport final
{
public:
    // Sizes the decode, capture and send buffers. The first two hold 1466 / 2 = 733 samples, well
    // above the 320 of a 16 kHz frame.
    static constexpr int kBufferBytes = 1466;
    // One 20 ms frame at 8 kHz: 8000 * 20 / 1000 = 160 samples.
    static constexpr int kNarrowbandSamples = 160;
    // Sampling rate in Hz of devices and mixing in a conference. A 20 ms frame is then 320 samples
    // or 640 bytes.
    static constexpr int kConferenceRate = 16000;
    // Handed to the output device and to the conferencer alike, so both work with the same buffer
    // length.
    static constexpr int kSpeakerBufferMs = 3000;
    static constexpr int kMicrophoneBuffers = 50;
    static constexpr int kJitterDelayBase = 65;

    // The steps of Start a test can make fail, as if the component refused.
    enum class EStartStep {
        None,
        // The two sampler steps are reached only in conference mode.
        ConfUpsampler,
        ConfDownsampler,
        Vocoder,
        Audio,
        JitterBuffer,
        DtmfDetector,
        Speaker,
        // Stands for setting the microphone up, while StartMic stands for starting it. Both are
        // tested in helpers that ChangeDevice calls too, so they can also make a device change
        // fail.
        Microphone,
        // Reached only by a plain leg, because a conference sets up its conferencer in Init, where
        // no fault is tested.
        Conferencer,
        StartMic,
    };

    CVoipTransport();
    ~CVoipTransport();
    // Not copyable: the nested host holds a reference to this object, and the components are given
    // its address for their callbacks.
    CVoipTransport(const CVoipTransport&) = delete;
    CVoipTransport& operator=(const CVoipTransport&) = delete;

    // The lock and the owner are kept as plain pointers and passed on to components, so they must
    // live as long as the engine uses them. A null session id keeps the current one. False means
    // that the event component, a device name or the conferencer failed.
    bool Init(Zeq::Platform::CRecursiveMutex* pLock, const Audio::TGuid* pSessionGuid, int iHeaderReserve,
        int iPacketOverhead, int iMicrophoneDevice, int iSpeakerDevice, void* pOwner, PFN_ENCODED_FRAME pfnFrame,
        PFN_CONFERENCE_FRAME pfnConferenceFrame, PFN_ENGINE_EVENT pfnEvent, bool bMixerControl);
    // Passes no encoded-frame callback to Init, so a conference has only the conference callback
    // for its outgoing frames. The configuration text is loaded first.
    bool InitConference(Zeq::Platform::CRecursiveMutex* pLock, const std::string& sConfiguration, int iHeaderReserve,
        int iPacketOverhead, int iMicrophoneDevice, int iSpeakerDevice, void* pOwner,
        PFN_CONFERENCE_FRAME pfnConferenceFrame, PFN_ENGINE_EVENT pfnEvent, bool bMixerControl);
    // Needs a successful Init. The frame context is handed back with outgoing frames and is not
    // owned.
    bool Start(int iCodec, void* pFrameContext);
    // False means there was nothing to stop, not that stopping failed.
    bool Stop();
    // Stays true after a started engine is stopped once; the next Stop clears it.
    bool IsInitialized() const { return m_bInitialised; }
    bool IsStarted() const { return m_bStarted; }
    // False also when the engine is not initialised. Devices that are unchanged in both name and
    // number count as success and disturb nothing.
    bool ChangeDevice(int iMicrophoneDevice, int iSpeakerDevice);
    bool ChangeCodec(int iCodec);

    // The id is written by the conferencer, and the caller names the leg by it in the later calls.
    // Fails outside conference mode.
    bool AddConferenceLeg(void* pLegContext, int iCodec, int& iLegId);
    void RefreshConferenceLeg(int iLegId);
    // A maintainer of the caller should set *ppOwner beforehand, since it is left unwritten when
    // the engine is not in conference mode.
    void RemoveConferenceLeg(int iLegId, void** ppOwner);
    bool ChangeConferenceLegCodec(int iLegId, int iCodec);

    void Hold();
    void Resume();
    void MuteMicrophone(bool bMute);
    // False before Init, whatever the device's own flag says.
    bool IsMicrophoneMuted() const;
    void MuteSpeaker(bool bMute);
    bool IsSpeakerMuted() const;

    // Init resets this to off. ChangeDevice runs Init when nothing is being captured, so the
    // setting has to be made again after that as well.
    void SetReceivedAudioProcessing(bool bOn) { m_bReceivedAudioProcessing = bOn; }
    bool IsReceivedAudioProcessing() const { return m_bReceivedAudioProcessing; }
    // This and the following echo and filter switches go straight to the audio computation and
    // keep no copy here, so the getters report its state.
    void EnableEchoCanceller(bool bOn) { m_audio.EnableEchoCanceller(bOn); }
    bool IsEchoCancellerEnabled() const { return m_audio.IsEchoCancellerEnabled(); }
    void FreezeEchoAdaptation(bool bOn) { m_audio.FreezeEchoAdaptation(bOn); }
    bool IsEchoAdaptationFrozen() const { return m_audio.IsEchoAdaptationFrozen(); }
    void EnablePostFilter(bool bOn) { m_audio.EnablePostFilter(bOn); }
    bool IsPostFilterEnabled() const { return m_audio.IsPostFilterEnabled(); }

    // Returns the configuration as text. The host's function of the same name returns the store
    // itself.
    std::string GetDeviceConfiguration();
    void SetDeviceConfiguration(const std::string& sText);

    // Frame paths.
    void WriteFrame(const uint8_t* pPayload, int iSize, uint16_t usSequence);
    void WriteConferenceFrame(int iLegId, const uint8_t* pPayload, int iSize, uint16_t usSequence);
    void OnMicFrame(const int16_t* pSamples, int iBytes, uint64_t uiCaptureTime, bool bModified);
    void DeliverEncodedFrame(bool bFromConferencer, uint8_t* pBuffer, int iSize, void* pContext, int iLegId);
    void PostEvent(int iEvent, int iValue);
    bool InsertSound(const uint8_t* pPcm, int iBytes, int iRate, bool bRepeat, int iSoundId);
    bool InsertSoundWithFormat(const uint8_t* pData, int iBytes, const TWaveFormat& format, bool bRepeat,
        int iSoundId);
    bool StopInsertedSound();
    bool SendDtmfTone(char cDigit, int iSoundId);

    // Statistics, levels and recordings.
    void GetStatistics(Zeq::Ng::CCallStatistics& statistics);
    // The jitter buffer's part of the record, percentages included.
    static void CopyJitterStatistics(const TJitterStatistics& jitter, Zeq::Ng::CCallStatistics& statistics);
    void GetConferenceStatistics(int iLegId, CConferenceLegStatistics& statistics);
    // Clears the jitter buffer's counters only.
    void ResetStatistics() { m_jitterBuffer.ResetCounters(); }
    // The parameter is really a plain pointer: the 4 is not enforced by the compiler, so the
    // caller must provide room for four floats.
    void GetSignalLevels(float afLevels[4]);
    void GetEchoFilter(float* pBuffer, int iMaxCount, int* piCount) const
    {
        m_audio.GetEchoFilter(pBuffer, iMaxCount, piCount);
    }
    bool StartRecording(const std::string& sPath) { return m_audio.StartRecording(sPath); }
    void StopRecording() { m_audio.StopRecording(); }
    bool StartMixedRecording(const std::string& sPath) { return m_audio.StartMixedRecording(sPath); }
    void StopMixedRecording() { m_audio.StopMixedRecording(); }
    // The debug recordings from here to SetConcealmentRecording are switched off by Stop when it
    // ends a started call, so they must be asked for again in each call.
    void SetMicSpeakerRecording(bool bOn, const std::string& sFile) { m_audio.SetMicSpeakerRecording(bOn, sFile); }
    void SetEcDtdRecording(bool bOn, const std::string& sFile) { m_audio.SetEcDtdRecording(bOn, sFile); }
    void SetEcStatesRecording(bool bOn, const std::string& sFile) { m_audio.SetEcStatesRecording(bOn, sFile); }
    void SetEcPerformRecording(bool bOn, const std::string& sFile) { m_audio.SetEcPerformRecording(bOn, sFile); }
    void SetMicVadRecording(bool bOn, const std::string& sFile) { m_audio.SetMicVadRecording(bOn, sFile); }
    void SetSpkVadRecording(bool bOn, const std::string& sFile) { m_audio.SetSpkVadRecording(bOn, sFile); }
    void SetConcealmentRecording(bool bOn, const std::string& sFile)
    {
        m_jitterBuffer.SetConcealmentRecording(bOn, sFile);
    }

    // The device services, mixes and encoding the audio computation reaches
    // through its host.
    int64_t GetPlayOutPosition(int64_t nCaptureTime);
    // The rate comes back through the reference and the bool tells whether there is one, so check
    // the result before using the value.
    bool GetMicrophoneRate(double& dRate);
    bool GetSpeakerRate(double& dRate);
    const int16_t* GetLastSpeakerFrame(int64_t nPosition, bool& bAhead, bool& bUnderrunEnded);
    const int16_t* GetLastSpeakerFrameMix(int64_t nPosition, bool& bAhead, bool& bUnderrunEnded);
    bool HasMicrophoneBoost();
    void SetMicrophoneVolume(int nVolume);
    void SetMicrophoneBoost(bool bBoost);
    void MixFarEnd(int16_t* pFrame, int64_t nPosition);
    void MixMicrophone(int16_t* pMicrophone, const int16_t* pMainLeg);
    void EncodeAndSend(int16_t* pFrame, int nBytes);
    void PutFrame(const int16_t* pFrame, int nBytes, uint16_t uiSequence, int nPayload);
    bool IsMicrophoneBoostOn();
    int GetPlayoutBufferedBytes();
    bool GetCaptureMeasuredRate(double* pdMeasured, int* piNominal) const;
    bool GetRenderMeasuredRate(double* pdMeasured, int* piNominal) const;

    // For tests.
    bool UsesCoreAudio() const { return m_bUseCoreAudio; }
    // The fault stays set until None is injected, so repeated Starts keep failing at the same
    // step.
    void InjectStartFault(EStartStep eStep) { m_eFault = eStep; }
    // Every component thread that a test clock can drive stays unstarted;
    // the test runs their passes.
    void DriveByHand() { m_bDrivenByHand = true; }
    // Zero until the first Start, because the rate is known only from the codec or from conference
    // mode.
    int GetSampleRate() const { return m_iSampleRate; }
    int GetFrameBytes() const { return m_iFrameBytes; }
    // Differs from GetFrameBytes when a conference starts with an 8 kHz main leg: 320 here against
    // 640 there.
    int GetVocoderFrameBytes() const { return m_iVocoderFrameBytes; }
    int GetCodec() const { return m_iCodec; }
    // -1 when there is no main leg.
    int GetMainLegId() const { return m_iMainLegId; }
    bool IsConferenceMode() const { return m_bConferenceMode; }
    bool IsNarrowbandMainLeg() const { return m_bNarrowbandMainLeg; }
    void* GetFrameContext() const { return m_pFrameContext; }
    const std::string& GetDeviceKey() const { return m_sDeviceKey; }
    // This and the following getters return the live components, not copies, so what a test
    // changes there changes the engine.
    CWmAudio_Record& GetCoreAudioCapture() { return m_record; }
    CWmAudio_Play& GetCoreAudioRender() { return m_play; }
    CMicrophone& GetWaveMicrophone() { return m_microphone; }
    CSpeaker_waveout& GetWaveSpeaker() { return m_speaker; }
    CJitterBuffer& GetJitterBuffer() { return m_jitterBuffer; }
    CConferencer& GetConferencer() { return m_conferencer; }
    CAudioComputation& GetAudioComputation() { return m_audio; }
    uint32_t GetReceivedSuppressorResets() const { return m_uiSuppressorResets; }
    CDeviceConfiguration& GetConfigurationStore() { return m_configuration; }

private:
    // The audio computation's host; the configuration text shares the
    // store's getter name, so the host forwards from a member of its own.
    class CComputationHost final : public IAudioComputationHost
    {
    public:
        // Runs while the transport is still being constructed, so it may only store the reference
        // and must not call through it.
        explicit CComputationHost(CVoipTransport& transport)
            : m_transport(transport)
        {
        }
        int64_t GetPlayOutPosition(int64_t nCaptureTime) override
        {
            return m_transport.GetPlayOutPosition(nCaptureTime);
        }
        bool GetMicrophoneRate(double& dRate) override { return m_transport.GetMicrophoneRate(dRate); }
        bool GetSpeakerRate(double& dRate) override { return m_transport.GetSpeakerRate(dRate); }
        const int16_t* GetLastSpeakerFrame(int64_t nPosition, bool& bAhead, bool& bUnderrunEnded) override
        {
            return m_transport.GetLastSpeakerFrame(nPosition, bAhead, bUnderrunEnded);
        }
        const int16_t* GetLastSpeakerFrameMix(int64_t nPosition, bool& bAhead, bool& bUnderrunEnded) override
        {
            return m_transport.GetLastSpeakerFrameMix(nPosition, bAhead, bUnderrunEnded);
        }
        bool HasMicrophoneBoost() override { return m_transport.HasMicrophoneBoost(); }
        void SetMicrophoneVolume(int nVolume) override { m_transport.SetMicrophoneVolume(nVolume); }
        void SetMicrophoneBoost(bool bBoost) override { m_transport.SetMicrophoneBoost(bBoost); }
        void MixFarEnd(int16_t* pFrame, int64_t nPosition) override { m_transport.MixFarEnd(pFrame, nPosition); }
        void MixMicrophone(int16_t* pMicrophone, const int16_t* pMainLeg) override
        {
            m_transport.MixMicrophone(pMicrophone, pMainLeg);
        }
        void EncodeAndSend(int16_t* pFrame, int nBytes) override { m_transport.EncodeAndSend(pFrame, nBytes); }
        void PutFrame(const int16_t* pFrame, int nBytes, uint16_t uiSequence, int nPayload) override
        {
            m_transport.PutFrame(pFrame, nBytes, uiSequence, nPayload);
        }
        // Gives the audio computation the live store, so it works on the same settings that
        // GetDeviceConfiguration saves as text.
        CDeviceConfiguration& GetDeviceConfiguration() override { return m_transport.m_configuration; }

    private:
        // The host is a member of the transport it refers to, so the reference cannot outlive its
        // target.
        CVoipTransport& m_transport;
    };

    // Returns false in every case, so Start can return the call itself. Null text means the cause
    // has already been traced.
    bool FailStart(const char* pszText);
    // Never true for a real step in normal use, as m_eFault starts as None and no step asks for
    // None.
    bool Fails(EStartStep eStep) const { return m_eFault == eStep; }
    bool InitMicrophone();
    bool StartMicrophone();
    void StopMicrophone();
    // True when the capture device of the chosen path is running.
    bool IsCapturing() const;
    // Stops the vocoder and sets it up for the codec, which becomes current.
    bool SwitchVocoder(int iCodec);
    void SetNarrowbandMainLeg(bool bNarrowband);
    void InitReceivedNoiseSuppressor();
    // Uses the current sample rate, so the key is complete only once Start has set it.
    std::string MakeDeviceKey(const std::string& sSpeaker, const std::string& sMicrophone) const;
    void SwitchDebugRecordingsOff();
    bool CheckPayloadSize(int iSize, int iCapacity);
    int ToPlayoutMs(int iBytes) const;
    // Static because the microphone components take plain function pointers; the object travels in
    // pUser.
    static void OnMicFrameThunk(void* pUser, const int16_t* pSamples, int iBytes, uint64_t uiTime, bool bModified);
    static void OnCoreAudioMicFrame(void* pUser, const int16_t* pSamples, int iBytes, uint64_t uiTime,
        bool bModified);
    static void OnSoundEvent(void* pUser, int iEvent, int iValue);
    // pTransport is the object given to the conferencer's Init, and pLegContext is the context
    // given with the leg.
    static void OnConferenceFrame(void* pTransport, void* pLegContext, int iLegId, uint8_t* pBuffer, int iSize);

    // Passed by address to both core-audio devices. On the wave-audio path it stays zero unless
    // Init is given an id.
    Audio::TGuid m_sessionGuid {};
    bool m_bInitialised = false;
    // Set only after Init has succeeded, so a started engine is also initialised. FailStart raises
    // it for a moment to reach the full tear-down.
    bool m_bStarted = false;
    // Null in a conference.
    PFN_ENCODED_FRAME m_pfnFrame = nullptr;
    // Belongs to the owner. In a conference it follows the main leg and is null while there is
    // none.
    void* m_pFrameContext = nullptr;
    PFN_ENGINE_EVENT m_pfnEvent = nullptr;
    void* m_pOwner = nullptr;
    // Borrowed from the owner and passed on to the devices, the jitter buffer and the conferencer.
    Zeq::Platform::CRecursiveMutex* m_pLock = nullptr;
    int m_iMicrophoneDevice = -1;
    int m_iSpeakerDevice = -1;
    // Names are kept beside the numbers so that ChangeDevice can tell when the same number has
    // become another device.
    std::string m_sMicrophoneName;
    std::string m_sSpeakerName;
    // The engine's rate in Hz: the codec's in a plain leg, 16000 in a conference.
    int m_iSampleRate = 0;
    int m_iPacketOverhead = 0;
    int m_iHeaderReserve = 0;
    int m_iCodec = 0;
    bool m_bHold = false;
    bool m_bMixerControl = false;
    CMicrophone m_microphone;
    CSpeaker_waveout m_speaker;
    // Declared before m_jitterBuffer, which keeps a pointer to its sink. Members are destroyed in
    // reverse order, so the buffer goes first.
    CWmAudio_Play m_play;
    CWmAudio_Record m_record;
    // Const, because the devices set up by Start must be the same ones that Stop takes down.
    const bool m_bUseCoreAudio;
    // Declared ahead of m_audio, which is given its address, so it is still there while m_audio is
    // destroyed.
    CComputationHost m_host {*this};
    CAudioComputation m_audio;
    CJitterBuffer m_jitterBuffer;
    std::string m_sDeviceKey;
    CDeviceConfiguration m_configuration;
    CDtmfDetector m_dtmfDetector;
    CCallbackEvents m_callbackEvents;
    int m_iLastSpeakerLatency = 0;
    CDcRemovalFilter m_dcFilter;
    bool m_bReceivedAudioProcessing = false;
    PFN_CONFERENCE_FRAME m_pfnConferenceFrame = nullptr;
    // Set by Init before any conferencer setup and reused by Start for a plain leg.
    CConferenceOutputStream::TSend m_pfnConferenceSend = nullptr;
    CConferencer m_conferencer;
    CUpDownSampler m_upsampler;
    CUpDownSampler m_downsampler;
    // Each of the two narrowband buffers holds exactly one 8 kHz frame of 160 samples.
    std::array<int16_t, kNarrowbandSamples> m_narrowbandDecode {};
    std::array<int16_t, kNarrowbandSamples> m_narrowbandCapture {};
    int m_iMainLegId = -1;
    // Decides in Init and Start how the engine is set up. Stop clears it only when it ends a
    // started engine.
    bool m_bConferenceMode = false;
    // True while the main leg's codec runs at 8 kHz in a conference. It also sets the frame size
    // and rate of the received-audio suppressor.
    bool m_bNarrowbandMainLeg = false;
    // Bytes of a frame at the engine's rate; components that count samples are given half of it.
    int m_iFrameBytes = 0;
    int m_iVocoderFrameBytes = 0;
    // Tested for null before each use; without a vocoder Start fails.
    std::unique_ptr<CVocoder> m_pVocoder;
    std::array<int16_t, kBufferBytes / 2> m_decodeBuffer {};
    std::array<uint8_t, kBufferBytes> m_sendBuffer {};
    std::array<int16_t, kBufferBytes / 2> m_captureFrame {};
    CNoiseSuppressor m_noiseSuppressor;
    uint32_t m_uiSuppressorResets = 0;
    // None outside tests, so Fails is then false for each step.
    EStartStep m_eFault = EStartStep::None;
    // Has to be set before Start, where it is passed on to the components.
    bool m_bDrivenByHand = false;
};

} // namespace VoiceEngine
