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
#include <set>
#include <string>
#include <vector>

#include "client/calls/Call.h"
#include "client/calls/CallGroup.h"
#include "client/calls/CallRequests.h"
#include "client/calls/ClickToCall.h"
#include "client/kernel/KernelTesting.h"
#include "client/kernel/WaveSound.h"
#include "resources/ClientResources.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerService.h"
#include "framework/messaging/CallGroupList.h"
#include "platform/TestFolder.h"
#include "util/TimeZoneTesting.h"
#include "platform/TickSource.h"
#include "testing/peer/FakeVoiceEngine.h"

namespace Zeq::Ng {

// The setters write the members directly, so nothing that normally goes with such a change
// happens: no state entry, no message to the window, no timer. A test has to set any related
// members itself.
class CCallTesting
{
public:
    // Puts the call in a state without running any action.
    static void ForceState(CCall& call, int32_t iState) { call.m_eState = iState; }
    static void SetType(CCall& call, int32_t iType) { call.m_eCallType = iType; }
    // A timer is identified by the address of its interval slot in the call, not by its index, so
    // the same index in two calls names two different timers.
    static bool IsTimerSet(CCall& call, uint32_t uiTimer)
    {
        Synchronization::CFrameworkLock lock;
        return call.IsTimerSet(&call.m_auiTimers[uiTimer]);
    }
    static void StartTimer(CCall& call, uint32_t uiTimer, uint32_t uiIntervalMs)
    {
        Synchronization::CFrameworkLock lock;
        // The interval has to be in the slot first, because StartTimer is given only the index and
        // a flag.
        call.m_auiTimers[uiTimer] = uiIntervalMs;
        call.StartTimer(uiTimer, false);
    }
    static uint32_t Interval(const CCall& call, uint32_t uiTimer) { return call.m_auiTimers[uiTimer]; }
    // The key is built from the slot's address, so it is good only for this call object and while
    // that object lives.
    static uintptr_t Key(const CCall& call, uint32_t uiTimer) { return CTimerBase::KeyOf(&call.m_auiTimers[uiTimer]); }
    // A call has one probe. Setting another replaces the one MakeCall installed, and the world's
    // events vector then gets nothing more from this call.
    static void SetProbe(CCall& call, std::function<void(int32_t)> probe) { call.m_eventProbe = std::move(probe); }
    static void SetOtherPartyType(CCall& call, int32_t iType) { call.m_eOtherPartyType = iType; }
    static void SetCodec(CCall& call, uint32_t uiCodec) { call.m_uiCodec = uiCodec; }
    static MediaInfo LocalMedia(const CCall& call) { return call.m_tLocalMedia; }
    // The duration is stored as given and not worked out from the times, so a test that wants a
    // consistent record passes matching values.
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
        // The vector is captured by reference and must outlive the call or the probe.
        call.m_eventProbe = [&events](int32_t iEvent) { events.push_back(iEvent); };
    }
    static char DtmfDigit(const CCall& call) { return call.m_cDtmfDigit; }
    static uint32_t VoiceEngineValue(const CCall& call) { return call.m_uiVoiceEngineValue; }
    // These accessors return references so that a test can both read and assign the member. The
    // reference is valid only as long as the call.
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
    static std::time_t CallEnd(const CCall& call) { return call.m_tCallEnd; }
    // As if the call had been talking for uiMs, without its timers.
    static void SetTalking(CCall& call, uint32_t uiMs)
    {
        call.m_bWasConnected = true;
        // The start is dated back from the current tick instead of moving the clock. With the
        // clock at its initial 100000, SetTalking(call, 2000) stores 98000, and no timer comes due
        // through it.
        call.m_uiConnectTick = Platform::GetTickCount() - uiMs;
    }
    // Hands over a bare pointer, so the test keeps the group alive for as long as the call may use
    // it.
    static void SetCallGroup(CCall& call, ICallGroupMembers* pGroup) { call.m_pCallGroup = pGroup; }
    static uint32_t RtpTimestamp(const CCall& call) { return call.m_uiRtpTimestamp; }
    static IVoiceEngine* Engine(CCall& call) { return call.m_pVoiceEngine.get(); }
    // The call takes over the crypto session. Cipher kind, channel and session are set together so
    // that they cannot be left over from different set-ups.
    static void SetMedia(CCall& call, int32_t iCipherKind, uintptr_t uiChannel, std::unique_ptr<CCryptoSession> pCrypto)
    {
        call.m_eMediaCipherKind = iCipherKind;
        call.m_uiVtpVoiceChannel = uiChannel;
        call.m_pCryptoSession = std::move(pCrypto);
    }
    static void SetPeerVersion(CCall& call, std::array<int32_t, 3> aiVersion)
    {
        // The version comes with its known flag; without it the numbers would be set while the
        // call still counted the version as unknown.
        call.m_bPeerVersionKnown = true;
        call.m_aiPeerVersion = aiVersion;
    }
    // Goes straight to the handler and not through HandleEvent, so the caller first has to put the
    // call in a state that suits the answer.
    static void TakeSetupAnswer(CCall& call, CVoipSignalingMessageV2& message) { call.OnSetupAnswer(message); }
    static bool& OverruleForwarding(CCall& call) { return call.m_bOverruleForwarding; }
    static void SetCharge(CCall& call, int64_t iBalance, uint64_t uiSetup, uint64_t uiPrice, uint32_t uiUnit)
    {
        call.m_i64Balance = iBalance;
        call.m_bChargeInfoKnown = true;
        // The third value of the charge information is left as it was; only the set-up, price and
        // unit are filled here.
        call.m_tChargeInfo.uiFirst = uiSetup;
        call.m_tChargeInfo.uiSecond = uiPrice;
        call.m_tChargeInfo.uiFourth = uiUnit;
    }
};

