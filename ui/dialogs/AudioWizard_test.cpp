// The audio set-up wizard offscreen, on in-memory devices, each page's test
// over a recording engine (nothing plays); the tests' reports are sent to
// the pages as the tests would send them.
#include "ui/dialogs/AudioWizard.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "framework/core/TimersV2.h"
#include "platform/TickSource.h"
#include "platform/audio/AudioBackend.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "platform/ui/testing/UiTest.h"
#include "platform/ui/testing/WidgetOf.h"
#include "resources/ClientResources.h"
#include "framework/core/FrameworkLock.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "util/LabelSettings.h"
#include "util/ResourceEnumeration.h"
#include "voice/engine/base/WaveFile.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Platform::Audio::EDataFlow;

// What the pages' engines were asked to do, in order.
struct TEngineLog
{
    // Kept in call order over all engines of a wizard, because each page's test gets its own
    // engine but they share one log.
    std::vector<std::string> calls;
    bool Has(const std::string& sCall) const
    {
        // Matches the whole entry, numbers included, unlike Last and Count, which compare the
        // beginning only.
        return std::find(calls.begin(), calls.end(), sCall) != calls.end();
    }
    std::string Last(const std::string& sPrefix) const
    {
        // Searches from the newest entry back. rfind at position 0 is a starts-with test, so
        // "MuteSpeaker" finds the latest of "MuteSpeaker on" and "MuteSpeaker off"; with no match
        // the result is an empty string.
        const auto it = std::find_if(
            calls.rbegin(), calls.rend(), [&](const std::string& s) { return s.rfind(sPrefix, 0) == 0; });
        return it != calls.rend() ? *it : std::string();
    }
    int Count(const std::string& sPrefix) const
    {
        return static_cast<int>(std::count_if(
            calls.begin(), calls.end(), [&](const std::string& s) { return s.rfind(sPrefix, 0) == 0; }));
    }
};

// Engine without a device: init, start and device changes succeed, and the calls the tests ask
// about are written to the log. It holds the log by reference, so the log must outlive the engine.
class CRecordingEngine : public IAudioTestEngine
{
public:
    explicit CRecordingEngine(TEngineLog& log)
        : m_log(log)
    {
    }
    bool Init(const Platform::Audio::TGuid&, int32_t iInput, int32_t iOutput, IAudioTestEngineOwner&) override
    {
        // Input number first: with the standard devices "Init 0 1" is the Microphone with the USB
        // Headset.
        Log("Init " + std::to_string(iInput) + " " + std::to_string(iOutput));
        return true;
    }
    // The assignment is also the result: a start succeeds, and IsStarted is true until Stop.
    bool Start(int32_t) override { return m_bStarted = true; }
    bool IsStarted() const override { return m_bStarted; }
    void Stop() override { m_bStarted = false; }
    bool ChangeDevice(int32_t iInput, int32_t iOutput) override
    {
        Log("ChangeDevice " + std::to_string(iInput) + " " + std::to_string(iOutput));
        return true;
    }
    void MuteSpeaker(bool bMute) override { Log(bMute ? "MuteSpeaker on" : "MuteSpeaker off"); }
    void MuteMicrophone(bool) override { }
    void EnableEchoCanceller(bool) override { }
    bool InsertSound(const uint8_t*, uint32_t, int32_t, bool, int32_t) override
    {
        Log("InsertSound");
        return true;
    }
    void StopInsertedSound() override { Log("StopInsertedSound"); }
    // A second of tone stands for what the microphone would give.
    bool StartRecording(const std::string& sPath) override
    {
        Log("StartRecording " + sPath);
        // 8000 samples at 8000 per second make one second. WriteWaveFile gets the length in bytes:
        // 8000 samples of 2 bytes are 16000. The file is really written, so a later playback has
        // one at the recording path.
        const std::vector<int16_t> tone(8000, 1000);
        VoiceEngine::TWaveFormat format;
        VoiceEngine::MakeWaveFormat(false, 8000, 16, format);
        return VoiceEngine::WriteWaveFile(sPath, format, tone.data(), tone.size() * 2);
    }
    void StopRecording() override { }
    void GetSignalLevels(float afLevels[4]) override { std::fill(afLevels, afLevels + 4, -100.0f); }
    void WriteFrame(const uint8_t*, uint32_t, uint16_t) override { }

private:
    void Log(const std::string& sCall) { m_log.calls.push_back(sCall); }

