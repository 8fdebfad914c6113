// The Sound Devices page in the options sheet, on in-memory devices.
#include "ui/dialogs/OptionsPageSoundDevices.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "platform/audio/AudioBackend.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "resources/ClientResources.h"
#include "testing/audio/MemoryAudioBackend.h"
#include "ui/dialogs/OptionsSheetTesting.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;
using Platform::Audio::EDataFlow;

// The fixture puts in-memory devices in place of the system's and opens the sheet directly on the
// sound page. Tests set the page's names, run the sheet and read the controls from a lambda while
// it shows, then check the names that OK left behind.
class OptionsPageSoundDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Resources::InstallClientResources();
        // "Mic A" is the beginning of "Mic AB", which puts selection by beginning to the test.
        // "Headset" exists in both directions, so it can appear in the input and the output lists.
        for (const char* pszName : {"Mic A", "Mic AB", "Headset"})
            m_backend.AddDevice(EDataFlow::Capture, pszName, pszName);
        for (const char* pszName : {"Speakers", "Headset"})
            m_backend.AddDevice(EDataFlow::Render, pszName, pszName);
        m_sheet.m_iStartPage = kEntry;
    }
    void TearDown() override
    {
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    // The entries of a combo, the selected one in brackets.
    std::vector<std::string> Entries(UINT uiCombo)
    {
        // Works only while the sheet shows, so it is called from within the lambda given to
        // RunOptionsSheet.
        auto* pCombo = static_cast<CComboBox*>(m_page.GetDlgItem(uiCombo));
        std::vector<std::string> entries;
        for (int i = 0; i < pCombo->GetCount(); ++i) {
            std::string sText;
            pCombo->GetLBText(i, sText);
            entries.push_back(i == pCombo->GetCurSel() ? "[" + sText + "]" : sText);
        }
        return entries;
    }

    static constexpr int kEntry = COptionsSheetV2::kSoundDevicesEntry;
    Testing::Audio::CMemoryAudioBackend m_backend;
    // The member order matters: the backend is built before the scope that refers to it, and the
    // scope before the sheet. Destruction runs the other way, so the sheet goes first.
    Platform::Audio::CScopedAudioBackend m_scope {m_backend};
    COptionsSheetV2 m_sheet;
    // Refers into m_sheet and so has to be declared after it.
    COptionsPageSoundDevices& m_page = m_sheet.m_pageSoundDevices;
};

// A device that is gone stays chosen, marked, in its sorted place; an
// empty name shows the marker alone; a name selects the first device that
// begins with it. OK gives the names back without the marker.
TEST_F(OptionsPageSoundDevicesTest, RememberedDevicesStayChosenWhenTheyAreGone)
{
    // The five names cover a device that is gone, an empty name, present devices and one whose
    // name also begins another's.
    m_page.m_sInput = "Old Mic";
    m_page.m_sOutput = "";
    m_page.m_sRing = "Speakers";
    m_page.m_sInputSP = "Mic A";
    m_page.m_sOutputSP = "Headset";
    std::vector<std::vector<std::string>> shown;
    EXPECT_EQ(RunOptionsSheet(m_sheet,
                  [&] {
                      // The order of this list is the order of the expected rows below.
                      for (const UINT uiCombo : {COptionsPageSoundDevices::kInputCombo,
                               COptionsPageSoundDevices::kOutputCombo, COptionsPageSoundDevices::kRingCombo,
                               COptionsPageSoundDevices::kInputSPCombo, COptionsPageSoundDevices::kOutputSPCombo})
                          shown.push_back(Entries(uiCombo));
                      ClickItem(m_sheet, IDOK);
                  }),
        IDOK);
    // The lists are sorted: "Old Mic" lands after "Mic AB", and the bare marker comes first
    // because it begins with a space.
    EXPECT_EQ(shown,
        (std::vector<std::vector<std::string>> {
            {"Headset", "Mic A", "Mic AB", "[Old Mic (Not available)]"},
            {"[ (Not available)]", "Headset", "Speakers"},
            {"Headset", "[Speakers]"},
            {"Headset", "[Mic A]", "Mic AB"},
            {"[Headset]", "Speakers"},
        }));
    EXPECT_EQ(m_page.m_sInput, "Old Mic");
    EXPECT_EQ(m_page.m_sOutput, "");
    EXPECT_EQ(m_page.m_sRing, "Speakers");
    EXPECT_EQ(m_page.m_sInputSP, "Mic A");
    EXPECT_EQ(m_page.m_sOutputSP, "Headset");
}

