/*
 * Drives CCallSounds against a fake host and a fake kernel. Each request to a player or to the
 * host's mixers, timers and trill is written to one log, so the tests check the order across them
 * as well as the calls themselves. Done() hands the log over and empties it, so each expectation
 * covers only the steps since the one before. Mixer holds are counted beside the log and must come
 * back to zero.
 */
#include <gtest/gtest.h>

#include "resources/ClientResources.h"
#include "ui/app/CallControlTesting.h"
#include "ui/app/CallSounds.h"

namespace Zeq::Ng {
namespace {

// Players named by the order the sounds make them; everything they and the
// host are asked goes into one log. Mixer holds are counted per device.
class CFakeSoundHost : public ICallSoundHost
{
public:
    class CPlayer : public ICallSoundPlayer
    {
    public:
        CPlayer(CFakeSoundHost& host, std::string sName)
            : m_host(host)
            , m_sName(std::move(sName))
        {
        }
        bool Open(int iDevice, const std::string&, const Sounds::CWaveSound&, bool bNotify) override
        {
            m_host.log.push_back("open " + m_sName + " " + std::to_string(iDevice) + (bNotify ? " notify" : ""));
            return !m_host.bFailOpen;
        }
        bool Play(const Sounds::CWaveSound&, uint32_t uiLoops) override
        {
            m_host.log.push_back("play " + m_sName + " " + std::to_string(uiLoops));
            // Only a loop counts as playing. A single play is over at once, so IsPlaying stays
            // false after it.
            bPlaying = !m_host.bFailPlay && uiLoops > 1;
            return !m_host.bFailPlay;
        }
        bool IsPlaying() override { return bPlaying; }
        void Stop() override
        {
            m_host.log.push_back("stop " + m_sName);
            bPlaying = false;
        }
        bool bPlaying = false;

    private:
        CFakeSoundHost& m_host;
        std::string m_sName;
    };

    TDevices GetDevices() override { return devices; }
    // "Ringer" is device 1 and any other name device 0, so the log shows whether a sound went to
    // the ring device or to the playout.
    int FindPlayoutDevice(const std::string& sName) override { return sName == "Ringer" ? 1 : 0; }
    std::unique_ptr<ICallSoundPlayer> MakePlayer() override
    {
        static const char* const names[] = {"ring", "ringback", "waiting", "start", "key"};
        // Must match the order in which the CCallSounds constructor asks for its players.
        auto pPlayer = std::make_unique<CPlayer>(*this, names[players.size() % 5]);
        // The pointers are borrowed: CCallSounds owns the players, so they are valid only while it
        // lives.
        players.push_back(pPlayer.get());
        return pPlayer;
    }
    void AcquireMixer(int iDevice) override
    {
        ++holds[iDevice];
        log.push_back("acquire " + std::to_string(iDevice));
    }
    void ReleaseMixer(int iDevice) override
    {
        --holds[iDevice];
        // Checked per device at each release, because the sum in Holds() could hide a mix-up: 1 on
        // one device and -1 on another add up to 0.
        EXPECT_GE(holds[iDevice], 0) << "released without a hold on " << iDevice;
        log.push_back("release " + std::to_string(iDevice));
    }
    void SpeakerRinger(bool bOn, int, const std::string&) override
    {
        log.push_back(bOn ? "speaker on" : "speaker off");
    }
    void StartTimer(Platform::UINT_PTR uiId, Platform::UINT uiElapseMs) override
    {
        log.push_back("timer " + std::to_string(uiId) + " " + std::to_string(uiElapseMs));
    }
    void StopTimer(Platform::UINT_PTR uiId) override { log.push_back("kill " + std::to_string(uiId)); }

    int Holds() const
    {
        int iHolds = 0;
        for (const auto& [iDevice, iCount] : holds)
            iHolds += iCount;
        return iHolds;
    }

    TDevices devices {"Ringer", "Speakers", false};
    std::vector<std::string> log;
    std::vector<CPlayer*> players;
    std::map<int, int> holds;
    bool bFailOpen = false;
    bool bFailPlay = false;
};

class CallSoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the construction, which loads the sounds. With an empty sound
        // CCallSounds::Open fails before it asks the player, and no "open" would be logged.
        Resources::InstallClientResources();
        pSounds = std::make_unique<CCallSounds>(kernel, host);
    }
    // What was done since the last look.
    std::vector<std::string> Done() { return std::exchange(host.log, {}); }
    void Ringing(int32_t iCallId, bool bConnectedToo)
    {
        kernel.calls[iCallId] = TFakeCall {.iRingingDirection = 1, .iDirection = 1};
        if (bConnectedToo)
            kernel.calls[iCallId + 1] = TFakeCall {.bConnected = true};
    }