    TEngineLog& m_log;
    bool m_bStarted = false;
};

uint32_t LevelValue(float fLevel)
{
    // Keeps the bits, not the number: -10.0f becomes 0xC1200000, the form in which a report
    // carries a level. A plain cast could not bring a negative level through an unsigned value.
    return std::bit_cast<uint32_t>(fLevel);
}

// Holds the devices, clock, timers and log a wizard runs on. Members are destroyed in reverse
// order, so the wizard, declared last, goes before the timers and the log that its tests refer to.
class AudioWizardTest : public ::testing::Test
{
protected:
    void SetUp() override { Resources::InstallClientResources(); }
    void TearDown() override
    {
        // The wizard goes first, and the pump lets queued messages be handled, while the resource
        // tables its windows may read are still in place.
        m_pWizard.reset();
        PumpUntilIdle();
        SetResourceTables(nullptr);
        SetBuiltInResources(nullptr, 0);
    }

    void AddPlayback(const std::string& sName) { m_backend.AddDevice(EDataFlow::Render, sName, sName); }
    void AddCapture(const std::string& sName) { m_backend.AddDevice(EDataFlow::Capture, sName, sName); }
    void StandardDevices()
    {
        // The order fixes the numbers the log shows: Speakers and Microphone are 0, the headset's
        // two devices are 1.
        AddPlayback("Speakers");
        AddPlayback("USB Headset");
        AddCapture("Microphone");
        AddCapture("USB Headset Microphone");
    }
    CAudioWizardPage::TTestFactory Factory()
    {
        // Runs once for each test a page makes. The engine is new each time, but all write to
        // m_log and use m_timers, so the fixture must outlive the wizard.
        return [this] {
            return std::make_unique<CAudioTest>(std::make_unique<CRecordingEngine>(m_log), m_timers);
        };
    }
    void Open(const std::string& sMicrophone, const std::string& sSpeaker, const std::string& sRing,
        bool bNoAudio = false)
    {
        m_pWizard = std::make_unique<CAudioWizard>();
        // Factory and settings are given before Create, so the pages can have them when their
        // windows are made. The 10 is the recording length in seconds that the verify page shows.
        m_pWizard->SetTestFactory(Factory());
        m_pWizard->SetSettings(sMicrophone, sSpeaker, sRing, 10, bNoAudio);
        ASSERT_TRUE(m_pWizard->Create(CAudioWizard::IDD));
        m_pWizard->ShowWindow(SW_SHOW);
        PumpUntilIdle();
    }
    static void Click(CWnd& window, UINT uiId)
    {
        // The notification goes to the parent, not to the button, so a disabled button would not
        // stop it and a check box does not change its state by it.
        window.SendMessage(WM_COMMAND, MAKEWPARAM(uiId, BN_CLICKED), 0);
        PumpUntilIdle();
    }
    static void Choose(CWnd& page, UINT uiList, const std::string& sName)
    {
        auto* pList = static_cast<CComboBox*>(page.GetDlgItem(uiList));
        // An unknown name gives -1, which clears the selection. SetCurSel sends no CBN_SELCHANGE,
        // so the message that makes the page take the choice is sent by hand.
        pList->SetCurSel(pList->FindStringExact(-1, sName));
        page.SendMessage(WM_COMMAND, MAKEWPARAM(uiList, CBN_SELCHANGE), 0);
        PumpUntilIdle();
    }
    static std::string Chosen(CWnd& page, UINT uiList)
    {
        auto* pList = static_cast<CComboBox*>(page.GetDlgItem(uiList));
        std::string sText;
        // No selection gives an empty string, since GetLBText needs a valid index.
        if (pList->GetCurSel() >= 0)
            pList->GetLBText(pList->GetCurSel(), sText);
        return sText;
    }
    static void Report(CWnd& page, uint32_t uiCode, uint32_t uiValue = 0)
    {
        page.SendMessage(CAudioWizardPage::kTestResultMsg, uiCode, uiValue);
    }
    // What the engine or the test's timers would do, on this thread.
    template <typename TStep>
    static void Step(CAudioTest* pTest, TStep step)
    {
        // ASSERT_NE returns from the function on failure, so the step is not called through a null
        // test.
        ASSERT_NE(pTest, nullptr);
        Synchronization::CFrameworkLock lock;
        (pTest->*step)();
        PumpUntilIdle();
    }
    void Next() { Click(*m_pWizard, CAudioWizard::kNextButton); }
    void Back() { Click(*m_pWizard, CAudioWizard::kBackButton); }
    std::string Text(CWnd& window, UINT uiId) { return window.GetDlgItem(uiId)->GetWindowText(); }
    bool Enabled(CWnd& window, UINT uiId) { return window.GetDlgItem(uiId)->IsWindowEnabled(); }
    QImage Grab() { return WidgetOf(*m_pWizard)->grab().toImage(); }

