#pragma once
// Transparent static texts of the skinned panes: the text draws over
// whatever the pane painted beneath it. CSkinStatic keeps a font of its own
// that the skin may replace; CSkinStaticV2 has the pane repaint beneath it
// whenever its text changes, so a changing text leaves no traces. GUI
// thread only.
#include <string_view>

#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

class CSkinStatic : public Platform::CStatic
{
public:
    CSkinStatic();
    ~CSkinStatic() override;

    // The skin's face (empty: keep) and height (-1: keep).
    bool SetSkinFont(int iHeight, std::string_view sFace);
    // Kept with the control for its owner; painting does not use them.
    void SetTextColor(Platform::COLORREF colour);
    void SetBkColor(Platform::COLORREF colour);
    Platform::COLORREF GetTextColor() const { return m_textColor; }
    Platform::COLORREF GetBkColor() const { return m_bkColor; }

protected:
    void PreSubclassWindow() override;
    Platform::HBRUSH CtlColor(Platform::CDC* pDC, Platform::UINT uiCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    Platform::CFont m_font;
    Platform::COLORREF m_bkColor;
    Platform::COLORREF m_textColor;
};

class CSkinStaticV2 : public Platform::CStatic
{
protected:
    Platform::LRESULT OnSetText(Platform::WPARAM wParam, Platform::LPARAM lParam);
    Platform::HBRUSH CtlColor(Platform::CDC* pDC, Platform::UINT uiCtlColor);
    DECLARE_MESSAGE_MAP()
};

} // namespace Zeq::Ng
