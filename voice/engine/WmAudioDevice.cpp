/*
 * Runs a render or capture stream on one audio endpoint with its own audio session. Opening by
 * name or index picks the endpoint and activates its client, session control and listener; a
 * stream can be opened after that, and started after that. Render and capture functions share the
 * one client. Session volume and mute work once opening a stream has found the volume service.
 * Close takes everything down in reverse but keeps the stream buffers, which the next stream on
 * this object uses again.
 */
#include "voice/engine/WmAudioDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cwctype>

#include "platform/TextCodec.h"
#include "voice/engine/AudioSessionEvents.h"
#include "voice/engine/base/VoiceTrace.h"

namespace VoiceEngine {

namespace {

// A stream's buffer of uiSize zero bytes, made from the one a stream before
// left: only the uiUsed bytes that stream wrote are cleared, so a device
// opened call after call neither allocates nor clears its whole buffer.
std::vector<uint8_t> ReuseZeroed(std::vector<uint8_t>& spare, size_t& uiUsed, size_t uiSize)
{
    // With a spare of 8,000 bytes of which 3,000 were used, and 9,600 wanted, the first 3,000 are
    // cleared, the next 5,000 are still zero, and resize adds 1,600 zeros. This holds as long as
    // the used count covers each byte the stream wrote.
    std::vector<uint8_t> buffer = std::move(spare);
    // A moved-from vector has no specified content, so it is emptied explicitly.
    spare.clear();
    std::fill_n(buffer.begin(), std::min(uiUsed, buffer.size()), uint8_t {0});
    uiUsed = 0;
    buffer.resize(uiSize);
    return buffer;
}

// Stands in both for no selected endpoint and for one whose name cannot be read.
constexpr const char* kDeviceNotAvailable = "<Device not available>";
constexpr size_t kMaxFriendlyNameCharacters = 254;

// The attribute lets the compiler check the arguments against the format. A longer text is cut at
// 127 characters.
__attribute__((format(printf, 1, 2))) std::string Format(const char* pszFormat, ...)
{
    char sz[128];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(sz, sizeof sz, pszFormat, args);
    va_end(args);
    return sz;
}

// Turns UTF-8 into code points so that names can be cut and compared by character and not by byte.
// NextUtf8CodePoint moves nPos forward, which ends the loop.
std::u32string Decode(const std::string& s)
{
    std::u32string out;
    size_t nPos = 0;
    while (nPos < s.size())
        out.push_back(Zeq::Platform::NextUtf8CodePoint(s, nPos));
    return out;
}

// What counts as a space, like the lower-casing below, depends on the C locale in force.
bool IsSpace(char32_t c)
{
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}

std::u32string Trim(std::u32string s)
{
    while (!s.empty() && IsSpace(s.back()))
        s.pop_back();
    size_t n = 0;
    while (n < s.size() && IsSpace(s[n]))
        ++n;
    return s.substr(n);
}

bool EqualIgnoringCase(const std::u32string& a, const std::u32string& b)
{
    // Given both ends, std::equal returns false for different lengths instead of reading past the
    // shorter name.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char32_t x, char32_t y) {
        return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
    });
}

} // namespace

// A wave-audio name may be a shortened form of the endpoint's friendly name. Whole names are
// compared first, ignoring case; then the friendly name is cut to the product name's length and
// compared with case. The trim matters when the cut falls just after a space, as the blank at the
// end would spoil the match.
bool EndpointNameMatches(const std::string& sWaveName, const std::string& sFriendlyName)
{
    const std::u32string wave = Decode(sWaveName);
    const std::u32string friendly = Decode(sFriendlyName);
    if (EqualIgnoringCase(wave, friendly))
        return true;
    const std::u32string cut = friendly.substr(0, Audio::kMaxProductNameCharacters);
    return Trim(cut) == Trim(wave);
}

TWaveFormat MakeStreamWaveFormat(const Audio::TAudioFormat& format)
{
    TWaveFormat wave;
    wave.usFormatTag = format.bFloat ? kWaveFormatFloat : kWaveFormatPcm;
    wave.usChannels = static_cast<uint16_t>(format.iChannels);
    wave.uiSamplesPerSec = static_cast<uint32_t>(format.iRate);
    wave.usBlockAlign = static_cast<uint16_t>(format.BlockAlign());
    // Needs the rate and block size set above: 48,000 frames of 8 bytes make 384,000 bytes per
    // second.
    wave.uiAvgBytesPerSec = wave.uiSamplesPerSec * wave.usBlockAlign;
    wave.usBitsPerSample = static_cast<uint16_t>(format.iBits);
    wave.usSize = static_cast<uint16_t>(kWaveFormatRecordSize);
    return wave;
}