    Testing::Audio::CMemoryAudioBackend m_backend;
    // Installs m_backend, and members are constructed in order, so it must stand after it, as
    // m_installed must after m_clock.
    Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    CTestTickSource m_clock {1000};
    CScopedTickSource m_installed {m_clock};
    TimersV2::_Private::TimersImplementation m_timers;
    TEngineLog m_log;
    std::unique_ptr<CAudioWizard> m_pWizard;
};

TEST_F(AudioWizardTest, EveryPageHasItsHeaderButtonsAndLook)
{
    StandardDevices();
    Open("Microphone", "Speakers", "USB Headset");
    const struct
    {
        bool bBack;
        const char* pszNext;
        const char* pszGolden;
    } pages[] = {
        {false, "Next >", "audio_wizard_welcome"},
        {true, "Next >", "audio_wizard_speakers"},
        {true, "Next >", "audio_wizard_microphone"},
        {true, "Next >", "audio_wizard_verify"},
        {true, "Finish", "audio_wizard_finish"},
    };
    for (int i = 0; i < CAudioWizard::kPageCount; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(m_pWizard->GetCurrentPage(), i);
        EXPECT_EQ(Enabled(*m_pWizard, CAudioWizard::kBackButton), pages[i].bBack);
        EXPECT_EQ(Text(*m_pWizard, CAudioWizard::kNextButton), pages[i].pszNext);
        EXPECT_TRUE(m_pWizard->GetPage(i)->IsWindowVisible());
        EXPECT_FALSE(m_pWizard->GetDlgItem(CAudioWizard::kDoNotShowCheck)->IsWindowVisible());
        EXPECT_TRUE(MatchesGolden(Grab(), pages[i].pszGolden, {16, 200}));
        // On the last page the same button is Finish and would end the wizard.
        if (i + 1 < CAudioWizard::kPageCount)
            Next();
    }
    EXPECT_EQ(m_pWizard->GetFinishPage().GetHtmlText(), "Click <b>'Finish'</b> to continue");
    EXPECT_EQ(Text(m_pWizard->GetFinishPage(), CAudioWizardFinishDlg::kTunedText),
        "You have tuned your audio settings for " + GetProductName() + ".");
}

TEST_F(AudioWizardTest, TheNoAudioVariantWelcomesWithItsOwnPageAndTheCheckBox)
{
    StandardDevices();
    Open("Microphone", "Speakers", "Speakers", true);
    EXPECT_TRUE(m_pWizard->GetDlgItem(CAudioWizard::kDoNotShowCheck)->IsWindowVisible());
    EXPECT_EQ(m_pWizard->GetPage(0)->GetDlgCtrlID(), 0);
    EXPECT_TRUE(MatchesGolden(Grab(), "audio_wizard_no_audio", {16, 200}));
    // Click sends only the notification, so the mark is set by hand first, for the handler to
    // read.
    CheckDlgButton(*m_pWizard, CAudioWizard::kDoNotShowCheck, BST_CHECKED);
    Click(*m_pWizard, CAudioWizard::kDoNotShowCheck);
    EXPECT_TRUE(m_pWizard->GetDoNotShowAgain());
}

