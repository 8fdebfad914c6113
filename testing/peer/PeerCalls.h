#pragma once
// The headless peer's calls, as the main window keeps them: an incoming
// call of the kind its set-up names is started on msgINBOUND_CALL, calls
// and click-to-calls are deleted through the kernel when they report their
// cleanup, and their history records are printed. Calls run on the voice
// engines of the factory given, on the devices named, and once a second the
// current call's voice statistics are printed; without one on fake engines
// whose frames carry the peer's tag and a counter, and once a second each
// running fake engine's frame counts are printed.
//
// Runs on the window's thread, which also pumps the engines.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/winmsg/WindowMessages.h"
#include "testing/peer/PeerAudio.h"

namespace Zeq::Ng {
class CCall;
class IHistoryRecord;
class IVoiceEngineFactory;
}

namespace Zeq::Testing {

class CPeerEngineFactory;

class CPeerCalls
{
public:
    using TPrint = std::function<void(const std::string& sLine)>;
    static constexpr Platform::UINT kCallMsg = Platform::WM_APP + 6;
    static constexpr Platform::UINT kClick2CallMsg = Platform::WM_APP + 18;
    // The cleanup delay of a hang-up by the user.
    static constexpr uint32_t kHangupCleanupMs = 3000;

    struct TDevices
    {
        std::string sMicrophone = CPeerAudio::kMicrophone;
        std::string sSpeaker = CPeerAudio::kSpeaker;
        // In-memory devices whose input is spoken from each call's answer.
        CPeerAudio* pAudio = nullptr;
    };

    // pEngines (nullptr: fake engines), when given, outlives the calls.
    CPeerCalls(Platform::HWND hWnd, Platform::UINT uiKernelMsg, uint8_t uiTag, TPrint print,
        Ng::IVoiceEngineFactory* pEngines, TDevices devices);
    ~CPeerCalls();
    CPeerCalls(const CPeerCalls&) = delete;
    CPeerCalls& operator=(const CPeerCalls&) = delete;

    // Every message of the window, after it was printed.
    void OnMessage(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        const Platform::TPayload* pPayload);
    // "call <number>", "p2pcall <user>", "answer", "answer auto|manual"
    // (every call that rings is answered at once, or not), "answer auto
    // <seconds>" (after ringing that long, 0 to 60), "hangup", "hold",
    // "resume", "dtmf <digit>", "c2c <a> <b>", "nat" (prints "nat <method>
    // <public address> <port>"); false for any other command.
    bool Command(const std::vector<std::string>& words);
    // The fake engines' due frames; once a second their counts, or
    // "voice received <n> lost <n> late <n> jitter <ms> rebuffer <n> mic
    // <dB> at <ms>" of the current call on real engines (mic: the
    // microphone's highest energy since the line before; at: the steady
    // clock when the counts were read).
    void Pump();
    // How long the owner may wait before Pump has work again: a fake
    // engine's next frame, or the next count line.
    uint32_t PumpWaitMs() const;

private:
    // A call of the kernel's host that reports to the window.
    std::unique_ptr<Ng::CCall> NewCall() const;
    void StartIncoming(const Platform::TPayload* pPayload);
    // "record " and the record's lines joined by '|'.
    void PrintRecord(const Ng::IHistoryRecord& record);

    Platform::HWND m_hWnd;
    Platform::UINT m_uiKernelMsg;
    TPrint m_print;
    std::unique_ptr<CPeerEngineFactory> m_pEngines;
    Ng::IVoiceEngineFactory* m_pRealEngines;
    TDevices m_devices;
    // The call the commands act on: the last one the window heard of.
    int32_t m_iCallId = -1;
    bool m_bAutoAnswer = false;
    // How long an automatic answer waits, and the call it waits for with
    // the tick it rang at (id -1: none).
    uint32_t m_uiAutoAnswerMs = 0;
    int32_t m_iAutoAnswerCall = -1;
    uint32_t m_uiAutoAnswerRang = 0;
    uint32_t m_uiLastCountTick = 0;
};

} // namespace Zeq::Testing
