/*
 * Joins calls into one conference by turning each join, leave or frame into a TEvent that
 * HandleEvent runs under the framework lock. The first call to join starts the engine and moves
 * the state from stNull to stRunning; the last to leave stops it and moves back. While running,
 * encoded frames from the engine go out through the call found in m_legs, and payloads a call
 * receives go in under its leg number. Calls are held by plain pointer, so a call must leave
 * before it is destroyed.
 */
#include "client/calls/Conference.h"

#include <algorithm>

#include "client/calls/Call.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TraceSuspender.h"
#include "framework/core/ZeqBase.h"

namespace Zeq::Ng {

namespace {

using Lock = Synchronization::CFrameworkLock;

IConferenceEngineFactory* g_pConferenceFactory = nullptr;

bool MayJoin(int32_t iState)
{
    // By the numbers in the header, 5 and 8 to 12 pass, while 6 and 7 between them do not. A held
    // call may thus join, and Join resumes it.
    return iState == CCall::stLocalHeld || (iState >= CCall::stLocalRinging && iState <= CCall::stLocalAndRemoteHeld);
}

} // namespace

void SetConferenceEngineFactory(IConferenceEngineFactory* pFactory)
{
    Lock lock;
    g_pConferenceFactory = pFactory;
}

CCallConference& GetCallConference()
{
    static CCallConference conference;
    return conference;
}

CCallConference::CCallConference(std::unique_ptr<IConferenceVoiceEngine> pEngine)
    : m_pEngine(std::move(pEngine))
{
}

CCallConference::~CCallConference()
{
    Lock lock;
    // Calls still joined lose their link so that they don't point at a destroyed conference; their
    // own media is not restarted here.
    for (CCall* pCall : m_calls)
        pCall->SetConference(nullptr, -1);
    if (m_pEngine && m_pEngine->IsInitialized())
        m_pEngine->Stop();
}

bool CCallConference::AddCall(CCall& call)
{
    Lock lock;
    if (MayJoin(call.GetState()))
        HandleEvent({evAddCall, &call});
    // A call turned away here or refused by the engine gets the same answer, so the caller has to
    // ask IsInConference for the outcome.
    return true;
}

void CCallConference::RemoveCall(CCall& call)
{
    Lock lock;
    HandleEvent({evRemoveCall, &call, true});
}

void CCallConference::DropCall(CCall& call)
{
    Lock lock;
    HandleEvent({evRemoveCall, &call, false});
}

void CCallConference::WriteConferenceFrame(
    int32_t iLeg, const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence)
{
    Lock lock;
    TEvent event {evRemoteData};
    event.iLeg = iLeg;
    event.pPayload = pPayload;
    event.uiLength = uiLength;
    event.uiSequence = uiSequence;
    HandleEvent(event);
}

void CCallConference::OnConferenceFrame(int32_t iLeg, uint8_t* pFrame, uint32_t uiLength)
{
    Lock lock;
    // Every 20 ms for every leg: not worth a trace line each.
    CTraceSuspender suspend;
    // A frame can wait for the lock while its leg is being removed, so a frame for an unknown leg
    // is dropped.
    const auto it = m_legs.find(iLeg);
    if (it == m_legs.end())
        return;
    TEvent event {evLocalData, it->second};
    event.iLeg = iLeg;
    event.pFrame = pFrame;
    event.uiLength = uiLength;
    HandleEvent(event);
}

void CCallConference::HandleEvent(const TEvent& event)
{
    if (event.iEvent == evAddCall || event.iEvent == evRemoveCall) {
        CZeqBase::GetInstance().Trace("Conference: event:%s state:%s call:%d", GetEventName(event.iEvent),
            GetStateName(m_iState), event.pCall->GetCallId());
    }
    if (m_iState == stNull) {
        // Late frames and removals end here, before m_pEngine, which may still be null, is
        // touched.
        if (event.iEvent != evAddCall)
            return;
        CCall& call = *event.pCall;
        // An engine once made is kept and started again for the next conference, so a factory
        // installed later has no effect on it.
        if (!m_pEngine && g_pConferenceFactory != nullptr)
            m_pEngine = g_pConferenceFactory->CreateConferenceEngine();
        if (!m_pEngine
            || !m_pEngine->InitConference(call.GetDeviceConfiguration(), IVoiceEngine::kFrameHeadroom, 0,
                call.GetMicrophoneId(), call.GetSpeakerId(), *this, call.UsesWaveOutMixer()))
            return;
        if (!Join(call)) {
            m_pEngine->Stop();
            return;
        }
        m_iState = stRunning;
        return;
    }
    switch (event.iEvent) {
    case evAddCall:
        if (!event.pCall->IsInConference())
            Join(*event.pCall);
        break;
    case evRemoveCall:
        Leave(*event.pCall, event.bRestoreMedia);
        break;
    case evLocalData:
        // The call's own send path: the VTP voice channel and its cipher
        // for a relayed call on VTP, the P2P engine otherwise.
        event.pCall->SendMediaFrame(event.pFrame, event.uiLength);
        break;
    case evRemoteData:
        m_pEngine->WriteConferenceFrame(event.iLeg, event.pPayload, event.uiLength, event.uiSequence);
        break;
    default:
        break;
    }
}

bool CCallConference::Join(CCall& call)
{
    int32_t iLeg = -1;
    // The one step that can refuse comes first, so a refusal leaves the call and its own engine
    // untouched.
    if (!m_pEngine->AddConferenceLeg(call.GetCodec(), iLeg))
        return false;
    m_legs[iLeg] = &call;
    call.SetLocalHold(false, false);
    call.StopMedia();
    m_pEngine->RefreshConferenceLeg(iLeg);
    m_calls.push_back(&call);
    call.SetConference(this, iLeg);
    for (CCall* pCall : m_calls)
        pCall->SetLocalHold(false, false);
    return true;
}

void CCallConference::Leave(CCall& call, bool bRestoreMedia)
{
    const auto it = std::find(m_calls.begin(), m_calls.end(), &call);
    if (it != m_calls.end()) {
        const int32_t iLeg = call.GetConferenceLeg();
        m_legs.erase(iLeg);
        m_pEngine->RemoveConferenceLeg(iLeg);
        // Cleared before the media and hold steps, so that these act on the call alone: holding a
        // call that is still linked makes it leave the conference, which would lead back here.
        call.SetConference(nullptr, -1);
        m_calls.erase(it);
        if (bRestoreMedia) {
            call.StartMedia();
            call.SetLocalHold(true, true);
        }
    }
    // Removing a call that never joined changes nothing, as stRunning implies at least one entry
    // in m_calls.
    if (m_calls.empty()) {
        m_pEngine->Stop();
        m_iState = stNull;
    }
}

int32_t CCallConference::GetState() const
{
    Lock lock;
    return m_iState;
}

size_t CCallConference::GetCallCount() const
{
    Lock lock;
    return m_calls.size();
}

bool CCallConference::GetStatistics(CCallStatistics& statistics)
{
    Lock lock;
    // stRunning is set only after InitConference has succeeded, so m_pEngine needs no null check.
    if (m_iState != stRunning)
        return false;
    m_pEngine->GetStatistics(statistics);
    return true;
}

bool CCallConference::GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount)
{
    Lock lock;
    if (m_iState != stRunning)
        return false;
    m_pEngine->GetEchoFilter(pValues, iCapacity, iCount);
    return true;
}

