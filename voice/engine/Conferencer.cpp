/*
 * Keeps the legs of a conference and mixes their audio. The main leg has no streams here: its
 * sound comes and goes in the frames passed to the mixes, while a further leg owns an input and an
 * output stream. MixFarEnd adds the further legs to the main leg's far end and remembers each
 * one's frame; MixMicrophone then builds every leg's send mix from those, so it must follow
 * MixFarEnd for the same stretch of audio. The public operations take the lock, which is recursive
 * and shared with the input streams.
 */
#include "voice/engine/Conferencer.h"

#include "voice/engine/base/VoiceTrace.h"

#include <limits>
#include <new>

namespace VoiceEngine {

// The map holds plain pointers, so the records have to be deleted by hand.
CConferencer::~CConferencer()
{
    Clear();
}

// Walks by key from the lowest int, for as many steps as there were legs at the start. No record
// is touched again after f has seen it, which is why Clear may delete it there, but f must not add
// or remove map entries.
template<class F> void CConferencer::ForEachLeg(F f)
{
    int32_t iKey = std::numeric_limits<int32_t>::min();
    CConferenceLeg* pLeg = nullptr;
    for (int i = m_legs.GetCount(); i > 0; --i) {
        if (m_legs.GetNext(iKey, pLeg) && pLeg)
            f(iKey, *pLeg);
    }
}

CConferenceLeg* CConferencer::Find(int iHandle)
{
    CConferenceLeg* pLeg = nullptr;
    return m_legs.Get(iHandle, pLeg) ? pLeg : nullptr;
}

void CConferencer::DeleteLeg(CConferenceLeg* pLeg)
{
    // The streams stop their threads before the record goes.
    delete pLeg;
}

// Hands out the spare record if there is one, with its streams and buffers, and clears what the
// last leg left in it. Owner and codec are set by Add. The result is null if no memory is left.
CConferenceLeg* CConferencer::TakeLeg()
{
    if (!m_pSpare)
        return new (std::nothrow) CConferenceLeg;
    CConferenceLeg* pLeg = m_pSpare.release();
    pLeg->pCurrentFrame = nullptr;
    pLeg->bActive = false;
    pLeg->bMain = false;
    return pLeg;
}

// Keeps at most one removed leg for the next Add, and that one needs both streams. Main legs,
// half-built ones and any further leg are deleted.
void CConferencer::PutAway(CConferenceLeg* pLeg)
{
    if (pLeg->bMain || !pLeg->pInput || !pLeg->pOutput || m_pSpare) {
        DeleteLeg(pLeg);
        return;
    }
    pLeg->pInput->Stop();
    pLeg->pOutput->Stop();
    pLeg->pOwner = nullptr;
    m_pSpare.reset(pLeg);
}

bool CConferencer::Init(Zeq::Platform::CRecursiveMutex* pLock, void* pTransport,
    CConferenceOutputStream::TSend pfnSend, int iSpeakerBufferMs, int iConferenceRate, int iFrameSamples,
    int iHeaderRoom)
{
    Clear();
    // Holds the old lock while m_pLock is replaced, then takes the new one too, so users of either
    // lock are kept out while the settings change. If both are the same lock, it is simply entered
    // twice.
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    m_pLock = pLock;
    Zeq::Platform::CRecursiveMutexGuard guardNew(Lock());
    m_pTransport = pTransport;
    m_pfnSend = pfnSend;
    m_iSpeakerBufferMs = iSpeakerBufferMs;
    m_iConferenceRate = iConferenceRate;
    m_iFrameSamples = iFrameSamples;
    m_iHeaderRoom = iHeaderRoom;
    m_iLastHandle = 0;
    m_iMainHandle = -1;
    m_bInitialised = m_mix.Allocate(iFrameSamples);
    return m_bInitialised;
}

bool CConferencer::Add(int iCodec, void* pOwner, int& iHandle, bool& bIsMain)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    // Counted up even if the add fails later, so a handle is not given out twice until Init starts
    // again at 0. If adding leg 2 fails, the next one becomes 3.
    ++m_iLastHandle;
    // A main leg needs no streams, so it gets a new record and the spare stays for a leg that can
    // use it.
    auto* pLeg = m_iMainHandle == -1 ? new (std::nothrow) CConferenceLeg : TakeLeg();
    if (!pLeg)
        return false;
    pLeg->pOwner = pOwner;
    pLeg->iCodec = iCodec;

