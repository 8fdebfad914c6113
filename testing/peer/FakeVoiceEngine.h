#pragma once
// Tests only: a voice engine that records every call made on it and makes
// numbered frames instead of coding audio. Pump makes one 20 ms frame for
// each 20 ms of the process tick source since Start (drive it with a test
// tick source); each frame has the engine's headroom in front, its number
// as the first four payload bytes and the engine's tag as the fifth. Any
// operation can be told to fail. The factory
// hands out such engines and answers device look-ups from a table.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/calls/CallVoiceEngine.h"
#include "platform/TickSource.h"

namespace Zeq::Ng::Testing {

class CFakeVoiceEngine : public IVoiceEngine
{
public:
    static constexpr uint32_t kFrameMs = 20;
    static constexpr uint32_t kPayloadBytes = 20;

    struct TWritten
    {
        std::vector<uint8_t> payload;
        uint16_t uiSequence;
    };

    // Operations by name ("Init", "Start", "ChangeCodec", "ChangeDevice",
    // "SendDtmfTone") that return false.
    std::set<std::string> failing;
    // Called when Start fails, as a device that did not open.
    std::function<void()> onFailedStart;
    std::vector<std::string> calls;
    std::vector<TWritten> written;
    CCallStatistics statistics;
    std::string sDeviceConfiguration;
    std::string sInitConfiguration;
    float afLevels[4] = {};
    std::vector<float> echoFilter;
    IVoiceEngineOwner* pOwner = nullptr;
    bool bInitialized = false;
    bool bStarted = false;
    uint32_t uiFramesMade = 0;
    // Written after the number in every frame, so a peer can tell whose
    // frames it hears.
    uint8_t uiTag = 0;
    // Of each frame made, from the number on.
    uint32_t uiPayloadBytes = kPayloadBytes;
    // Sees every recorded call too, for a log shared with other fakes.
    std::function<void(const std::string&)> mirror;

    bool Init(const std::string& sGuid, const std::string& sConfiguration, uint32_t uiHeadroom, uint32_t uiReserved,
        uint32_t uiCaptureId, uint32_t uiPlayoutId, IVoiceEngineOwner& owner, bool bWaveOutMixer) override
    {
        Record("Init " + sGuid + " " + std::to_string(uiHeadroom) + " " + std::to_string(uiReserved) + " "
            + std::to_string(uiCaptureId) + " " + std::to_string(uiPlayoutId) + (bWaveOutMixer ? " mixer" : ""));
        sInitConfiguration = sConfiguration;
        pOwner = &owner;
        bInitialized = !Fails("Init");
        return bInitialized;
    }
    bool IsInitialized() const override { return bInitialized; }
    bool Start(uint32_t uiCodec) override
    {
        Record("Start " + std::to_string(uiCodec));
        if (Fails("Start")) {
            if (onFailedStart)
                onFailedStart();
            return false;
        }
        bStarted = true;
        m_uiStartTick = Platform::GetTickCount();
        return true;
    }
    void Stop() override
    {
        Record("Stop");
        bStarted = false;
    }
    bool IsStarted() const override { return bStarted; }
    void WriteFrame(const uint8_t* pPayload, uint32_t uiLength, uint16_t uiSequence) override
    {
        written.push_back({std::vector<uint8_t>(pPayload, pPayload + uiLength), uiSequence});
    }
    bool ChangeCodec(uint32_t uiCodec) override { return Record("ChangeCodec " + std::to_string(uiCodec)); }
    bool ChangeDevice(uint32_t uiCaptureId, uint32_t uiPlayoutId) override
    {
        return Record("ChangeDevice " + std::to_string(uiCaptureId) + " " + std::to_string(uiPlayoutId));
    }
    void Hold() override { Record("Hold"); }
    void Resume() override { Record("Resume"); }
    void MuteMicrophone(bool bOn) override { Record(std::string("MuteMicrophone ") + (bOn ? "1" : "0")); }
    void MuteSpeaker(bool bOn) override { Record(std::string("MuteSpeaker ") + (bOn ? "1" : "0")); }
    void InsertSound(const uint8_t*, uint32_t uiSize, uint32_t uiRate, bool bFlag, uint32_t uiTag) override
    {
        Record("InsertSound " + std::to_string(uiSize) + " " + std::to_string(uiRate) + (bFlag ? " 1 " : " 0 ")
            + std::to_string(uiTag));
    }
    void StopInsertedSound() override { Record("StopInsertedSound"); }
    bool SendDtmfTone(char cDigit) override { return Record(std::string("SendDtmfTone ") + cDigit); }
    void SetReceivedAudioProcessing(bool bOn) override
    {
        Record(std::string("SetReceivedAudioProcessing ") + (bOn ? "1" : "0"));
    }
    void GetStatistics(CCallStatistics& out) override
    {
        Record("GetStatistics");
        out = statistics;
    }
    void GetSignalLevels(float afOut[4]) override
    {
        for (int i = 0; i < 4; ++i)
            afOut[i] = afLevels[i];
    }
    void GetEchoFilter(float* pValues, int32_t iCapacity, int32_t& iCount) override
    {
        iCount = std::min(iCapacity, static_cast<int32_t>(echoFilter.size()));
        std::copy(echoFilter.begin(), echoFilter.begin() + iCount, pValues);
    }
    std::string GetDeviceConfiguration() override { return sDeviceConfiguration; }
    void SetMicSpeakerRecording(bool bOn, const std::string& sFile) override { Recording(bOn, sFile); }
    void SetEcPerformRecording(bool bOn, const std::string& sFile) override { Recording(bOn, sFile); }
    void SetEcStatesRecording(bool bOn, const std::string& sFile) override { Recording(bOn, sFile); }
    void SetEcDtdRecording(bool bOn, const std::string& sFile) override { Recording(bOn, sFile); }

