#pragma once
// Tests only: a recording host for calls, a recording sound output, a window
// on a thread of its own, the test clock driving the timer service, and
// access to a call's inner state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/calls/Call.h"
#include "client/calls/CallRequests.h"
#include "client/kernel/KernelTesting.h"
#include "client/kernel/WaveSound.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerService.h"
#include "platform/TestFolder.h"
#include "platform/TickSource.h"
#include "testing/peer/FakeVoiceEngine.h"

namespace Zeq::Ng {

class CCallTesting
{
public:
    // Puts the call in a state without running any action.
    static void ForceState(CCall& call, int32_t iState) { call.m_eState = iState; }
    static void SetType(CCall& call, int32_t iType) { call.m_eCallType = iType; }
    static bool IsTimerSet(CCall& call, uint32_t uiTimer)
    {
        Synchronization::CFrameworkLock lock;
        return call.IsTimerSet(&call.m_auiTimers[uiTimer]);
    }
    static void StartTimer(CCall& call, uint32_t uiTimer, uint32_t uiIntervalMs)
    {
        Synchronization::CFrameworkLock lock;
        call.m_auiTimers[uiTimer] = uiIntervalMs;
        call.StartTimer(uiTimer, false);
    }
    static uint32_t Interval(const CCall& call, uint32_t uiTimer) { return call.m_auiTimers[uiTimer]; }
    static uintptr_t Key(const CCall& call, uint32_t uiTimer) { return CTimerBase::KeyOf(&call.m_auiTimers[uiTimer]); }
    static void SetProbe(CCall& call, std::function<void(int32_t)> probe) { call.m_eventProbe = std::move(probe); }
    static void SetOtherPartyType(CCall& call, int32_t iType) { call.m_eOtherPartyType = iType; }
    static void SetCodec(CCall& call, uint32_t uiCodec) { call.m_uiCodec = uiCodec; }
    static void SetRecordTimes(CCall& call, std::time_t tStart, std::time_t tConnect, std::time_t tEnd,
        uint32_t uiDuration)
    {
        call.m_tCallStart = tStart;
        call.m_tConnStart = tConnect;
        call.m_tCallEnd = tEnd;
        call.m_uiDuration = uiDuration;
    }
    static void SetEndCauseSip(CCall& call, int32_t iSip) { call.m_iEndCauseSip = iSip; }
    static void HideName(CCall& call) { call.m_bNameHidden = true; }
    static void SetRecording(CCall& call, const std::string& sPath) { call.m_sRecordingFile = sPath; }
    static void SetPeerNat(CCall& call, int32_t iNat) { call.m_iPeerNatType = iNat; }
    static void SetP2PStart(CCall& call, bool bUseProxy, std::vector<uint8_t> key)
    {
        call.m_bUseP2PProxy = bUseProxy;
        call.m_localPublicKey = std::move(key);
    }
    static void Probe(CCall& call, std::vector<int32_t>& events)
    {
        call.m_eventProbe = [&events](int32_t iEvent) { events.push_back(iEvent); };
    }
    static char DtmfDigit(const CCall& call) { return call.m_cDtmfDigit; }
    static uint32_t VoiceEngineValue(const CCall& call) { return call.m_uiVoiceEngineValue; }
    static bool& Hidden(CCall& call) { return call.m_bHidden; }
    static bool& IgnoreDataTimeout(CCall& call) { return call.m_bIgnoreDataTimeout; }
    static int32_t& EndCause(CCall& call) { return call.m_iEndCause; }
    static bool& WasConnected(CCall& call) { return call.m_bWasConnected; }
    static std::string& Name(CCall& call) { return call.m_sName; }
    static std::string& Number(CCall& call) { return call.m_sNumber; }
    static std::string& Speaker(CCall& call) { return call.m_sSpeaker; }
    static std::string& Microphone(CCall& call) { return call.m_sMicrophone; }
    static uint32_t SpeakerId(const CCall& call) { return call.m_uiSpeakerId; }
    static uint32_t MicrophoneId(const CCall& call) { return call.m_uiMicrophoneId; }
    static uint32_t LocalEndReason(const CCall& call) { return call.m_uiLocalEndReason; }
    static uint32_t ConnectTick(const CCall& call) { return call.m_uiConnectTick; }
    static void SetCallGroup(CCall& call, ICallGroupMembers* pGroup) { call.m_pCallGroup = pGroup; }
    static uint32_t RtpTimestamp(const CCall& call) { return call.m_uiRtpTimestamp; }
    static IVoiceEngine* Engine(CCall& call) { return call.m_pVoiceEngine.get(); }
    static void SetMedia(CCall& call, int32_t iCipherKind, uintptr_t uiChannel, std::unique_ptr<CCryptoSession> pCrypto)
    {
        call.m_eMediaCipherKind = iCipherKind;
        call.m_uiVtpVoiceChannel = uiChannel;
        call.m_pCryptoSession = std::move(pCrypto);
    }
    static void TakeSetupAnswer(CCall& call, CVoipSignalingMessageV2& message) { call.OnSetupAnswer(message); }
    static bool& OverruleForwarding(CCall& call) { return call.m_bOverruleForwarding; }
    static void SetCharge(CCall& call, int64_t iBalance, uint64_t uiSetup, uint64_t uiPrice, uint32_t uiUnit)
    {
        call.m_i64Balance = iBalance;
        call.m_bChargeInfoKnown = true;
        call.m_tChargeInfo.uiFirst = uiSetup;
        call.m_tChargeInfo.uiSecond = uiPrice;
        call.m_tChargeInfo.uiFourth = uiUnit;
    }
};

namespace Testing {

// TZ set for the scope, the old value back after it.
class CScopedTimeZone
{
public:
    explicit CScopedTimeZone(const char* pszZone)
    {
        const char* pszOld = std::getenv("TZ");
        m_bHadTz = pszOld != nullptr;
        if (m_bHadTz)
            m_sOldTz = pszOld;
        ::setenv("TZ", pszZone, 1);
        ::tzset();
    }
    ~CScopedTimeZone()
    {
        if (m_bHadTz)
            ::setenv("TZ", m_sOldTz.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    CScopedTimeZone(const CScopedTimeZone&) = delete;
    CScopedTimeZone& operator=(const CScopedTimeZone&) = delete;

private:
    bool m_bHadTz = false;
    std::string m_sOldTz;
};

// A local time as mktime reads it (daylight saving decided by the zone).
inline std::time_t LocalTime(int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond)
{
    std::tm local {};
    local.tm_year = iYear - 1900;
    local.tm_mon = iMonth - 1;
    local.tm_mday = iDay;
    local.tm_hour = iHour;
    local.tm_min = iMinute;
    local.tm_sec = iSecond;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

inline constexpr Platform::UINT kCallMessage = Platform::WM_APP + 6;

// One ordered log of what the host, the sound output and the engines see.
class CCallLog
{
public:
    void Add(std::string sEntry) { m_entries.push_back(std::move(sEntry)); }
    std::vector<std::string> Take() { return std::exchange(m_entries, {}); }
    std::vector<std::string> TakeMatching(const std::string& sPrefix)
    {
        std::vector<std::string> out;
        for (const std::string& s : Take()) {
            if (s.rfind(sPrefix, 0) == 0)
                out.push_back(s);
        }
        return out;
    }

private:
    std::vector<std::string> m_entries;
};

// Plays nothing; logs "play <resource id>" by matching the kernel's sounds.
class CRecordingSoundFactory : public ISoundOutputFactory
{
public:
    explicit CRecordingSoundFactory(CCallLog& log)
        : m_log(log)
    {
        for (uint32_t uiId : kBuiltInSoundIds)
            m_sounds[uiId].LoadFromResource(uiId);
        SetSoundOutputFactory(this);
    }
    ~CRecordingSoundFactory() override { SetSoundOutputFactory(nullptr); }

    class COutput : public ISoundOutput
    {
    public:
        explicit COutput(CRecordingSoundFactory& owner)
            : m_owner(owner)
        {
        }
        bool Open(uint32_t uiDeviceId, const std::string& sName, const TWaveFormat&) override
        {
            m_owner.m_log.Add("open " + std::to_string(uiDeviceId) + " " + sName);
            return true;
        }
        bool Play(const uint8_t* pData, uint32_t uiLength, uint32_t) override
        {
            m_owner.m_log.Add("play " + std::to_string(m_owner.IdOf(pData, uiLength)));
            return true;
        }
        void Stop() override { m_owner.m_log.Add("stop"); }

    private:
        CRecordingSoundFactory& m_owner;
    };
    std::unique_ptr<ISoundOutput> CreateOutput() override { return std::make_unique<COutput>(*this); }
    const CWaveSound* Find(uint32_t uiId) const
    {
        auto it = m_sounds.find(uiId);
        return it == m_sounds.end() ? nullptr : &it->second;
    }

private:
    uint32_t IdOf(const uint8_t* pData, uint32_t uiLength) const
    {
        for (const auto& [uiId, sound] : m_sounds) {
            if (sound.GetSize() == uiLength && std::equal(pData, pData + uiLength, sound.GetData()))
                return uiId;
        }
        return 0;
    }
    CCallLog& m_log;
    std::map<uint32_t, CWaveSound> m_sounds;
};

// Keeps every message it is asked to send, after checking that it encodes.
class CRecordingRequestKernel : public ICallRequestKernel
{
public:
    struct TSent
    {
        std::unique_ptr<CVoipSignalingMessageV2> pMessage;
        uint32_t uiPath;
        bool bWithCall;
    };
    bool SendToServer(CVoipSignalingMessageV2& message, uint32_t uiPath, IServerMessageCall* pCall) override
    {
        EXPECT_TRUE(message.Encode(CVoipSignalingMessageV2::ptClient, 18, false)) << message.Header.uiMessageType;
        auto pCopy = std::make_unique<CVoipSignalingMessageV2>();
        pCopy->CopyFrom(message);
        sent.push_back({std::move(pCopy), uiPath, pCall != nullptr});
        return true;
    }
    void AddMachineValues(CVoipSignalingMessageV2& message) override
    {
        message.HasProductInfoV1 = true;
        message.ProductInfoV1 = {4, 2};
    }
    std::string GetUserName() override { return "me"; }
    uint32_t GetNatType() override { return 6; }
    std::string GetPublicAddressText() override { return "127.0.0.99:20000"; }
    uint16_t GetUdpPort() override { return 5060; }
    uint32_t GetLocalAddress() override { return 0x1500007F; }
    uint32_t GetConnectionMethod() override { return uiMethod; }
    int32_t GetPreferredWan() override { return iPreferredWan; }
    bool IsPresentationRestricted(const std::string& sCallerId) override { return sCallerId == "hidden"; }
    std::string GetAdapterAddressText() override { return "02-11-22-33-44-55"; }
    std::string GetProductVersionText() override { return "4.2.117"; }
    bool GetCommandLineNumber(const std::string& sName, uint32_t& uiNumber) override
    {
        auto it = options.find(sName);
        if (it == options.end())
            return false;
        uiNumber = it->second;
        return true;
    }

    // The one message sent since the last call; nullptr when none.
    CVoipSignalingMessageV2* Last()
    {
        return sent.empty() ? nullptr : sent.back().pMessage.get();
    }

    std::vector<TSent> sent;
    uint32_t uiMethod = 0;
    int32_t iPreferredWan = -1;
    std::map<std::string, uint32_t> options;
};

class CRecordingCallHost : public ICallHost
{
public:
    CRecordingCallHost(CCallLog& log, const CRecordingSoundFactory& sounds, std::string sDataFolder,
        CRecordingRequestKernel& kernel)
        : m_requests(kernel)
        , m_log(log)
        , m_sounds(sounds)
        , sFolder(std::move(sDataFolder))
    {
    }
    const CWaveSound* GetSoundResource(uint32_t uiId) override { return m_sounds.Find(uiId); }
    void ReleaseCallLink(int32_t iCallId) override { m_log.Add("ReleaseCallLink " + std::to_string(iCallId)); }
    void SendCallStatistics(const CCall& call) override
    {
        m_log.Add("SendCallStatistics " + std::to_string(call.GetEndStatistics().iPacketsReceived));
    }
    void IncrementUsage(int32_t iCounter) override { m_log.Add("IncrementUsage " + std::to_string(iCounter)); }
    int32_t GetCallState(int32_t iCallId) override
    {
        auto it = callStates.find(iCallId);
        return it == callStates.end() ? -1 : it->second;
    }
    bool IsAutoPhonebookEnabled() override { return bAutoPhonebook; }
    bool GetAppDataFolder(std::string& sOut) override
    {
        sOut = sFolder;
        return !sFolder.empty();
    }
    uint32_t GetConnectionMethod() override { return uiMethod; }
    void SendMedia(int32_t iCallId, uint16_t uiSequence, uint32_t uiTimestamp, uint8_t*, uint32_t uiLength) override
    {
        m_log.Add("SendMedia " + std::to_string(iCallId) + " " + std::to_string(uiSequence) + " "
            + std::to_string(uiTimestamp) + " " + std::to_string(uiLength));
    }
    void SendRtpData(uintptr_t uiChannel, const uint8_t* pPayload, uint32_t uiLength) override
    {
        m_log.Add("SendRtpData " + std::to_string(uiChannel) + " " + std::to_string(uiLength));
        rtpPayloads.emplace_back(pPayload, pPayload + uiLength);
    }
    void StopRtpSession(uintptr_t uiChannel) override { m_log.Add("StopRtpSession " + std::to_string(uiChannel)); }
    bool GetPeerAddress(int32_t, std::string& sAddress, uint16_t& uiPort) override
    {
        sAddress = sPeerAddress;
        uiPort = uiPeerPort;
        return !sPeerAddress.empty();
    }
    bool StartRtpSession(const std::string& sAddress, uint16_t uiPort, uint8_t uiPayloadType, int32_t iFrameSize,
        int32_t iPayloadSize, Zav::Rtp::IRtp&, uintptr_t& uiChannel, std::string& sError) override
    {
        m_log.Add("StartRtpSession " + sAddress + ":" + std::to_string(uiPort) + " " + std::to_string(uiPayloadType)
            + " " + std::to_string(iFrameSize) + " " + std::to_string(iPayloadSize));
        if (!sRtpRefusal.empty()) {
            sError = sRtpRefusal;
            return false;
        }
        uiChannel = 42;
        return true;
    }
    bool IsLoggedOn() override { return bLoggedOn; }
    int32_t GetCodecMode() override { return iCodecMode; }
    int32_t GetProcessorMHz() override { return iProcessorMHz; }
    bool IsDtmfSignaling() override { return bDtmfSignaling; }
    bool ImportKernelSessionKey(CCryptoSession&) override { return bSessionKeyImports; }
    bool SendDtmf(CCall&, const std::string& sDigits) override
    {
        m_log.Add("SendDtmf " + sDigits);
        return true;
    }
    bool SendCallSetupResponse(CCall&, const MediaInfo* pMedia, int32_t iEndCause) override
    {
        m_log.Add("SendCallSetupResponse " + std::string(pMedia != nullptr ? "media " : "") + std::to_string(iEndCause));
        return true;
    }

    bool AllocateServerCallId(CCall&, int32_t& iCallId, MediaInfo& offer) override
    {
        m_log.Add("AllocateServerCallId " + std::to_string(offer.NumberOfCodecs));
        iCallId = iNextCallId;
        return iNextCallId != -1;
    }
    bool AllocateServerLineCallId(CCall&, uint32_t uiLine, int32_t& iCallId, MediaInfo&) override
    {
        m_log.Add("AllocateServerLineCallId " + std::to_string(uiLine));
        iCallId = iNextCallId;
        return iNextCallId != -1;
    }
    bool SetRelayMedia(int32_t iCallId, const MediaInfo&, const TP2PAddress* pRelay, uint32_t uiKind,
        CCryptoSession* pCipher, CSrtpSession*) override
    {
        m_log.Add("SetRelayMedia " + std::to_string(iCallId) + (pRelay != nullptr ? " relay " : " ")
            + std::to_string(uiKind) + (pCipher != nullptr ? " cipher" : ""));
        return bRelayAccepted;
    }
    bool UpdateRelayMedia(int32_t iCallId, const MediaInfo&, uint32_t uiKind, CCryptoSession*, CSrtpSession*) override
    {
        m_log.Add("UpdateRelayMedia " + std::to_string(iCallId) + " " + std::to_string(uiKind));
        return true;
    }
    bool GetMediaMasterKey(uint8_t aKey[16]) override
    {
        for (int i = 0; i < 16; ++i)
            aKey[i] = static_cast<uint8_t>(i + 1);
        return true;
    }
    int32_t FindConnectedCall() override { return iConnectedCall; }
    CCallRequests& Requests() override { return m_requests; }
    void Trace(const std::string& sText) override { m_log.Add("trace " + sText); }

    int32_t iNextCallId = 5;
    bool bRelayAccepted = true;
    int32_t iConnectedCall = -1;
    std::map<int32_t, int32_t> callStates;
    bool bAutoPhonebook = true;
    uint32_t uiMethod = 0;
    std::vector<std::vector<uint8_t>> rtpPayloads;
    std::string sPeerAddress;
    uint16_t uiPeerPort = 0;
    std::string sRtpRefusal;
    bool bLoggedOn = true;
    int32_t iCodecMode = 0;
    int32_t iProcessorMHz = 2400;
    bool bDtmfSignaling = false;
    bool bSessionKeyImports = true;

private:
    CCallRequests m_requests;
    CCallLog& m_log;
    const CRecordingSoundFactory& m_sounds;

public:
    std::string sFolder;
};

class CGroupStub : public ICallGroupMembers
{
public:
    std::vector<int32_t> GetMemberCallIds() const override { return ids; }
    void OnCallAnswered(int32_t iCallId) override { answered.push_back(iCallId); }
    std::string GetDisplayText() const override { return sDisplay; }
    std::string sDisplay = "Group";
    std::vector<int32_t> ids;
    std::vector<int32_t> answered;
};

// The window's messages as "code lParam [text]".
inline std::vector<std::string> Describe(std::vector<CWindowThread::TMessage> messages)
{
    std::vector<std::string> out;
    for (const CWindowThread::TMessage& message : messages) {
        std::string s = CCall::GetUiMessageName(static_cast<uint32_t>(message.wParam));
        if (auto* pText = dynamic_cast<CCall::TTextPayload*>(message.pPayload.get()))
            s += " \"" + pText->sText + "\"";
        out.push_back(s);
    }
    return out;
}

class CCallFixture : public ::testing::Test
{
protected:
    CCallFixture()
    {
        m_timers.Start(Synchronization::CSynchronization::GetMutex());
        engines.mirror = [this](const std::string& sCall) { log.Add(sCall); };
    }
    ~CCallFixture() override
    {
        m_timers.Stop();
    }

    std::unique_ptr<CCall> MakeCall(int32_t iType, int32_t iCallId = 5)
    {
        CCall::TCallInfo info;
        info.hOwnerWnd = window.Handle();
        info.uiUiMessage = kCallMessage;
        info.sSpeaker = "Speaker B";
        info.sMicrophone = "Mic B";
        auto pCall = std::make_unique<CCall>(host, info, m_timers);
        CCallTesting::SetType(*pCall, iType);
        pCall->SetCallId(iCallId);
        CCallTesting::Probe(*pCall, events);
        return pCall;
    }
    // Fires what is due after uiMs more of the test clock.
    void RunFor(uint64_t uiMs)
    {
        clock.Advance(uiMs);
        Synchronization::CFrameworkLock lock;
        while (m_timers.HandleWakeUp(true) == 0) { }
    }
    std::vector<std::string> Ui() { return Describe(window.TakeAll()); }
    // Leaves the call in Null so that it ends without a report.
    void End(std::unique_ptr<CCall>& pCall)
    {
        pCall->SetState(CCall::stNull);
        pCall.reset();
    }

    Platform::CTestTickSource clock {100000};
    Platform::CScopedTickSource m_scopedClock {clock};
    Platform::CTestFolder folder;
    CTimerService m_timers;
    CCallLog log;
    CRecordingSoundFactory sounds {log};
    CRecordingRequestKernel kernel;
    CRecordingCallHost host {log, sounds, folder.Path(), kernel};
    CFakeVoiceEngineFactory engines;
    CRecordingErrorReportSink reports;
    CWindowThread window;
    std::vector<int32_t> events;
};

} // namespace Testing
} // namespace Zeq::Ng
