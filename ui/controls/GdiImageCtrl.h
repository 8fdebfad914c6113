#pragma once
// The image control ("GDIIMAGECONTROL_CLASS"): a picture stretched over the
// client area, grey while the window is disabled, inside a sunken edge when
// the window has WS_BORDER; an animated GIF plays at its natural size from
// the top left. A release of the left button tells the parent with
// WM_COMMAND(id, 0), whether or not the control shows the hand.
#include <memory>
#include <string>
#include <string_view>

#include "ui/controls/ControlBase.h"
#include "ui/controls/GdiImage.h"

namespace Zeq::Ng {

class CGdiImageCtrl : public CControlBase
{
public:
    static constexpr std::string_view kClassName = "GDIIMAGECONTROL_CLASS";

    CGdiImageCtrl();
    ~CGdiImageCtrl() override;

    // Each repaints the whole control when it loads. The resource type is
    // "PNG" or "ANIMATED_GIF"; the resource loaded now again is refused.
    bool LoadFromFile(const std::string& sPath);
    bool LoadFromResource(Platform::UINT uiId, std::string_view sType);
    bool LoadFromMemory(const void* pBytes, size_t uiSize);
    // A copy of the picture, without a repaint; false when it holds none.
    bool SetImage(const CGdiImage& image);
    void Clear();
    void SetBackgroundColor(Platform::COLORREF colour);
    void SetClickable(bool bClickable) { m_bClickable = bClickable; }

    CGdiImage& GetImage() { return *m_pImage; }

protected:
    void OnPaint();
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    // The grey copy, and the animation in this window.
    void OnImageLoaded();
    bool Loaded(bool bLoaded);

    std::unique_ptr<CGdiImage> m_pImage;
    std::unique_ptr<CGdiImage> m_pGreyImage;
    Platform::COLORREF m_background;
    bool m_bClickable = false;
};

} // namespace Zeq::Ng