void CWmAudioDevice::TraceDisconnect(const std::string& sFriendlyName, int iReason)
{
    const char* pszName = sFriendlyName.c_str();
    switch (iReason) {
    case Audio::kDisconnectDeviceRemoval: Trace::Message("Device [%s] has been removed", pszName); break;
    case Audio::kDisconnectServerShutdown:
        Trace::Message("Device [%s] is disconnected, Shutdown requested", pszName);
        break;
    case Audio::kDisconnectFormatChanged: Trace::Message("Device [%s] is disconnected, Format changed", pszName); break;
    case Audio::kDisconnectSessionLogoff: Trace::Message("Device [%s] is disconnected, User logged off", pszName); break;
    case Audio::kDisconnectSessionDisconnected:
        Trace::Message("Device [%s] is disconnected, Process shutdown", pszName);
        break;
    case Audio::kDisconnectExclusiveModeOverride:
        Trace::Message("Device [%s] is disconnected, Exclusive mode override", pszName);
        break;
    // A reason without a text of its own leaves no trace line.
    default: break;
    }
}

CWmAudioDevice::CWmAudioDevice() = default;

// The session listener was built with this object, so it has to be unregistered before the members
// go.
CWmAudioDevice::~CWmAudioDevice()
{
    Close();
}

bool CWmAudioDevice::OpenByName(
    const Audio::TGuid* pSessionGuid, const std::string& sDeviceName, int iDataFlow, std::string& sError)
{
    return SelectAndActivate(pSessionGuid, iDataFlow, true, sDeviceName, 0, sError);
}

bool CWmAudioDevice::OpenByIndex(const Audio::TGuid* pSessionGuid, int iIndex, int iDataFlow, std::string& sError)
{
    return SelectAndActivate(pSessionGuid, iDataFlow, false, {}, iIndex, sError);
}

// Lists the endpoints of one direction, settles on one in m_iEndpoint and activates it. Each way
// out with false has set sError, and m_bOpened becomes true only when all steps succeeded.
bool CWmAudioDevice::SelectAndActivate(const Audio::TGuid* pSessionGuid, int iDataFlow, bool bByName,
    const std::string& sDeviceName, int iIndex, std::string& sError)
{
    if (!pSessionGuid) {
        sError = "You may not specify NULL as a service Guid value";
        return false;
    }
    m_sessionGuid = *pSessionGuid;
    m_iDataFlow = iDataFlow;
    m_iEndpoint = -1;
    Audio::IAudioBackend& backend = Audio::GetAudioBackend();
    // A flow other than eCapture counts as render, here and in Activate.
    const auto eFlow = iDataFlow == eCapture ? Audio::EDataFlow::Capture : Audio::EDataFlow::Render;
    std::vector<Audio::TAudioEndpointInfo> collection;
    if (backend.ListEndpoints(eFlow, collection) != 0) {
        sError = "No (active) devices present";
        return false;
    }
    m_collection = std::move(collection);

    if (!bByName) {
        // The index refers to the list just read for this direction; with two endpoints, 0 and 1
        // are accepted and 2 is refused.
        if (iIndex < 0 || iIndex >= static_cast<int>(m_collection.size())) {
            sError = Format("Specified wmDeviceNr %d appears not present", iIndex);
            ReleaseEndpoint();
            return false;
        }
        m_iEndpoint = iIndex;
    } else {
        // The wave-audio name: capture devices first, whatever the flow.
        std::string sWaveName;
        for (const auto eList : { Audio::EDataFlow::Capture, Audio::EDataFlow::Render }) {
            std::vector<Audio::TAudioEndpointInfo> devices;
            backend.ListEndpoints(eList, devices);
            // This match is exact, case included; the looser comparison with friendly names
            // follows below.
            const auto it = std::find_if(devices.begin(), devices.end(),
                [&](const Audio::TAudioEndpointInfo& info) { return info.sProductName == sDeviceName; });
            if (it != devices.end()) {
                sWaveName = it->sProductName;
                break;
            }
        }
        if (m_collection.empty()) {
            sError = "No devices present";
            ReleaseEndpoint();
            return false;
        }
        for (size_t n = 0; n < m_collection.size() && m_iEndpoint < 0; ++n) {
            // Set on trial, because GetFriendlyName reads the endpoint that m_iEndpoint points to.
            // A mismatch sets it back to -1 and the loop goes on, so the first match wins.
            m_iEndpoint = static_cast<int>(n);
            if (!EndpointNameMatches(sWaveName, GetFriendlyName()))
                m_iEndpoint = -1;
        }
        if (m_iEndpoint < 0) {
            sError = "No matching device present";
            ReleaseEndpoint();
            return false;
        }
    }
    if (!Activate(sError)) {
        ReleaseEndpoint();
        return false;
    }
    m_bOpened = true;
    return true;
}

