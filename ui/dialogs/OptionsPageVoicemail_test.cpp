// The voicemail and caller-id pages: held by the options sheet, never
// listed; what their windows do when they exist.
#include "ui/dialogs/OptionsPageVoicemail.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/MainWindowTesting.h"
#include "platform/TestFolder.h"
#include "platform/audio/AudioBackend.h"
#include "platform/ui/Resources.h"
#include "resources/ClientResources.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "ui/dialogs/OptionsPageCallerId.h"
#include "ui/dialogs/OptionsSheetTesting.h"
#include "voice/engine/base/WaveFile.h"
#include "voice/engine/base/WaveFormat.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Platform::Audio::EDataFlow;

// Stands in for the main window. The device names match those the fixture adds to the memory
// backend, so the page's device lookup ends at m_pMic and m_pSpeakers.
class CFixedVoicemailOwner final : public IVoicemailOwner
{
public:
    std::string GetActiveCaptureDevice() override { return "Mic"; }
    std::string GetActivePlayoutDevice() override { return "Speakers"; }
    bool GetWelcomeMessageFile(std::string& sPath) override
    {
        sPath = sWelcome;
        // An empty sWelcome plays the part of an account whose welcome message cannot be named.
        return !sPath.empty();
    }
    std::string sWelcome;
};

// Gives each test one microphone and one pair of speakers in memory. m_scope is declared after
// m_backend and so is destroyed first, which means the backend outlives its use as the current
// one. The two device pointers refer to devices added to m_backend and are not owned here.
class OptionsPageVoicemailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        m_pMic = &m_backend.AddDevice(EDataFlow::Capture, "Mic", "Mic");
        m_pSpeakers = &m_backend.AddDevice(EDataFlow::Render, "Speakers", "Speakers");
    }
    void TearDown() override
    {
        SetResourceTables(nullptr);
        // Drains messages still queued, so that none is left over for the next test.
        PumpUntilIdle();
    }

    // Runs the page as a child of a sheet of its own; act runs while it
    // shows.
    void RunPage(COptionsPage& page, const std::function<void()>& act)
    {
        COptionsSheetV2 sheet;
        // The page takes entry 0 and the other entries get null, so no other page takes part. The
        // sheet is gone when RunPage returns; the page belongs to the caller, whose test can still
        // read its members.
        for (int i = 0; i < COptionsSheetV2::kEntryCount; ++i)
            sheet.SetListedPage(i, i == 0 ? &page : nullptr);
        RunOptionsSheet(sheet, act);
    }

    Testing::Audio::CMemoryAudioBackend m_backend;
    Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    Testing::Audio::CMemoryAudioDevice* m_pMic = nullptr;
    Testing::Audio::CMemoryAudioDevice* m_pSpeakers = nullptr;
};

// Confirming the options gives both pages' values back as they came,
// and the sheet lists neither page.
TEST_F(OptionsPageVoicemailTest, TheSheetHoldsBothPagesWithoutListingThem)
{
    COptionsSheetV2 sheet;
    COptionsPageVoicemail& page = sheet.m_pageVoicemail;
    // Each value differs from its default, 25 against 15 seconds for instance, so a page that was
    // reset would show up below.
    page.m_iEnabled = 1;
    page.m_iDelaySeconds = 25;
    page.m_iNotifyBySms = 1;
    page.m_sNotifyNumbers = "+31612345678";
    page.m_iRemotePlayback = 1;
    page.m_sRemotePlaybackNumbers = "+31201234567,+31301234567";
    page.m_iOwnWelcome = 1;
    std::vector<DWORD_PTR> listed;
    EXPECT_EQ(RunOptionsSheet(sheet,
                  [&] {
                      // The item data of a list entry is compared below with page addresses, so it
                      // has to be collected while the list window exists, before OK closes the
                      // sheet.
                      for (int i = 0; i < sheet.GetPageList().GetItemCount(); ++i)
                          listed.push_back(sheet.GetPageList().GetItemData(i));
                      ClickItem(sheet, IDOK);
                  }),
        IDOK);
    EXPECT_EQ(listed.size(), size_t(COptionsSheetV2::kEntryCount));
    for (const DWORD_PTR uiPage : listed) {
        EXPECT_NE(uiPage, reinterpret_cast<DWORD_PTR>(&sheet.m_pageVoicemail));
        EXPECT_NE(uiPage, reinterpret_cast<DWORD_PTR>(&sheet.m_pageCallerId));
    }
    // Without a window the page has no controls to read, which is why its members survive OK.
    EXPECT_EQ(sheet.m_pageVoicemail.GetSafeHwnd(), kNoWindow);
    EXPECT_EQ(page.m_iEnabled, 1);
    EXPECT_EQ(page.m_iDelaySeconds, 25);
    EXPECT_EQ(page.m_iNotifyBySms, 1);
    EXPECT_EQ(page.m_sNotifyNumbers, "+31612345678");
    EXPECT_EQ(page.m_iRemotePlayback, 1);
    EXPECT_EQ(page.m_sRemotePlaybackNumbers, "+31201234567,+31301234567");
    EXPECT_EQ(page.m_iOwnWelcome, 1);
}

