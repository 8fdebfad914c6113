#pragma once
// The "Notifications" page of the options sheet: which events raise a
// notification, and when the main window shows, hides or stays on top.
// Each member is 0 or 1; the caller fills them before the sheet runs and
// reads them after OK. GUI thread.
#include <array>

#include "ui/controls/GdiImageCtrl.h"
#include "ui/controls/GradientTitle.h"
#include "ui/controls/OptionsPage.h"
#include "ui/controls/StaticAdvanced.h"

namespace Zeq::Ng {

class COptionsPageNotfications : public COptionsPage
{
public:
    static constexpr Platform::UINT IDD = 194;
    static constexpr Platform::UINT kComesOnlineCheck = 1153;
    static constexpr Platform::UINT kCallMeCheck = 1154;
    static constexpr Platform::UINT kAuthorizesMeCheck = 1157;
    static constexpr Platform::UINT kIncomingCallCheck = 1049;
    static constexpr Platform::UINT kOutgoingCallCheck = 1050;
    static constexpr Platform::UINT kErrorCheck = 1236;
    static constexpr Platform::UINT kHideOnConnectionCheck = 1051;
    static constexpr Platform::UINT kOnTopCheck = 1052;

    COptionsPageNotfications();

    int m_iComesOnline = 1;
    int m_iCallMe = 1;
    int m_iAuthorizesMe = 1;
    int m_iShowOnIncomingCall = 1;
    int m_iShowOnOutgoingCall = 1;
    int m_iShowOnError = 1;
    int m_iHideOnConnection = 0;
    int m_iOnTopWhenConnected = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(Platform::CDataExchange* pDX) override;
    Platform::LRESULT OnApply(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    CGradientTitle m_title;
    std::array<CStaticAdvanced, 4> m_groupLabels;
    std::array<CGdiImageCtrl, 8> m_pictures;
};

} // namespace Zeq::Ng
