#pragma once
// The client's one main window: a skinned dialog that owns the panes, joins
// the kernel at start-up (its Init with the window's four notification
// messages), loads the skin and lays out its own controls. The kernel's,
// the calls' and the panes' events arrive here as window messages. Made by
// the hidden owner dialog through CMainWindowFactory; UI thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/stores/Contact.h"
#include "desktop/MainWindow.h"
#include "platform/ui/Menu.h"
#include "ui/skin/SkinDialog.h"
#include "ui/skin/SkinText.h"

namespace Zeq::Ng {

class IMainWindowLinks;
class IProfileStore;

class CZeriDarevoDlg : public CSkinDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 137;
    static constexpr Platform::UINT kMenuId = 214;
    // The kernel's, the calls', the data sessions' and the click-to-calls'
    // notifications.
    static constexpr Platform::UINT kKernelMsg = Platform::WM_APP + 5;
    static constexpr Platform::UINT kCallMsg = Platform::WM_APP + 6;
    static constexpr Platform::UINT kSessionMsg = Platform::WM_APP + 7;
    static constexpr Platform::UINT kClick2CallMsg = Platform::WM_APP + 18;
    // The built-in skin the index names when nothing valid is stored.
    static constexpr int kDefaultInternalSkin = 2;
    static constexpr int kMaxInternalSkin = 37;
    // Timers started at initialisation and by the button layout.
    static constexpr Platform::UINT_PTR kIdleTimer = 6;
    static constexpr Platform::UINT_PTR kBlinkTimer = 7;
    static constexpr Platform::UINT_PTR kPowerTimer = 12;
    static constexpr Platform::UINT_PTR kHourTimer = 13;
    static constexpr Platform::UINT_PTR kButtonSizeTimer = 36;
    static constexpr Platform::UINT_PTR kStatusTimer = 38;
    static constexpr Platform::UINT_PTR kSecondTimer = 44;
    static constexpr Platform::UINT_PTR kVersionCheckTimer = 55;

    // A pane: its template, the skin view that describes it and its button.
    struct TPaneInfo
    {
        Platform::UINT uiTemplate;
        const char* pszViewId;
        Platform::UINT uiButton;
    };
    static const std::array<TPaneInfo, 7> kPanes;

    // The compact and large sizes of the "button.size" element; -1 unset.
    struct TButtonLayout
    {
        int iSmallWidth = -1;
        int iSmallHeight = -1;
        int iLargeWidth = -1;
        int iLargeHeight = -1;
        bool bSizeAutoHide = false;
        bool bActiveCallsAutoHide = false;

        bool operator==(const TButtonLayout&) const = default;
    };

    // Builds the panes (no windows yet); the links and the profile outlive
    // the window.
    CZeriDarevoDlg(IMainWindowLinks& links, IProfileStore& profile);
    ~CZeriDarevoDlg() override;

    // Loads the skin choice anew and lays out the window and its panes;
    // false when no skin loads, not even the built-in one.
    bool LoadSkin();
    void ApplyButtonLayout();
    // The account page's address on the "link.addcredits" hyperlink.
    void UpdateAccountLink(const std::string& sUserName);
    // Shows the pane of that pane button (1050 to 1056) and hides the
    // others; 0 hides them all.
    void ShowPane(Platform::UINT uiPaneButton);

    TSkinChoice GetSkinChoice() const { return m_skinChoice; }
    void SetSkinChoice(const TSkinChoice& choice) { m_skinChoice = choice; }
    const TButtonLayout& GetButtonLayout() const { return m_buttonLayout; }
    CSkinDialog* GetPane(size_t uiIndex) { return m_panes[uiIndex].get(); }
    Platform::CMenu& GetMenuBar() { return m_menu; }
    // Non-zero when a start-up step failed for good: the code the process
    // ends with.
    int GetFatalExitCode() const { return m_iFatalExitCode; }
    bool IsCommandServiceStarted() const { return m_bCommandServiceStarted; }

    // The kernel's notification (kKernelMsg): wParam the code, the message's
    // payload its record. Kernel events are in their own source file.
    Platform::LRESULT OnKernelEvent(Platform::WPARAM wParam, Platform::LPARAM lParam);
    // Product, own user name and caller id.
    void UpdateWindowTitle();
    int GetOwnStatus() const { return m_iOwnStatus; }
    const std::string& GetStatusText() const { return m_sStatusText; }
    const TContact& GetOwnContact() const { return m_ownContact; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    // Where the window's own timers start; a test sees them here.
    virtual void StartTimer(Platform::UINT_PTR uiId, Platform::UINT uiElapseMs);
    virtual void StopTimer(Platform::UINT_PTR uiId);

    void OnOK() override { }
    void OnCancel() override { }
    void OnCloseButton();
    void OnMinimizeButton();
    void OnReactivateSkin();
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    DECLARE_MESSAGE_MAP()

private:
    bool LoadMenuBar();
    void RegisterSkinControls();
    void ReadSkinSource();
    bool StartKernel();
    void LogonAtStart();
    // The Yes/No question of a start-up step that failed, the restart on
    // Yes, and the process's end.
    void FailStart(const std::string& sText, const std::string& sCaption);
    void SetStatusText(const std::string& sText);
    void SetStatusAndFallbackText(uint32_t uiStringId);
    void OnLoggedOn(const CVoipSignalingMessageV2* pAnswer);
    void OnLoggedOff(Platform::LPARAM lReason);
    void ShowLoggedOffTexts(const std::string& sStatus);
    void OnLogonFailed(const CVoipSignalingMessageV2* pAnswer);

    IMainWindowLinks& m_links;
    IProfileStore& m_profile;
    std::array<std::unique_ptr<CSkinDialog>, 7> m_panes;
    Platform::CMenu m_menu;
    CSkinText m_credits;
    CSkinText m_freeDays;
    // The profile's "ActiveSkin": path, source and built-in index.
    TSkinChoice m_skinChoice;
    TButtonLayout m_buttonLayout;
    bool m_bCommandServiceStarted = false;
    bool m_bLogonRequested = true;
    int m_iFatalExitCode = 0;
    // The signed-in user's presence (2 offline) and own record.
    int m_iOwnStatus = 2;
    TContact m_ownContact;
    std::string m_sStatusText;
};

} // namespace Zeq::Ng
