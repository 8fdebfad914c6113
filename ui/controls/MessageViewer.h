#pragma once
// A small top-most pop-up in tooltip colours that shows a bold title and a
// wrapped message at the pointer, with a close box in its top right corner.
// It never takes the focus; a press outside the close box drags it.
#include <string>
#include <string_view>

#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CMessageViewer : public Platform::CWnd
{
public:
    CMessageViewer();
    ~CMessageViewer() override;

    // Creates the hidden pop-up, 320 x 170, centred on pOwner when there is
    // one.
    bool Create(Platform::CWnd* pOwner);
    void ShowMessage(std::string_view sTitle, std::string_view sText);
    // UTF-16 text, drawn through UTF-8 so every character shows.
    void ShowMessageW(std::string_view sTitle, std::u16string_view sText);
    void ShowAtCursor();
    void SetBkColor(Platform::COLORREF colour);
    void Close();

    // The close box of the last paint, client coordinates.
    const Platform::RECT& CloseBox() const { return m_rcClose; }

protected:
    void OnPaint();
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);

    DECLARE_MESSAGE_MAP()

private:
    // The text to draw, UTF-8.
    std::string MessageText() const;

    std::string m_strTitle;
    std::string m_strMessage;
    std::u16string m_strMessageW;
    Platform::RECT m_rcClose {};
    Platform::COLORREF m_crViewerBack;
};

} // namespace Zeq::Ng