    std::vector<std::string> kernelLog;
    CFakeCallKernel kernel {kernelLog};
    CFakeSoundHost host;
    // Declared last and so destroyed first, while the host and the kernel its destructor and
    // methods use still exist.
    std::unique_ptr<CCallSounds> pSounds;
};

TEST_F(CallSoundsTest, AnIncomingCallRingsAloneAndGivesTheCallWaitingToneBesideAConnectedCall)
{
    Ringing(1, false);
    pSounds->Ring(true);
    EXPECT_EQ(Done(), (std::vector<std::string> {"open ring 1", "acquire 1", "play ring 10000"}));
    // The second call rings while the first is connected: the tone, not the ring.
    kernel.calls[1].iRingingDirection = 0;
    kernel.calls[1].bConnected = true;
    // The answered call no longer rings, so the count is 0 and the ring stops. No tone was on,
    // hence no "kill 32".
    pSounds->Ring(false);
    EXPECT_EQ(Done(), (std::vector<std::string> {"open ring 1", "release 1", "stop ring"}));
    Ringing(5, false);
    pSounds->Ring(true);
    // The ring's player is opened before the check for a connected call, so "open ring 1" appears,
    // but with no acquire or play.
    EXPECT_EQ(Done(), (std::vector<std::string> {"open ring 1", "open waiting 0", "play waiting 1", "timer 32 5000"}));

    // The tone repeats at longer intervals after the first few.
    for (int i = 0; i < 4; ++i)
        pSounds->OnCallWaitingTimer();
    // Four ticks take the count from 1 to 5: 2 and 3 give 7500, 4 and 5 give 10000. The timer is
    // set before the tone is opened.
    EXPECT_EQ(Done(), (std::vector<std::string> {"timer 32 7500", "open waiting 0", "play waiting 1",
                          "timer 32 7500", "open waiting 0", "play waiting 1", "timer 32 10000", "open waiting 0",
                          "play waiting 1", "timer 32 10000", "open waiting 0", "play waiting 1"}));

    // The connected call ends while the other still rings: the ring takes over.
    kernel.calls.erase(1);
    // Ring(true) does not end the tone by itself when no call is connected, so it is turned off
    // first.
    pSounds->CallWaitingTone(false);
    pSounds->Ring(true);
    EXPECT_EQ(Done(), (std::vector<std::string> {"kill 32", "open ring 1", "acquire 1", "play ring 10000"}));
    // Still ringing, nothing connected: the ring goes on.
    pSounds->Ring(false);
    // One call rings and none is connected, so Ring(false) only opens the player and leaves the
    // loop and its hold alone.
    EXPECT_EQ(Done(), (std::vector<std::string> {"open ring 1"}));
    kernel.calls.erase(5);
    pSounds->Ring(false);
    EXPECT_EQ(Done(), (std::vector<std::string> {"open ring 1", "release 1", "stop ring"}));
    EXPECT_EQ(host.Holds(), 0);
}

TEST_F(CallSoundsTest, ThePcSpeakerTrillRingsAndStopsWithTheRing)
{
    host.devices.bPcSpeaker = true;
    Ringing(1, false);
    pSounds->Ring(true);
    // The second start finds the loop playing and the trill on, so it adds just one more "open
    // ring 1" to the log.
    pSounds->Ring(true);
    EXPECT_EQ(Done(), (std::vector<std::string> {"open ring 1", "acquire 1", "play ring 10000", "speaker on",
                          "open ring 1"}));
    kernel.calls.clear();
    pSounds->Ring(false);
    // The trill goes off before the loop gives its mixer back and stops.
    EXPECT_EQ(Done(), (std::vector<std::string> {"open ring 1", "speaker off", "release 1", "stop ring"}));
}