// Names come back only from the finish page; before it the pages start
// again from the given names each time they are shown.
TEST_F(AudioWizardTest, ChoicesAreTakenOverOnTheFinishPageOnly)
{
    StandardDevices();
    // The session's volume is the process's: an earlier test may have moved it.
    {
        const std::unique_ptr<Sounds::IVolumeNotifier> pNotifier = MakeWizardVolumeNotifier();
        ASSERT_TRUE(pNotifier->Start("Speakers", nullptr, nullptr));
        // 1.0 is full volume and matches slider position 100 below. Only Speakers is set, as both
        // lists start on it.
        ASSERT_TRUE(pNotifier->SetVolume(1.0f));
    }
    Open("Microphone", "Speakers", "Speakers");
    Next();
    CAudioWizardSpeakerSetupDlg& speakers = m_pWizard->GetSpeakerPage();
    EXPECT_EQ(Chosen(speakers, CAudioWizardSpeakerSetupDlg::kSpeakerList), "Speakers");
    EXPECT_EQ(Chosen(speakers, CAudioWizardSpeakerSetupDlg::kRingList), "Speakers");
    // The hidden volume sliders stand at the devices' volume, full at first.
    for (const UINT uiSlider : {CAudioWizardSpeakerSetupDlg::kSpeakerSlider, CAudioWizardSpeakerSetupDlg::kRingSlider}) {
        EXPECT_EQ(static_cast<CSliderCtrl*>(speakers.GetDlgItem(uiSlider))->GetPos(), 100) << uiSlider;
        EXPECT_FALSE(speakers.GetDlgItem(uiSlider)->IsWindowVisible());
    }
    Choose(speakers, CAudioWizardSpeakerSetupDlg::kSpeakerList, "USB Headset");
    Next();
    // The microphone page plays the voice on the speakers just chosen.
    EXPECT_EQ(m_pWizard->GetMicrophonePage().GetSpeaker(), "USB Headset");
    // Microphone is capture device 0, USB Headset playback device 1.
    EXPECT_TRUE(m_log.Has("ChangeDevice 0 1")) << testing::PrintToString(m_log.calls);
    // The new choice is with the pages only: the microphone page already uses it, while the wizard
    // still gives the old name.
    EXPECT_EQ(m_pWizard->GetSpeaker(), "Speakers");
    Back();
    EXPECT_EQ(Chosen(speakers, CAudioWizardSpeakerSetupDlg::kSpeakerList), "Speakers");

    Choose(speakers, CAudioWizardSpeakerSetupDlg::kSpeakerList, "USB Headset");
    Choose(speakers, CAudioWizardSpeakerSetupDlg::kRingList, "USB Headset");
    Next();
    Choose(m_pWizard->GetMicrophonePage(), CAudioWizardMicrophoneSetupDlg::kMicrophoneList, "USB Headset Microphone");
    Next();
    // Going on to the verify page ended the microphone page's test.
    EXPECT_EQ(m_pWizard->GetMicrophonePage().GetTest(), nullptr);
    Next();
    EXPECT_EQ(m_pWizard->GetMicrophone(), "USB Headset Microphone");
    EXPECT_EQ(m_pWizard->GetSpeaker(), "USB Headset");
    EXPECT_EQ(m_pWizard->GetRing(), "USB Headset");
    // After the finish page the pages start from the choices.
    Back();
    Back();
    Back();
    EXPECT_EQ(Chosen(speakers, CAudioWizardSpeakerSetupDlg::kSpeakerList), "USB Headset");
}

