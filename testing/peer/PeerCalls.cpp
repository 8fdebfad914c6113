/*
 * Runs the calls of a peer that has no user interface: text commands and window messages go in,
 * printed lines come out. Command and StartIncoming make calls and hand them over once started;
 * OnMessage then follows their reports until a cleanup message has them deleted. Pump does the
 * timed work: it drives the fake engines, gives delayed automatic answers and prints the counts,
 * and PumpWaitMs tells how soon it is due again. Fake engines enter themselves in a set kept by
 * their factory, where Pump finds them. OnMessage, Command and Pump each hold the framework lock
 * throughout.
 */
#include "testing/peer/PeerCalls.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>

#include "client/calls/Call.h"
#include "client/calls/ClickToCall.h"
#include "client/calls/IncomingCall.h"
#include "client/calls/KernelCallHost.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelNotifications.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TickSource.h"
#include "testing/peer/FakeVoiceEngine.h"

namespace Zeq::Testing {

using namespace Zeq::Ng;
using Lock = Synchronization::CFrameworkLock;

namespace {

constexpr uint32_t kCountIntervalMs = 1000;
// The destructor looks for leftover calls under the ids 0 to 63, so the bound has to cover every
// id the kernel gives out.
constexpr int32_t kCallIds = 64;
constexpr uint32_t kReasonNormal = 1;
// A call while another is active: the caller hears busy.
constexpr int32_t kCauseBusy = 2;
// The far side of a direct call is a client of the service.
constexpr int32_t kOtherPartyClient = 1;

// "<cause> (<text>)" of a call's end.
std::string Cause(const CCall& call)
{
    return std::to_string(call.GetEndCause()) + " (" + call.GetEndCauseText() + ")";
}

} // namespace

// A fake engine that keeps only what it heard: how many frames, whose, the
// first and last numbers, and whether every frame was one the other side's
// engine made, each number one above the one before.
class CPeerEngine final : public Ng::Testing::CFakeVoiceEngine
{
public:
    // The set belongs to the factory and must outlive the engine, whose destructor takes it out
    // again.
    explicit CPeerEngine(std::set<CPeerEngine*>& live)
        : m_live(live)
    {
        m_live.insert(this);
    }
    ~CPeerEngine() override { m_live.erase(this); }

    // Frames as long as the codec's, as a voice channel of the transport
    // carries them.
    bool Start(uint32_t uiCodec) override
    {
        // The size is set first, so the base class finds the new codec's payload size in place
        // when it starts.
        TakeCodec(uiCodec);
        return CFakeVoiceEngine::Start(uiCodec);
    }
    bool ChangeCodec(uint32_t uiCodec) override
    {
        TakeCodec(uiCodec);
        return CFakeVoiceEngine::ChangeCodec(uiCodec);
    }
    // A good frame is a four-byte number, highest byte first, then the sender's tag, then zeros:
    // 00 00 01 02 07 is number 258 from tag 7. A frame under five bytes or with anything else
    // after the tag counts as malformed and leaves the order check untouched.
    void WriteFrame(const uint8_t* pPayload, uint32_t uiLength, uint16_t) override
    {
        if (uiLength < kTagged || std::any_of(pPayload + kTagged, pPayload + uiLength, [](uint8_t b) { return b != 0; })) {
            ++m_uiMalformed;
            return;
        }
        const uint32_t uiNumber = (uint32_t {pPayload[0]} << 24) | (uint32_t {pPayload[1]} << 16)
            | (uint32_t {pPayload[2]} << 8) | pPayload[3];
        // The first frame sets the starting point, whatever its number. After that a gap, a repeat
        // or a change of tag makes the order bad for good: 5, 6, 8 fails at 8 because 7 was due.
        if (m_uiReceived == 0)
            m_uiFirst = uiNumber;
        else
            m_bInOrder = m_bInOrder && uiNumber == m_uiLast + 1 && pPayload[4] == m_uiFrom;
        m_uiFrom = pPayload[4];
        m_uiLast = uiNumber;
        ++m_uiReceived;
    }
    // "media sent <n> received <n> from <tag> first <n> last <n> order ok|bad [malformed <n>]".
    std::string Counts() const
    {
        return "media sent " + std::to_string(uiFramesMade) + " received " + std::to_string(m_uiReceived) + " from "
            + std::to_string(m_uiFrom) + " first " + std::to_string(m_uiFirst) + " last " + std::to_string(m_uiLast)
            + " order " + (m_bInOrder ? "ok" : "bad")
            + (m_uiMalformed != 0 ? " malformed " + std::to_string(m_uiMalformed) : "");
    }

private:
    // The number and the tag.
    static constexpr uint32_t kTagged = 5;

