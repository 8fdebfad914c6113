#pragma once
// The editable fields of the skinned panes: an edit box, the Unicode SMS
// text box, a combo box with history and a date/time field share one
// behaviour. They take a background colour, a text colour and a font from
// the skin, and can be made not editable: then they show grey text on the
// button face and ignore typing, pasting (also through the context menu and
// drops) and the right button, while their text stays shown. GUI thread.
#include <string>

#include "client/stores/widgets/HistoryCombo.h"
#include "platform/LocalTime.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/SysColors.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

inline constexpr Platform::UINT WM_PASTE = 0x0302;
// DEFAULT_CHARSET.
inline constexpr Platform::BYTE kFieldCharset = 1;
// What subclassing adds: WS_VISIBLE, WS_TABSTOP and the class's bit 0x80.
inline constexpr Platform::DWORD kSkinFieldStyle = 0x10010080u;

// The behaviour the four fields share, over their window class.
template<class TBase> class TSkinEditable : public TBase
{
public:
    // -1 keeps the height, an empty face the face; false (font kept) when
    // the font cannot be made.
    bool SetSkinFont(int iHeight, const std::string& sFace) { return ApplySkinFont(this, m_font, sFace, iHeight); }
    void SetTextColor(Platform::COLORREF colour)
    {
        m_textColour = colour;
        if (this->m_hWnd != Platform::kNoWindow)
            this->Invalidate();
    }
    void SetBkColor(Platform::COLORREF colour)
    {
        m_bkColour = colour;
        if (this->m_hWnd != Platform::kNoWindow)
            this->Invalidate();
    }
    void SetEditable(bool bEditable)
    {
        if (bEditable == m_bEditable)
            return;
        m_bEditable = bEditable;
        // The toolkit's own ways in (context-menu paste, drops, middle
        // click) close with the field.
        this->SendMessage(Platform::EM_SETREADONLY, bEditable ? 0 : 1, 0);
        this->Invalidate();
    }
    bool IsEditable() const { return m_bEditable; }

protected:
    // The subclassing's styles: no border, no client edge.
    void ApplyFieldStyles()
    {
        this->ModifyStyle(Platform::WS_BORDER, kSkinFieldStyle);
        this->ModifyStyleEx(Platform::WS_EX_CLIENTEDGE, Platform::WS_EX_NOPARENTNOTIFY);
    }
    // The window's font with DEFAULT_CHARSET becomes the field's own.
    void CopyWindowFont()
    {
        Platform::LOGFONT logFont {};
        if (Platform::CFont* pFont = this->GetFont(); pFont == nullptr || !pFont->GetLogFont(&logFont))
            return;
        logFont.lfCharSet = kFieldCharset;
        m_font.DeleteObject();
        if (m_font.CreateFontIndirect(&logFont))
            this->SetFont(&m_font);
    }

    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override
    {
        if (!m_bEditable
            && (uiMsg == Platform::WM_KEYDOWN || uiMsg == Platform::WM_CHAR || uiMsg == Platform::WM_RBUTTONDOWN
                || uiMsg == WM_PASTE))
            return 0;
        // The colour request the parent left to the control.
        if (uiMsg >= Platform::WM_REFLECT_BASE + Platform::WM_CTLCOLOREDIT
            && uiMsg <= Platform::WM_REFLECT_BASE + Platform::WM_CTLCOLORSTATIC)
            return ColourRequest(reinterpret_cast<Platform::CDC*>(wParam));
        return TBase::WindowProc(uiMsg, wParam, lParam);
    }

    Platform::LRESULT ColourRequest(Platform::CDC* pDC)
    {
        if (m_bEditable) {
            pDC->SetTextColor(m_textColour);
            pDC->SetBkColor(m_bkColour);
            m_brush.DeleteObject();
            m_brush.CreateSolidBrush(m_bkColour);
            return reinterpret_cast<Platform::LRESULT>(m_brush.m_hObject);
        }
        pDC->SetBkColor(Platform::GetSysColor(Platform::COLOR_BTNFACE));
        pDC->SetTextColor(Platform::GetSysColor(Platform::COLOR_GRAYTEXT));
        return reinterpret_cast<Platform::LRESULT>(Platform::GetSysColorBrush(Platform::COLOR_BTNFACE));
    }

    Platform::CBrush m_brush;
    Platform::CFont m_font;
    Platform::COLORREF m_bkColour = Platform::GetSysColor(Platform::COLOR_WINDOW);
    Platform::COLORREF m_textColour = Platform::GetSysColor(Platform::COLOR_WINDOWTEXT);
    bool m_bEditable = true;
};

class CSkinEdit : public TSkinEditable<Platform::CEdit>
{
protected:
    void PreSubclassWindow() override;
};

class CSkinComboV2 : public TSkinEditable<CHistoryCombo>
{
protected:
    void PreSubclassWindow() override;
};

class CSkinDateTimePicker : public TSkinEditable<Platform::CDateTimeCtrl>
{
protected:
    void PreSubclassWindow() override;
};

// "YYYY-MM-DD hh:mm:ss".
std::string FormatDateTime(const Platform::TLocalTime& time);

} // namespace Zeq::Ng
