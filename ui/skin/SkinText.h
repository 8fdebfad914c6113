#pragma once
// A small window of its own class "SkinText" that shows its window text in
// the skin's text colour over the skin's background colour or picture (the
// main window's credit texts). The owner creates it and reads its look from
// the skin document with LoadFromSkin. GUI thread only.
#include <string>
#include <string_view>

#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CSkinText : public Platform::CWnd
{
public:
    static constexpr const char* kClassName = "SkinText";

    CSkinText();
    ~CSkinText() override;

    bool Create(std::string_view sText, Platform::DWORD dwStyle, const Platform::RECT& rect, Platform::CWnd* pParent,
        Platform::UINT uiId);

    // Back to the system colours and no picture, then "bkcolor", "textcolor"
    // and "bkimage" of path[@id='id'], each only where given.
    void LoadFromSkin(const std::string& sPath, const std::string& sId);

    // The size of the text as last drawn, from the client's top-left corner.
    const Platform::RECT& GetTextExtent() const { return m_rcTextExtent; }
    Platform::COLORREF GetBkColor() const { return m_bkColor; }
    Platform::COLORREF GetTextColor() const { return m_textColor; }
    const std::string& GetBkImage() const { return m_sBkImage; }

protected:
    void PreSubclassWindow() override;
    bool OnEraseBkgnd(Platform::CDC* pDC);
    void OnPaint();
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    DECLARE_MESSAGE_MAP()

private:
    void ResetLook();

    Platform::COLORREF m_bkColor;
    Platform::COLORREF m_textColor;
    std::string m_sBkImage;
    bool m_bCapture = false;
    Platform::RECT m_rcTextExtent;
};

// The client area in colour, then the skin's picture stretched over it when
// one is named and loads. Shared by the skinned text windows.
void EraseSkinBackground(Platform::CDC& dc, const Platform::RECT& client, Platform::COLORREF colour,
    const std::string& sImage);

} // namespace Zeq::Ng
