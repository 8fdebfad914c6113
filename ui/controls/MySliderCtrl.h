#pragma once
// The owner-drawn slider of the audio wizard ("MySliderCtrl"): a themed
// track and thumb over the wizard's tab page. The thumb jumps to a press
// and follows a drag; the parent hears the position, 0 to 100 over the
// track, as WM_HSCROLL (TB_THUMBTRACK while dragging, TB_ENDTRACK at the
// release).
#include <string_view>

#include "platform/ui/Wnd.h"
#include "ui/controls/UxTheme.h"

namespace Zeq::Ng {

class CMySliderCtrl : public Platform::CWnd
{
public:
    static constexpr std::string_view kClassName = "MySliderCtrl";
    static constexpr int kThumbWidth = 7;

    CMySliderCtrl();
    bool Create(const Platform::RECT& rect, Platform::CWnd* pParent, Platform::UINT uiId, Platform::DWORD dwStyle);

    // 0 to 100 over the track.
    int GetPos() const;
    int GetThumbX() const { return m_nThumbX; }
    const Platform::RECT& GetChannelRect() const { return m_rcChannel; }

protected:
    void PreSubclassWindow() override;
    void OnPaint();
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    DECLARE_MESSAGE_MAP()

private:
    // The strip around a thumb position that a move repaints.
    void InvalidateAround(int x);
    void Report(Platform::UINT uiCode);

    CUxTheme m_theme;
    bool m_bHot = false;
    bool m_bPressed = false;
    int m_nThumbX = 5;
    Platform::RECT m_rcChannel;
    Platform::RECT m_rcThumb;
};

} // namespace Zeq::Ng