// Every hold of a device's mixer is given back exactly once, whatever the
// player does.
TEST_F(CallSoundsTest, MixerHoldsStayPairedOverFailingPlayers)
{
    struct Case
    {
        const char* pszName;
        bool bFailOpen;
        bool bFailPlay;
        std::vector<std::string> started;
    };
    const Case cases[] = {
        {"plays", false, false, {"open ringback 0", "acquire 0", "play ringback 10000"}},
        {"open fails", true, false, {"open ringback 0"}},
        {"play fails", false, true, {"open ringback 0", "acquire 0", "play ringback 10000", "release 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // A fresh host for each case starts with an empty log, no holds and its own failure
        // settings.
        CFakeSoundHost fake;
        fake.bFailOpen = c.bFailOpen;
        fake.bFailPlay = c.bFailPlay;
        CCallSounds sounds(kernel, fake);
        sounds.Ringback(true);
        // A second start while it plays holds nothing more.
        sounds.Ringback(true);
        // The second start logs only an open when the loop already plays or when the open fails
        // again. When the play failed, nothing is playing or held, so the whole sequence of
        // acquire, play and release runs once more.
        std::vector<std::string> expected = c.started;
        expected.push_back("open ringback 0");
        if (c.bFailPlay)
            expected.insert(expected.end(), {"acquire 0", "play ringback 10000", "release 0"});
        EXPECT_EQ(fake.log, expected);
        EXPECT_TRUE(sounds.IsRingbackOn());
        // A hold remains only where the loop really plays, and it is one hold despite two starts.
        EXPECT_EQ(fake.Holds(), c.bFailOpen || c.bFailPlay ? 0 : 1);
        sounds.Ringback(false);
        // The second off finds no held device; releasing again would take the fake's count below
        // zero.
        sounds.Ringback(false);
        EXPECT_FALSE(sounds.IsRingbackOn());
        EXPECT_EQ(fake.Holds(), 0);
    }
}

TEST_F(CallSoundsTest, ALoopThatEndedByItselfGivesItsHoldBackBeforeItStartsAgain)
{
    pSounds->Ringback(true);
    // Player 1 is the ringback. Clearing its flag stands for a loop that has run out without a
    // Stop, so CCallSounds still has the old hold on record and would reach 2 if it did not
    // release it first.
    host.players[1]->bPlaying = false;
    pSounds->Ringback(true);
    EXPECT_EQ(host.Holds(), 1);
    // The destructor stops the running loop, which returns the last hold.
    pSounds.reset();
    EXPECT_EQ(host.Holds(), 0);
}

TEST_F(CallSoundsTest, TheStartSoundHoldsItsDeviceUntilItsEndIsReported)
{
    pSounds->PlayCallStartSound();
    pSounds->PlayCallStartSound();
    EXPECT_EQ(Done(), (std::vector<std::string> {"open start 0 notify", "acquire 0", "play start 1",
                          "open start 0 notify", "acquire 0", "play start 1"}));
    // Both plays are on device 0, and each has its own hold because each end is reported
    // separately.
    EXPECT_EQ(host.Holds(), 2);
    // An end on another device releases nothing.
    pSounds->OnSoundDone(3);
    EXPECT_EQ(host.Holds(), 2);
    pSounds->OnSoundDone(0);
    pSounds->OnSoundDone(0);
    // A third notice for two plays finds no entry left and is ignored.
    pSounds->OnSoundDone(0);
    EXPECT_EQ(host.Holds(), 0);

    // A play that never started reports no end: its hold goes at once.
    host.bFailPlay = true;
    pSounds->PlayCallStartSound();
    EXPECT_EQ(host.Holds(), 0);
}

TEST_F(CallSoundsTest, ADialKeyGoesIntoTheConnectedCallAndPlaysItsToneOnThePlayout)
{
    struct TCase
    {
        const char* pszName;
        bool bConnected;
        char cKey;
        std::vector<std::string> kernel;
        std::vector<std::string> sounds;
    };
    // Without a connected call the tone still plays but nothing reaches the kernel. '+' has no
    // tone, so not even the player is opened.
    const TCase cases[] = {
        {"during a call", true, '5', {"dtmf 7 5"}, {"open key 0", "play key 1"}},
        {"alone", false, '#', {}, {"open key 0", "play key 1"}},
        {"no dial key", false, '+', {}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        kernel.calls.clear();
        if (c.bConnected)
            kernel.calls[7] = TFakeCall {.bConnected = true};
        kernelLog.clear();
        // Throws away what earlier cases logged, as all cases share one host and one CCallSounds.
        Done();
        pSounds->PressDialKey(c.cKey);
        EXPECT_EQ(kernelLog, c.kernel);
        EXPECT_EQ(Done(), c.sounds);
    }
    // Key tones play without taking a mixer hold, so there is none to give back.
    EXPECT_EQ(host.Holds(), 0);
}

} // namespace
} // namespace Zeq::Ng
