#pragma once
// The conference of calls: established calls joined into one, each call a
// leg of the conference's own voice engine, which mixes what every party
// hears. A call that joins stops its own engine and the conference carries
// its media both ways (its frames still leave through the call's own send
// path); a call that leaves gets its own media back and is held, unless it
// ended. The kernel's one conference lives as long as the process
// (GetCallConference).
//
// Every entry takes the framework lock; the engine's frame callback does too.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "client/calls/CallHost.h"
#include "client/calls/ConferenceEngine.h"

namespace Zeq::Ng {

class CCall;

class CCallConference final : public ICallConferenceLink, private IConferenceEngineOwner
{
public:
    enum EState : int32_t {
        stNull = 0,
        stRunning = 1,
    };
    enum EEvent : int32_t {
        evAddCall = 0,
        evRemoveCall = 1,
        evLocalData = 2,
        evRemoteData = 3,
    };

    // Without an engine the first call to join asks the installed factory
    // for one; without either no call can join.
    explicit CCallConference(std::unique_ptr<IConferenceVoiceEngine> pEngine = nullptr);
    ~CCallConference();
    CCallConference(const CCallConference&) = delete;
    CCallConference& operator=(const CCallConference&) = delete;

    // Adds a call that is connected, ringing or held (states 5 and 8 to
    // 12); any other is left out. Always true.
    bool AddCall(CCall& call) override;
    // The call leaves, gets its own media back and is held automatically.
    void RemoveCall(CCall& call) override;
    // The call leaves without its media restarted (it has ended).
    void DropCall(CCall& call);
    void RemoveCallLeg(CCall& call) override { DropCall(call); }
    void WriteConferenceFrame(int32_t iLeg, const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence) override;

    int32_t GetState() const;
    size_t GetCallCount() const;
    // While running: the conference engine's values; false otherwise.
    bool GetStatistics(CCallStatistics& statistics) override;
    bool GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount) override;
    // Once the engine is initialised.
    bool GetSignalLevels(float afLevels[4]) override;
    bool ChangeDevice(uint32_t uiCaptureId, uint32_t uiPlayoutId) override;
    bool SendDtmfTone(char cDigit) override;

    static const char* GetStateName(int32_t iState);
    static const char* GetEventName(int32_t iEvent);

private:
    struct TEvent
    {
        int32_t iEvent;
        CCall* pCall = nullptr;
        bool bRestoreMedia = false;
        int32_t iLeg = -1;
        uint8_t* pFrame = nullptr;
        const uint8_t* pPayload = nullptr;
        uint32_t uiLength = 0;
        uint16_t uiSequence = 0;
    };
    void HandleEvent(const TEvent& event);
    // A leg for the call; false, nothing changed, when the engine refuses it.
    bool Join(CCall& call);
    void Leave(CCall& call, bool bRestoreMedia);
    void OnConferenceFrame(int32_t iLeg, uint8_t* pFrame, uint32_t uiLength) override;

    std::unique_ptr<IConferenceVoiceEngine> m_pEngine;
    int32_t m_iState = stNull;
    // In the order they joined.
    std::vector<CCall*> m_calls;
    std::map<int32_t, CCall*> m_legs;
};

// Not owned; under the framework lock. The voice engine installs its
// factory at start.
void SetConferenceEngineFactory(IConferenceEngineFactory* pFactory);

// The kernel's conference.
CCallConference& GetCallConference();

} // namespace Zeq::Ng
