#pragma once
// A progress bar in green up to a threshold, then over yellow to red (the
// level meters of the wizards); grey while disabled (the widget repaints
// itself when it is enabled or disabled).
#include "platform/ui/CommonControls.h"
#include "ui/controls/UxTheme.h"

namespace Zeq::Ng {

class CMyProgressCtrl : public Platform::CProgressCtrl
{
public:
    // The range and the threshold where the warning colours begin.
    void SetRange(int iLower, int iUpper, int iThreshold);

protected:
    void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    bool m_bThemeOpened = false;
    int m_iLower = 0;
    int m_iUpper = 100;
    int m_nThreshold = 70;
    CUxTheme m_theme;
};

// a × b / c, rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

} // namespace Zeq::Ng