// Which controls the check boxes enable; Play needs the own welcome file
// when that is chosen.
TEST_F(OptionsPageVoicemailTest, TheCheckBoxesEnableTheirControls)
{
    const CTestFolder folder;
    // In the first row the machine is off, so both number fields are disabled although their boxes
    // are ticked, yet Play works because the standard message needs no file. The last two rows
    // differ in the file alone: with the own message chosen, Play goes from disabled to enabled
    // while Record is enabled in both.
    const struct
    {
        int iEnabled;
        int iSms;
        int iRemote;
        int iOwn;
        bool bFile;
        // Delay, SMS numbers, remote numbers, own-welcome box, Play, Record.
        std::vector<bool> enabled;
    } cases[] = {
        {0, 1, 1, 0, false, {false, false, false, false, true, false}},
        {1, 0, 0, 0, false, {true, false, false, true, true, false}},
        {1, 1, 0, 0, false, {true, true, false, true, true, false}},
        {1, 0, 1, 0, false, {true, false, true, true, true, false}},
        {1, 0, 0, 1, false, {true, false, false, true, false, true}},
        {1, 0, 0, 1, true, {true, false, false, true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.enabled));
        // Declared before the page, which keeps a bare pointer to it.
        CFixedVoicemailOwner owner;
        owner.sWelcome = folder / "welcome.wav";
        // Makes each row start without a file, whatever the order of the rows.
        std::remove(owner.sWelcome.c_str());
        if (c.bFile) {
            VoiceEngine::TWaveFormat format;
            VoiceEngine::MakeWaveFormat(false, 22050, 16, format);
            // 2205 samples at 22050 Hz last a tenth of a second. The size passed on is in bytes,
            // 2205 * 2 = 4410.
            const std::vector<int16_t> samples(2205, 1000);
            ASSERT_TRUE(VoiceEngine::WriteWaveFile(owner.sWelcome, format, samples.data(), samples.size() * 2));
        }
        COptionsPageVoicemail page;
        page.SetOwner(&owner);
        page.m_iEnabled = c.iEnabled;
        page.m_iNotifyBySms = c.iSms;
        page.m_iRemotePlayback = c.iRemote;
        page.m_iOwnWelcome = c.iOwn;
        std::vector<bool> enabled;
        RunPage(page, [&] {
            // The order of these ids must match the order of the columns in the table.
            for (const UINT uiId : {COptionsPageVoicemail::kDelayEdit, COptionsPageVoicemail::kSmsNumbersEdit,
                     COptionsPageVoicemail::kRemoteNumbersEdit, COptionsPageVoicemail::kOwnWelcomeCheck,
                     COptionsPageVoicemail::kPlayButton, COptionsPageVoicemail::kRecordButton})
                enabled.push_back(page.GetDlgItem(uiId)->IsWindowEnabled());
        });
        EXPECT_EQ(enabled, c.enabled);
    }
}

// Without an owner to name the devices, Play and Record do nothing.
TEST_F(OptionsPageVoicemailTest, PlayAndRecordNeedAnOwner)
{
    COptionsPageVoicemail page;
    page.m_iEnabled = 1;
    std::vector<std::string> texts;
    page.m_iOwnWelcome = 1;
    RunPage(page, [&] {
        for (const UINT uiId : {COptionsPageVoicemail::kPlayButton, COptionsPageVoicemail::kRecordButton}) {
            // With the own message chosen and no owner, UpdateControls disables Play. Enabling
            // both buttons by hand lets the click reach the handler, whose own check for an owner
            // is what is tested.
            page.GetDlgItem(uiId)->EnableWindow(true);
            ClickItem(page, uiId);
            texts.push_back(page.GetDlgItemText(uiId));
        }
    });
    // These are the captions the page opens with. A finished recording would have set "Record"
    // without the dots, so the text also shows that OnRecord left early.
    EXPECT_EQ(texts, (std::vector<std::string> {"Play", "Record..."}));
    EXPECT_EQ(m_pMic->OpenWaveDevices(), 0);
    EXPECT_EQ(m_pSpeakers->OpenWaveDevices(), 0);
}

