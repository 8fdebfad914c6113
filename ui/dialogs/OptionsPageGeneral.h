#pragma once
// The "General" page of the options sheet: after how many idle minutes the
// user shows as away and as not available, and a link to the profile
// editor. The caller fills the members before the sheet runs and reads
// them after OK. GUI thread.
#include <array>

#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/GradientTitle.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/StaticAdvanced.h"

namespace Zeq::Ng {

class IMainWindow;

class COptionsPageGeneral : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 192;
    static constexpr Platform::UINT kAwayEdit = 1019;
    static constexpr Platform::UINT kNotAvailableEdit = 1020;
    static constexpr Platform::UINT kProfileLink = 1138;

    COptionsPageGeneral();

    // The window whose profile command the link runs; none: the link does
    // nothing.
    void SetMainWindow(IMainWindow* pMainWindow) { m_pMainWindow = pMainWindow; }
    Platform::UINT GetUnreadField() const override { return m_uiUnreadField; }

    int m_iAwayMinutes = 5;
    int m_iNotAvailableMinutes = 20;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    Platform::LRESULT OnApply(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnProfileLink(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    IMainWindow* m_pMainWindow = nullptr;
    Platform::UINT m_uiUnreadField = 0;
    std::array<CGradientTitle, 2> m_titles;
    CStaticAdvanced m_profileLink;
    std::array<CGdiImageCtrl, 3> m_pictures;
};

} // namespace Zeq::Ng