// Goes from endpoint to client, session manager, session control and listener, each step needing
// the ones before. A failure after the client was made drops the client and what was built on it;
// the endpoint is released by SelectAndActivate.
bool CWmAudioDevice::Activate(std::string& sError)
{
    Audio::IAudioBackend& backend = Audio::GetAudioBackend();
    const auto eFlow = m_iDataFlow == eCapture ? Audio::EDataFlow::Capture : Audio::EDataFlow::Render;
    int iResult = backend.OpenEndpoint(eFlow, m_collection[static_cast<size_t>(m_iEndpoint)], m_pEndpoint);
    // Runs only if the endpoint opened, so the one check below reports whichever of the two
    // failed.
    if (iResult == 0)
        iResult = m_pEndpoint->ActivateClient(m_pClient);
    if (iResult != 0) {
        sError = Format("Could not retrieve client interface [%d]", iResult);
        return false;
    }
    if ((iResult = m_pEndpoint->ActivateSessionManager()) != 0) {
        sError = Format("Could not retrieve session manager [%d]", iResult);
        m_pClient.reset();
        return false;
    }
    if ((iResult = m_pEndpoint->GetSession(m_sessionGuid, m_pSessionControl)) != 0) {
        sError = Format("Could not retrieve session control [%d]", iResult);
        m_pClient.reset();
        return false;
    }
    // Created before it is registered and owned here, since the endpoint is given a plain pointer:
    // it must stay alive until Close has unregistered it.
    m_pSessionEvents = std::make_unique<CAudioSessionEvents>(*this, m_sessionGuid);
    if ((iResult = m_pEndpoint->RegisterSessionListener(*m_pSessionControl, m_pSessionEvents.get())) != 0) {
        sError = Format("Could not retrieve session control [%d]", iResult);
        m_pClient.reset();
        m_pSessionControl.reset();
        m_pSessionEvents.reset();
        return false;
    }
    // Tells Close that there is a listener to unregister.
    m_bListening = true;
    return true;
}

// Needs a selected endpoint, so before opening and after Close it gives the placeholder. Readable
// names are cut to 254 characters.
std::string CWmAudioDevice::GetFriendlyName() const
{
    if (m_iEndpoint < 0 || m_iEndpoint >= static_cast<int>(m_collection.size()))
        return kDeviceNotAvailable;
    const Audio::TAudioEndpointInfo& info = m_collection[static_cast<size_t>(m_iEndpoint)];
    return info.bFriendlyNameReadable ? Audio::CutCharacters(info.sFriendlyName, kMaxFriendlyNameCharacters)
                                      : kDeviceNotAvailable;
}

