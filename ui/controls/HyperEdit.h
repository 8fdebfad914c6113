#pragma once
// A multi-line edit that finds web, mail and call addresses in its visible
// text, draws them underlined in a link colour over its own painting, shows
// a hand over them and opens the one that is clicked. It is subclassed onto
// an edit of a dialog and keeps the edit's typing, selection and scrolling.
// Links are found anew whenever the text, the scroll position or the
// selection changes. GUI thread only.
//
// Character positions are the edit's own indices (UTF-16 units of the window
// text), without a limit.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

class CHyperEdit : public Platform::CEdit
{
public:
    struct LinkRange
    {
        size_t uiStart = 0;
        size_t uiLength = 0;
        bool operator==(const LinkRange&) const = default;
    };

    CHyperEdit();
    ~CHyperEdit() override;

    // Index i of the text is a break at the text's end and at a blank, CR,
    // LF or tab.
    static bool IsWordBreak(std::u16string_view sText, size_t i);
    // A word is a link when it starts (in any case) with "ftp://",
    // "http://", "https://", "callto:" or "mailto:", or with "www." and is
    // at least 7 characters long.
    virtual bool IsLinkWord(std::u16string_view sWord) const;
    // The links of the words between the first and the last visible index
    // (inclusive): a word cut at the first index is judged by its visible
    // part; one that runs past the last index is not judged.
    void FindLinks(std::u16string_view sText, size_t uiFirst, size_t uiLast);
    const std::vector<LinkRange>& GetLinks() const { return m_links; }
    // The text of the link under a client point, from the links found at
    // the last repaint; empty for none.
    std::u16string LinkAt(Platform::POINT point) const;

    void SetTextColor(Platform::COLORREF colour);
    void SetBackgroundColor(Platform::COLORREF colour);
    void SetLinkColors(Platform::COLORREF link, Platform::COLORREF hover);

    // Opens a link word with the desktop's program: "www." words as web
    // addresses; anything but the link prefixes is refused.
    static bool LaunchLink(std::u16string_view sLink);

protected:
    void PreSubclassWindow() override;
    Platform::LRESULT WindowProc(Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam) override;

    void OnMouseMove(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnTextOrScroll();
    void OnSelectionChange(Platform::NMHDR* pHeader, Platform::LRESULT* pResult);
    Platform::HBRUSH CtlColor(Platform::CDC* pDC, Platform::UINT uiCtlColor);
    DECLARE_MESSAGE_MAP()

private:
    // During the edit's paint the links are drawn over it; at any other
    // time a paint of the text area is asked for, which draws them.
    void RedrawLinks();
    void DrawLinks();
    // Below the last line of text, where the edit answers the nearest
    // character although no character is there.
    bool IsBelowText(Platform::POINT point) const;
    std::u16string Text() const;
    void Repaint();

    int m_nLineHeight = 0;
    Platform::CFont m_linkFont;
    Platform::CBrush m_bkBrush;
    std::u16string m_strDownLink;
    std::u16string m_strHoverLink;
    Platform::HCURSOR m_hHandCursor = nullptr;
    std::vector<LinkRange> m_links;
    Platform::COLORREF m_crText;
    Platform::COLORREF m_crLink = Platform::RGB(0, 0, 255);
    Platform::COLORREF m_crHover = Platform::RGB(0, 0, 255);
    Platform::COLORREF m_crBackground;
    // The pointer at the last mouse message; none before the first.
    std::optional<Platform::POINT> m_mouse;
    // The selection as the edit last reported it.
    int m_iSelStart = 0;
    int m_iSelEnd = 0;
    bool m_bPainting = false;
};

} // namespace Zeq::Ng
