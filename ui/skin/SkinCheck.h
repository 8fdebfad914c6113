#pragma once
// Check boxes and radio buttons of the skinned panes: the system's drawing
// over the pane's background colour.
#include <string>

#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

class CSkinCheckBase : public Platform::CButton
{
public:
    void SetBkColor(Platform::COLORREF colour);
    // Kept with the control; the system's drawing does not use them.
    void SetFontName(const std::string& sFaceName);
    void SetTextColor(Platform::COLORREF colour) { m_textColour = colour; }
    Platform::COLORREF GetTextColor() const { return m_textColour; }
    const Platform::CFont& GetFont() const { return m_font; }

protected:
    CSkinCheckBase();
    void OnCustomDraw(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    DECLARE_MESSAGE_MAP()

private:
    Platform::CFont m_font;
    Platform::COLORREF m_bkColour;
    Platform::COLORREF m_textColour;
};

class CSkinCheck : public CSkinCheckBase
{
public:
    // Sets the window text, only when it differs.
    void SetCaption(const std::string& sCaption);
};

class CSkinRadio : public CSkinCheckBase
{
};

} // namespace Zeq::Ng