// Builds the stream in a local and moves it into m_render at the end, so after a failure m_render
// stays closed and StartRender refuses. mixFormat is written on success only.
bool CWmAudioDevice::OpenRenderStream(int iBufferMs, Audio::TAudioFormat& mixFormat, int& iLatencyMs, std::string& sError)
{
    ReleaseRenderStream();
    if (!m_pClient) {
        sError = Format("Failed retrieving mix format [%d]", -EINVAL);
        return false;
    }
    TRenderStream stream;
    int iResult = m_pClient->GetMixFormat(stream.mixFormat);
    if (iResult != 0) {
        sError = Format("Failed retrieving mix format [%d]", iResult);
        return false;
    }
    stream.uiBytesPerFrame = static_cast<uint32_t>(stream.mixFormat.BlockAlign());
    // Milliseconds to units of 100 ns: 40 ms become 400,000.
    const int64_t iBufferDuration = static_cast<int64_t>(iBufferMs) * 10000;
    int64_t iDefault = 0, iMinimum = 0;
    if ((iResult = m_pClient->GetDevicePeriod(iDefault, iMinimum)) != 0) {
        sError = Format("Failed retrieving device period [%d]", iResult);
        return false;
    }
    // 10 ms, or the device's minimum if that is longer: a minimum of 30,000 gives 100,000, one of
    // 200,000 stays 200,000.
    const int64_t iPeriodicity = std::max<int64_t>(100000, iMinimum);
    if ((iResult = m_pClient->Initialize(iBufferDuration, iPeriodicity, m_pSessionControl)) != 0) {
        sError = Format("Failed Initializing device [%d]", iResult);
        return false;
    }
    // A client without this service is no error. The volume interface is the session control
    // itself, held a second time.
    if (m_pClient->GetService(Audio::IAudioClient::EService::SimpleVolume) == 0)
        m_pSessionVolume = m_pSessionControl;
    int64_t iLatency = 0;
    // Falls back to the period when the client cannot tell its latency, and rounds down to whole
    // milliseconds. It is set before the steps below, so a caller may see it changed even when
    // opening fails.
    iLatencyMs = static_cast<int>((m_pClient->GetStreamLatency(iLatency) == 0 ? iLatency : iPeriodicity) / 10000);
    uint64_t uiFrequency = 0;
    // The chain stops at the first failing step, so iResult and sError belong together; it ends at
    // 0 only if each step passed.
    if ((iResult = m_pClient->GetService(Audio::IAudioClient::EService::RenderClient)) != 0)
        sError = Format("Failed retrieving renderingclient interface [%d]", iResult);
    else if ((iResult = m_pClient->GetService(Audio::IAudioClient::EService::Clock)) != 0)
        sError = Format("Failed retrieving audioclock interface [%d]", iResult);
    else if ((iResult = m_pClient->GetClockFrequency(uiFrequency)) != 0)
        sError = Format("Failed retrieving stream frequency [%d]", iResult);
    else if ((iResult = m_pClient->GetBufferSize(stream.uiBufferFrames)) != 0)
        sError = Format("Failed retrieving buffersize [%d]", iResult);
    if (iResult != 0)
        return false;
    // The buffer a stream before this one left: a device opened call after
    // call allocates it once.
    stream.vTransfer = ReuseZeroed(
        m_vSpareTransfer, m_uiSpareTransferUsed, static_cast<size_t>(stream.uiBufferFrames) * stream.uiBytesPerFrame);
    stream.bOpen = true;
    // The local is moved from here, so the lines below read m_render.
    m_render = std::move(stream);
    // The ring holds at most what the endpoint buffer does.
    m_ring.SetLimit(static_cast<uint32_t>(m_render.vTransfer.size()));
    mixFormat = m_render.mixFormat;
    return true;
}

// Follows the same pattern as the render side, but the caller chooses the period and no latency is
// reported.
bool CWmAudioDevice::OpenCaptureStream(int iPeriodMs, int iBufferMs, Audio::TAudioFormat& mixFormat, std::string& sError)
{
    ReleaseCaptureStream();
    if (!m_pClient) {
        sError = Format("Failed retrieving mix format [%d]", -EINVAL);
        return false;
    }
    TCaptureStream stream;
    int iResult = m_pClient->GetMixFormat(stream.mixFormat);
    if (iResult != 0) {
        sError = Format("Failed retrieving mix format [%d]", iResult);
        return false;
    }
    const int64_t iBufferDuration = static_cast<int64_t>(iBufferMs) * 10000;
    int64_t iDefault = 0, iMinimum = 0;
    if ((iResult = m_pClient->GetDevicePeriod(iDefault, iMinimum)) != 0) {
        sError = Format("Failed retrieving device period [%d]", iResult);
        return false;
    }
    // The period asked for, raised to the device's minimum if it is shorter; uiPeriodMs below
    // still keeps the value the caller gave.
    const int64_t iPeriodicity = std::max<int64_t>(static_cast<int64_t>(iPeriodMs) * 10000, iMinimum);
    stream.uiPeriodMs = static_cast<uint32_t>(iPeriodMs);
    if ((iResult = m_pClient->Initialize(iBufferDuration, iPeriodicity, m_pSessionControl)) != 0) {
        sError = Format("Failed Initializing device [%d]", iResult);
        return false;
    }
    if (m_pClient->GetService(Audio::IAudioClient::EService::SimpleVolume) == 0)
        m_pSessionVolume = m_pSessionControl;
    // Multiplied before dividing: 10 ms at 44,100 Hz are 441 frames, while 5 ms give 220, as the
    // half frame is dropped.
    stream.uiFramesPerPeriod = static_cast<uint32_t>(iPeriodMs) * static_cast<uint32_t>(stream.mixFormat.iRate) / 1000;
    if ((iResult = m_pClient->GetService(Audio::IAudioClient::EService::CaptureClient)) != 0)
        sError = Format("Failed retrieving captureclient interface [%d]", iResult);
    else if ((iResult = m_pClient->GetService(Audio::IAudioClient::EService::Clock)) != 0)
        sError = Format("Failed retrieving audioclock interface [%d]", iResult);
    else if ((iResult = m_pClient->GetBufferSize(stream.uiBufferFrames)) != 0)
        sError = Format("Failed retrieving buffersize [%d]", iResult);
    if (iResult != 0)
        return false;
    // Room for the whole endpoint buffer in the stream's format, in the
    // buffer a stream before this one left.
    stream.vAccumulation = ReuseZeroed(m_vSpareAccumulation, m_uiSpareAccumulationUsed,
        static_cast<size_t>(stream.uiBufferFrames) * static_cast<size_t>(stream.mixFormat.BlockAlign()));
    stream.bOpen = true;
    m_capture = std::move(stream);
    mixFormat = m_capture.mixFormat;
    return true;
}

