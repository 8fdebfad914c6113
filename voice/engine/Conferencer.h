#pragma once
// Several calls on one call-leg transport. The first leg is the main leg and
// uses the transport's own vocoder, jitter buffer and devices; every further
// leg gets an input stream (its own decoding and playout) and an output
// stream (its own encoding of the mix meant for it). Mixing follows the N - 1
// rule: every party hears everybody but itself; sums saturate to 16 bits.
//
// One lock guards the leg table and every stream it reaches: the owner's lock
// given to Init (the framework mutex, which the legs' playout threads also
// take), or a lock of the conferencer's own when none is given. Leg changes
// from the call objects, the mixes on the capture and playout paths and
// WriteLegFrame on the receive path all take it.
#include "platform/RecursiveMutex.h"
#include "voice/engine/ConferenceInputStream.h"
#include "voice/engine/ConferenceLegStatistics.h"
#include "voice/engine/ConferenceOutputStream.h"
#include "voice/engine/FrameAdder.h"
#include "voice/engine/SpeakerBufferMixer.h"

#include "framework/messaging/MemDbsScalarKeys.h"
#include "framework/messaging/MemDbsTable.h"

#include <cstdint>
#include <memory>

namespace VoiceEngine {

struct CConferenceLeg {
    std::unique_ptr<CConferenceInputStream> pInput;
    std::unique_ptr<CConferenceOutputStream> pOutput;
    const int16_t* pCurrentFrame = nullptr;
    CFrameAdder sendMix;
    bool bActive = false;
    bool bMain = false;
    void* pOwner = nullptr;
    int iCodec = 0;
};

class CConferencer : public ISpeakerBufferMixer
{
public:
    // The steps of Add that a test can make fail, as if memory were short.
    enum class EAddStep { None, FrameAdder, InputStream, InputInit, OutputStream, OutputInit };

    CConferencer() = default;
    ~CConferencer() override;
    CConferencer(const CConferencer&) = delete;
    CConferencer& operator=(const CConferencer&) = delete;

    bool Init(Zeq::Platform::CRecursiveMutex* pLock, void* pTransport, CConferenceOutputStream::TSend pfnSend,
        int iSpeakerBufferMs, int iConferenceRate, int iFrameSamples, int iHeaderRoom);
    bool Add(int iCodec, void* pOwner, int& iHandle, bool& bIsMain);
    void Remove(int iHandle, void*& pOwner);
    void MarkActive(int iHandle);
    bool FindMainSuccessor(int& iHandle);
    void PromoteToMain(int iHandle);
    bool GetLegInfo(int iHandle, void*& pOwner, int& iCodec, bool& bIsMain);
    bool ChangeLegCodec(int iHandle, int iCodec);
    void WriteLegFrame(int iHandle, const uint8_t* pPayload, int iPayloadBytes, uint16_t usSequence);
    bool GetLegStatistics(int iHandle, CConferenceLegStatistics& statistics, bool& bIsMain);
    void MixIntoDeviceFrame(int16_t* pFrame, int iBytes, uint64_t uiPosition) override;
    void MixFarEnd(uint64_t uiPosition, int16_t* pFrame);
    void MixMicrophone(int16_t* pMicFrame, const int16_t* pMainFarEndFrame);
    void Clear();

    bool IsInitialised() const { return m_bInitialised; }
    int GetMainHandle() const { return m_iMainHandle; }
    int GetLegCount();
    // For tests.
    void InjectFault(EAddStep eStep) { m_eFault = eStep; }
    CConferenceInputStream* GetInputStream(int iHandle);

private:
    Zeq::Platform::CRecursiveMutex& Lock() { return m_pLock ? *m_pLock : m_ownLock; }
    CConferenceLeg* Find(int iHandle);
    // Calls f for every leg in ascending handle order.
    template<class F> void ForEachLeg(F f);
    static void DeleteLeg(CConferenceLeg* pLeg);
    // A leg that is not the main leg: the spare when there is one, else a
    // new one.
    CConferenceLeg* TakeLeg();
    // A leg out of the table or never in it: kept as the spare when it has
    // both streams and there is none, else deleted.
    void PutAway(CConferenceLeg* pLeg);

    bool m_bInitialised = false;
    Zeq::Platform::CRecursiveMutex* m_pLock = nullptr;
    Zeq::Platform::CRecursiveMutex m_ownLock;
    void* m_pTransport = nullptr;
    int m_iConferenceRate = 0;
    int m_iFrameSamples = 0;
    int m_iSpeakerBufferMs = 0;
    int m_iHeaderRoom = 0;
    int m_iLastHandle = 0;
    int m_iMainHandle = -1;
    CFrameAdder m_mix;
    CConferenceOutputStream::TSend m_pfnSend = nullptr;
    Zeq::Ng::CMemDbsTable<Zeq::Ng::CMemDbsInt, CConferenceLeg*> m_legs {Zeq::Ng::eMemDbsReplace};
    // The streams of the last leg removed, stopped: the next leg added
    // starts on them, so parties coming and going in a conference do not
    // set up a leg's buffers, coders and time-scalers each time.
    std::unique_ptr<CConferenceLeg> m_pSpare;
    EAddStep m_eFault = EAddStep::None;
};

} // namespace VoiceEngine
