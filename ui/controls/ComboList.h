#pragma once
// The drop-down list of the custom combo boxes: the item under the pointer
// follows it; a click, or Enter, tells the owner with WM_APP (0, 0), which
// reads the choice from the list's selection. The list hides itself on a
// pick, on Enter, on Escape and when it loses the focus. GUI thread only.
#include "platform/ui/Controls.h"

namespace Zeq::Ng {

class CComboList : public Platform::CListBox
{
public:
    // The combo that shows the list; none tells nobody.
    Platform::CWnd* m_pOwner = nullptr;

    bool PreTranslateMessage(Platform::MSG* pMsg) override;

protected:
    virtual void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    void OnKillFocus(Platform::CWnd* pNewWnd);
    DECLARE_MESSAGE_MAP()

    bool m_bTracking = false;
    int m_nHotItem = -1;

private:
    void TellOwner();
};

} // namespace Zeq::Ng
