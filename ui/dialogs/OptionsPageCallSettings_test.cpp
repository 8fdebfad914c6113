// The call settings page in the options sheet, over a main window that
// tests set up.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "platform/ui/Controls.h"
#include "platform/ui/Resources.h"
#include "platform/ui/testing/Golden.h"
#include "resources/ClientResources.h"
#include "ui/dialogs/OptionsSheetTesting.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

class CFakeCallSettingsHost final : public ICallSettingsHost
{
public:
    const TContact& GetOwnProfile() override { return own; }
    bool IsLoggedOn() override { return bLoggedOn; }
    void RegisterStateListener(bool bAdd, HWND hWnd, UINT uiMsg) override
    {
        std::erase(listeners, std::pair {hWnd, uiMsg});
        if (bAdd)
            listeners.emplace_back(hWnd, uiMsg);
    }
    std::string GetCallbackNumber() override { return sCallback; }
    void StoreCallbackNumber(const std::string& sNumber) override { sCallback = sNumber; }
    void RefreshDirectCallPane() override { ++iRefreshes; }

    TContact own;
    bool bLoggedOn = true;
    std::vector<std::pair<HWND, UINT>> listeners;
    std::string sCallback = "+31205550100";
    int iRefreshes = 0;
};

class OptionsPageCallSettingsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        Resources::InstallClientResources();
        m_host.own.userName = "alice";
        m_host.own.forwardMode = 1;
        m_host.own.forwardEnabled[0] = true;
        m_host.own.forwardNumbers[0] = "+31201234567";
        m_host.own.areaCode = "20";
        NewSheet();
    }
    void TearDown() override
    {
        m_pSheet.reset();
        SetResourceTables(nullptr);
        PumpUntilIdle();
    }

    void NewSheet()
    {
        m_pSheet = std::make_unique<COptionsSheetV2>();
        // The list starts at its top whatever page was shown last.
        m_pSheet->m_iStartPage = COptionsSheetV2::kGeneralEntry;
        Page().m_pHost = &m_host;
    }
    COptionsPageCallSettings& Page() { return m_pSheet->m_pageCallSettings; }
    // Runs the sheet on the call settings page; act runs while it shows.
    INT_PTR Run(const std::function<void()>& act)
    {
        return RunOptionsSheet(*m_pSheet, [&] {
            CListCtrl& list = m_pSheet->GetPageList();
            for (int i = 0; i < list.GetItemCount(); ++i) {
                if (list.GetItemData(i) == reinterpret_cast<DWORD_PTR>(&Page())) {
                    m_pSheet->SelectPage(i);
                    list.EnsureVisible(i, false);
                }
            }
            PumpUntilIdle();
            act();
        });
    }
    bool Enabled(UINT uiId) { return Page().GetDlgItem(uiId)->IsWindowEnabled(); }
    // Forwarding combo, destination, callback number.
    std::vector<bool> States()
    {
        return {Enabled(COptionsPageCallSettings::kForwardModeCombo),
            Enabled(COptionsPageCallSettings::kDestinationEdit), Enabled(COptionsPageCallSettings::kCallbackEdit)};
    }
    int ShownMode()
    {
        return static_cast<CComboBox*>(Page().GetDlgItem(COptionsPageCallSettings::kForwardModeCombo))->GetCurSel();
    }
    // As a person picks an entry of the forwarding combo.
    void PickMode(int iEntry)
    {
        static_cast<CComboBox*>(Page().GetDlgItem(COptionsPageCallSettings::kForwardModeCombo))->SetCurSel(iEntry);
        Page().SendMessage(WM_COMMAND,
            MAKEWPARAM(COptionsPageCallSettings::kForwardModeCombo, CBN_SELCHANGE), 0);
        PumpUntilIdle();
    }
    void Type(UINT uiId, const char* pszText)
    {
        QWidget* pEdit = WidgetOf(*Page().GetDlgItem(uiId));
        pEdit->setFocus();
        QTest::keyClicks(pEdit, pszText);
        PumpUntilIdle();
    }

    CFakeCallSettingsHost m_host;
    std::unique_ptr<COptionsSheetV2> m_pSheet;
};