    // Whichever leg arrives while there is no main leg becomes the main one, not just the first of
    // the conference.
    if (m_iMainHandle == -1) {
        pLeg->bMain = true;
        iHandle = m_iLastHandle;
        m_iMainHandle = iHandle;
        bIsMain = true;
        m_legs.Insert(iHandle, pLeg);
        return true;
    }
    bIsMain = false;
    // m_eFault makes a chosen step fail as if it had run out of memory. Each failure below puts
    // the record away and leaves iHandle unset.
    if (m_eFault == EAddStep::FrameAdder || !pLeg->sendMix.Allocate(m_iFrameSamples)) {
        Trace::Message("CConferencer::Add - Can not init frame adder");
        PutAway(pLeg);
        return false;
    }
    if (m_eFault == EAddStep::InputStream)
        pLeg->pInput.reset();
    else if (!pLeg->pInput)
        pLeg->pInput.reset(new (std::nothrow) CConferenceInputStream);
    if (!pLeg->pInput) {
        Trace::Message("CConferencer::Add - Can not create conference input stream, probably not enough memory");
        PutAway(pLeg);
        return false;
    }
    if (m_eFault == EAddStep::InputInit
        || !pLeg->pInput->Init(m_pLock ? m_pLock : &m_ownLock, iCodec, m_iConferenceRate, m_iSpeakerBufferMs,
            m_iHeaderRoom)) {
        PutAway(pLeg);
        return false;
    }
    if (m_eFault == EAddStep::OutputStream)
        pLeg->pOutput.reset();
    else if (!pLeg->pOutput)
        pLeg->pOutput.reset(new (std::nothrow) CConferenceOutputStream);
    if (!pLeg->pOutput) {
        Trace::Message("CConferencer::Add - Can not create conference output stream, probably not enough memory");
        PutAway(pLeg);
        return false;
    }
    if (m_eFault == EAddStep::OutputInit
        || !pLeg->pOutput->Init(m_pTransport, pOwner, m_pfnSend, iCodec, m_iLastHandle, m_iConferenceRate,
            m_iHeaderRoom)) {
        PutAway(pLeg);
        return false;
    }
    iHandle = m_iLastHandle;
    // Entered last, once both streams work. The mixes rely on this: a leg in the map that is not
    // the main one has its streams, so they are used without a null check.
    m_legs.Insert(iHandle, pLeg);
    return true;
}

void CConferencer::Remove(int iHandle, void*& pOwner)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    CConferenceLeg* pLeg = Find(iHandle);
    if (!pLeg)
        return;
    // Read before PutAway, which clears it or deletes the record. An unknown handle leaves pOwner
    // untouched.
    pOwner = pLeg->pOwner;
    if (pLeg->bMain)
        m_iMainHandle = -1;
    m_legs.Delete(iHandle);
    PutAway(pLeg);
}

// Until this is called the leg's send mix is not encoded and the leg cannot become the main one;
// its own audio is mixed in regardless.
void CConferencer::MarkActive(int iHandle)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    if (CConferenceLeg* pLeg = Find(iHandle))
        pLeg->bActive = true;
}

bool CConferencer::FindMainSuccessor(int& iHandle)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    bool bFound = false;
    ForEachLeg([&](int iKey, CConferenceLeg& leg) {
        // The walk cannot be left early, so bFound keeps the first match from being overwritten.
        if (!bFound && !leg.bMain && leg.bActive) {
            iHandle = iKey;
            bFound = true;
        }
    });
    return bFound;
}

// Gives up the leg's streams, since a main leg's audio passes through the frames of the mixes. The
// former main leg should be removed first: its bMain flag is not cleared here.
void CConferencer::PromoteToMain(int iHandle)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    CConferenceLeg* pLeg = Find(iHandle);
    if (!pLeg)
        return;
    pLeg->bMain = true;
    pLeg->pInput.reset();
    pLeg->pOutput.reset();
    pLeg->sendMix.Release();
    // The pointer came from the input stream that has just been destroyed.
    pLeg->pCurrentFrame = nullptr;
    m_iMainHandle = iHandle;
}

bool CConferencer::GetLegInfo(int iHandle, void*& pOwner, int& iCodec, bool& bIsMain)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    CConferenceLeg* pLeg = Find(iHandle);
    if (!pLeg)
        return false;
    pOwner = pLeg->pOwner;
    iCodec = pLeg->iCodec;
    bIsMain = pLeg->bMain;
    return true;
}

// False for an unknown handle and for the main leg, which has no streams to change. True says that
// the leg was found, not that its vocoder took the codec.
bool CConferencer::ChangeLegCodec(int iHandle, int iCodec)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    CConferenceLeg* pLeg = Find(iHandle);
    if (!pLeg || pLeg->bMain)
        return false;
    pLeg->iCodec = iCodec;
    pLeg->pInput->ChangeCodec(iCodec);
    pLeg->pOutput->ChangeCodec(iCodec);
    return true;
}

