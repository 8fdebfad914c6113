/*
 * Decides which call sound plays and on which device, and keeps the mixer holds balanced. Each
 * sound reads the current devices from the host and opens its player before playing. Loops
 * remember their hold in TLoop and give it back when stopped, while start sounds queue theirs in
 * m_startHolds until the end notice arrives. The call-waiting tone is repeated by a host timer
 * that each tick sets again.
 */
#include "ui/app/CallSounds.h"

#include <algorithm>
#include <utility>

#include "framework/core/FrameworkLock.h"
#include "ui/app/CallControl.h"

namespace Zeq::Ng {

using Lock = Synchronization::CFrameworkLock;

namespace {

constexpr Platform::UINT kCallWaitingFirstMs = 5000;
constexpr Platform::UINT kCallWaitingLaterMs = 7500;
constexpr Platform::UINT kCallWaitingLastMs = 10000;

} // namespace

CCallSounds::CCallSounds(ICallKernel& kernel, ICallSoundHost& host)
    : m_kernel(kernel)
    , m_host(host)
{
    // A sound that does not load stays empty; its player then plays nothing.
    m_ringSound.LoadFromResource(kRingSound);
    m_callWaitingSound.LoadFromResource(kCallWaitingSound);
    m_ringbackSound.LoadFromResource(kRingbackSound);
    m_callStartSound.LoadFromResource(kCallStartSound);
    // The fake host in the tests names the players by this order, so a change here must be made
    // there too.
    m_ring.pPlayer = m_host.MakePlayer();
    m_ringback.pPlayer = m_host.MakePlayer();
    m_pCallWaitingPlayer = m_host.MakePlayer();
    m_pCallStartPlayer = m_host.MakePlayer();
    m_pKeyTonePlayer = m_host.MakePlayer();
}

// Everything here goes through m_host, so the host must outlive this object. Start sounds whose
// end notice has not come yet give their holds back here.
CCallSounds::~CCallSounds()
{
    StopRinging();
    StopLoop(m_ringback);
    CallWaitingTone(false);
    for (const int iDevice : m_startHolds)
        m_host.ReleaseMixer(iDevice);
}

bool CCallSounds::Open(ICallSoundPlayer& player, int& iDevice, const std::string& sDevice,
    const Sounds::CWaveSound& sound, bool bNotify)
{
    // Set even when the open fails: Ring passes this number to the speaker trill, which can ring
    // without the ring sound.
    iDevice = m_host.FindPlayoutDevice(sDevice);
    return sound.GetSize() > 0 && player.Open(iDevice, sDevice, sound, bNotify);
}

void CCallSounds::StartLoop(TLoop& loop, int iDevice, const Sounds::CWaveSound& sound)
{
    if (loop.pPlayer->IsPlaying())
        return;
    // A loop that ended by itself, or whose player was opened anew on
    // another device, gives its hold back first.
    if (loop.heldDevice)
        m_host.ReleaseMixer(*std::exchange(loop.heldDevice, std::nullopt));
    // The hold is taken before Play and returned at once if Play fails, so heldDevice is set only
    // for a loop that started.
    m_host.AcquireMixer(iDevice);
    if (loop.pPlayer->Play(sound, kLoopUntilStopped))
        loop.heldDevice = iDevice;
    else
        m_host.ReleaseMixer(iDevice);
}

void CCallSounds::StopLoop(TLoop& loop)
{
    // An empty heldDevice means no loop was started, so a second stop does nothing.
    if (!loop.heldDevice)
        return;
    m_host.ReleaseMixer(*std::exchange(loop.heldDevice, std::nullopt));
    loop.pPlayer->Stop();
}

void CCallSounds::StopRinging()
{
    if (m_bSpeakerRinging) {
        m_bSpeakerRinging = false;
        m_host.SpeakerRinger(false, -1, {});
    }
    StopLoop(m_ring);
}

void CCallSounds::Ring(bool bOn)
{
    const ICallSoundHost::TDevices devices = m_host.GetDevices();
    int iDevice = -1;
    // Opened for on and off alike. A player already open on the same device and format stays as it
    // is, so a running ring goes on.
    const bool bOpen = Open(*m_ring.pPlayer, iDevice, devices.sRing, m_ringSound);
    if (bOn) {
        if (m_kernel.FindConnectedCall() != -1) {
            CallWaitingTone(true);
            return;
        }
        if (bOpen)
            StartLoop(m_ring, iDevice, m_ringSound);
        // The flag keeps a repeated Ring(true) from starting the trill again.
        if (devices.bPcSpeaker && !m_bSpeakerRinging) {
            m_bSpeakerRinging = true;
            m_host.SpeakerRinger(true, iDevice, devices.sRing);
        }
        return;
    }
    // When calls still ring and none is connected, neither branch applies and the ring continues.
    if (m_kernel.CountRingingCalls() == 0) {
        CallWaitingTone(false);
        StopRinging();
    } else if (m_kernel.FindConnectedCall() != -1) {
        StopRinging();
        CallWaitingTone(true);
    }
}

void CCallSounds::CallWaitingTone(bool bOn)
{
    if (!bOn) {
        // Only a tone that is on has a timer to stop, so repeated offs do nothing.
        if (std::exchange(m_bCallWaiting, false))
            m_host.StopTimer(kCallWaitingTimer);
        return;
    }
    m_bCallWaiting = true;
    PlayCallWaitingTone();
    m_uiCallWaitingTicks = 1;
    m_host.StartTimer(kCallWaitingTimer, kCallWaitingFirstMs);
}

void CCallSounds::PlayCallWaitingTone()
{
    int iDevice = -1;
    // Played without a mixer hold, like the key tones.
    if (Open(*m_pCallWaitingPlayer, iDevice, m_host.GetDevices().sPlayout, m_callWaitingSound))
        m_pCallWaitingPlayer->Play(m_callWaitingSound, 1);
}

void CCallSounds::OnCallWaitingTimer()
{
    const Lock lock;
    // The count is 1 after the first tone, so the ticks make it 2 and 3 (7500 ms each), then 4 and
    // more (10000 ms).
    ++m_uiCallWaitingTicks;
    if (m_uiCallWaitingTicks > 3)
        m_host.StartTimer(kCallWaitingTimer, kCallWaitingLastMs);
    else if (m_uiCallWaitingTicks > 1)
        m_host.StartTimer(kCallWaitingTimer, kCallWaitingLaterMs);
    PlayCallWaitingTone();
}

void CCallSounds::Ringback(bool bOn)
{
    int iDevice = -1;
    const bool bOpen = Open(*m_ringback.pPlayer, iDevice, m_host.GetDevices().sPlayout, m_ringbackSound);
    // Records what was asked, not what sounds: it is true even if the open or the play fails.
    m_bRingbackOn = bOn;
    if (!bOn)
        StopLoop(m_ringback);
    else if (bOpen)
        StartLoop(m_ringback, iDevice, m_ringbackSound);
}

void CCallSounds::PlayCallStartSound()
{
    int iDevice = -1;
    if (!Open(*m_pCallStartPlayer, iDevice, m_host.GetDevices().sPlayout, m_callStartSound, true))
        return;
    m_host.AcquireMixer(iDevice);
    // The player's end notice releases the hold; a play that never
    // started sends none.
    if (m_pCallStartPlayer->Play(m_callStartSound, 1))
        m_startHolds.push_back(iDevice);
    else
        m_host.ReleaseMixer(iDevice);
}

void CCallSounds::OnSoundDone(int iDevice)
{
    const Lock lock;
    // Two start sounds on device 0 leave two entries, and each notice removes just one.
    const auto it = std::find(m_startHolds.begin(), m_startHolds.end(), iDevice);
    if (it == m_startHolds.end())
        return;
    m_startHolds.erase(it);
    m_host.ReleaseMixer(iDevice);
}

void CCallSounds::PressDialKey(char cKey)
{
    // A key without a tone is still sent to the connected call; only the local tone is left out.
    if (const int32_t iCallId = m_kernel.FindConnectedCall(); iCallId != -1)
        m_kernel.SendCallDtmf(iCallId, cKey);
    const Sounds::CWaveSound* pTone = m_keyTones.Find(cKey);
    if (pTone == nullptr)
        return;
    int iDevice = 0;
    if (Open(*m_pKeyTonePlayer, iDevice, m_host.GetDevices().sPlayout, *pTone))
        m_pKeyTonePlayer->Play(*pTone, 1);
}

} // namespace Zeq::Ng
