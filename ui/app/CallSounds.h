#pragma once
// The sounds the main window plays around calls: the ring of an incoming
// call (with the speaker trill when asked for), the call-waiting tone in its
// place while another call is connected, the ringback while an outgoing call
// rings at the other side, and a short sound when a call starts. The ring
// and the ringback loop until stopped. A looping sound and the start sound
// hold their device's wave-out mixer while they play, so the calls' audio
// and these share the device; every acquire is paired with one release,
// also when a player fails. The players, devices, mixers and timers are
// reached through ICallSoundHost, so tests run it on fakes. UI thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/sounds/WaveSound.h"
#include "platform/ui/UiTypes.h"
#include "ui/app/KeyTones.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

class ICallKernel;

// One sound on one wave-out device at a time.
class ICallSoundPlayer
{
public:
    virtual ~ICallSoundPlayer() = default;
    // In the sound's format; a player open on the same device and format
    // stays as it is. With bNotify the window hears of the end of each play
    // (CCallSounds::kSoundDoneMsg with the device's number).
    virtual bool Open(int iDevice, const std::string& sDevice, const Sounds::CWaveSound& sound, bool bNotify) = 0;
    virtual bool Play(const Sounds::CWaveSound& sound, uint32_t uiLoops) = 0;
    virtual bool IsPlaying() = 0;
    virtual void Stop() = 0;
};

class ICallSoundHost
{
public:
    virtual ~ICallSoundHost() = default;

    struct TDevices
    {
        std::string sRing; // where incoming calls ring
        std::string sPlayout; // every other sound: the speaker-phone's or the normal one
        bool bPcSpeaker = false; // the trill rings as well
    };
    virtual TDevices GetDevices() = 0;
    // The wave-out device of that name; the first device when none has it.
    virtual int FindPlayoutDevice(const std::string& sName) = 0;
    virtual std::unique_ptr<ICallSoundPlayer> MakePlayer() = 0;
    virtual void AcquireMixer(int iDevice) = 0;
    virtual void ReleaseMixer(int iDevice) = 0;
    virtual void SpeakerRinger(bool bOn, int iDevice, const std::string& sDevice) = 0;
    virtual void StartTimer(Platform::UINT_PTR uiId, Platform::UINT uiElapseMs) = 0;
    virtual void StopTimer(Platform::UINT_PTR uiId) = 0;
};

class CCallSounds
{
public:
    // The repeats of the call-waiting tone.
    static constexpr Platform::UINT_PTR kCallWaitingTimer = 32;
    // The start sound has played; wParam the device's number.
    static constexpr Platform::UINT kSoundDoneMsg = Platform::WM_APP + 16;
    // Loops of the ring and the ringback: they play until stopped.
    static constexpr uint32_t kLoopUntilStopped = 10000;
    // The built-in sounds.
    static constexpr int kRingSound = 185;
    static constexpr int kCallWaitingSound = 836;
    static constexpr int kRingbackSound = 180;
    static constexpr int kCallStartSound = 832;

    CCallSounds(ICallKernel& kernel, ICallSoundHost& host);
    ~CCallSounds();
    CCallSounds(const CCallSounds&) = delete;
    CCallSounds& operator=(const CCallSounds&) = delete;

    // On: the ring, or the call-waiting tone while a call is connected. Off:
    // everything stops once no call rings; while calls still ring and one
    // is connected the call-waiting tone takes the ring's place.
    void Ring(bool bOn);
    // On plays the tone now and again on timer ticks; off stops the timer.
    void CallWaitingTone(bool bOn);
    void Ringback(bool bOn);
    bool IsRingbackOn() const { return m_bRingbackOn; }
    void PlayCallStartSound();
    // kSoundDoneMsg: the start sound's hold of the device goes.
    void OnSoundDone(int iDevice);
    // kCallWaitingTimer: the tone again, at longer intervals after the
    // first few.
    void OnCallWaitingTimer();
    // A dial key: sent into the connected call, if any, and its tone played
    // once on the playout device.
    void PressDialKey(char cKey);

private:
    // A sound looping on one player, and the device whose mixer it holds.
    struct TLoop
    {
        std::unique_ptr<ICallSoundPlayer> pPlayer;
        std::optional<int> heldDevice;
    };

    bool Open(ICallSoundPlayer& player, int& iDevice, const std::string& sDevice, const Sounds::CWaveSound& sound,
        bool bNotify = false);
    void StartLoop(TLoop& loop, int iDevice, const Sounds::CWaveSound& sound);
    void StopLoop(TLoop& loop);
    void StopRinging();
    void PlayCallWaitingTone();

    ICallKernel& m_kernel;
    ICallSoundHost& m_host;
    Sounds::CWaveSound m_ringSound;
    Sounds::CWaveSound m_callWaitingSound;
    Sounds::CWaveSound m_ringbackSound;
    Sounds::CWaveSound m_callStartSound;
    TLoop m_ring;
    TLoop m_ringback;
    std::unique_ptr<ICallSoundPlayer> m_pCallWaitingPlayer;
    std::unique_ptr<ICallSoundPlayer> m_pCallStartPlayer;
    CKeyTones m_keyTones;
    std::unique_ptr<ICallSoundPlayer> m_pKeyTonePlayer;
    // Devices whose mixer the start sound holds, one entry per hold.
    std::vector<int> m_startHolds;
    bool m_bSpeakerRinging = false;
    bool m_bRingbackOn = false;
    bool m_bCallWaiting = false;
    uint32_t m_uiCallWaitingTicks = 0;
};

} // namespace Zeq::Ng