void CConferencer::WriteLegFrame(int iHandle, const uint8_t* pPayload, int iPayloadBytes, uint16_t usSequence)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    CConferenceLeg* pLeg = Find(iHandle);
    if (pLeg && !pLeg->bMain)
        pLeg->pInput->WriteFrame(pPayload, iPayloadBytes, usSequence);
}

bool CConferencer::GetLegStatistics(int iHandle, CConferenceLegStatistics& statistics, bool& bIsMain)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    CConferenceLeg* pLeg = Find(iHandle);
    if (!pLeg)
        return false;
    bIsMain = pLeg->bMain;
    // For the main leg the result is false but bIsMain is true, which tells it from an unknown
    // handle, where bIsMain is not written.
    if (pLeg->bMain)
        return false;
    pLeg->pInput->GetStatistics(statistics);
    return true;
}

void CConferencer::MixIntoDeviceFrame(int16_t* pFrame, int iBytes, uint64_t uiPosition)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    const int iSamples = iBytes / 2;
    if (m_legs.GetCount() == 0 || !pFrame || iSamples <= 0 || !m_mix.Grow(iSamples))
        return;
    m_mix.Set(pFrame, iSamples);
    ForEachLeg([&](int, CConferenceLeg& leg) {
        int16_t* pLegFrame = nullptr;
        // The size is built again from whole samples, so an odd last byte is left out: 641 bytes
        // become 320 samples and 640 bytes. A leg without a frame at this position adds nothing.
        if (!leg.bMain && leg.pInput->TakeDeviceFrame(pLegFrame, 2 * iSamples, uiPosition))
            m_mix.Add(pLegFrame);
    });
    std::copy(m_mix.Data(), m_mix.Data() + iSamples, pFrame);
}

void CConferencer::MixFarEnd(uint64_t uiPosition, int16_t* pFrame)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    if (m_legs.GetCount() == 0 || !pFrame || !m_bInitialised)
        return;
    m_mix.Set(pFrame, m_iFrameSamples);
    ForEachLeg([&](int, CConferenceLeg& leg) {
        if (leg.bMain)
            return;
        // Kept for MixMicrophone, and null if the leg has nothing at this position, so an old
        // frame is not mixed again.
        leg.pCurrentFrame = leg.pInput->GetFrameAt(uiPosition);
        if (leg.pCurrentFrame)
            m_mix.Add(leg.pCurrentFrame);
    });
    std::copy(m_mix.Data(), m_mix.Data() + m_iFrameSamples, pFrame);
}

// With main leg 1 and further legs 2 and 3, leg 2 is sent microphone + 1 + 3 and leg 3 microphone
// + 1 + 2. The frame itself ends as microphone + 2 + 3, which is the mix for leg 1.
void CConferencer::MixMicrophone(int16_t* pMicFrame, const int16_t* pMainFarEndFrame)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    if (!pMicFrame || !m_bInitialised)
        return;
    m_mix.Set(pMicFrame, m_iFrameSamples);
    ForEachLeg([&](int iHandle, CConferenceLeg& leg) {
        if (leg.bMain)
            return;
        leg.sendMix.Set(pMicFrame, m_iFrameSamples);
        if (pMainFarEndFrame)
            leg.sendMix.Add(pMainFarEndFrame);
        ForEachLeg([&](int iOther, CConferenceLeg& other) {
            // Leaves out the leg's own voice, which it would hear as an echo, and the main leg,
            // which was added above.
            if (iOther != iHandle && !other.bMain && other.pCurrentFrame)
                leg.sendMix.Add(other.pCurrentFrame);
        });
        if (leg.bActive)
            leg.pOutput->Process(leg.sendMix.Data());
        if (leg.pCurrentFrame)
            m_mix.Add(leg.pCurrentFrame);
    });
    // Written back after the walk, because every send mix starts from the untouched microphone
    // frame.
    std::copy(m_mix.Data(), m_mix.Data() + m_iFrameSamples, pMicFrame);
}

void CConferencer::Clear()
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    // The map still holds the deleted pointers until the next line empties it; the lock keeps
    // others from seeing them.
    ForEachLeg([](int, CConferenceLeg& leg) { DeleteLeg(&leg); });
    m_legs.Clear();
    m_pSpare.reset();
    m_mix.Release();
    m_iMainHandle = -1;
    m_bInitialised = false;
}

int CConferencer::GetLegCount()
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    return m_legs.GetCount();
}

// Null for the main leg as well as for an unknown handle. The lock ends with the call, so the
// pointer is good just while the leg is neither removed nor promoted.
CConferenceInputStream* CConferencer::GetInputStream(int iHandle)
{
    Zeq::Platform::CRecursiveMutexGuard guard(Lock());
    CConferenceLeg* pLeg = Find(iHandle);
    return pLeg ? pLeg->pInput.get() : nullptr;
}

} // namespace VoiceEngine
