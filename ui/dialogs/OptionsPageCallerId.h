#pragma once
// A page that only tells the user that the caller id moved to the profile
// editor, with a link there. The options sheet holds it without listing
// it. GUI thread.
#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/GradientTitle.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/StaticAdvanced.h"

namespace Zeq::Ng {

class IMainWindow;

class COptionsPageCallerId : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 859;
    static constexpr Platform::UINT kProfileLink = 1139;

    COptionsPageCallerId();

    // The window whose profile editor the link opens; none: nothing.
    void SetMainWindow(IMainWindow* pMainWindow) { m_pMainWindow = pMainWindow; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    void OnProfileLink(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    IMainWindow* m_pMainWindow = nullptr;
    CGradientTitle m_title;
    CStaticAdvanced m_link;
    CGdiImageCtrl m_icon;
};

} // namespace Zeq::Ng