bool CCallConference::GetSignalLevels(float afLevels[4])
{
    Lock lock;
    if (!m_pEngine || !m_pEngine->IsInitialized())
        return false;
    m_pEngine->GetSignalLevels(afLevels);
    return true;
}

bool CCallConference::ChangeDevice(uint32_t uiCaptureId, uint32_t uiPlayoutId)
{
    Lock lock;
    return m_iState == stRunning && m_pEngine->ChangeDevice(uiCaptureId, uiPlayoutId);
}

bool CCallConference::SendDtmfTone(char cDigit)
{
    Lock lock;
    return m_iState == stRunning && m_pEngine->SendDtmfTone(cDigit);
}

const char* CCallConference::GetStateName(int32_t iState)
{
    switch (iState) {
    case stNull:
        return "NULL";
    case stRunning:
        return "RUNNING";
    default:
        return "UNKNOWN";
    }
}

const char* CCallConference::GetEventName(int32_t iEvent)
{
    static constexpr const char* kNames[] = {"ADDCALL", "REMOVECALL", "LOCALDATA", "REMOTEDATA"};
    // Indexed by EEvent, 0 to 3: a new event needs its name at the matching place and a higher
    // bound.
    return iEvent >= 0 && iEvent < 4 ? kNames[iEvent] : "UNKNOWN";
}

} // namespace Zeq::Ng
