#pragma once
// Short rich texts in a small subset of HTML: <B>, <I>, <U>, <FONT COLOR=
// SIZE=>, <A HREF=>, automatic "http://" links, <BR> and line ends, the
// entities &lt; &gt; &amp; &quot;, with word wrap. Draws into a rectangle
// or measures (DT_CALCRECT), keeps the layout of the last drawing for the
// next paint and answers which link lies under a point. A plain object that
// a window owns and calls from its paint, cursor and click handlers; GUI
// thread only.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Wnd.h"
#include "ui/controls/HtmlText.h"

namespace Zeq::Ng {

class CHtmlDraw : public IHtmlText
{
public:
    // One run of text in one style.
    struct TPart
    {
        bool bVisible = true;
        bool bLink = false;
        bool bLineBreak = false;
        bool bColor = false;
        bool bSize = false;
        bool bItalic = false;
        bool bBold = false;
        bool bUnderline = false;
        std::string strText;
        std::string strUrl;
        std::string strColor;
        std::string strSize;
        Platform::RECT rcPart;
        // While the part waits to be placed: the bytes of strText before
        // this were placed already (a long text is not copied per line).
        size_t uiTextStart = 0;

        // A new empty part in this one's style and link.
        TPart CopyStyle() const;
        // The rest of a broken part: its style and link with that text, on
        // no new line.
        TPart Continuation(std::string sText) const;
        bool HasStyle() const { return bBold || bColor || bSize || bItalic || bUnderline || bLink; }
    };

    CHtmlDraw();
    ~CHtmlDraw() override;

    void SetFont(Platform::CFont* pFont);
    void SetLogFont(const Platform::LOGFONT* pLogFont);

    // Honours DT_VCENTER, DT_CENTER, DT_BOTTOM (moving *pRect), DT_SINGLELINE
    // and DT_CALCRECT (*pRect becomes the text's bounds; nothing is drawn).
    void DrawHtml(Platform::CDC& dc, std::string_view sText, Platform::RECT* pRect, Platform::UINT uiFormat) override;

    // Links of the last drawing, only inside its rectangle.
    bool HitTestLink(const Platform::POINT* pPoint, std::string* pUrl) const;
    bool HitTestCursor(Platform::CWnd& wnd, std::string* pUrl) override;
    // True when a link with an address lies at the point, opened or not.
    bool ClickLink(Platform::POINT point, bool bOpen) override;
    bool ClickLinkAtCursor(Platform::CWnd& wnd);
    // The address of the link numbered iIndex from 0.
    bool GetLinkUrl(int iIndex, std::string& sUrl) const;
    // Whether the link numbered iIndex was opened.
    bool OpenLink(int iIndex);
    void Clear();

    const std::vector<TPart>& GetParts() const { return m_parts; }

    // "#rrggbb" or "rrggbb"; any other length is black.
    static Platform::COLORREF ParseColor(std::string_view sColor);
    // Outside text made safe to show inside a rich text: it shows as
    // written and makes no link ("http://" gets an invisible word joiner).
    static std::string Escape(std::string_view sText);

private:
    struct TLayout;

    void Parse(std::string_view sText);
    void LayOut(Platform::CDC& dc, TLayout& layout, const Platform::LOGFONT& baseFont, bool bCached);
    // Places the part, pushing the rest of a broken one; false when it
    // pushed a head that goes first, on the next line.
    bool LayOutPart(Platform::CDC& dc, TLayout& layout, TPart& part, std::vector<TPart>& pending,
        Platform::RECT& box, bool& bLineEnds);

    bool m_bHasFont = false;
    Platform::LOGFONT m_logFont;
    std::string m_strText;
    Platform::RECT m_rcText;
    // The base font the stored layout was made with.
    Platform::LOGFONT m_layoutFont;
    std::vector<TPart> m_parts;
};

// Opens a web address, a mail address or an existing file with the
// desktop's program for it; any other target is refused and traced.
bool ShellOpen(const std::string& sTarget);
// The same for an address of the web, ftp, mail or call schemes only.
bool ShellOpenAddress(const std::string& sTarget);

// The opener behind ShellOpen: the desktop's unless a test installs one
// (an empty one restores it). GUI thread only.
using TShellOpener = std::function<bool(const std::string& sTarget, std::string& sError)>;
void SetShellOpener(TShellOpener opener);

} // namespace Zeq::Ng