// The stored mode picks the entry; a mode the box lacks shows as "Never";
// "Never" switches the destination off, any other entry on; logged off the
// forwarding controls are off and the callback number stays open.
TEST_F(OptionsPageCallSettingsTest, TheForwardingControlsFollowModeAndLogOn)
{
    const struct
    {
        const char* pszCase;
        bool bLoggedOn;
        int iStoredMode;
        int iPicked; // -1: none
        int iShown;
        std::vector<bool> states;
        int iMode;
    } cases[] = {
        {"logged off", false, 1, -1, 1, {false, false, true}, 1},
        {"always", true, 1, -1, 1, {true, true, true}, 1},
        {"when offline, away or n/a", true, 3, -1, 3, {true, true, true}, 3},
        {"never", true, 0, -1, 0, {true, false, true}, 0},
        {"a stored 7 shows never", true, 7, -1, 0, {true, false, true}, 7},
        {"picking never", true, 2, 0, 0, {true, false, true}, 0},
        {"picking when offline", true, 0, 2, 2, {true, true, true}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_host.bLoggedOn = c.bLoggedOn;
        m_host.own.forwardMode = c.iStoredMode;
        NewSheet();
        std::vector<bool> states;
        int iShown = -1;
        std::string sDestination;
        Run([&] {
            if (c.iPicked >= 0)
                PickMode(c.iPicked);
            states = States();
            iShown = ShownMode();
            sDestination = Page().GetDlgItemText(COptionsPageCallSettings::kDestinationEdit);
            ClickItem(*m_pSheet, IDOK);
        });
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(iShown, c.iShown);
        EXPECT_EQ(sDestination, "+31201234567");
        EXPECT_EQ(Page().m_iForwardMode, c.iMode);
        EXPECT_EQ(Page().m_editedProfile.forwardMode, c.iMode);
    }
}

// Typed characters other than digits leave the area code at once, with a
// hint naming the valid ones, and the focus stays in the field.
TEST_F(OptionsPageCallSettingsTest, TheAreaCodeTakesDigitsOnly)
{
    std::string sText;
    std::string sHint;
    bool bFocused = false;
    Run([&] {
        Page().SetDlgItemText(COptionsPageCallSettings::kAreaCodeEdit, "");
        Type(COptionsPageCallSettings::kAreaCodeEdit, "0a1");
        sText = Page().GetDlgItemText(COptionsPageCallSettings::kAreaCodeEdit);
        sHint = Page().GetInfoWnd().GetText();
        const CWnd* pFocus = CWnd::GetFocus();
        bFocused = pFocus != nullptr && pFocus->m_hWnd == Page().GetDlgItem(COptionsPageCallSettings::kAreaCodeEdit)->m_hWnd;
        ClickItem(*m_pSheet, IDOK);
    });
    EXPECT_EQ(sText, "01");
    EXPECT_EQ(sHint, "The character you entered is invalid.\r\nValid characters are 0 through 9.");
    EXPECT_TRUE(bFocused);
    EXPECT_EQ(Page().m_editedProfile.areaCode, "01");
}

// The hint is a pop-up of its own: leaving the page for another takes it
// away, so that it stands over no other page.
TEST_F(OptionsPageCallSettingsTest, TheAreaCodeHintGoesWithThePage)
{
    bool bShown = false;
    bool bShownOverTheNextPage = true;
    Run([&] {
        Type(COptionsPageCallSettings::kAreaCodeEdit, "a");
        bShown = PumpUntil([&] { return Page().GetInfoWnd().IsWindowVisible(); }, 10000);
        m_pSheet->SelectPage(COptionsSheetV2::kHotKeysEntry);
        PumpUntilIdle();
        bShownOverTheNextPage = Page().GetInfoWnd().IsWindowVisible();
        ClickItem(*m_pSheet, IDOK);
    });
    EXPECT_TRUE(bShown) << "the hint never showed";
    EXPECT_FALSE(bShownOverTheNextPage);
}

// The three fields take at most 9, 39 and 39 characters, also when more
// is typed; the hints of the empty fields are the page's texts.
TEST_F(OptionsPageCallSettingsTest, TextLimits)
{
    const struct
    {
        UINT uiId;
        int iLimit;
    } fields[] = {{COptionsPageCallSettings::kAreaCodeEdit, 9}, {COptionsPageCallSettings::kDestinationEdit, 39},
        {COptionsPageCallSettings::kCallbackEdit, 39}};
    Run([&] {
        for (const auto& f : fields) {
            SCOPED_TRACE(f.uiId);
            auto* pEdit = static_cast<CEdit*>(Page().GetDlgItem(f.uiId));
            EXPECT_EQ(pEdit->GetLimitText(), f.iLimit);
            Page().SetDlgItemText(f.uiId, "");
            Type(f.uiId, std::string(50, '7').c_str());
            EXPECT_EQ(Page().GetDlgItemText(f.uiId), std::string(size_t(f.iLimit), '7'));
        }
    });
}

// A log-on while the page shows loads the record's values again, over what
// was typed; the page listens only while it exists.
TEST_F(OptionsPageCallSettingsTest, ALogOnReloadsTheForwardingValues)
{
    m_host.bLoggedOn = false;
    m_host.own = TContact();
    std::vector<bool> states;
    std::string sDestination;
    std::string sAreaCode;
    int iShown = -1;
    HWND hPage = kNoWindow;
    size_t uiListeners = 0;
    Run([&] {
        hPage = Page().GetSafeHwnd();
        uiListeners = m_host.listeners.size();
        Type(COptionsPageCallSettings::kAreaCodeEdit, "55");
        m_host.bLoggedOn = true;
        m_host.own.forwardMode = 2;
        m_host.own.forwardNumbers[0] = "bob";
        m_host.own.areaCode = "20";
        Page().SendMessage(COptionsPageCallSettings::kConnectionStateMsg, 6, 0);
        EXPECT_EQ(Page().GetDlgItemText(COptionsPageCallSettings::kAreaCodeEdit), "55");
        Page().SendMessage(COptionsPageCallSettings::kConnectionStateMsg, COptionsPageCallSettings::kLoggedOnState, 0);
        states = States();
        sDestination = Page().GetDlgItemText(COptionsPageCallSettings::kDestinationEdit);
        sAreaCode = Page().GetDlgItemText(COptionsPageCallSettings::kAreaCodeEdit);
        iShown = ShownMode();
    });
    EXPECT_EQ(uiListeners, 1u);
    EXPECT_EQ(states, (std::vector<bool> {true, true, true}));
    EXPECT_EQ(sDestination, "bob");
    EXPECT_EQ(sAreaCode, "20");
    EXPECT_EQ(iShown, 2);
    EXPECT_NE(hPage, kNoWindow);
    EXPECT_TRUE(m_host.listeners.empty());
}

// OK hands back the edited record beside the one it came from, stores the
// callback number and has the phone-to-phone pane read it; unchanged, the
// two records are equal, also with forwarding stored off.
TEST_F(OptionsPageCallSettingsTest, OkGivesTheEditedRecordAndTheCallbackNumber)
{
    const struct
    {
        const char* pszCase;
        bool bStoredFlag;
        const char* pszDestination; // nullptr: left as it is
        const char* pszCallback;
        bool bChanged;
    } cases[] = {
        {"unchanged", true, nullptr, nullptr, false},
        {"unchanged, forwarding stored off", false, nullptr, nullptr, false},
        {"new destination", true, "carol", nullptr, true},
        {"new callback number only", true, nullptr, "+31207770000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_host.own.forwardEnabled[0] = c.bStoredFlag;
        m_host.sCallback = "+31205550100";
        m_host.iRefreshes = 0;
        NewSheet();
        EXPECT_EQ(Run([&] {
            if (c.pszDestination != nullptr)
                Page().SetDlgItemText(COptionsPageCallSettings::kDestinationEdit, c.pszDestination);
            if (c.pszCallback != nullptr)
                Page().SetDlgItemText(COptionsPageCallSettings::kCallbackEdit, c.pszCallback);
            ClickItem(*m_pSheet, IDOK);
        }),
            IDOK);
        EXPECT_EQ(Page().m_referenceProfile, m_host.own);
        EXPECT_EQ(Page().m_editedProfile != Page().m_referenceProfile, c.bChanged);
        if (c.pszDestination != nullptr) {
            EXPECT_EQ(Page().m_editedProfile.forwardNumbers[0], c.pszDestination);
        }
        EXPECT_EQ(m_host.sCallback, c.pszCallback != nullptr ? c.pszCallback : "+31205550100");
        EXPECT_EQ(m_host.iRefreshes, 1);
    }
}

TEST_F(OptionsPageCallSettingsTest, TheInfoTextsLinkTheServicesPages)
{
    std::string sAreaCodeInfo;
    Run([&] { sAreaCodeInfo = Page().GetDlgItemText(1430); });
    EXPECT_EQ(sAreaCodeInfo,
        "<a href=\"" + GetProviderWebLink(10) + "\">Click here</a> to learn more about area codes.");
}

TEST_F(OptionsPageCallSettingsTest, LooksAsAPersonSeesThePageLoggedOnAndOff)
{
    const struct
    {
        bool bLoggedOn;
        const char* pszGolden;
    } cases[] = {{true, "options_sheet_call_settings"}, {false, "options_sheet_call_settings_logged_off"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszGolden);
        m_host.bLoggedOn = c.bLoggedOn;
        NewSheet();
        QImage image;
        Run([&] { image = WidgetOf(*m_pSheet)->grab().toImage(); });
        EXPECT_TRUE(MatchesGolden(image, c.pszGolden, {16, 80}));
    }
}

} // namespace
} // namespace Zeq::Ng