// Starts from one present and one absent device, picks others, flips both check boxes and expects
// OK to store the new state. The ring device is not touched and must keep its name.
TEST_F(OptionsPageSoundDevicesTest, OkTakesTheChosenDevicesAndBoxes)
{
    m_page.m_sInput = "Mic AB";
    // Shown at first as a marked entry; choosing "Speakers" must replace it, with nothing of the
    // old name left.
    m_page.m_sOutput = "Gone Speakers";
    m_page.m_sRing = "Speakers";
    m_page.m_sInputSP = "Headset";
    m_page.m_sOutputSP = "Headset";
    m_page.m_iPcSpeaker = 0;
    m_page.m_iAutoVolumeControl = 1;
    std::vector<bool> ringShown;
    EXPECT_EQ(RunOptionsSheet(m_sheet,
                  [&] {
                      // The suffix on the bare numbers gives the list a single element type, which
                      // the loop needs to deduce it.
                      for (const UINT uiId : {1210u, COptionsPageSoundDevices::kRingCombo, 1248u,
                               COptionsPageSoundDevices::kPcSpeakerCheck})
                          ringShown.push_back(m_page.GetDlgItem(uiId)->IsWindowVisible());
                      // The search starts at the top, so "Mic A" is met before "Mic AB" and the
                      // selection really changes.
                      static_cast<CComboBox*>(m_page.GetDlgItem(COptionsPageSoundDevices::kInputCombo))
                          ->SelectString(-1, "Mic A");
                      static_cast<CComboBox*>(m_page.GetDlgItem(COptionsPageSoundDevices::kOutputCombo))
                          ->SelectString(-1, "Speakers");
                      // The clicks flip the boxes from 0 to 1 and from 1 to 0, so neither result
                      // can be a value that was merely left alone.
                      ClickItem(m_page, COptionsPageSoundDevices::kPcSpeakerCheck);
                      ClickItem(m_page, COptionsPageSoundDevices::kAutoVolumeCheck);
                      ClickItem(m_sheet, IDOK);
                  }),
        IDOK);
    EXPECT_EQ(ringShown, (std::vector<bool> {true, true, true, true}));
    EXPECT_EQ(m_page.m_sInput, "Mic A");
    EXPECT_EQ(m_page.m_sOutput, "Speakers");
    EXPECT_EQ(m_page.m_sRing, "Speakers");
    EXPECT_EQ(m_page.m_iPcSpeaker, 1);
    EXPECT_EQ(m_page.m_iAutoVolumeControl, 0);
}

TEST_F(OptionsPageSoundDevicesTest, LooksAsAPersonSeesIt)
{
    // An absent device brings the marked entry into the picture.
    m_page.m_sInput = "Old Mic";
    m_page.m_sOutput = "Speakers";
    m_page.m_sRing = "Speakers";
    m_page.m_sInputSP = "Headset";
    m_page.m_sOutputSP = "Headset";
    QImage image;
    // The picture is taken while the sheet shows; how the sheet closes does not matter here, so
    // the result is not checked.
    RunOptionsSheet(m_sheet, [&] { image = WidgetOf(m_sheet)->grab().toImage(); });
    EXPECT_TRUE(MatchesGolden(image, "options_sheet_sound_devices", {16, 80}));
}

} // namespace
} // namespace Zeq::Ng
