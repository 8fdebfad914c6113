// The call's voice engine, its frames both ways, device changes, tones, the
// debug recordings and the device configuration file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "client/calls/Call.h"
#include "client/kernel/ErrorReport.h"
#include "client/kernel/TranslatedStrings.h"
#include "client/kernel/WaveSound.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TraceSuspender.h"
#include "framework/core/ZeqBase.h"
#include "platform/FileAside.h"
#include "platform/Files.h"

namespace Zeq::Ng {

namespace {

using Lock = Synchronization::CFrameworkLock;

// Atomic because the getter reads it without the framework lock. Nothing here deletes the factory,
// so whoever sets it keeps it alive while calls use it.
std::atomic<IVoiceEngineFactory*> g_pFactory {nullptr};
// One switch for all calls: SetDebugRecording stores it, and each new engine starts with its
// value.
std::atomic<bool> g_bDebugRecording {false};

// Bytes at the start of a frame from the engine that come before the payload.
constexpr uint32_t kEngineHeadroom = IVoiceEngine::kFrameHeadroom;
constexpr uint32_t kMethodVtp = 2;
constexpr int32_t kCipherCryptoApi = 3;
// Added to the RTP timestamp for each frame the engine hands over.
constexpr uint32_t kTimestampStep = 160;
constexpr uint32_t kNoDevicesReason = 21;
constexpr uint32_t kNoDevicesCleanupMs = 8000;
// Longest system error text that goes into an error report.
constexpr size_t kMaxErrorText = 1024;
// "The call failed due to sound device problems on this computer".
constexpr uint32_t kSoundDeviceProblemsText = 518;

// Looks a device up by name and gives back its id and the name of that id;
// false when the kind has no device at all.
bool ResolveDevice(IVoiceEngineFactory& factory, uint32_t uiKind, std::string& sName, uint32_t& uiId)
{
    // sName goes in as the wanted name and comes out as the name of the device found, which may be
    // another one. When there is no device, both sName and uiId keep their values.
    const int32_t iId = factory.FindAudioDevice(uiKind, sName);
    if (iId == IVoiceEngineFactory::kNoDevice)
        return false;
    uiId = static_cast<uint32_t>(iId);
    sName = factory.GetAudioDeviceName(uiKind, iId);
    return true;
}

} // namespace

void SetVoiceEngineFactory(IVoiceEngineFactory* pFactory)
{
    // Null is allowed: InitVoiceEngine then returns false, and calls have no sound.
    g_pFactory.store(pFactory);
}

IVoiceEngineFactory* GetVoiceEngineFactory()
{
    return g_pFactory.load();
}

bool CCall::IsDebugRecordingOn()
{
    return g_bDebugRecording.load();
}

// Resolves the devices, creates the engine, loads the device file and hands it all to Init. If
// Init fails the engine is dropped again, so the next StartMedia begins from the start.
bool CCall::InitVoiceEngine()
{
    Lock lock;
    IVoiceEngineFactory* pFactory = GetVoiceEngineFactory();
    if (pFactory == nullptr)
        return false;
    // The engine may open its devices from here on.
    m_uiDeviceFailures = pFactory->GetLastDeviceFailure().uiNumber;
    // An unknown name gives the default device; no device at all leaves id 0,
    // which the engine refuses.
    ResolveDevice(*pFactory, IVoiceEngineFactory::kindPlayout, m_sSpeaker, m_uiSpeakerId);
    ResolveDevice(*pFactory, IVoiceEngineFactory::kindCapture, m_sMicrophone, m_uiMicrophoneId);
    m_pVoiceEngine = pFactory->CreateEngine();
    if (!m_pVoiceEngine)
        return false;
    // Cleared before the load, because LoadDeviceConfiguration sets it again when it cannot read
    // the file.
    m_bDeviceFileUnread = false;
    m_sDeviceConfiguration = LoadDeviceConfiguration();
    if (!m_pVoiceEngine->Init(kEngineGuid, m_sDeviceConfiguration, kEngineHeadroom, 0, m_uiMicrophoneId,
            m_uiSpeakerId, *this, m_bWaveOutMixer)) {
        m_pVoiceEngine.reset();
        return false;
    }
    // A file the engine took nothing from is damaged: the next save would
    // replace it with what this call learns alone.
    if (!m_sDeviceConfiguration.empty() && m_pVoiceEngine->GetDeviceConfiguration().empty())
        m_bDeviceFileUnread = true;
    // The engine starts with its speaker muted.
    m_pVoiceEngine->MuteSpeaker(true);
    // Gives the new engine the recording switch that may have been set before this call had one.
    SetDebugRecording(IsDebugRecordingOn());
    return true;
}

// True only when this call started the engine. False also comes back, without a message, when it
// was already running. An engine that StopMedia stopped is still initialized and is started again
// without loading anything.
bool CCall::StartMedia()
{
    Lock lock;
    if (!m_pVoiceEngine || !m_pVoiceEngine->IsInitialized()) {
        if (!InitVoiceEngine()) {
            TellSoundFailure();
            return false;
        }
    }
    if (m_pVoiceEngine->IsStarted())
        return false;
    if (!m_pVoiceEngine->Start(m_uiCodec)) {
        TellSoundFailure();
        return false;
    }
    return true;
}

void CCall::TellSoundFailure()
{
    // The end-cause text alone names no device and no way out of the
    // failure.
    IVoiceEngineFactory* pFactory = GetVoiceEngineFactory();
    // Without a factory the failure is an empty one.
    const IVoiceEngineFactory::TDeviceFailure failure =
        pFactory ? pFactory->GetLastDeviceFailure() : IVoiceEngineFactory::TDeviceFailure {};
    std::string sWhat;
    // InitVoiceEngine noted the number of the last device failure before any device could be
    // opened. With 4 noted and 5 found now, a device has failed since, and its name and reason are
    // told; with 4 still there, only the chosen devices can be named.
    if (failure.uiNumber != m_uiDeviceFailures) {
        sWhat = FormatTextWith("the %s device \"%s\" could not be opened (%s)",
            failure.uiKind == IVoiceEngineFactory::kindCapture ? "capture" : "playback", failure.sDevice.c_str(),
            failure.sReason.c_str());
    } else {
        sWhat = FormatTextWith("the sound did not start on the microphone \"%s\" and the speaker \"%s\"",
            m_sMicrophone.c_str(), m_sSpeaker.c_str());
    }
    CZeqBase::GetInstance().Log("Call %d: %s", GetCallId(), sWhat.c_str());
    PostUiText(msgDisplayText,
        FormatTextWith("%s: %s.\r\nChoose another device under Options, Sound Devices.",
            LoadTranslatedString(kSoundDeviceProblemsText).c_str(), sWhat.c_str()));
}

void CCall::StopMedia()
{
    Lock lock;
    if (!m_pVoiceEngine || !m_pVoiceEngine->IsInitialized())
        return;
    // Saved before Stop, so the configuration is taken from the engine while it still runs.
    SaveDeviceConfiguration();
    m_pVoiceEngine->Stop();
}

// A relayed call over the VTP method sends the payload alone on its voice channel, encrypted in
// place if the call encrypts. Every other call gives the host the whole frame, headroom included,
// with its sequence number and timestamp.
void CCall::SendMediaFrame(uint8_t* pFrame, uint32_t uiLength)
{
    Lock lock;
    // A frame shorter than the headroom would make the unsigned payload length below wrap to a
    // huge value.
    if (m_pHost == nullptr || uiLength < kEngineHeadroom)
        return;
    const bool bRelayed = m_eCallType == ctInboundRelayed || m_eCallType == ctOutboundRelayed;
    if (bRelayed && m_pHost->GetConnectionMethod() == kMethodVtp) {
        uint8_t* pPayload = pFrame + kEngineHeadroom;
        const uint32_t uiPayload = uiLength - kEngineHeadroom;
        // Uses the timestamp of this frame, so it has to run before the step at the end of the
        // method.
        if (m_bEncryptMedia && m_eMediaCipherKind == kCipherCryptoApi && m_pCryptoSession)
            m_pCryptoSession->Encrypt(pPayload, uiPayload, false, m_uiRtpTimestamp);
        // A shorter frame (the engine's codec changed since the channel
        // opened) would have the transport read past its end.
        if (m_uiVtpVoiceChannel != 0 && uiPayload >= m_uiVtpPayloadSize)
            m_pHost->SendRtpData(m_uiVtpVoiceChannel, pPayload, uiPayload);
    } else {
        // The sequence number is the low 16 bits of the frame count: after 65535 comes 0.
        m_pHost->SendMedia(GetCallId(), static_cast<uint16_t>(m_uiFrameCount), m_uiRtpTimestamp, pFrame, uiLength);
    }
    // Both counters also move on for a frame that was not sent, such as one that came before the
    // voice channel was open, so the timestamp keeps pace with the engine's frames.
    m_uiFrameCount += 1;
    m_uiRtpTimestamp += kTimestampStep;
}

// A call that is a leg of a conference gives its frames to the conference under its leg number,
// and its own engine gets none. Leg -1 means that it is in no conference.
void CCall::ReceiveMediaFrame(const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence)
{
    if (!m_pVoiceEngine)
        return;
    if (m_iConferenceLeg != -1 && m_pConference != nullptr)
        m_pConference->WriteConferenceFrame(m_iConferenceLeg, pPayload, uiLength, uiSequence);
    else
        m_pVoiceEngine->WriteFrame(pPayload, uiLength, uiSequence);
    // Each frame puts off the data timeout; without an engine the method has returned before this.
    RestartTimer(&m_auiTimers[tmDataTimeout]);
}

void CCall::OnRtpData(Zav::TVtpChannel*, void*, uint16_t uiExtendedSequence, uint32_t uiTimestamp,
    const uint8_t* pPayload, unsigned uiLength)
{
    CTraceSuspender suspend;
    Lock lock;
    // The machines and the engine take the payload in place; the channel's
    // buffer is the transport's.
    std::vector<uint8_t> payload(pPayload, pPayload + uiLength);
    // Works on the copy made above and needs the sequence number and timestamp that came with this
    // very frame.
    if (m_bEncryptMedia && m_eMediaCipherKind == kCipherCryptoApi && m_pCryptoSession)
        m_pCryptoSession->DecryptSequenced(payload.data(), uiLength, uiExtendedSequence, uiTimestamp);
    // The event points into the local copy, which is gone when this method returns, so what
    // handles it must not keep the pointer.
    Route(evtRemoteData, {nullptr, payload.data(), uiLength, uiExtendedSequence, nullptr});
}

void CCall::OnRtpClosed(Zav::TVtpChannel*, void*, int, const std::string&)
{
    Lock lock;
    // Cleared before the event is routed, so that SendMediaFrame no longer sends on the closed
    // channel.
    m_uiVtpVoiceChannel = 0;
    Route(evtRemoteEnd, {});
}

// Works on local names and ids and takes them over only once the engine has accepted the change.
// If it refuses, the members still name the old devices, and the next notice tries again.
void CCall::OnAudioDevicesChanged(const std::string& sMicrophone, const std::string& sSpeaker)
{
    Lock lock;
    IVoiceEngineFactory* pFactory = GetVoiceEngineFactory();
    if (!m_pVoiceEngine || !m_pVoiceEngine->IsInitialized() || pFactory == nullptr)
        return;
    std::string sNewSpeaker = sSpeaker;
    std::string sNewMicrophone = sMicrophone;
    uint32_t uiSpeakerId = 0;
    uint32_t uiMicrophoneId = 0;
    // One missing kind is enough to end the call: a speaker without a microphone does not do.
    if (!ResolveDevice(*pFactory, IVoiceEngineFactory::kindPlayout, sNewSpeaker, uiSpeakerId)
        || !ResolveDevice(*pFactory, IVoiceEngineFactory::kindCapture, sNewMicrophone, uiMicrophoneId)) {
        Hangup("All audio devices where removed", kNoDevicesReason, kNoDevicesCleanupMs);
        return;
    }
    // Compares the names after the lookup, so an unknown name that leads to the device in use
    // changes nothing.
    if (sNewSpeaker == m_sSpeaker && sNewMicrophone == m_sMicrophone)
        return;
    if (m_pVoiceEngine->ChangeDevice(uiMicrophoneId, uiSpeakerId)) {
        m_sSpeaker = sNewSpeaker;
        m_uiSpeakerId = uiSpeakerId;
        m_sMicrophone = sNewMicrophone;
        m_uiMicrophoneId = uiMicrophoneId;
    }
    // The conference is told even when this call's own engine refused the change.
    if (m_pConference != nullptr)
        m_pConference->ChangeDevice(uiMicrophoneId, uiSpeakerId);
}

void CCall::Hangup(const std::string&, uint32_t uiReason, uint32_t uiCleanupMs)
{
    Lock lock;
    // The reason and the cleanup time are stored before the event is routed, so that what handles
    // the end finds both.
    m_uiLocalEndReason = uiReason;
    m_auiTimers[tmCleanupCall] = uiCleanupMs;
    Route(evtLocalEnd, {});
}

// A sound that cannot be played, for want of a slot, a host, a resource or a device that opens, is
// left out silently.
void CCall::PlaySound(uint32_t uiSlot, uint32_t uiResourceId)
{
    Lock lock;
    if (uiSlot >= kSoundSlots || m_pHost == nullptr)
        return;
    const CWaveSound* pSound = m_pHost->GetSoundResource(uiResourceId);
    if (pSound == nullptr || pSound->GetSize() == 0)
        return;
    // Each slot makes its player at the first sound and keeps it, so a later sound in the same
    // slot reuses it.
    std::unique_ptr<CSoundPlayer>& pPlayer = m_apSoundPlayers[uiSlot];
    if (!pPlayer)
        pPlayer = std::make_unique<CSoundPlayer>();
    uint32_t uiDevice = 0;
    // A copy, since the lookup overwrites the name and must not change the speaker chosen for the
    // call. Without a factory or a device, id 0 is used with the name as it stands.
    std::string sDevice = m_sSpeaker;
    if (IVoiceEngineFactory* pFactory = GetVoiceEngineFactory())
        ResolveDevice(*pFactory, IVoiceEngineFactory::kindPlayout, sDevice, uiDevice);
    const TWaveFormat& format = pSound->GetFormat();
    if (pPlayer->Open(uiDevice, sDevice, format.uiChannels == 2, format.uiSamplesPerSecond,
            format.uiBitsPerSample))
        pPlayer->Play(pSound->GetData(), pSound->GetSize(), 1);
}

void CCall::StopSound(uint32_t uiSlot)
{
    Lock lock;
    // The player is only stopped, not released, and is there for the next sound in the slot.
    if (uiSlot < kSoundSlots && m_apSoundPlayers[uiSlot])
        m_apSoundPlayers[uiSlot]->Stop();
}

void CCall::SetDebugRecording(bool bOn)
{
    Lock lock;
    if (m_pVoiceEngine) {
        m_pVoiceEngine->SetMicSpeakerRecording(bOn, "VE_MicSpeaker.wav");
        m_pVoiceEngine->SetEcPerformRecording(bOn, "VE_ECperform.wav");
        m_pVoiceEngine->SetEcStatesRecording(bOn, "VE_ECstates.wav");
        m_pVoiceEngine->SetEcDtdRecording(bOn, "VE_ECdtd.wav");
    }
    // Stored even when the call has no engine yet; InitVoiceEngine applies it later.
    g_bDebugRecording.store(bOn);
}

bool CCall::GetSignalLevels(float afLevels[4])
{
    Lock lock;
    // A conference answers for all its legs, so it is asked before the call's own engine.
    if (m_pConference != nullptr)
        return m_pConference->GetSignalLevels(afLevels);
    if (!m_pVoiceEngine || !m_pVoiceEngine->IsInitialized())
        return false;
    m_pVoiceEngine->GetSignalLevels(afLevels);
    return true;
}

// The device file -----------------------------------------------------------

std::string CCall::LoadDeviceConfiguration()
{
    Lock lock;
    std::string sFolder;
    if (m_pHost == nullptr || !m_pHost->GetAppDataFolder(sFolder))
        return {};
    const std::string sPath = sFolder + "/" + kDeviceFile;
    // O_NOFOLLOW makes the open fail if the file itself is a symbolic link, which then goes the
    // way of any other open error. O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile.
    const int iFile = ::open(sPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (iFile < 0) {
        // A file that does not exist yet is the normal start and is not reported. Any other error
        // marks the file as unread, so that the next save keeps it.
        if (errno != ENOENT) {
            std::string sError = std::strerror(errno);
            if (sError.size() > kMaxErrorText)
                sError.resize(kMaxErrorText);
            SendErrorReport(false, false, "", "SupplyConfiguration error", "Unable to open file\r\n%s", sError);
            NoteUnreadDeviceFile(sPath, sError);
        }
        return {};
    }
    std::string sContent;
    char buffer[4096];
    ssize_t iRead = 0;
    bool bFailed = false;
    // A read of 0 is the end of the file; one that a signal interrupted is tried again.
    while ((iRead = ::read(iFile, buffer, sizeof buffer)) != 0) {
        if (iRead < 0) {
            if (errno == EINTR)
                continue;
            bFailed = true;
            break;
        }
        sContent.append(buffer, static_cast<size_t>(iRead));
        // Stops at the first block past the limit, so a huge file is never held in memory as a
        // whole.
        if (sContent.size() > kMaxDeviceFile)
            break;
    }
    struct stat info {};
    const bool bStat = ::fstat(iFile, &info) == 0;
    ::close(iFile);
    // Taken before the descriptor is closed. If fstat fails, the bytes read so far count as the
    // size.
    const uint64_t uiSize = bStat ? static_cast<uint64_t>(info.st_size) : sContent.size();
    // Both sizes are checked, as a file can yield more bytes than its stated size.
    if (uiSize > kMaxDeviceFile || sContent.size() > kMaxDeviceFile) {
        SendErrorReport(false, false, "", "SupplyConfiguration error", "file is too large = %d",
            static_cast<int>(std::max<uint64_t>(uiSize, sContent.size())));
        NoteUnreadDeviceFile(sPath, "larger than " + std::to_string(kMaxDeviceFile) + " bytes");
        return {};
    }
    // No return here: the part that was read is still used, while the flag makes the next save
    // keep the damaged file.
    if (bFailed) {
        SendErrorReport(false, false, "", "SupplyConfiguration error", "Exception caugth");
        NoteUnreadDeviceFile(sPath, "a read failed");
    }
    // Each line with a CR LF after it, as the engine reads it back.
    std::string sResult;
    size_t uiStart = 0;
    // "a\r\nb" becomes "a\r\nb\r\n": the CR is cut off with its line and the pair put back, also
    // after a last line that had none. A newline at the very end adds no empty line, because
    // uiStart then equals the size.
    while (uiStart < sContent.size()) {
        size_t uiEnd = sContent.find('\n', uiStart);
        const bool bLast = uiEnd == std::string::npos;
        if (bLast)
            uiEnd = sContent.size();
        std::string_view line(sContent.data() + uiStart, uiEnd - uiStart);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        sResult.append(line);
        sResult.append("\r\n");
        uiStart = uiEnd + 1;
    }
    return sResult;
}

void CCall::NoteUnreadDeviceFile(const std::string& sPath, const std::string& sReason)
{
    // Replaced at the next save: what it held is kept beside it first.
    m_bDeviceFileUnread = true;
    // Only noted here; SaveDeviceConfiguration does the setting aside when it has something to
    // write.
    CZeqBase::GetInstance().Log("Device configuration: %s could not be read (%s)", sPath.c_str(), sReason.c_str());
}

void CCall::SaveDeviceConfiguration()
{
    Lock lock;
    std::string sFolder;
    if (!m_pVoiceEngine || m_pHost == nullptr || !m_pHost->GetAppDataFolder(sFolder))
        return;
    const std::string sText = m_pVoiceEngine->GetDeviceConfiguration();
    // An engine with nothing to tell must not replace a file that holds something.
    if (sText.empty())
        return;
    const std::string sPath = sFolder + "/" + kDeviceFile;
    if (m_bDeviceFileUnread) {
        std::string sAside;
        // If the old file cannot be kept, nothing is written over it. The flag stays set, so the
        // next save tries again.
        if (!Platform::KeepFileAside(sPath, true, sAside))
            return;
        m_bDeviceFileUnread = false;
        if (!sAside.empty())
            CZeqBase::GetInstance().Log("Device configuration: %s could not be read; it was kept as %s and is "
                                        "written anew", sPath.c_str(), sAside.c_str());
    }
    std::string sError;
    Platform::SaveFileAtomically(sPath, sText, sError);
}

} // namespace Zeq::Ng