namespace Testing {

// A local time as mktime reads it (daylight saving decided by the zone).
inline std::time_t LocalTime(int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond)
{
    std::tm local {};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. Values
    // out of range are carried over by mktime: January 32 turns into February 1.
    local.tm_year = iYear - 1900;
    local.tm_mon = iMonth - 1;
    local.tm_mday = iDay;
    local.tm_hour = iHour;
    local.tm_min = iMinute;
    local.tm_sec = iSecond;
    // Left at 0 from the initialisation, this would declare the time to be standard time, and a
    // summer time would come out shifted in zones with daylight saving.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// MakeCall gives this number to each call as the message for its window. It lies above WM_APP, in
// the range kept for an application's own messages.
inline constexpr Platform::UINT kCallMessage = Platform::WM_APP + 6;

// One ordered log of what the host, the sound output and the engines see.
class CCallLog
{
public:
    void Add(std::string sEntry) { m_entries.push_back(std::move(sEntry)); }
    // Moves the entries out and leaves the log empty, so two calls in a row give the entries and
    // then nothing.
    std::vector<std::string> Take() { return std::exchange(m_entries, {}); }
    // Built on Take, so the entries that do not match are dropped too. A test that wants several
    // prefixes has to take the whole log once and sort it itself.
    std::vector<std::string> TakeMatching(const std::string& sPrefix)
    {
        std::vector<std::string> out;
        for (const std::string& s : Take()) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test that does not scan the rest of the string.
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
    // Becomes the output factory for all sounds until it is destroyed. The destructor sets the
    // factory to null and does not bring back an earlier one, so two of these must not overlap.
    explicit CRecordingSoundFactory(CCallLog& log)
        : m_log(log)
    {
        // The resources have to be in place before the loop below loads the sounds from them.
        Resources::InstallClientResources();
        for (uint32_t uiId : kBuiltInSoundIds)
            m_sounds[uiId].LoadFromResource(uiId);
        SetSoundOutputFactory(this);
    }
    ~CRecordingSoundFactory() override { SetSoundOutputFactory(nullptr); }

    // Holds a reference to the factory for its log and its sounds, so an output must not outlive
    // the factory that made it.
    class COutput : public ISoundOutput
    {
    public:
        explicit COutput(CRecordingSoundFactory& owner)
            : m_owner(owner)
        {
        }
        // Opening succeeds whatever the device, and the wave format is not recorded. Table checks
        // drop these entries again because the sound slots open before each sound.
        bool Open(uint32_t uiDeviceId, const std::string& sName, const TWaveFormat&) override
        {
            m_owner.m_log.Add("open " + std::to_string(uiDeviceId) + " " + sName);
            return true;
        }
        bool Play(const uint8_t* pData, uint32_t uiLength, uint32_t) override
        {
            // The output sees only bytes, so the resource id is found again from the content. Data
            // that matches no loaded sound is logged as "play 0".
            m_owner.m_log.Add("play " + std::to_string(m_owner.IdOf(pData, uiLength)));
            return true;
        }
        void Stop() override { m_owner.m_log.Add("stop"); }

    private:
        CRecordingSoundFactory& m_owner;
    };
    std::unique_ptr<ISoundOutput> CreateOutput() override { return std::make_unique<COutput>(*this); }
    // Gives null for an id that is not among the built-in sounds. The pointer refers into the map
    // and is valid as long as the factory.
    const CWaveSound* Find(uint32_t uiId) const
    {
        auto it = m_sounds.find(uiId);
        return it == m_sounds.end() ? nullptr : &it->second;
    }

private:
    uint32_t IdOf(const uint8_t* pData, uint32_t uiLength) const
    {
        for (const auto& [uiId, sound] : m_sounds) {
            // The size is compared first, which keeps std::equal from reading past the end of a
            // shorter sound. If two sounds had the same bytes, the lower id would win, as the map
            // is ordered.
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
    // Owns a copy of the message. Of the call argument only its presence is kept, so no entry
    // refers to a call that may be gone.
    struct TSent
    {
        std::unique_ptr<CVoipSignalingMessageV2> pMessage;
        uint32_t uiPath;
        bool bWithCall;
    };
    bool SendToServer(CVoipSignalingMessageV2& message, uint32_t uiPath, IServerMessageCall* pCall) override
    {
        // A message that does not encode fails the test and prints its type, but it is still
        // recorded and reported as sent, so the call goes on as usual.
        EXPECT_TRUE(message.Encode(CVoipSignalingMessageV2::ptClient, 18, false)) << message.Header.uiMessageType;
        // The message belongs to the sender, so a copy is kept that can be examined after the
        // sender has changed or destroyed its own.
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
        // The output is written only when the option was set; for a missing option the caller's
        // value stays untouched.
        uiNumber = it->second;
        return true;
    }

    // The one message sent since the last call; nullptr when none.
    CVoipSignalingMessageV2* Last()
    {
        // Returns the newest entry and leaves it in the list, so a second call gives the same
        // message. The pointer is valid until that entry is cleared, for example by TakeSentTypes.
        return sent.empty() ? nullptr : sent.back().pMessage.get();
    }
    // The types of the messages sent so far, which it then forgets.
    std::vector<uint32_t> TakeSentTypes()
    {
        std::vector<uint32_t> types;
        for (const TSent& one : sent)
            types.push_back(one.pMessage->Header.uiMessageType);
        sent.clear();
        return types;
    }

    std::vector<TSent> sent;
    // Separate from the host's uiMethod. A test that changes the connection method for both the
    // requests and the call has to set both.
    uint32_t uiMethod = 0;
    int32_t iPreferredWan = -1;
    std::map<std::string, uint32_t> options;
};

// Logs the actions and answers the questions from its public fields, which a test sets before it
// triggers the call. The defaults describe a working environment: logged on, relay accepted,
// cipher accepted. Most plain questions are not logged, so asking them more often does not change
// an expected log.
class CRecordingCallHost : public ICallHost
{
public:
    // Keeps references to the log and the sounds and builds its request sender on the kernel, so
    // all three must outlive the host.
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
        // A call not entered in callStates counts as unknown and gives -1. This map is independent
        // of the calls map, so registering a call does not give it a state here.
        return it == callStates.end() ? -1 : it->second;
    }
    bool IsAutoPhonebookEnabled() override { return bAutoPhonebook; }
    bool GetAppDataFolder(std::string& sOut) override
    {
        // An empty sFolder stands for a data folder that could not be found; the output is
        // overwritten in that case too.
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
        // The log line shows only the channel and the length; the bytes are kept here so that a
        // test can check the payload itself.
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
        // Logged before the refusal is looked at, so a failed attempt is visible too.
        m_log.Add("StartRtpSession " + sAddress + ":" + std::to_string(uiPort) + " " + std::to_string(uiPayloadType)
            + " " + std::to_string(iFrameSize) + " " + std::to_string(iPayloadSize));
        // Any text in sRtpRefusal makes the start fail with that text as the error, and the
        // channel is left untouched.
        if (!sRtpRefusal.empty()) {
            sError = sRtpRefusal;
            return false;
        }
        // A fixed channel that can be recognised in later entries, such as "StopRtpSession 42".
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
        // With media and no cause the entry reads "SendCallSetupResponse media 0", without media
        // "SendCallSetupResponse 0".
        m_log.Add("SendCallSetupResponse " + std::string(pMedia != nullptr ? "media " : "") + std::to_string(iEndCause));
        return true;
    }

    bool AllocateServerCallId(CCall&, int32_t& iCallId, MediaInfo& offer) override
    {
        m_log.Add("AllocateServerCallId " + std::to_string(offer.NumberOfCodecs));
        // Hands out the id without counting on, unlike the direct calls below. Setting iNextCallId
        // to -1 makes the allocation fail.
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
        // The optional parts show which arguments were given: "SetRelayMedia 5 relay 2 cipher"
        // with a relay address and a cipher, "SetRelayMedia 5 2" with neither. The SRTP session
        // does not appear.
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
        // The bytes run from 1 to 16, so anything derived from this key is the same in each run.
        for (int i = 0; i < 16; ++i)
            aKey[i] = static_cast<uint8_t>(i + 1);
        return true;
    }
    int32_t FindConnectedCall() override { return iConnectedCall; }
    CCallRequests& Requests() override { return m_requests; }
    void Trace(const std::string& sText) override { m_log.Add("trace " + sText); }

    // The direct machine's engine: ids from iNextCallId up.
    int32_t OfferP2PCall(CCall&, int32_t& iCallId, MediaInfo& offer, uint32_t uiProbe, int32_t iGiveUpMs) override
    {
        m_log.Add("OfferP2PCall " + std::to_string(offer.NumberOfCodecs) + " " + std::to_string(uiProbe) + " "
            + std::to_string(iGiveUpMs));
        // Result 9 is the one outcome that gives no id: the caller's id stays as it was and the
        // counter does not move. With the default of 5, two other offers get 5 and then 6.
        if (iOfferResult != 9)
            iCallId = iNextCallId++;
        // The port differs from the 7200 that AcceptP2PCall fills in, so a test can tell which of
        // the two supplied an address.
        offer.PublicAddress.uiPort = 7100;
        return iOfferResult;
    }
    int32_t AcceptP2PCall(CCall&, const MediaInfo& peerMedia, const uint32_t* puiPeerIdentity, int32_t iPeerCallId,
        int32_t& iCallId, MediaInfo& ownMedia, uint32_t uiPeerKind, const uint32_t* puiProxyId, uint32_t uiProbe,
        int32_t iGiveUpMs) override
    {
        // The peer identity has to point to two values, as both are printed. The proxy id may be
        // null and is then shown as "-".
        m_log.Add("AcceptP2PCall codec " + std::to_string(peerMedia.Codec[0]) + " of "
            + std::to_string(peerMedia.NumberOfCodecs) + " peer " + std::to_string(puiPeerIdentity[0]) + "/"
            + std::to_string(puiPeerIdentity[1]) + " line " + std::to_string(iPeerCallId) + " kind "
            + std::to_string(uiPeerKind) + " proxy " + (puiProxyId != nullptr ? std::to_string(*puiProxyId) : "-")
            + " " + std::to_string(uiProbe) + " " + std::to_string(iGiveUpMs));
        if (iAcceptResult != 9)
            iCallId = iNextCallId++;
        // Overwrites the caller's own media whatever the result, so the values are also there
        // after a refusal. The log line above does not show them.
        ownMedia.NumberOfCodecs = 3;
        ownMedia.PublicAddress.uiPort = 7200;
        return iAcceptResult;
    }
    bool SetPeerMedia(int32_t iCallId, const MediaInfo&, CCryptoSession* pCipher, uint32_t uiPeerKind,
        const uint32_t* puiProxyId) override
    {
        m_log.Add("SetPeerMedia " + std::to_string(iCallId) + " kind " + std::to_string(uiPeerKind)
            + (pCipher != nullptr ? " cipher" : " plain") + " proxy "
            + (puiProxyId != nullptr ? std::to_string(*puiProxyId) : "-"));
        return bPeerMediaAccepted;
    }
    bool SetMediaCipher(int32_t iCallId, CCryptoSession* pCipher) override
    {
        m_log.Add("SetMediaCipher " + std::to_string(iCallId) + (pCipher != nullptr ? " cipher" : " plain"));
        return bMediaCipherAccepted;
    }
    bool SwitchToRelay(int32_t iCallId, MediaInfo& media) override
    {
        m_log.Add("SwitchToRelay " + std::to_string(iCallId));
        // Set even when the switch is refused. The count differs from the 3 of AcceptP2PCall,
        // which tells the two apart wherever the number shows up later.
        media.NumberOfCodecs = 4;
        return bSwitchAccepted;
    }
    bool SetCodec(int32_t iCallId, uint32_t uiCodec) override
    {
        m_log.Add("SetCodec " + std::to_string(iCallId) + " " + std::to_string(uiCodec));
        // Only the codecs in engineCodecs are accepted, by default 6 and 2. A rejected codec is
        // logged as well.
        return engineCodecs.count(uiCodec) != 0;
    }
    void StartKeepAlive(int32_t iCallId) override { m_log.Add("StartKeepAlive " + std::to_string(iCallId)); }
    void ReleaseCallId(int32_t iCallId) override { m_log.Add("ReleaseCallId " + std::to_string(iCallId)); }

    // The kernel's call access over the calls a test registers and the
    // calls adopted from forwarding.
    CCall* GetCall(int32_t iCallId) override
    {
        auto it = calls.find(iCallId);
        return it == calls.end() ? nullptr : it->second;
    }
    void EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs) override
    {
        // The text comes last because it may be empty or hold spaces; the entry reads id, reason,
        // clean-up time, text, for example "EndCall 5 1 8000 gone".
        m_log.Add("EndCall " + std::to_string(iCallId) + " " + std::to_string(uiReason) + " "
            + std::to_string(uiCleanupMs) + " " + sText);
        // An id that is not registered is only logged, so a test can watch the request without
        // having a call behind it.
        if (CCall* pCall = GetCall(iCallId))
            pCall->Hangup(sText, uiReason, uiCleanupMs);
    }
    void AdoptCall(std::unique_ptr<CCall> pCall) override
    {
        m_log.Add("AdoptCall " + std::to_string(pCall->GetCallId()));
        // The plain pointer has to be stored before the move below, which leaves pCall null. An id
        // that is already registered is replaced in the map.
        calls[pCall->GetCallId()] = pCall.get();
        adopted.push_back(std::move(pCall));
    }
    void AddCallGroup(CCallGroup* pGroup) override
    {
        groups.Add(pGroup);
        m_log.Add("AddCallGroup " + std::to_string(pGroup->GetGroupId()));
        // The ids are remembered so that DropCallsAndGroups can remove the groups again without
        // keeping pointers to them.
        groupIds.push_back(pGroup->GetGroupId());
    }
    // Leaves the adopted calls in Null and deletes them, and the groups.
    void DropCallsAndGroups()
    {
        for (auto& pCall : adopted) {
            // Taken out of the map first, so that a lookup during the state change no longer finds
            // a call that is about to be deleted.
            calls.erase(pCall->GetCallId());
            pCall->SetState(CCall::stNull);
        }
        adopted.clear();
        // The list is emptied while it is read, so a second run, such as the one from the
        // destructor, finds nothing left. Each group is looked up by id because it may already
        // have been removed.
        for (uint32_t uiId : std::exchange(groupIds, {})) {
            if (ICallGroup* pGroup = groups.Find(uiId))
                groups.Remove(pGroup);
        }
    }
    ~CRecordingCallHost() { DropCallsAndGroups(); }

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
    int32_t iOfferResult = 0;
    int32_t iAcceptResult = 0;
    bool bPeerMediaAccepted = true;
    bool bMediaCipherAccepted = true;
    bool bSwitchAccepted = true;
    std::set<uint32_t> engineCodecs {6, 2};
    // Does not own its calls. A test that registers one removes it before destroying it; adopted
    // calls are owned by the list below and are entered here as well.
    std::map<int32_t, CCall*> calls;
    std::vector<std::unique_ptr<CCall>> adopted;
    CCallGroupList groups;
    std::vector<uint32_t> groupIds;

private:
    CCallRequests m_requests;
    CCallLog& m_log;
    const CRecordingSoundFactory& m_sounds;

public:
    std::string sFolder;
};

// A click-to-call's host: the log-on as set, the id it hands out and the
// usage counters it was told.
class CRecordingClick2CallHost : public IClick2CallHost
{
public:
    explicit CRecordingClick2CallHost(ICallRequestKernel& kernel, int32_t iCallId = 7)
        : iNextCallId(iCallId)
        , m_requests(kernel)
    {
    }
    bool IsLoggedOn() override { return bLoggedOn; }
    // Gives the same id each time and does not count on; a test that needs different ids changes
    // iNextCallId in between.
    int32_t AllocateClick2CallId(CP2PReference&) override { return iNextCallId; }
    CCallRequests& Requests() override { return m_requests; }
    void IncrementUsage(int32_t iCounter) override { usage.push_back(iCounter); }
    bool IsAutoPhonebookEnabled() override { return bAutoPhonebook; }

    bool bLoggedOn = true;
    int32_t iNextCallId;
    bool bAutoPhonebook = true;
    std::vector<int32_t> usage;

private:
    CCallRequests m_requests;
};

// A group without logic of its own: the test fills in the members and the display text and reads
// back which calls were reported as answered.
class CGroupStub : public ICallGroupMembers
{
public:
    std::vector<int32_t> GetMemberCallIds() const override { return ids; }
    void OnCallAnswered(int32_t iCallId) override { answered.push_back(iCallId); }
    std::string GetDisplayText() const override { return sDisplay; }
    uint32_t GetGroupId() const override { return 65; }
    uint32_t RemoveCallId(int32_t iCallId) override
    {
        // Removes each occurrence of the id and ignores an unknown one. The result is the number
        // of members left, so 0 tells the caller that the group is now empty.
        std::erase(ids, iCallId);
        return static_cast<uint32_t>(ids.size());
    }
    std::string sDisplay = "Group";
    std::vector<int32_t> ids;
    std::vector<int32_t> answered;
};

// The window's messages as "code lParam [text]".
inline std::vector<std::string> Describe(std::vector<CWindowThread::TMessage> messages)
{
    std::vector<std::string> out;
    for (const CWindowThread::TMessage& message : messages) {
        // The entry starts with the name for wParam and does not include lParam. A message with a
        // text payload reads like: name "text".
        std::string s = CCall::GetUiMessageName(static_cast<uint32_t>(message.wParam));
        // The cast gives null both for no payload and for a payload of another type, and then only
        // the name is listed.
        if (auto* pText = dynamic_cast<CCall::TTextPayload*>(message.pPayload.get()))
            s += " \"" + pText->sText + "\"";
        out.push_back(s);
    }
    return out;
}

// What a call lives among: the test clock, the timer service, the recording
// host, sounds and engines, and a window. The fixture of the call tests and
// the call machines' fuzz target build on it.
class CCallWorld
{
public:
    CCallWorld()
    {
        // The service runs under the framework's mutex, the one behind the lock that RunFor and
        // the timer helpers take.
        m_timers.Start(Synchronization::CSynchronization::GetMutex());
        // Puts the engine's calls into the same log as the host and the sounds, so a test can
        // check their order against each other, for example that the link is released before
        // "engine Stop".
        engines.mirror = [this](const std::string& sCall) { log.Add(sCall); };
    }
    // Stops the service while the host, the engines and the window still exist; members declared
    // after it would otherwise be destroyed under a running service.
    ~CCallWorld() { m_timers.Stop(); }
    // The mirror holds this, and the sounds and the host refer to members here, so a copy would go
    // on writing into the original.
    CCallWorld(const CCallWorld&) = delete;
    CCallWorld& operator=(const CCallWorld&) = delete;

    // The call refers to the host and the timer service and must be destroyed before the world. It
    // is not entered in host.calls; a test that needs the host to find it does that itself. The
    // default id 5 is the one in the expected entries of Final and FinalTone.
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
        // The clock jumps by the whole amount at once, and only then are the timers run. After
        // RunFor(5000) from the start, timers due at 101000 and 103000 both see 105000. A test
        // that cares about the time in between advances in smaller steps.
        clock.Advance(uiMs);
        Synchronization::CFrameworkLock lock;
        // One wake-up need not finish all that is due, so it is repeated for as long as it returns
        // 0. The lock is held throughout, also while the timers' actions run.
        while (m_timers.HandleWakeUp(true) == 0) { }
    }

    // The order of these members matters. The clock comes first, so that it is in force before
    // anything reads a tick, and the log comes before the sounds and the host, which refer to it.
    // Destruction runs the other way round, so users go before what they use.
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

// The test framework builds a new fixture for each test, so each one starts with a fresh world,
// the clock at 100000 and empty records.
class CCallFixture : public ::testing::Test, public CCallWorld
{
protected:
    std::vector<std::string> Ui() { return Describe(window.TakeAll()); }
    // Leaves the call in Null so that it ends without a report.
    void End(std::unique_ptr<CCall>& pCall)
    {
        // The state has to change before the call is destroyed. The change itself may still leave
        // entries, so a test that goes on clears its records afterwards.
        pCall->SetState(CCall::stNull);
        pCall.reset();
    }
};

using Lines = std::vector<std::string>;

// The first list is taken by value and extended, so the arguments of the caller stay unchanged and
// the helpers can be nested in table rows.
inline Lines Cat(Lines before, const Lines& middle, const Lines& after)
{
    before.insert(before.end(), middle.begin(), middle.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

// Entering Final: the engine link goes, the statistics are sent, the media
// stops; an outgoing call that never talked plays the end tone first.
inline Lines Final(const Lines& before = {}, const Lines& after = {})
{
    // A row adds its own entries before or after this fixed middle part. The 5 is the id from
    // MakeCall, so calls with another id cannot use it; the 0 is the number of packets received.
    return Cat(before, {"ReleaseCallLink 5", "engine GetStatistics", "SendCallStatistics 0", "engine Stop"}, after);
}
inline Lines FinalTone(const Lines& before = {}, const Lines& after = {})
{
    return Cat(before,
        {"ReleaseCallLink 5", "play 183", "engine GetStatistics", "SendCallStatistics 0", "engine Stop"}, after);
}
inline Lines FinalUi(const Lines& before = {}, const Lines& after = {})
{
    return Cat(before, {"msgAppendToHistory,", "msgCallEnded,", "msgUpdateCall,"}, after);
}

// One (state, event) row of a call machine: the call's type and state, the
// event and what it carries, then what goes to the service, what the host,
// the engine and the sound slots see, what the window hears, the end cause
// and location and the state the call is left in.
struct TCallTableRow
{
    // Rows are filled by position, so a new field in the middle would shift the values of existing
    // rows. Add one at the end with a default, as pszEndText does.
    int32_t iType;
    int32_t iState;
    int32_t iEvent;
    int32_t ePayload;
    Lines sent;
    // In the order of the shared log, without the "open" entries and with the frames played at the
    // end, as Check builds it.
    Lines actions;
    Lines ui;
    int32_t iEndCause;
    int32_t iEndLocation;
    int32_t iNext;
    const char* pszEndText = nullptr; // not checked when null
};

// Runs table rows on call 5. Payloads 0 to 2 are the same for every table;
// a table builds its messages from the others.
class CCallTableFixture : public CCallFixture
{
protected:
    // Fire hands every other number to Make, so a table numbers its own payloads from 3.
    enum ECommonPayload { pNone, pFrame, pHangup };

    // A call of the row's type, put in the row's state.
    virtual std::unique_ptr<CCall> Prepare(const TCallTableRow& row) = 0;
    // A call of the row's type in the row's state, with its engine (started
    // when bMediaStarted), a CryptoAPI session in force from the set-up on
    // and uiChannel as its voice channel. A connected or held call has
    // talked for two seconds, so that its end is no failed set-up.
    std::unique_ptr<CCall> PrepareCall(const TCallTableRow& row, bool bMediaStarted, uintptr_t uiChannel)
    {
        auto pCall = MakeCall(row.iType);
        // The engine has to exist before StartMedia can use it. EXPECT is used because ASSERT can
        // only leave a function that returns nothing.
        EXPECT_TRUE(pCall->InitVoiceEngine());
        if (bMediaStarted) {
            EXPECT_TRUE(pCall->StartMedia());
        }
        CCallTesting::SetMedia(
            *pCall, row.iState == CCall::stNull ? 0 : 3, uiChannel, std::make_unique<CCryptoSession>());
        const bool bTalking = row.iState == CCall::stConnected || row.iState == CCall::stLocalHeld
            || row.iState == CCall::stRemoteHeld || row.iState == CCall::stLocalAndRemoteHeld;
        if (bTalking)
            CCallTesting::SetTalking(*pCall, 2000);
        // Written last and without entering the state, so no entry action adds to what the event
        // itself causes.
        CCallTesting::ForceState(*pCall, row.iState);
        if (row.iState == CCall::stNull)
            pCall->SetCallId(-1);
        return pCall;
    }
    virtual CVoipSignalingMessageV2 Make(int32_t iPayload) = 0;
    virtual void Fire(CCall& call, const TCallTableRow& row)
    {
        uint8_t frame[38] = {};
        switch (row.ePayload) {
        case pNone:
            // The form without data, for timers and local actions.
            call.HandleEvent(row.iEvent);
            break;
        case pFrame:
            call.HandleEvent(row.iEvent, frame, sizeof frame, 7);
            break;
        case pHangup:
            // Goes through the public method and not through HandleEvent, so the row's event
            // serves only to name the row in the trace. The arguments are an empty text, reason 1
            // and a clean-up time of 8000 ms.
            call.Hangup("", 1, 8000);
            break;
        default: {
            // The message lives only in this block, until HandleEvent returns.
            const CVoipSignalingMessageV2 m = Make(row.ePayload);
            call.HandleEvent(row.iEvent, m);
            break;
        }
        }
    }
    // 305 with a cause (none when negative), its text and optionally
    // asking for a response.
    static CVoipSignalingMessageV2 EndMessage(int32_t iCause, bool bResponseRequired)
    {
        CVoipSignalingMessageV2 m;
        m.Header.uiMessageType = 305;
        if (iCause >= 0) {
            m.HasEndCauseV1 = true;
            m.EndCauseV1.uiEndCause = static_cast<uint16_t>(iCause);
            // The text follows the cause, so a row can tell that it was taken from the message: 1
            // brings "gone", any other cause "busy".
            m.EndCauseV1.sText = iCause == 1 ? "gone" : "busy";
        }
        m.HasResponseRequiredV1 = bResponseRequired;
        return m;
    }
    // A sent message by type and the elements the machines choose.
    static std::string DescribeSent(const CVoipSignalingMessageV2& m)
    {
        // The parts are added in a fixed order that the expected strings must follow.
        // EndMessage(1, true) gives: 305 cause 1 "gone" response required. Elements not listed
        // here are not compared, so a change in them goes unnoticed by the tables.
        std::string s = std::to_string(m.Header.uiMessageType);
        if (m.HasResultV1)
            s += " result " + std::to_string(m.ResultV1.uiResultCode);
        if (m.HasEndCauseV1) {
            s += " cause " + std::to_string(m.EndCauseV1.uiEndCause);
            if (!m.EndCauseV1.sText.empty())
                s += " \"" + m.EndCauseV1.sText + "\"";
        }
        if (m.HasResponseRequiredV1)
            s += " response required";
        if (m.HasMediaInfoV2)
            s += " codecs " + std::to_string(m.MediaInfoV2.uiNumberOfCodecs);
        if (m.HasUseP2PProxyV1)
            s += " proxy " + std::to_string(m.UseP2PProxyV1.uiValue);
        return s;
    }
    // Empties the kernel's list, so pointers obtained from Last() before are no longer valid.
    Lines Sent()
    {
        Lines out;
        for (const auto& sent : kernel.sent)
            out.push_back(DescribeSent(*sent.pMessage));
        kernel.sent.clear();
        return out;
    }
    void Check(const TCallTableRow& row)
    {
        // Names the state, event and payload in each failure below, which is the only way to tell
        // the rows of a loop apart.
        SCOPED_TRACE(std::string(CCall::GetStateName(row.iState)) + " " + CCall::GetEventName(row.iEvent)
            + " payload " + std::to_string(row.ePayload));
        auto pCall = Prepare(row);
        // Preparing the call leaves messages and entries of its own; they are thrown away here so
        // that only the effects of the event are compared.
        Sent();
        log.Take();
        Ui();
        // The clock stands still from here on, so the row sees only what the event does at once
        // and not what timers do later.
        Fire(*pCall, row);
        const Lines sent = Sent();
        Lines actions = log.Take();
        // The sound slots open their device before each sound.
        std::erase_if(actions, [](const std::string& s) { return s.rfind("open ", 0) == 0; });
        // Frames are kept by the engine and not in the log, so they are added at the end and their
        // place among the other actions is not checked. Prepare must have created an engine, as
        // pLast is used directly.
        for (const auto& frame : engines.pLast->written)
            actions.push_back("played " + std::to_string(frame.uiSequence));
        engines.pLast->written.clear();
        const Lines ui = Ui();
        // EXPECT and not ASSERT, so one run shows every difference of the row and the clean-up at
        // the end is still reached.
        EXPECT_EQ(sent, row.sent);
        EXPECT_EQ(actions, row.actions);
        EXPECT_EQ(ui, row.ui);
        EXPECT_EQ(pCall->GetEndCause(), row.iEndCause);
        EXPECT_EQ(pCall->GetEndLocation(), row.iEndLocation);
        EXPECT_EQ(pCall->GetState(), row.iNext);
        if (row.pszEndText != nullptr) {
            EXPECT_EQ(pCall->GetEndCauseString(), row.pszEndText);
        }
        // Ending the call can write to all three records again. They are emptied afterwards so
        // that the next row, which may run in the same world, starts clean.
        End(pCall);
        Ui();
        log.Take();
        Sent();
    }
};

} // namespace Testing
} // namespace Zeq::Ng
