#pragma once
// A plain single-selection list of text rows (window class
// "ZEQGroupListCtrl") with its own painting and vertical scrolling, one row
// per 16 pixels. Dialog templates place it by class name; the first object
// registers the class. GUI thread only.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CGroupListCtrl : public Platform::CWnd
{
public:
    static constexpr std::string_view kClassName = "ZEQGroupListCtrl";

    CGroupListCtrl();

    // The new row's index.
    int AddString(std::string_view sText);
    int GetCount() const { return static_cast<int>(m_texts.size()); }
    // The row's place in the client area at the present scroll position.
    Platform::RECT GetRowRect(int iRow) const;
    // Range 0 to the last row, a page of the rows that fit.
    void UpdateScrollBar();
    // The selected row; -1 for none.
    int GetSelection() const;

    // The picture of the visible rows, as the window paints it.
    void Paint(Platform::CDC& dc);

protected:
    void OnPaint();
    Platform::LRESULT OnVScroll(Platform::WPARAM wParam, Platform::LPARAM lParam);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    DECLARE_MESSAGE_MAP()

private:
    int ScrollPos() const;
    int PageRows() const;

    int m_iRowHeight = 16;
    std::vector<std::string> m_texts;
    std::vector<bool> m_selected;
};

} // namespace Zeq::Ng