TEST_F(AudioWizardTest, FinishEnterEscapeAndCloseEndTheModalRun)
{
    StandardDevices();
    const struct
    {
        const char* pszName;
        // Clicks on the Next button before the message. With 5 the last click falls on Finish, the
        // fifth page's label, so no message follows.
        int iNexts;
        UINT uiMessage;
        WPARAM wParam;
        INT_PTR iResult;
        // The speaker the wizard gives back. Two clicks choose USB Headset on the speaker page but
        // do not reach the finish page, so Enter ends with IDOK and the old name.
        const char* pszSpeaker;
    } cases[] = {
        {"finish", 5, 0, 0, IDOK, "USB Headset"},
        {"enter on the microphone page", 2, WM_KEYDOWN, VK_RETURN, IDOK, "Speakers"},
        {"escape on the speaker page", 1, WM_KEYDOWN, VK_ESCAPE, IDCANCEL, "Speakers"},
        // The finish page took the choices over; the caller keeps its own.
        {"close box on the finish page", 4, WM_CLOSE, 0, IDCANCEL, "USB Headset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszName);
        CAudioWizard wizard;
        wizard.SetTestFactory(Factory());
        wizard.SetSettings("Microphone", "Speakers", "Speakers", 10, false);
        // DoModal blocks, so the steps are queued beforehand and run once its event loop turns.
        // The references stay valid because the wizard and c outlive DoModal.
        QTimer::singleShot(0, [&] {
            for (int i = 0; i < c.iNexts; ++i) {
                // After one click the speaker page is shown; the choice is made before the second
                // click leaves it. The escape case stops at one click and chooses nothing.
                if (i == 1)
                    Choose(wizard.GetSpeakerPage(), CAudioWizardSpeakerSetupDlg::kSpeakerList, "USB Headset");
                Click(wizard, CAudioWizard::kNextButton);
            }
            if (c.uiMessage == WM_KEYDOWN) {
                // The key as the focused list of the page sees it.
                CWnd* pFocus = wizard.GetPage(wizard.GetCurrentPage())->GetDlgItem(
                    c.wParam == VK_RETURN ? CAudioWizardMicrophoneSetupDlg::kMicrophoneList
                                          : CAudioWizardSpeakerSetupDlg::kSpeakerList);
                ASSERT_NE(pFocus, nullptr);
                MSG msg {pFocus->GetSafeHwnd(), WM_KEYDOWN, c.wParam, 0};
                bool bTaken = false;
                // Offers the key to the focused list, then to each parent in turn, until one takes
                // it, as a message loop does in MFC.
                for (CWnd* pWnd = pFocus; pWnd != nullptr && !bTaken; pWnd = pWnd->GetParent())
                    bTaken = pWnd->PreTranslateMessage(&msg);
                EXPECT_TRUE(bTaken);
            } else if (c.uiMessage != 0) {
                wizard.PostMessage(c.uiMessage, c.wParam, 0);
            }
        });
        EXPECT_EQ(wizard.DoModal(), c.iResult);
        EXPECT_EQ(wizard.GetSpeaker(), c.pszSpeaker);
        EXPECT_EQ(wizard.GetMicrophone(), "Microphone");
        PumpUntilIdle();
    }
}

// A stored device that is gone gives way to a headset, else to the device
// with the lowest number, even when another name sorts first.
TEST_F(AudioWizardTest, MissingDevicesFallBackToAHeadsetElseTheLowestNumber)
{
    AddPlayback("Zeta Speakers");
    AddPlayback("Alpha Line Out");
    AddCapture("Zeta Microphone");
    AddCapture("Alpha Line In");
    Open("Old Microphone", "Old Speakers", "Alpha Line Out");
    Next();
    CAudioWizardSpeakerSetupDlg& speakers = m_pWizard->GetSpeakerPage();
    // Number 0 wins over Alpha Line Out, number 1; the ring device exists and is kept.
    EXPECT_EQ(Chosen(speakers, CAudioWizardSpeakerSetupDlg::kSpeakerList), "Zeta Speakers");
    EXPECT_EQ(Chosen(speakers, CAudioWizardSpeakerSetupDlg::kRingList), "Alpha Line Out");
    Next();
    EXPECT_EQ(Chosen(m_pWizard->GetMicrophonePage(), CAudioWizardMicrophoneSetupDlg::kMicrophoneList),
        "Zeta Microphone");

    // The new devices get the next number, 2 in both lists. The pages look at the devices again
    // when shown, so going back is enough.
    AddPlayback("My Headset");
    // The capitals show that the headset match ignores case.
    AddCapture("My HEADSET mic");
    Back();
    EXPECT_EQ(Chosen(speakers, CAudioWizardSpeakerSetupDlg::kSpeakerList), "My Headset");
    EXPECT_EQ(Chosen(speakers, CAudioWizardSpeakerSetupDlg::kRingList), "Alpha Line Out");
    Next();
    EXPECT_EQ(m_pWizard->GetMicrophonePage().GetMicrophone(), "My HEADSET mic");
    // The loop-back plays on the speakers: device 2 of the playback list.
    EXPECT_TRUE(m_log.Has("ChangeDevice 2 2")) << testing::PrintToString(m_log.calls);
    EXPECT_EQ(m_log.Last("MuteSpeaker"), "MuteSpeaker off");
}

TEST_F(AudioWizardTest, WithoutPlaybackDevicesTheMicrophoneIsMeasuredAlone)
{
    AddCapture("Microphone");
    Open("Microphone", "Speakers", "Speakers");
    Next();
    // With no device to fall back on the name is empty, not the stored one.
    EXPECT_EQ(m_pWizard->GetSpeakerPage().GetSpeaker(), "");
    Next();
    // The capture device serves as both ends, and the loop-back stays muted.
    EXPECT_TRUE(m_log.Has("Init 0 0")) << testing::PrintToString(m_log.calls);
    EXPECT_EQ(m_log.Last("MuteSpeaker"), "MuteSpeaker on") << testing::PrintToString(m_log.calls);
}

TEST_F(AudioWizardTest, PlaySoundRelabelsItsButtonUntilTheSoundEnds)
{
    StandardDevices();
    Open("Microphone", "Speakers", "USB Headset");
    Next();
    CAudioWizardSpeakerSetupDlg& page = m_pWizard->GetSpeakerPage();
    using P = CAudioWizardSpeakerSetupDlg;
    // Both buttons go through the same steps; only the output number differs, as Speakers is 0 and
    // the ring's USB Headset 1.
    for (const auto& [uiButton, uiOther, pszInit] : {std::tuple {P::kPlaySpeaker, P::kPlayRing, "Init 0 0"},
             std::tuple {P::kPlayRing, P::kPlaySpeaker, "Init 0 1"}}) {
        SCOPED_TRACE(uiButton);
        // Drops the first round's calls, so the count of one and the Init belong to this click.
        m_log.calls.clear();
        Click(page, uiButton);
        EXPECT_EQ(Text(page, uiButton), "Stop Play");
        EXPECT_FALSE(Enabled(page, uiOther));
        EXPECT_EQ(m_log.Count("InsertSound"), 1);
        EXPECT_TRUE(m_log.Has(pszInit)) << testing::PrintToString(m_log.calls);
        // Levels move only the playing device's meter.
        Report(page, CAudioTest::OutputLevel, LevelValue(-10.0f));
        auto& meter = static_cast<CSkinProgressCtrl&>(*page.GetDlgItem(uiButton == P::kPlaySpeaker ? P::kSpeakerMeter : P::kRingMeter));
        EXPECT_GT(meter.GetLevel(), 0.0);
        // The sound played to its end.
        Step(page.GetTest(), &CAudioTest::FinishOutput15);
        EXPECT_EQ(Text(page, uiButton), "Play Sound");
        EXPECT_TRUE(Enabled(page, uiOther));
        EXPECT_FALSE(page.IsSpeakerPlaying() || page.IsRingPlaying());
        AdvanceAndPump(m_clock, 200);
        EXPECT_NEAR(meter.GetLevel(), 0.0, 1e-6);
    }
}

TEST_F(AudioWizardTest, AnotherSpeakerWhilePlayingMovesTheSoundWithoutRestartingIt)
{
    StandardDevices();
    Open("Microphone", "Speakers", "Speakers");
    Next();
    CAudioWizardSpeakerSetupDlg& page = m_pWizard->GetSpeakerPage();
    Click(page, CAudioWizardSpeakerSetupDlg::kPlaySpeaker);
    // Clears the InsertSound of the click, so a count of 0 below shows the sound was not started
    // again.
    m_log.calls.clear();
    Choose(page, CAudioWizardSpeakerSetupDlg::kSpeakerList, "USB Headset");
    EXPECT_TRUE(page.IsSpeakerPlaying());
    EXPECT_TRUE(m_log.Has("ChangeDevice 0 1")) << testing::PrintToString(m_log.calls);
    EXPECT_EQ(m_log.Count("InsertSound"), 0);
    // Leaving the page backwards stops the sound and restores the buttons.
    Back();
    EXPECT_FALSE(page.IsSpeakerPlaying());
    EXPECT_EQ(Text(page, CAudioWizardSpeakerSetupDlg::kPlaySpeaker), "Play Sound");
    EXPECT_TRUE(Enabled(page, CAudioWizardSpeakerSetupDlg::kPlayRing));
}

TEST_F(AudioWizardTest, TheMicrophoneMeterFollowsTheCaptureLevelAndLeavingEndsTheTest)
{
    StandardDevices();
    Open("Microphone", "Speakers", "Speakers");
    Next();
    Next();
    CAudioWizardMicrophoneSetupDlg& page = m_pWizard->GetMicrophonePage();
    ASSERT_NE(page.GetTest(), nullptr);
    auto& meter = static_cast<CSkinProgressCtrl&>(*page.GetDlgItem(CAudioWizardMicrophoneSetupDlg::kMeter));
    // The page's meter is for the microphone, so an output level, loud as it is, must leave it at
    // zero.
    Report(page, CAudioTest::OutputLevel, LevelValue(-5.0f));
    EXPECT_NEAR(meter.GetLevel(), 0.0, 1e-6);
    Report(page, CAudioTest::InputLevel, LevelValue(-35.0f));
    const double dHalf = meter.GetLevel();
    EXPECT_GT(dHalf, 0.0);
    Report(page, CAudioTest::InputLevel, LevelValue(0.0f));
    EXPECT_GT(meter.GetLevel(), dHalf);
    // Each round ends on the microphone page again, so the second starts like the first: on and
    // back, then back and on.
    for (const bool bForward : {true, false}) {
        SCOPED_TRACE(bForward);
        bForward ? Next() : Back();
        EXPECT_EQ(page.GetTest(), nullptr);
        bForward ? Back() : Next();
        EXPECT_NE(page.GetTest(), nullptr);
    }
}

TEST(AudioWizardVerifyProgress, TenthsAsAShareOfTheRecordingClampedToAHundred)
{
    // Some rows worked out: 4 tenths of 5 seconds are 40 / 5 = 8; 7 of 3 are 70 / 3, cut to 23;
    // 200 of 15 are 133, clamped to 100. A length of 0 or less gives 0 whatever the tenths.
    const struct
    {
        int32_t iTenths;
        int32_t iSeconds;
        int iProgress;
    } cases[] = {
        {0, 10, 0}, {40, 10, 40}, {100, 10, 100}, {101, 10, 100}, {150, 15, 100}, {200, 15, 100},
        {4, 5, 8}, {7, 3, 23}, {-3, 10, 0}, {10, 0, 0}, {10, -5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAudioWizardVerifySetupDlg::ProgressOf(c.iTenths, c.iSeconds), c.iProgress)
            << c.iTenths << "/" << c.iSeconds;
    EXPECT_EQ(FormatSeconds("%.2f seconds", 4.0), "4.00 seconds");
    // Only "%.2f" is filled in; the "%d" must survive, which it would not if the text were a
    // printf format.
    EXPECT_EQ(FormatSeconds("noch %.2f Sekunden (%d)", 0.35), "noch 0.35 Sekunden (%d)");
    EXPECT_EQ(FormatSeconds("seconds", 1.0), "seconds");
}

class AudioWizardVerifyTest : public AudioWizardTest
{
protected:
    void SetUp() override
    {
        AudioWizardTest::SetUp();
        StandardDevices();
        Open("Microphone", "Speakers", "Speakers");
        // Three steps lead from the welcome page, 0, to the verify page, 3.
        for (int i = 0; i < 3; ++i)
            Next();
    }
    CAudioWizardVerifySetupDlg& Page() { return m_pWizard->GetVerifyPage(); }
    int Progress()
    {
        return static_cast<CProgressCtrl*>(Page().GetDlgItem(CAudioWizardVerifySetupDlg::kProgress))->GetPos();
    }
    void Levels(uint32_t uiCode, int iCount)
    {
        // One report counts as one tenth of a second; the page doesn't use the level for the
        // count, so one fixed value serves.
        for (int i = 0; i < iCount; ++i)
            Report(Page(), uiCode, LevelValue(-30.0f));
    }
    using P = CAudioWizardVerifySetupDlg;
};

TEST_F(AudioWizardVerifyTest, AStopAfterFourSecondsPlaysBackFromFortyCountingDown)
{
    EXPECT_EQ(Text(Page(), P::kInstruction), "Click the 'Record' button and speak in the microphone for 10 seconds.");
    EXPECT_FALSE(Enabled(Page(), P::kPlayButton));
    EXPECT_FALSE(Page().GetDlgItem(P::kSecondsText)->IsWindowVisible());
    Click(Page(), P::kRecordButton);
    EXPECT_TRUE(m_log.Has("StartRecording " + GetWizardRecordingPath())) << testing::PrintToString(m_log.calls);
    EXPECT_NE(GetWizardRecordingPath().find("/AT_Recording.wav"), std::string::npos);
    EXPECT_EQ(Text(Page(), P::kStatusText), "Recording...");
    EXPECT_EQ(Text(Page(), P::kRecordButton), "Stop Record");
    EXPECT_FALSE(Enabled(Page(), P::kPlayButton));
    // 40 reports are 40 tenths: 40 * 10 / 10 puts the bar at 40, and 40 / 10.0 gives the counter
    // 4.00.
    Levels(CAudioTest::InputLevel, 40);
    EXPECT_EQ(Progress(), 40);
    EXPECT_EQ(Text(Page(), P::kSecondsText), "4.00 seconds");
    EXPECT_TRUE(MatchesGolden(Grab(), "audio_wizard_verify_recording", {16, 200}));
    Click(Page(), P::kRecordButton);
    EXPECT_FALSE(Page().IsRecording());
    EXPECT_EQ(Text(Page(), P::kRecordButton), "Record");
    EXPECT_EQ(Text(Page(), P::kStatusText), "Stop");
    EXPECT_TRUE(Enabled(Page(), P::kPlayButton));

    Click(Page(), P::kPlayButton);
    EXPECT_EQ(Text(Page(), P::kStatusText), "Playing...");
    EXPECT_EQ(Text(Page(), P::kPlayButton), "Stop Play");
    EXPECT_FALSE(Enabled(Page(), P::kRecordButton));
    EXPECT_EQ(Progress(), 40);
    // Ten tenths off 40 leave 30, so the bar stands at 30 and the counter at 3.00.
    Levels(CAudioTest::OutputLevel, 10);
    EXPECT_EQ(Progress(), 30);
    EXPECT_EQ(Text(Page(), P::kSecondsText), "3.00 seconds");
    // Capture levels while playing move nothing.
    Levels(CAudioTest::InputLevel, 5);
    EXPECT_EQ(Progress(), 30);
    Step(Page().GetTest(), &CAudioTest::FinishOutput15);
    EXPECT_EQ(Progress(), 0);
    EXPECT_EQ(Text(Page(), P::kPlayButton), "Play");
    // The test's own end writes 0.00; a stop by the user would have left 3.00.
    EXPECT_EQ(Text(Page(), P::kSecondsText), "0.00 seconds");
    EXPECT_TRUE(Enabled(Page(), P::kRecordButton));
}

TEST_F(AudioWizardVerifyTest, TheRecordingEndsByItselfAndALongSettingNeverPassesAHundred)
{
    // Leaving the page resets m_pTest; while it is set, SetRecordSeconds returns at once.
    Back();
    Next();
    // Fifteen seconds apply only while the page holds no test.
    Page().SetRecordSeconds(15);
    EXPECT_EQ(Page().GetRecordSeconds(), 15);
    EXPECT_EQ(Text(Page(), P::kInstruction), "Click the 'Record' button and speak in the microphone for 15 seconds.");
    Click(Page(), P::kRecordButton);
    // The click above made a test, so 20 must change neither the length nor the instruction.
    Page().SetRecordSeconds(20);
    EXPECT_EQ(Page().GetRecordSeconds(), 15);
    EXPECT_EQ(Text(Page(), P::kInstruction), "Click the 'Record' button and speak in the microphone for 15 seconds.");
    // 160 * 10 / 15 is 106, held at 100.
    Levels(CAudioTest::InputLevel, 160);
    EXPECT_EQ(Progress(), 100);
    // The test ends the input itself, so the page goes through OnRecord(false) without a click.
    Step(Page().GetTest(), &CAudioTest::FinishInput7);
    EXPECT_FALSE(Page().IsRecording());
    EXPECT_EQ(Text(Page(), P::kRecordButton), "Record");
    EXPECT_TRUE(Enabled(Page(), P::kPlayButton));
    // A playback that runs past the recording's count stays at zero.
    Click(Page(), P::kPlayButton);
    // The countdown starts at 160, so the last 10 reports find it at zero and std::max keeps it
    // there.
    Levels(CAudioTest::OutputLevel, 170);
    EXPECT_EQ(Progress(), 0);
    EXPECT_EQ(Page().GetPlaybackTenths(), 0);
    EXPECT_EQ(Text(Page(), P::kSecondsText), "0.00 seconds");
}

TEST_F(AudioWizardVerifyTest, GoingBackDuringARecordingStopsItAndRestoresTheButtons)
{
    Click(Page(), P::kRecordButton);
    Levels(CAudioTest::InputLevel, 12);
    Back();
    EXPECT_EQ(Page().GetTest(), nullptr);
    // StopTest itself touches neither flag nor button. That the label is back and Play is enabled
    // shows that the stop branch of OnRecord ran, which an end report triggers.
    EXPECT_FALSE(Page().IsRecording());
    EXPECT_EQ(Text(Page(), P::kRecordButton), "Record");
    EXPECT_TRUE(Enabled(Page(), P::kPlayButton));
    // Coming back must not reset the buttons: what was recorded can still be played.
    Next();
    EXPECT_EQ(Text(Page(), P::kRecordButton), "Record");
    EXPECT_TRUE(Enabled(Page(), P::kPlayButton));
}

} // namespace
} // namespace Zeq::Ng
