#pragma once
// The "Advanced" page of the options sheet: start with the desktop
// session, the callto: handler, the automatic phone book and the list of
// most-used contacts. Chat options, the update check, Winamp and the
// browser plug-in travel through hidden controls; the plug-in is always
// 0. Each int is 0 or 1 unless said otherwise; the caller fills the
// members before the sheet runs and reads them after OK. The sheet
// refuses OK while the most-used count lies outside 1 to 10. GUI thread.
#include <array>
#include <string>

#include "platform/ui/Controls.h"
#include "ui/controls/GradientTitle.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/Separator.h"
#include "ui/controls/StaticAdvanced.h"

namespace Zeq::Ng {

class COptionsPageAdvanced : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 199;
    static constexpr Platform::UINT kStartupCheck = 1108;
    static constexpr Platform::UINT kUpdatesCheck = 1109;
    static constexpr Platform::UINT kChatShowTimeCheck = 1112;
    static constexpr Platform::UINT kChatPopupCheck = 1113;
    static constexpr Platform::UINT kCalltoCheck = 1073;
    static constexpr Platform::UINT kWinampCheck = 1114;
    static constexpr Platform::UINT kBrowserPluginCheck = 1709;
    static constexpr Platform::UINT kChatStyleCombo = 1111;
    static constexpr Platform::UINT kAutoPhonebookCheck = 1048;
    static constexpr Platform::UINT kShowMostUsedCheck = 1049;
    static constexpr Platform::UINT kMostUsedCountEdit = 1542;
    static constexpr Platform::UINT kMostUsedCountLabel = 1543;

    COptionsPageAdvanced();

    Platform::UINT GetUnreadField() const override { return m_uiUnreadField; }

    int m_iStartupOnWindows = 1;
    int m_iStartupUpdates = 1;
    int m_iChatShowTime = 1;
    int m_iChatPopup = 1;
    int m_iCalltoAssociated = 0;
    int m_iOtherWinamp = 0;
    int m_iBrowserPlugin = 0;
    // 0 the product's own style, 1 IRC-like.
    int m_iChatStyle = 0;
    // The chosen style's number as text, set on OK.
    std::string m_sChatStyleText;
    int m_iAutoPhonebook = 1;
    int m_iShowMostUsed = 1;
    // Any number; the sheet checks it.
    int m_iMaxMostUsed = 10;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    Platform::LRESULT OnApply(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnShowMostUsed();
    void OnChatStyleChanged();
    DECLARE_MESSAGE_MAP()

private:
    void EnableMostUsedCount();

    Platform::UINT m_uiUnreadField = 0;
    CGradientTitle m_title;
    std::array<CStaticAdvanced, 3> m_groupLabels;
    std::array<CSeparator, 2> m_separators;
    Platform::CComboBox m_chatStyles;
};

} // namespace Zeq::Ng
