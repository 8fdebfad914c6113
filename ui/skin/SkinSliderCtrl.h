#pragma once
// The skinned track bar (the main window's volume): the system draws the
// channel, tics and thumb over the skin's background colour.
#include "platform/ui/CommonControls.h"

namespace Zeq::Ng {

class CSkinSliderCtrl : public Platform::CSliderCtrl
{
public:
    CSkinSliderCtrl();

    void SetBkColor(Platform::COLORREF colour);
    // 4 (bottom to top) makes the slider vertical, 0 and 1 horizontal. A
    // track bar cannot run right to left or top to bottom: 2 and 3 are
    // refused with a trace, keeping the orientation.
    bool SetOrientation(int iOrientation);
    int GetOrientation() const { return m_iOrientation; }

protected:
    void OnCustomDraw(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    Platform::COLORREF m_bkColor;
    int m_iOrientation = 1;
};

} // namespace Zeq::Ng