    void TakeCodec(uint32_t uiCodec)
    {
        // A size of 0 means the codec has none to offer, and the fake engine's default size is
        // used instead.
        const uint32_t uiBytes = CCall::GetCodecPayloadSize(uiCodec);
        uiPayloadBytes = uiBytes != 0 ? uiBytes : kPayloadBytes;
    }

    std::set<CPeerEngine*>& m_live;
    uint32_t m_uiReceived = 0;
    uint32_t m_uiFrom = 0;
    uint32_t m_uiFirst = 0;
    uint32_t m_uiLast = 0;
    uint32_t m_uiMalformed = 0;
    bool m_bInOrder = true;
};

// Registered as the voice engine factory for as long as it lives. Each engine keeps a reference to
// m_live, so all engines must be destroyed before the factory is.
class CPeerEngineFactory final : public IVoiceEngineFactory
{
public:
    explicit CPeerEngineFactory(uint8_t uiTag)
        : m_uiTag(uiTag)
    {
        Lock lock;
        SetVoiceEngineFactory(this);
    }
    ~CPeerEngineFactory() override
    {
        Lock lock;
        SetVoiceEngineFactory(nullptr);
    }

    std::unique_ptr<IVoiceEngine> CreateEngine() override
    {
        auto pEngine = std::make_unique<CPeerEngine>(m_live);
        // The tag is set before the engine is handed out, so no frame can leave without it.
        pEngine->uiTag = m_uiTag;
        return pEngine;
    }
    int32_t FindAudioDevice(uint32_t, const std::string&) override { return 0; }
    std::string GetAudioDeviceName(uint32_t uiKind, int32_t) override
    {
        return uiKind == kindCapture ? CPeerAudio::kMicrophone : CPeerAudio::kSpeaker;
    }
    // Its fake engines open no device.
    TDeviceFailure GetLastDeviceFailure() override { return {}; }