bool CWmAudioDevice::StartRender()
{
    // Tests the stream before the client, so without an open render stream the shared client is
    // not started.
    return m_render.bOpen && m_pClient && m_pClient->Start() == 0;
}

bool CWmAudioDevice::StartCapture()
{
    return m_capture.bOpen && m_pClient && m_pClient->Start() == 0;
}

// Leaves the stream open, so StartRender can follow without opening again. Without a stream or a
// client it does nothing, which lets Close call it at any time.
void CWmAudioDevice::StopRender()
{
    if (!m_render.bOpen || !m_pClient)
        return;
    m_pClient->Stop();
    m_pClient->Reset();
    // Set back together with the client, so the next start counts its frames from zero.
    m_render.uiFramesWritten = 0;
    m_render.bSilent = false;
}

void CWmAudioDevice::StopCapture()
{
    if (!m_capture.bOpen || !m_pClient)
        return;
    m_pClient->Stop();
    m_pClient->Reset();
}

bool CWmAudioDevice::SetSessionVolume(float fLevel)
{
    if (!m_pSessionVolume)
        return false;
    // The change carries this session's GUID, the same one the listener was made with;
    // SetSessionMute passes none.
    m_pSessionVolume->SetVolume(fLevel, &m_sessionGuid);
    return true;
}

// False means there is no volume interface, and *pfLevel is then left as it was. The pointer
// itself must not be null.
bool CWmAudioDevice::GetSessionVolume(float* pfLevel) const
{
    if (!m_pSessionVolume)
        return false;
    *pfLevel = m_pSessionVolume->GetVolume();
    return true;
}

bool CWmAudioDevice::SetSessionMute(bool bMute)
{
    if (!m_pSessionVolume)
        return false;
    m_pSessionVolume->SetMute(bMute, nullptr);
    return true;
}

bool CWmAudioDevice::GetSessionMute(bool* pbMuted) const
{
    if (!m_pSessionVolume)
        return false;
    *pbMuted = m_pSessionVolume->GetMute();
    return true;
}

// The order matters: the listener is unregistered while the session control and the listener still
// exist, and the render stream is stopped while there is a client. A second call finds the
// pointers empty and the flags false and changes nothing more.
void CWmAudioDevice::Close()
{
    m_bOpened = false;
    if (m_pSessionControl && m_bListening)
        m_pSessionControl->Unregister(m_pSessionEvents.get());
    m_bListening = false;
    StopRender();
    m_pSessionVolume.reset();
    m_pSessionControl.reset();
    m_pClient.reset();
    ReleaseEndpoint();
    // Destroyed after the control, the client and the endpoint, so none of them is left holding a
    // pointer to a listener that is gone.
    m_pSessionEvents.reset();
    ReleaseRenderStream();
    ReleaseCaptureStream();
}

// With the index at -1, GetFriendlyName answers with the placeholder instead of reaching into the
// emptied list.
void CWmAudioDevice::ReleaseEndpoint()
{
    m_pEndpoint.reset();
    m_collection.clear();
    m_iEndpoint = -1;
}

void CWmAudioDevice::ReleaseRenderStream()
{
    // Released again (a close after a close), the stream has no buffer: the
    // spare stays.
    if (m_render.vTransfer.capacity() != 0) {
        m_vSpareTransfer = std::move(m_render.vTransfer);
        // Goes along with the buffer: it tells ReuseZeroed how many bytes at the front have to be
        // cleared.
        m_uiSpareTransferUsed = m_render.uiTransferUsed;
    }
    // Back to defaults with bOpen false, so starting and stopping do nothing until a stream is
    // opened again.
    m_render = TRenderStream {};
}

// Hands the accumulation buffer on as the render side does its transfer buffer. Testing the
// capacity keeps an earlier spare from being replaced by an empty vector.
void CWmAudioDevice::ReleaseCaptureStream()
{
    if (m_capture.vAccumulation.capacity() != 0) {
        m_vSpareAccumulation = std::move(m_capture.vAccumulation);
        m_uiSpareAccumulationUsed = m_capture.uiAccumulationUsed;
    }
    m_capture = TCaptureStream {};
}

} // namespace VoiceEngine
