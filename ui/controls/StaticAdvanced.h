#pragma once
// A static text that paints itself: its own colour and font on a solid,
// gradient or transparent background; it can flash, draw a raised or sunken
// copy of its text, rotate it, and act as a web or mail link. Dialogs set it
// up after subclassing, through setters that return the control so that
// they chain. GUI thread only.
#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"
#include "ui/controls/StaticStyles.h"

namespace Zeq::Ng {

class CStaticAdvanced : public Platform::CStatic
{
public:
    // The notification code a click sends the parent in WM_NOTIFY when the
    // control notifies instead of opening its link.
    static constexpr Platform::UINT kClickNotification = 0x8200;
    static constexpr Platform::UINT_PTR kFlashTimer = 1;
    static constexpr Platform::UINT kFlashPeriodMs = 500;
    static constexpr int kMaxGradientBands = 300;

    CStaticAdvanced();
    ~CStaticAdvanced() override;

    // Without a gradient the colour fills the background; with one it runs
    // from the colour on the left to crGradientEnd on the right.
    virtual CStaticAdvanced& SetBkColor(Platform::COLORREF colour, Platform::COLORREF crGradientEnd = 0,
        int iGradient = 0);
    virtual CStaticAdvanced& SetTextColor(Platform::COLORREF colour);
    // Only while the window exists.
    virtual CStaticAdvanced& SetText(const std::string& sText, bool bLeadingSpace = false);
    virtual CStaticAdvanced& SetFontBold(bool bBold);
    // The face keeps at most 31 characters.
    virtual CStaticAdvanced& SetFontName(const std::string& sFace, Platform::BYTE uiCharSet = DEFAULT_CHARSET);
    virtual CStaticAdvanced& SetFontUnderline(bool bUnderline);
    virtual CStaticAdvanced& SetFontItalic(bool bItalic);
    // A font of that many points in the current face.
    virtual CStaticAdvanced& SetFontSize(int iPoints);
    virtual CStaticAdvanced& SetSunken(bool bSunken);
    virtual CStaticAdvanced& SetBorder(bool bBorder);
    virtual CStaticAdvanced& SetTransparent(bool bTransparent);
    // Each stops a running flash first; the flash turns every 500 ms.
    virtual CStaticAdvanced& FlashText(bool bFlash);
    virtual CStaticAdvanced& FlashBackground(bool bFlash);
    // A click opens the link address (or the text), unless it notifies the
    // parent instead. A link takes the clicks (SS_NOTIFY).
    virtual CStaticAdvanced& SetLink(bool bLink, bool bNotifyParent);
    // Without a cursor the static's own pointer shows.
    virtual CStaticAdvanced& SetLinkCursor(Platform::HCURSOR hCursor);
    // The copy in the highlight colour goes one pixel down and right when
    // raised, up and left otherwise.
    virtual CStaticAdvanced& SetText3D(bool b3D, int iRaised);
    virtual CStaticAdvanced& SetRotationAngle(int iDegrees, bool bRotate);
    virtual CStaticAdvanced& SetHighlightColor(Platform::COLORREF colour);
    virtual CStaticAdvanced& SetLogFont(Platform::LOGFONT logFont);
    // A click opens "mailto:" and the text, when the text is one address.
    virtual CStaticAdvanced& SetMailLink(bool bMail, bool bNotifyParent);
    virtual CStaticAdvanced& SetLinkUrl(const std::string& sUrl);

    // The whole client area, as a paint draws it, into dc.
    void Paint(Platform::CDC& dc);
    // Bands from left to right, at most iMaxBands, in colours stepped in
    // 8.8 fixed point; the last band reaches the right edge.
    static void FillGradient(Platform::CDC& dc, const Platform::RECT& rect, Platform::COLORREF crFrom,
        Platform::COLORREF crTo, int iMaxBands);

    const Platform::LOGFONT& GetLabelFont() const { return m_lfLabel; }
    bool IsFlashOn() const { return m_bFlashPhase; }

protected:
    void PreSubclassWindow() override;
    void OnPaint();
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnTimer(Platform::UINT_PTR uiIdEvent);
    DECLARE_MESSAGE_MAP()

private:
    enum class ELinkKind { None, Address, Mail };
    enum class EFlashKind { None, Text, Background };

    void RebuildFont();
    // Repaints the control at once, then the parent under it, so that a
    // transparent label shows the parent's current background.
    void RedrawWithParent();
    void StartFlash(bool bFlash, EFlashKind kind);
    void SetNotify(bool bNotify);
    Platform::COLORREF BackColour() const;
    Platform::UINT TextFormat(const std::string& sText) const;

    Platform::COLORREF m_crLabelText;
    Platform::COLORREF m_crHighlight;
    Platform::COLORREF m_crBack = 0;
    Platform::COLORREF m_crGradientEnd = 0;
    bool m_bBackGiven = false;
    bool m_bGradient = false;
    Platform::LOGFONT m_lfLabel;
    std::unique_ptr<Platform::CFont> m_pLabelFont;
    bool m_bFlashPhase = false;
    bool m_bFlashTimer = false;
    EFlashKind m_eFlashKind = EFlashKind::None;
    ELinkKind m_eLinkKind = ELinkKind::None;
    bool m_bTransparent = false;
    bool m_b3DText = false;
    bool m_b3DRaised = false;
    bool m_bNotifyParent = false;
    bool m_bRotated = false;
    Platform::HCURSOR m_hLinkCursor;
    std::string m_sLinkUrl;
};

} // namespace Zeq::Ng