    // The frames due by now go to the owner, numbered from 0.
    void Pump()
    {
        if (!bStarted || pOwner == nullptr)
            return;
        const uint32_t uiDue = (Platform::GetTickCount() - m_uiStartTick) / kFrameMs;
        while (uiFramesMade < uiDue && bStarted) {
            std::vector<uint8_t> frame(kFrameHeadroom + std::max<uint32_t>(uiPayloadBytes, 5));
            const uint32_t uiNumber = uiFramesMade++;
            for (int i = 0; i < 4; ++i)
                frame[kFrameHeadroom + i] = static_cast<uint8_t>(uiNumber >> (24 - 8 * i));
            frame[kFrameHeadroom + 4] = uiTag;
            pOwner->OnEncodedFrame(frame.data(), static_cast<uint32_t>(frame.size()));
        }
    }
    // The calls so far, taken.
    std::vector<std::string> Take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }

private:
    bool Fails(const std::string& sName) const { return failing.count(sName) != 0; }
    bool Record(const std::string& sCall)
    {
        calls.push_back(sCall);
        if (mirror)
            mirror("engine " + sCall);
        const std::string sName = sCall.substr(0, sCall.find(' '));
        return !Fails(sName);
    }
    void Recording(bool bOn, const std::string& sFile) { Record("Recording " + sFile + (bOn ? " 1" : " 0")); }

    uint32_t m_uiStartTick = 0;
};

class CFakeVoiceEngineFactory : public IVoiceEngineFactory
{
public:
    CFakeVoiceEngineFactory() { SetVoiceEngineFactory(this); }
    ~CFakeVoiceEngineFactory() override { SetVoiceEngineFactory(nullptr); }
    CFakeVoiceEngineFactory(const CFakeVoiceEngineFactory&) = delete;
    CFakeVoiceEngineFactory& operator=(const CFakeVoiceEngineFactory&) = delete;

    std::unique_ptr<IVoiceEngine> CreateEngine() override
    {
        auto pEngine = std::make_unique<CFakeVoiceEngine>();
        pEngine->failing = failing;
        pEngine->sDeviceConfiguration = sDeviceConfiguration;
        pEngine->mirror = mirror;
        pEngine->onFailedStart = [this] {
            if (startFailure.uiNumber != 0)
                lastFailure = startFailure;
        };
        pLast = pEngine.get();
        return pEngine;
    }
    // The first device of a kind is its default; an empty table has none.
    int32_t FindAudioDevice(uint32_t uiKind, const std::string& sName) override
    {
        const std::vector<std::string>& names = devices[uiKind];
        if (names.empty())
            return kNoDevice;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == sName)
                return static_cast<int32_t>(i);
        }
        return 0;
    }
    std::string GetAudioDeviceName(uint32_t uiKind, int32_t iId) override
    {
        const std::vector<std::string>& names = devices[uiKind];
        return iId >= 0 && static_cast<size_t>(iId) < names.size() ? names[iId] : std::string();
    }
    TDeviceFailure GetLastDeviceFailure() override { return lastFailure; }

    std::map<uint32_t, std::vector<std::string>> devices {
        {kindCapture, {"Mic A", "Mic B"}}, {kindPlayout, {"Speaker A", "Speaker B"}}};
    std::set<std::string> failing;
    std::string sDeviceConfiguration;
    std::function<void(const std::string&)> mirror;
    // The last device that did not open; a failing Start makes startFailure
    // the last when its number is not 0.
    TDeviceFailure lastFailure;
    TDeviceFailure startFailure;
    // The engine made last; the call owns it.
    CFakeVoiceEngine* pLast = nullptr;
};

} // namespace Zeq::Ng::Testing