// Record writes the owner's welcome file as mono 22050 Hz 16-bit; Play
// then plays that file on the owner's speakers and reads "Play" again
// once the player is done.
TEST_F(OptionsPageVoicemailTest, RecordWritesTheWelcomeFileThatPlayThenPlays)
{
    const CTestFolder folder;
    CFixedVoicemailOwner owner;
    owner.sWelcome = folder / "welcome.wav";
    // A constant level makes the check below independent of which sample is read and of the change
    // of sample rate.
    m_pMic->SetNearEnd(std::vector<float>(48000, 0.25f));
    COptionsPageVoicemail page;
    page.SetOwner(&owner);
    page.m_iEnabled = 1;
    page.m_iOwnWelcome = 1;
    std::vector<std::string> texts;
    // Both flags start opposite to the expected result, so they fail if the actions do not run.
    bool bPlayEnabledBefore = true;
    bool bPlayEnabledAfter = false;
    RunPage(page, [&] {
        bPlayEnabledBefore = page.GetDlgItem(COptionsPageVoicemail::kPlayButton)->IsWindowEnabled();
        ClickItem(page, COptionsPageVoicemail::kRecordButton);
        texts.push_back(page.GetDlgItemText(COptionsPageVoicemail::kRecordButton));
        // Runs the backend's clock on by 32 * 16 = 512 ms, which is the length of the recording.
        for (int i = 0; i < 32; ++i)
            m_backend.AdvanceMs(16);
        // The second click stops the recording, saves the file and looks for it again, which is
        // what enables Play.
        ClickItem(page, COptionsPageVoicemail::kRecordButton);
        texts.push_back(page.GetDlgItemText(COptionsPageVoicemail::kRecordButton));
        bPlayEnabledAfter = page.GetDlgItem(COptionsPageVoicemail::kPlayButton)->IsWindowEnabled();
        ClickItem(page, COptionsPageVoicemail::kPlayButton);
        texts.push_back(page.GetDlgItemText(COptionsPageVoicemail::kPlayButton));
        // The clock has to move for the sound to run out, and the messages have to be pumped for
        // the notice to reach OnPlayed. The limit of 100 * 20 = 2000 ms is well above the 512 ms
        // recorded and keeps a lost notice from hanging the test.
        for (int i = 0; i < 100 && page.GetDlgItemText(COptionsPageVoicemail::kPlayButton) != "Play"; ++i) {
            m_backend.AdvanceMs(20);
            PumpUntilIdle();
        }
        texts.push_back(page.GetDlgItemText(COptionsPageVoicemail::kPlayButton));
    });
    EXPECT_EQ(texts, (std::vector<std::string> {"Stop", "Record", "Stop", "Play"}));
    EXPECT_FALSE(bPlayEnabledBefore) << "no welcome file yet";
    EXPECT_TRUE(bPlayEnabledAfter);
    Sounds::CWaveSound sound;
    ASSERT_TRUE(sound.LoadFromFile(owner.sWelcome));
    EXPECT_FALSE(sound.IsStereo());
    EXPECT_EQ(sound.GetSampleRate(), 22050u);
    EXPECT_EQ(sound.GetBitsPerSample(), 16u);
    ASSERT_GT(sound.GetSize(), 0u);
    // A mono 16-bit sample takes two bytes, so an odd size would mean a cut sample.
    EXPECT_EQ(sound.GetSize() % 2, 0u);
    int16_t iSample = 0;
    // Picks a sample near the middle, away from the start and end. The divisions round down to a
    // sample boundary: of 22 bytes, 22 / 2 / 2 * 2 gives byte 10, the start of sample 5. Copying
    // the bytes avoids reading an int16_t through a byte pointer.
    std::memcpy(&iSample, sound.GetData() + sound.GetSize() / 2 / 2 * 2, 2);
    // A level of 0.25 is 8192 in 16 bits; the margin of 2 leaves room for rounding on the way.
    EXPECT_NEAR(iSample, 0.25 * 32768, 2.0);
    // Equal bytes mean that the file was played whole, once and without conversion.
    EXPECT_EQ(m_pSpeakers->Played(), std::vector<uint8_t>(sound.GetData(), sound.GetData() + sound.GetSize()));
}

// Each page shows its built-in picture.
TEST_F(OptionsPageVoicemailTest, BothPagesShowTheirPicture)
{
    // Both pages use the same id for their picture, so one lookup serves for either.
    constexpr UINT kIcon = 1287;
    COptionsPageVoicemail voicemail;
    COptionsPageCallerId callerId;
    for (COptionsPage* pPage : std::initializer_list<COptionsPage*> {&voicemail, &callerId}) {
        bool bLoaded = false;
        RunPage(*pPage, [&] {
            // The cast gives null for a missing control or one of another class, and the test then
            // fails instead of crashing.
            auto* pIcon = dynamic_cast<CGdiImageCtrl*>(pPage->GetDlgItem(kIcon));
            bLoaded = pIcon != nullptr && pIcon->GetImage().IsLoaded();
        });
        EXPECT_TRUE(bLoaded) << (pPage == &voicemail ? "voicemail" : "caller id");
    }
}

TEST_F(OptionsPageVoicemailTest, TheCallerIdLinkOpensTheProfileEditor)
{
    // Keeps a list of the commands it receives, so the comparison below also fails if the click
    // runs the command twice or runs another one as well.
    CRecordingMainWindow mainWindow;
    COptionsPageCallerId page;
    page.SetMainWindow(&mainWindow);
    std::string sLink;
    RunPage(page, [&] {
        sLink = page.GetDlgItemText(COptionsPageCallerId::kProfileLink);
        ClickItem(page, COptionsPageCallerId::kProfileLink);
    });
    EXPECT_EQ(sLink, "Click here to go to the 'customize profile' screen");
    EXPECT_EQ(mainWindow.calls, (std::vector<std::string> {"OnPersonalProfile"}));
}

} // namespace
} // namespace Zeq::Ng