    const std::set<CPeerEngine*>& Live() const { return m_live; }

private:
    uint8_t m_uiTag;
    std::set<CPeerEngine*> m_live;
};

// Exactly one of m_pEngines and m_pRealEngines is set, and Pump and PumpWaitMs choose their mode
// by m_pEngines. The fake factory registers itself in its own constructor, so only a given factory
// is registered in the body.
CPeerCalls::CPeerCalls(Platform::HWND hWnd, Platform::UINT uiKernelMsg, uint8_t uiTag, TPrint print,
    IVoiceEngineFactory* pEngines, TDevices devices)
    : m_hWnd(hWnd)
    , m_uiKernelMsg(uiKernelMsg)
    , m_print(std::move(print))
    , m_pEngines(pEngines ? nullptr : std::make_unique<CPeerEngineFactory>(uiTag))
    , m_pRealEngines(pEngines)
    , m_devices(std::move(devices))
{
    if (m_pRealEngines) {
        Lock lock;
        SetVoiceEngineFactory(m_pRealEngines);
    }
}

// The fake factory is a member and so is destroyed after this body, when the lock is free again
// for its destructor to take. A given factory is only unregistered, since it belongs to the
// caller.
CPeerCalls::~CPeerCalls()
{
    // What is still running goes before its engines' factory.
    Lock lock;
    CKernel& kernel = GetKernel();
    for (int32_t iCallId = 0; iCallId < kCallIds; ++iCallId) {
        const int32_t iKind = kernel.GetCallKind(iCallId);
        int32_t iGroupId = -1;
        if (iKind == CP2PReference::kindCall || iKind == CP2PReference::kindClick2Call)
            kernel.DeleteCall(iCallId, iGroupId);
    }
    if (m_pRealEngines)
        SetVoiceEngineFactory(nullptr);
}

// Sorts messages by number: the kernel's message brings a new incoming call, kCallMsg the reports
// of a voice call and kClick2CallMsg those of a click-to-call, the last two with the call's id in
// lParam. Other messages are ignored, so the window can pass on everything it gets.
void CPeerCalls::OnMessage(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
    const Platform::TPayload* pPayload)
{
    Lock lock;
    CKernel& kernel = GetKernel();
    const int32_t iId = static_cast<int32_t>(lParam);
    if (uiMsg == m_uiKernelMsg && wParam == msgINBOUND_CALL) {
        StartIncoming(pPayload);
    } else if (uiMsg == kCallMsg) {
        switch (wParam) {
        case CCall::msgAddCallToUI:
        case CCall::msgPresentInboundCall: {
            m_iCallId = iId;
            // Without a delay the call is answered within this message. With one, only its id and
            // the tick are noted and Pump answers later; there is room for one waiting call, so a
            // later one takes its place.
            if (wParam == CCall::msgPresentInboundCall && m_bAutoAnswer && m_uiAutoAnswerMs == 0)
                kernel.AnswerCall(iId);
            else if (wParam == CCall::msgPresentInboundCall && m_bAutoAnswer) {
                m_iAutoAnswerCall = iId;
                m_uiAutoAnswerRang = Platform::GetTickCount();
            }
            // A call of a call group shows as the group's line.
            uint32_t uiGroupId = 0;
            if (wParam == CCall::msgAddCallToUI && kernel.GetCallGroupId(iId, uiGroupId))
                m_print("call " + std::to_string(iId) + " group " + std::to_string(uiGroupId));
            break;
        }
        case CCall::msgConnected:
            // The input starts at the connection and is held again at msgCallEnded, so ringing
            // time uses up none of it. pAudio is null when the calls run on other devices.
            if (m_devices.pAudio)
                m_devices.pAudio->SpeakFromNow();
            if (const CCall* pCall = kernel.GetCall(iId))
                m_print("codec " + std::to_string(pCall->GetCodec()));
            break;
        case CCall::msgCallEnded:
            if (m_devices.pAudio)
                m_devices.pAudio->HoldInput();
            if (const CCall* pCall = kernel.GetCall(iId))
                m_print("call " + std::to_string(iId) + " ended " + Cause(*pCall));
            break;
        case CCall::msgAppendToHistory: {
            CCall copy;
            kernel.CopyCall(iId, copy);
            PrintRecord(copy);
            break;
        }
        case CCall::msgAppendToHistoryV2:
            // A call that never had an id sends its record along.
            if (const auto* pCopy = dynamic_cast<const CCall::TCallCopyPayload*>(pPayload); pCopy && pCopy->pCall)
                PrintRecord(*pCopy->pCall);
            break;
        case CCall::msgCleanup: {
            int32_t iGroupId = -1;
            kernel.DeleteCall(iId, iGroupId);
            // A newer call may have become the current one by now, so the id is forgotten only if
            // it is the deleted call's.
            if (m_iCallId == iId)
                m_iCallId = -1;
            break;
        }
        default:
            break;
        }
    } else if (uiMsg == kClick2CallMsg) {
        if (wParam == CClick2Call::msgClick2CallAppendToHistory) {
            CClick2Call copy;
            kernel.CopyClick2Call(iId, copy);
            PrintRecord(copy);
        } else if (wParam == CClick2Call::msgClick2CallCleanup) {
            int32_t iGroupId = -1;
            kernel.DeleteCall(iId, iGroupId);
        }
    }
}

// The call is not started yet and belongs to the caller. Its reports arrive at OnMessage as
// kCallMsg, which is why the window and that message number go into the info.
std::unique_ptr<CCall> CPeerCalls::NewCall() const
{
    CCall::TCallInfo info;
    info.hOwnerWnd = m_hWnd;
    info.uiUiMessage = kCallMsg;
    info.sSpeaker = m_devices.sSpeaker;
    info.sMicrophone = m_devices.sMicrophone;
    return std::make_unique<CCall>(GetKernelCallHost(), info);
}

void CPeerCalls::StartIncoming(const Platform::TPayload* pPayload)
{
    const auto* pMessagePayload = dynamic_cast<const TKernelMessagePayload*>(pPayload);
    // The cast also gives null for a missing payload or one of another type, and the message is
    // then dropped.
    if (pMessagePayload == nullptr || !pMessagePayload->pMessage)
        return;
    const CVoipSignalingMessageV2& setup = *pMessagePayload->pMessage;
    // Several calls at once are not allowed: the new one is refused.
    const int32_t iCause = GetKernel().GetActiveCallIds(nullptr) > 0 ? kCauseBusy : 0;
    // The active calls were counted before this call was made, so it cannot count itself. A
    // refused call takes the same path as an accepted one, with cause 2 in place of 0.
    StartIncomingCall(NewCall(), setup, iCause, false);
}

// The words must hold at least the command itself. A known command with the wrong number of words
// matches no branch and returns false, like an unknown one; a refused call still returns true,
// since the refusal has been printed.
bool CPeerCalls::Command(const std::vector<std::string>& words)
{
    Lock lock;
    CKernel& kernel = GetKernel();
    const std::string& sCommand = words[0];
    if (sCommand == "call" && words.size() == 2) {
        std::unique_ptr<CCall> pCall = NewCall();
        int32_t iCallId = -1;
        // Once started, the call is no longer this function's to delete: that happens through the
        // kernel at msgCleanup or in the destructor. A refused call stays with pCall, so its end
        // cause can still be read before it is destroyed.
        if (pCall->StartOutboundPstnCall(words[1], 0, "", &iCallId, nullptr, false)) {
            m_iCallId = iCallId;
            (void)pCall.release();
        } else {
            m_print("call refused " + Cause(*pCall));
        }
    } else if (sCommand == "p2pcall" && words.size() == 2) {
        std::unique_ptr<CCall> pCall = NewCall();
        int32_t iCallId = -1;
        if (pCall->StartOutboundP2PCall(words[1], 0, false, &iCallId, "", nullptr, kOtherPartyClient, false)) {
            m_iCallId = iCallId;
            (void)pCall.release();
        } else {
            m_print("p2pcall refused " + Cause(*pCall));
        }
    } else if (sCommand == "c2c" && words.size() == 3) {
        auto pClick2Call = std::make_unique<CClick2Call>(GetKernelCallHost(), m_hWnd, kClick2CallMsg);
        int32_t iCallId = -1;
        // Ownership passes as for a call, but m_iCallId stays as it is: hangup, hold and dtmf keep
        // acting on the voice call.
        if (pClick2Call->Start(words[1], words[2], 0, &iCallId, false))
            (void)pClick2Call.release();
        else
            m_print("c2c refused " + std::to_string(pClick2Call->GetEndCause()));
    } else if (sCommand == "nat" && words.size() == 1) {
        // A direct call needs the public address the NAT detection finds.
        uint32_t uiMethod = 0;
        std::string sAddress;
        bool bViaProxy = false;
        std::string sProxy;
        uint16_t uiPort = 0;
        kernel.GetNatInfo(uiMethod, sAddress, bViaProxy, sProxy, uiPort);
        m_print("nat " + std::to_string(uiMethod) + " " + sAddress + " " + std::to_string(uiPort));
    } else if (sCommand == "answer" && words.size() == 2 && (words[1] == "auto" || words[1] == "manual")) {
        m_bAutoAnswer = words[1] == "auto";
        m_uiAutoAnswerMs = 0;
    } else if (sCommand == "answer" && words.size() == 3 && words[1] == "auto" && words[2].size() <= 2
        && std::all_of(words[2].begin(), words[2].end(), [](char c) { return c >= '0' && c <= '9'; })
        && std::atoi(words[2].c_str()) <= 60) {
        // The limit of two digits keeps the number small enough for atoi. "answer auto 5" gives
        // 5000 ms, while 61 or 100 seconds match no branch and make the command return false.
        m_bAutoAnswer = true;
        m_uiAutoAnswerMs = static_cast<uint32_t>(std::atoi(words[2].c_str())) * 1000;
    } else if (sCommand == "answer" && words.size() == 1) {
        // Only a ringing call can be answered; anything else would be lost.
        const CCall* pCall = m_iCallId >= 0 ? kernel.GetCall(m_iCallId) : nullptr;
        if (pCall == nullptr)
            m_print("answer refused: no call");
        else if (pCall->GetState() != CCall::stLocalRinging)
            m_print("answer refused: call " + std::to_string(m_iCallId) + " is not ringing ("
                + CCall::GetStateName(pCall->GetState()) + ")");
        else
            kernel.AnswerCall(m_iCallId);
    } else if (sCommand == "hangup" && words.size() == 1) {
        kernel.EndCall(m_iCallId, "", kReasonNormal, kHangupCleanupMs);
    } else if ((sCommand == "hold" || sCommand == "resume") && words.size() == 1) {
        kernel.HoldCall(m_iCallId, sCommand == "hold", false);
    } else if (sCommand == "dtmf" && words.size() == 2 && words[1].size() == 1) {
        kernel.SendCallDtmf(m_iCallId, words[1][0]);
    } else {
        return false;
    }
    return true;
}

// The smallest of the waits that apply. With an answer due after 5000 ms, 3200 ms of ringing and
// the last count 400 ms ago, real engines give min(1800, 600) = 600 ms. The unsigned tick
// differences stay right when the tick counter wraps.
uint32_t CPeerCalls::PumpWaitMs() const
{
    const uint32_t uiNow = Platform::GetTickCount();
    uint32_t uiWaitMs = kCountIntervalMs;
    if (m_iAutoAnswerCall >= 0) {
        const uint32_t uiRinging = uiNow - m_uiAutoAnswerRang;
        uiWaitMs = uiRinging < m_uiAutoAnswerMs ? m_uiAutoAnswerMs - uiRinging : 0;
    }
    // Fake engines need a call every frame, so the count interval is not looked at: a count line
    // comes at most about one frame late.
    if (m_pEngines)
        return std::min<uint32_t>(uiWaitMs, CPeerEngine::kFrameMs);
    const uint32_t uiSince = uiNow - m_uiLastCountTick;
    return std::min(uiWaitMs, uiSince < kCountIntervalMs ? kCountIntervalMs - uiSince : 0);
}

// The order matters: frames first, as they may end a call, then the waiting answer, which checks
// the call's state afresh, and the counts last, behind an early return.
void CPeerCalls::Pump()
{
    Lock lock;
    if (m_pEngines) {
        // A copy: a frame may end a call and with it an engine.
        const std::vector<CPeerEngine*> engines(m_pEngines->Live().begin(), m_pEngines->Live().end());
        for (CPeerEngine* pEngine : engines) {
            // An earlier engine's frame may have destroyed this one, so the pointer is looked up
            // in the live set before it is used.
            if (m_pEngines->Live().count(pEngine) != 0)
                pEngine->Pump();
        }
    }
    const uint32_t uiNow = Platform::GetTickCount();
    if (m_iAutoAnswerCall >= 0 && uiNow - m_uiAutoAnswerRang >= m_uiAutoAnswerMs) {
        // Answered only while it still rings: the caller may have given up.
        const CCall* pCall = GetKernel().GetCall(m_iAutoAnswerCall);
        if (pCall != nullptr && pCall->GetState() == CCall::stLocalRinging)
            GetKernel().AnswerCall(m_iAutoAnswerCall);
        // Cleared whether or not the call was answered; otherwise PumpWaitMs would go on returning
        // 0 and the owner would never rest.
        m_iAutoAnswerCall = -1;
    }
    if (uiNow - m_uiLastCountTick < kCountIntervalMs)
        return;
    // Counted from now and not from when the line was due, so missed intervals are not made up:
    // due at 2000 but pumped at 2030, the next line comes at 3030 or later.
    m_uiLastCountTick = uiNow;
    if (m_pEngines) {
        for (const CPeerEngine* pEngine : m_pEngines->Live()) {
            if (pEngine->IsStarted())
                m_print(pEngine->Counts());
        }
        return;
    }
    CCallStatistics statistics;
    // Only the second level is printed, rounded to a whole number; -100 remains where the kernel
    // writes no value.
    float afLevels[4] = {-100.0f, -100.0f, -100.0f, -100.0f};
    if (m_iCallId >= 0 && GetKernel().GetCallVoiceStatistics(m_iCallId, statistics)) {
        GetKernel().GetCallSignalLevels(m_iCallId, afLevels);
        // The time is in milliseconds of the steady clock, the clock the stall lines of CPeerAudio
        // use as well, so the two can be set side by side.
        m_print("voice received " + std::to_string(statistics.iPacketsReceived) + " lost "
            + std::to_string(statistics.iPacketsLost) + " late " + std::to_string(statistics.iLatePackets)
            + " jitter " + std::to_string(statistics.iJitterDelay) + " rebuffer "
            + std::to_string(statistics.iRebufferEvents) + " mic " + std::to_string(std::lround(afLevels[1])) + " at "
            + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                    .count()));
    }
}

// Carriage returns go before the newlines are replaced, so "a\r\nb" prints as "a|b" and the record
// stays on one line.
void CPeerCalls::PrintRecord(const IHistoryRecord& record)
{
    CHistoryWriter writer;
    record.Write(writer);
    std::string sText = writer.GetContent();
    std::erase(sText, '\r');
    std::replace(sText.begin(), sText.end(), '\n', '|');
    m_print("record " + sText);
}

} // namespace Zeq::Testing
