/*
 * Draws text with a small set of HTML tags into a rectangle, wrapping it by words, and answers
 * which link lies under a point. DrawHtml has Parse cut the text into parts of one style each,
 * then LayOut places and paints them and stores each part's rectangle. Those stored rectangles
 * serve a repaint with the same text, font and rectangle, and also the hit tests, so links can be
 * hit only after a paint. LongestStart finds where a line has to break while measuring little
 * text. Clicked links pass a check of their scheme before they reach the installed opener or the
 * desktop.
 */
#include "ui/controls/HtmlDraw.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "framework/core/ZeqBase.h"
#include "platform/Process.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// Larger character heights are drawn at this height: texts come from peers.
constexpr LONG kMaxFontHeight = 1000;

// Maps one byte to one byte and leaves anything outside a to z alone, so an upper-case copy of a
// text keeps the same offsets. Parse depends on that.
char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view sText)
{
    size_t uiStart = 0;
    while (uiStart < sText.size() && IsBlank(sText[uiStart]))
        ++uiStart;
    return sText.substr(uiStart);
}

bool IsEmpty(const RECT& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// The right and bottom edges are outside, so two boxes that touch do not both claim the point on
// their common edge.
bool Contains(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Decides whether a stored layout may be reused. The face name is compared as a string of at most
// LF_FACESIZE characters, so bytes after its terminator do not count.
bool SameFont(const LOGFONT& a, const LOGFONT& b)
{
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement
        && a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic
        && a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet
        && a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily
        && std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

// A decimal as atoi reads it, its magnitude capped.
LONG FontSizeValue(std::string_view sText)
{
    sText = TrimLeft(sText);
    bool bNegative = false;
    if (!sText.empty() && (sText[0] == '+' || sText[0] == '-')) {
        bNegative = sText[0] == '-';
        sText.remove_prefix(1);
    }
    LONG iValue = 0;
    for (const char c : sText) {
        if (c < '0' || c > '9')
            break;
        // The cap is applied at each digit, so the product stays at or below 10009 and cannot
        // overflow: "99999" goes 9, 99, 999, 1000, 1000.
        iValue = std::min<LONG>(kMaxFontHeight, iValue * 10 + (c - '0'));
    }
    return bNegative ? -iValue : iValue;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = UpperAscii(c);
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Steps over one UTF-8 character: the byte at uiPos, then the continuation bytes, whose top bits
// are 10. A three-byte character at 0 gives 3. uiPos must lie inside the text.
size_t NextCharacterEnd(std::string_view sText, size_t uiPos)
{
    ++uiPos;
    while (uiPos < sText.size() && (static_cast<unsigned char>(sText[uiPos]) & 0xC0) == 0x80)
        ++uiPos;
    return uiPos;
}

struct TStart
{
    size_t uiCharacters = 0;
    size_t uiBytes = 0;
};

// The widths of starts of one text in the DC's font, each measured once:
// the break searches of a part and its box ask for the same starts again,
// and each measure shapes the whole start.
class CStartWidths
{
public:
    // Keeps a reference to the DC and a view of the text, so both must outlive the object. The
    // DC's font must stay selected too, as the stored widths hold for that font alone.
    CStartWidths(const CDC& dc, std::string_view sText)
        : m_dc(dc)
        , m_sText(sText)
    {
    }
    std::string_view Text() const { return m_sText; }
    // uiCount, or fewer where the text ends; the character ends are found
    // only as far as a search asks.
    size_t Available(size_t uiCount)
    {
        while (m_ends.size() < uiCount && (m_ends.empty() ? 0 : m_ends.back()) < m_sText.size())
            m_ends.push_back(NextCharacterEnd(m_sText, m_ends.empty() ? 0 : m_ends.back()));
        return std::min(uiCount, m_ends.size());
    }
    // The byte end of the first uiCount characters; uiCount is available.
    size_t End(size_t uiCount) const { return uiCount == 0 ? 0 : m_ends[uiCount - 1]; }
    // The width of the first uiBytes bytes.
    int32_t Width(size_t uiBytes)
    {
        for (const auto& [uiEnd, iWidth] : m_widths)
            if (uiEnd == uiBytes)
                return iWidth;
        const int32_t iWidth = m_dc.GetTextExtent(m_sText.substr(0, uiBytes)).cx;
        m_widths.emplace_back(uiBytes, iWidth);
        return iWidth;
    }
    // The starts measured so far, in characters, with their widths.
    template<class TVisit> void ForEachMeasured(TVisit visit) const
    {
        for (const auto& [uiEnd, iWidth] : m_widths) {
            // Widths are stored by byte end, while the search counts characters. m_ends is
            // ascending, so a binary search turns one into the other; an end that is not listed
            // there, such as that of a whole text measured early, is passed over.
            const auto found = std::lower_bound(m_ends.begin(), m_ends.end(), uiEnd);
            if (uiEnd == 0)
                visit(size_t {0}, iWidth);
            else if (found != m_ends.end() && *found == uiEnd)
                visit(static_cast<size_t>(found - m_ends.begin()) + 1, iWidth);
        }
    }
    int32_t AverageCharWidth() const
    {
        TEXTMETRIC metrics;
        return m_dc.GetTextMetrics(&metrics) ? metrics.tmAveCharWidth : 0;
    }

private:
    const CDC& m_dc;
    std::string_view m_sText;
    std::vector<size_t> m_ends; // m_ends[n - 1]: the byte end of the first n characters
    // A search measures a few starts near its answer.
    std::vector<std::pair<size_t, int32_t>> m_widths;
};

// The longest start of the text, in whole characters, whose width is below
// iLimit (or at most iLimit when bInclusive). Widths grow with the length,
// so the answer lies between the longest start known to fit and the
// shortest known not to. Each measure shapes the whole start, so the search
// guesses where the limit falls from the widths it knows, a few times, then
// steps by doubling and halves what is left; it never measures far past the
// answer.
TStart LongestStart(CStartWidths& widths, int32_t iLimit, bool bInclusive)
{
    const auto fits = [&](int32_t iWidth) { return bInclusive ? iWidth <= iLimit : iWidth < iLimit; };
    constexpr size_t kUnknown = static_cast<size_t>(-1);
    // No characters at all count as fitting without being measured, so a zero or negative limit
    // gives an empty start.
    size_t uiGood = 0;
    int32_t iGoodWidth = 0;
    size_t uiBad = kUnknown; // the whole text may fit
    int32_t iBadWidth = 0;
    // The longest start measured, for a guess while no start is too wide.
    size_t uiLongest = 0;
    int32_t iLongestWidth = 0;
    // Narrows the bracket from one measured start: uiGood moves up to the longest that fits, uiBad
    // down to the shortest that does not.
    const auto learn = [&](size_t uiCount, int32_t iWidth) {
        if (fits(iWidth) && uiCount >= uiGood) {
            uiGood = uiCount;
            iGoodWidth = iWidth;
        } else if (!fits(iWidth) && uiCount < uiBad) {
            uiBad = uiCount;
            iBadWidth = iWidth;
        }
        if (uiCount > uiLongest) {
            uiLongest = uiCount;
            iLongestWidth = iWidth;
        }
    };
    // A second search on the same text, with another limit, begins with what the first one
    // measured.
    widths.ForEachMeasured(learn);
    if (uiBad != kUnknown && uiBad <= uiGood) {
        // Widths that shrank somewhere: what was measured says nothing.
        uiGood = 0;
        iGoodWidth = 0;
        uiBad = kUnknown;
    }
    // There is something left to search until the shortest start that is too wide directly follows
    // the longest that fits.
    const auto open = [&] { return uiBad == kUnknown || uiBad > uiGood + 1; };
    const auto guess = [&]() -> int64_t {
        if (uiBad != kUnknown && iBadWidth > iGoodWidth) {
            // Interpolates between the two ends. With 4 characters 40 wide, 12 characters 120 wide
            // and a limit of 75 this gives 4 + 35 * 8 / 80 = 7. The 64-bit type keeps the product
            // from overflowing.
            return static_cast<int64_t>(uiGood)
                + (static_cast<int64_t>(iLimit) - iGoodWidth) * static_cast<int64_t>(uiBad - uiGood)
                / (iBadWidth - iGoodWidth);
        }
        if (iLongestWidth > 0)
            return static_cast<int64_t>(uiLongest) * iLimit / iLongestWidth;
        const int32_t iAverage = widths.AverageCharWidth();
        return iAverage > 0 ? iLimit / iAverage : 1;
    };
    // Measures a count above the longest that fits (and below the shortest
    // that does not); false where the text ends before it.
    const auto probe = [&](size_t uiCount) {
        const size_t uiTry = widths.Available(uiCount);
        // Available cuts the count at the end of the text. Nothing beyond uiGood is left then, so
        // the whole text fits and the callers return it.
        if (uiTry <= uiGood)
            return false;
        learn(uiTry, widths.Width(widths.End(uiTry)));
        return true;
    };
    // Holds a guess strictly between the two known ends, so that each measure narrows the search.
    // It relies on open(), otherwise no count lies between them.
    const auto inside = [&](int64_t iCount) {
        const size_t uiLow = uiGood + 1;
        const size_t uiCount = iCount < static_cast<int64_t>(uiLow) ? uiLow : static_cast<size_t>(iCount);
        return uiBad == kUnknown ? uiCount : std::min(uiCount, uiBad - 1);
    };
    // Guesses can creep when widths vary a lot, so after three of them the slower but bounded
    // steps below take over.
    for (int iGuess = 0; iGuess < 3 && open(); ++iGuess) {
        if (!probe(inside(guess())))
            return {uiGood, widths.End(uiGood)};
    }
    // Runs while no start is known to be too wide. uiGood moves with each success, so the counts
    // tried are 1, 3 and 7 beyond where it began, until one is too wide or the text ends.
    for (size_t uiStep = 1; uiBad == kUnknown; uiStep *= 2) {
        if (!probe(uiGood + uiStep))
            return {uiGood, widths.End(uiGood)};
    }
    // The middle lies strictly between the two ends here, so each round shrinks the gap and the
    // loop ends.
    while (uiBad > uiGood + 1)
        probe(uiGood + (uiBad - uiGood) / 2);
    return {uiGood, widths.End(uiGood)};
}

std::string SchemeOf(std::string_view sTarget)
{
    const size_t uiColon = sTarget.find(':');
    if (uiColon == std::string_view::npos || uiColon == 0)
        return {};
    std::string sScheme;
    for (const char c : sTarget.substr(0, uiColon)) {
        const char cLower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (!((cLower >= 'a' && cLower <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return {};
        sScheme += cLower;
    }
    return sScheme;
}

bool IsWebOrMail(std::string_view sTarget)
{
    const std::string sScheme = SchemeOf(sTarget);
    return sScheme == "http" || sScheme == "https" || sScheme == "mailto";
}

// The one opener shared by SetShellOpener and OpenThroughOpener, created empty at first use.
TShellOpener& Opener()
{
    static TShellOpener opener;
    return opener;
}

// Links come from peers' texts: only web and mail addresses open.
bool OpenLinkTarget(std::string sUrl)
{
    // Parse keeps the quotes of an HREF value as part of the address, so one matching pair is
    // taken off before the scheme is read.
    if (sUrl.size() >= 2 && (sUrl.front() == '"' || sUrl.front() == '\'') && sUrl.back() == sUrl.front())
        sUrl = sUrl.substr(1, sUrl.size() - 2);
    // ShellOpen also accepts paths of local files, so this narrower test has to come before it.
    if (!IsWebOrMail(sUrl)) {
        CZeqBase::GetInstance().Trace("HtmlDraw: refused to open the link \"%s\"", sUrl.c_str());
        return false;
    }
    return ShellOpen(sUrl);
}

} // namespace

// What one drawing or measuring call carries through its parts.
struct CHtmlDraw::TLayout
{
    RECT rect;
    bool bMeasure = false;
    bool bSingleLine = false;
    int32_t iLineHeight = 0;
    int32_t iItalicAllowance = 0;
    // The pen, as an offset from the top left corner of rect. y is the top of the current line;
    // with bSingleLine, a y other than 0 means the line is finished.
    int32_t x = 0;
    int32_t y = 0;
    // The rightmost edge reached, in the coordinates of rect and not as a width, which is how
    // DrawHtml compares it with pRect->right.
    int32_t iWidest = 0;
    CFont* pBaseFont = nullptr;
};

// Carries over style and link address. Text, text start, line break, visibility and rectangle keep
// their defaults, so a copied part does not break the line a second time.
CHtmlDraw::TPart CHtmlDraw::TPart::CopyStyle() const
{
    TPart part;
    part.bLink = bLink;
    part.bBold = bBold;
    part.bColor = bColor;
    part.bSize = bSize;
    part.bItalic = bItalic;
    part.bUnderline = bUnderline;
    part.strUrl = strUrl;
    part.strColor = strColor;
    part.strSize = strSize;
    return part;
}

CHtmlDraw::TPart CHtmlDraw::TPart::Continuation(std::string sText) const
{
    TPart part = CopyStyle();
    part.strText = std::move(sText);
    return part;
}

CHtmlDraw::CHtmlDraw()
{
    Clear();
}

CHtmlDraw::~CHtmlDraw() = default;

// Copies the font's description, so pFont need not outlive the call. A null font or a failed query
// leaves the earlier setting in place.
void CHtmlDraw::SetFont(CFont* pFont)
{
    LOGFONT logFont;
    if (pFont != nullptr && pFont->GetLogFont(&logFont)) {
        m_logFont = logFont;
        m_bHasFont = true;
    }
}

void CHtmlDraw::SetLogFont(const LOGFONT* pLogFont)
{
    if (pLogFont == nullptr)
        return;
    m_logFont = *pLogFont;
    m_bHasFont = true;
}

// Empties the rectangle along with the parts: an empty m_rcText makes the cache test in DrawHtml
// and the link hit tests fail. The font stays.
void CHtmlDraw::Clear()
{
    m_rcText = RECT {};
    m_strText.clear();
    m_parts.clear();
}

// Reads the text once from left to right and appends to m_parts, so the caller clears those first.
// Tags are matched in the upper-case copy, while text is taken from the original at the same
// offset. "a<B>b</B>" gives the part "a" and a bold part "b". A tag that no branch accepts, such
// as a closing tag with nothing open, comes out as text.
void CHtmlDraw::Parse(std::string_view sText)
{
    std::string sUpper(sText);
    std::transform(sUpper.begin(), sUpper.end(), sUpper.begin(), UpperAscii);
    const std::string_view sTags(sUpper);

    bool bAutoLink = false;
    bool bLinkAddress = false;
    bool bAnchor = false;
    bool bFontTag = false;
    bool bColorValue = false;
    bool bSizeValue = false;
    bool bFontOpen = false;
    bool bItalicOpen = false;
    bool bBoldOpen = false;
    bool bUnderlineOpen = false;
    TPart current;

    // Stores the current part and starts the next. Empty parts are dropped unless they carry a
    // line break, so two <BR> in a row still give an empty line.
    const auto begin = [&](TPart next) {
        if (!current.strText.empty() || current.bLineBreak)
            m_parts.push_back(std::move(current));
        current = std::move(next);
    };
    // A style change from here on: the text before it keeps its style.
    const auto opening = [&](auto change) {
        // An empty current part is changed in place. That lets several tags add up on one part and
        // keeps a pending line break: "<BR><B>x" is a single bold part that starts a new line.
        if (!current.strText.empty())
            begin(current.CopyStyle());
        change(current);
    };
    const auto link = [](TPart& part) {
        part.bLink = part.bUnderline = part.bColor = true;
        part.strColor = "0000FF";
    };
    // strColor keeps its value here, but CStyle ignores it while bColor is false.
    const auto withoutLink = [&] {
        TPart next = current.CopyStyle();
        next.bLink = next.bUnderline = next.bColor = false;
        next.strUrl.clear();
        return next;
    };
    // The break belongs to the part after it: LayOut moves the pen down before it places a part
    // with bLineBreak.
    const auto lineBreak = [&] {
        TPart next = current.CopyStyle();
        next.bLineBreak = true;
        begin(std::move(next));
    };
    // Characters go to the attribute being read, if there is one, and to the visible text
    // otherwise. Entities pass through here as well, so "&amp;" in a link address becomes a plain
    // "&".
    const auto append = [&](std::string_view sCharacters) {
        if (bLinkAddress)
            current.strUrl += sCharacters;
        else if (bColorValue)
            current.strColor += sCharacters;
        else if (bSizeValue)
            current.strSize += sCharacters;
        else
            current.strText += sCharacters;
    };

    size_t uiPos = 0;
    while (uiPos < sText.size()) {
        const std::string_view sRest = sTags.substr(uiPos);
        const auto at = [&](std::string_view sTag) { return sRest.substr(0, sTag.size()) == sTag; };
        size_t uiAdvance = 1;
        // A bare address becomes a link by itself, except inside an anchor or its HREF value,
        // where a link is already being built.
        if (at("HTTP://") && !bAnchor && !bLinkAddress) {
            opening(link);
            current.strText = std::string(sText.substr(uiPos, 7));
            bAutoLink = true;
            uiAdvance = 7;
        } else if (sRest[0] == ' ' && bAutoLink) {
            current.strUrl = current.strText;
            bAutoLink = false;
            begin(withoutLink());
            current.strText = " ";
        } else if (at("<A HREF=")) {
            bLinkAddress = true;
            opening([&](TPart& part) {
                link(part);
                part.strUrl.clear();
            });
            uiAdvance = 8;
        } else if (sRest[0] == '>' && bLinkAddress) {
            bLinkAddress = false;
            bAnchor = true;
        } else if (at("</A>") && bAnchor) {
            bAnchor = false;
            begin(withoutLink());
            uiAdvance = 4;
        } else if (at("<FONT ")) {
            bFontTag = true;
            // The empty change just closes the text before the tag; the attributes then set the
            // style of the new part.
            opening([](TPart&) { });
            uiAdvance = 6;
        } else if (at("COLOR=\"#") && bFontTag) {
            bColorValue = true;
            opening([](TPart& part) {
                part.bColor = true;
                part.strColor.clear();
            });
            uiAdvance = 8;
        } else if (at("SIZE=") && bFontTag) {
            bSizeValue = true;
            opening([](TPart& part) {
                part.bSize = true;
                part.strSize.clear();
            });
            // A size ends at a space or the closing bracket, a colour at its closing quote. In
            // <FONT COLOR="#FF0000" SIZE=12> the colour becomes "FF0000" and the size "12", both
            // on the same part.
            uiAdvance = 5;
        } else if (at("\" ") && bFontTag && bColorValue) {
            bColorValue = false;
            uiAdvance = 2;
        } else if (sRest[0] == ' ' && bFontTag && bSizeValue) {
            bSizeValue = false;
        } else if (at("\">") && bFontTag && bColorValue) {
            bColorValue = false;
            bFontOpen = true;
            uiAdvance = 2;
        } else if (sRest[0] == '>' && bFontTag && bSizeValue) {
            bSizeValue = false;
            bFontOpen = true;
        } else if (at("</FONT>") && bFontTag && bFontOpen) {
            bFontTag = bFontOpen = false;
            TPart next = current.CopyStyle();
            next.bColor = next.bSize = false;
            next.strColor.clear();
            next.strSize.clear();
            begin(std::move(next));
            uiAdvance = 7;
        } else if (at("<I>")) {
            bItalicOpen = true;
            opening([](TPart& part) { part.bItalic = true; });
            uiAdvance = 3;
        } else if (at("</I>") && bItalicOpen) {
            bItalicOpen = false;
            TPart next = current.CopyStyle();
            next.bItalic = false;
            begin(std::move(next));
            uiAdvance = 4;
        } else if (at("<B>")) {
            bBoldOpen = true;
            opening([](TPart& part) { part.bBold = true; });
            uiAdvance = 3;
        } else if (at("</B>") && bBoldOpen) {
            bBoldOpen = false;
            TPart next = current.CopyStyle();
            next.bBold = false;
            begin(std::move(next));
            uiAdvance = 4;
        } else if (at("<U>")) {
            bUnderlineOpen = true;
            opening([](TPart& part) { part.bUnderline = true; });
            uiAdvance = 3;
        } else if (at("</U>") && bUnderlineOpen) {
            bUnderlineOpen = false;
            TPart next = current.CopyStyle();
            next.bUnderline = false;
            begin(std::move(next));
            uiAdvance = 4;
        } else if (at("<BR>")) {
            lineBreak();
            uiAdvance = 4;
        } else if (at("\r\n")) {
            lineBreak();
            uiAdvance = 2;
        } else if (sRest[0] == '\r' || sRest[0] == '\n') {
            lineBreak();
        } else if (at("&LT;")) {
            append("<");
            uiAdvance = 4;
        } else if (at("&GT;")) {
            append(">");
            uiAdvance = 4;
        } else if (at("&AMP;")) {
            append("&");
            uiAdvance = 5;
        } else if (at("&QUOT;")) {
            append("\"");
            uiAdvance = 6;
        } else {
            append(sText.substr(uiPos, 1));
        }
        uiPos += uiAdvance;
    }
    if (bAutoLink)
        current.strUrl = current.strText;
    // A line break with no text after it is not stored, so a trailing <BR> adds no line.
    if (!current.strText.empty())
        m_parts.push_back(std::move(current));
}

// Lays out and paints the text, or with DT_CALCRECT just sets pRect to the space it needs. For
// aligned text pRect is changed as well: its start is moved to where the text begins.
void CHtmlDraw::DrawHtml(CDC& dc, std::string_view sText, RECT* pRect, UINT uiFormat)
{
    if (pRect == nullptr)
        return;
    LOGFONT baseFont = m_logFont;
    if (!m_bHasFont) {
        CFont arial;
        // The size is in tenths of a point, so this is 8 point Arial, used until a font is set.
        arial.CreatePointFont(80, "Arial");
        arial.GetLogFont(&baseFont);
    }
    const bool bMeasure = (uiFormat & DT_CALCRECT) != 0;
    if (!bMeasure) {
        // Measured by a helper, so that this object's layout stays for the
        // next paint.
        const UINT uiAlign = (uiFormat & DT_VCENTER) != 0 ? DT_VCENTER
            : (uiFormat & DT_CENTER) != 0                 ? DT_CENTER
                                                          : uiFormat & DT_BOTTOM;
        if (uiAlign != 0) {
            CHtmlDraw measurer;
            measurer.SetLogFont(&baseFont);
            RECT measured = *pRect;
            // The added DT_CALCRECT makes this inner call a measuring one, which skips the
            // alignment step, so it goes one level deep. A rectangle 100 high with text 40 high
            // then has its top moved down by 30.
            measurer.DrawHtml(dc, sText, &measured, uiFormat | DT_CALCRECT);
            if (uiAlign == DT_VCENTER)
                pRect->top += (pRect->Height() - measured.Height()) / 2;
            else if (uiAlign == DT_CENTER)
                pRect->left += (pRect->Width() - measured.Width()) / 2;
            else
                pRect->top = pRect->bottom - measured.Height();
        }
    }

    CFont font;
    font.CreateFontIndirect(&baseFont);
    CFont* pOldFont = dc.SelectObject(&font);
    const int iOldMode = dc.SetBkMode(TRANSPARENT);

    TLayout layout;
    layout.rect = *pRect;
    layout.bMeasure = bMeasure;
    layout.bSingleLine = (uiFormat & DT_SINGLELINE) != 0;
    layout.pBaseFont = &font;
    // The layout is reused only if rectangle, text and font are all unchanged. After Clear or a
    // measuring call m_rcText is empty, which rules reuse out. The rectangle is compared after
    // alignment has moved it.
    const bool bCached = !bMeasure && *pRect == m_rcText && !IsEmpty(m_rcText) && sText == m_strText
        && SameFont(baseFont, m_layoutFont);
    if (!bCached) {
        Clear();
        Parse(sText);
        if (!bMeasure)
            m_rcText = *pRect;
        m_strText = std::string(sText);
        m_layoutFont = baseFont;
    }
    LayOut(dc, layout, baseFont, bCached);

    // The old font has to be back in the DC before the local font is destroyed at the end of this
    // function.
    dc.SetBkMode(iOldMode);
    dc.SelectObject(pOldFont);
    if (bMeasure) {
        // The width is reduced but not enlarged. Once a line has wrapped, iWidest lies beyond the
        // right edge and the full width stays.
        if (layout.iWidest + 2 < pRect->right)
            pRect->right = layout.iWidest + 2;
        // y is the top of the last line, so its height is added: text ending on a third line of 16
        // gives 32 + 16 = 48. For a single line y may have been raised just to mark it full, so it
        // is left out.
        pRect->bottom = pRect->top + (layout.bSingleLine ? layout.iLineHeight : layout.y + layout.iLineHeight);
    }
}

// Places and paints the parts one after another, or repaints them from their stored rectangles
// when bCached is set. Without bCached it empties m_parts into a stack and fills it again with the
// placed pieces, so a wrapped part comes back as several.
void CHtmlDraw::LayOut(CDC& dc, TLayout& layout, const LOGFONT& baseFont, bool bCached)
{
    constexpr UINT kDrawFormat = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
    // Selects a part's font and colour for the length of one step.
    class CStyle
    {
    public:
        CStyle(CDC& dc, const TPart& part, const LOGFONT& baseFont, CFont* pBaseFont)
            : m_dc(dc)
            , m_oldColour(dc.GetTextColor())
            , m_pBaseFont(pBaseFont)
        {
            if (part.bBold || (part.bSize && !part.strSize.empty()) || part.bItalic || part.bUnderline) {
                LOGFONT styled = baseFont;
                if (part.bBold)
                    styled.lfWeight = FW_BOLD;
                // A negative height asks for a character height rather than a cell height: SIZE=12
                // gives -12. FontSizeValue keeps the number within its cap.
                if (part.bSize && !part.strSize.empty())
                    styled.lfHeight = -FontSizeValue(part.strSize);
                styled.lfItalic = part.bItalic ? 1 : styled.lfItalic;
                styled.lfUnderline = part.bUnderline ? 1 : styled.lfUnderline;
                // If the font cannot be created, the base font stays selected and the part is
                // still drawn.
                m_bStyled = m_font.CreateFontIndirect(&styled);
                if (m_bStyled)
                    dc.SelectObject(&m_font);
            }
            if (part.bColor && !part.strColor.empty())
                dc.SetTextColor(ParseColor(part.strColor));
        }
        ~CStyle()
        {
            // This body runs before m_font is destroyed, so the DC is back on the base font by
            // then.
            m_dc.SetTextColor(m_oldColour);
            if (m_bStyled)
                m_dc.SelectObject(m_pBaseFont);
        }
        CStyle(const CStyle&) = delete;
        CStyle& operator=(const CStyle&) = delete;

    private:
        CDC& m_dc;
        COLORREF m_oldColour;
        CFont* m_pBaseFont;
        CFont m_font;
        bool m_bStyled = false;
    };

    if (bCached) {
        // A repaint of the stored layout measures nothing.
        for (const TPart& part : m_parts) {
            if (!part.bVisible)
                continue;
            const CStyle style(dc, part, baseFont, layout.pBaseFont);
            // DrawText gets a copy, so the stored rectangle is left as it was for later paints and
            // hit tests.
            RECT box = part.rcPart;
            dc.DrawText(part.strText, &box, kDrawFormat);
        }
        return;
    }
    // Measured before any part's style is selected, so the height of a <BR> line comes from the
    // base font.
    const SIZE w = dc.GetTextExtent("W");
    layout.iLineHeight = w.cy;
    layout.iItalicAllowance = w.cx;

    // Parts still to place, the next last: broken parts push their rest.
    std::vector<TPart> pending(std::make_move_iterator(m_parts.rbegin()), std::make_move_iterator(m_parts.rend()));
    m_parts.clear();
    while (!pending.empty()) {
        TPart part = std::move(pending.back());
        pending.pop_back();
        if (part.bLineBreak) {
            layout.x = 0;
            layout.y += layout.iLineHeight;
        }
        const CStyle style(dc, part, baseFont, layout.pBaseFont);
        RECT box;
        bool bLineEnds = false;
        if (!LayOutPart(dc, layout, part, pending, box, bLineEnds)) {
            // LayOutPart has pushed a head that must come first. With C waiting, head H pushed and
            // this part B, the stack goes from C H B to C B H, so H is popped next and B after it.
            pending.push_back(std::move(part));
            std::swap(pending.back(), pending[pending.size() - 2]);
            continue;
        }
        // Text before uiTextStart already went out with earlier pieces. It is cut off once, when
        // the last piece is placed, instead of at each break.
        if (part.uiTextStart != 0) {
            part.strText = part.strText.substr(part.uiTextStart);
            part.uiTextStart = 0;
        }
        // Applies to painting alone; a measuring call goes on to count lines below the rectangle.
        // The hidden part is still kept in m_parts.
        if (!layout.bMeasure && !layout.bSingleLine && box.top >= layout.rect.bottom)
            part.bVisible = false;
        if (!layout.bMeasure && part.bVisible) {
            // Slanted letters can reach past their measured width, and DrawText cuts at the box,
            // so the box gets one "W" of extra room.
            if (part.bItalic)
                box.right += layout.iItalicAllowance;
            RECT drawn = box;
            dc.DrawText(part.strText, &drawn, kDrawFormat);
        }
        part.rcPart = box;
        layout.x += box.Width();
        // A wrapped line moves the pen by the height of the part's box, which follows the part's
        // own font size.
        if (bLineEnds) {
            layout.x = 0;
            layout.y += box.Height();
        }
        m_parts.push_back(std::move(part));
    }
}

// Finds the box for the next piece of a part whose style is already selected in the DC. True means
// that box and part are ready to draw, with any rest pushed on pending. False means that a head
// was pushed on pending and the part itself must be tried again after it. bLineEnds tells the
// caller to start a new line after this piece.
bool CHtmlDraw::LayOutPart(CDC& dc, TLayout& layout, TPart& part, std::vector<TPart>& pending, RECT& box,
    bool& bLineEnds)
{
    const RECT& rect = layout.rect;
    const int32_t iLineHeight = dc.GetTextExtent(std::string_view()).cy;
    // The box of the text's first uiBytes bytes at x, y.
    const auto measureAt = [&](CStartWidths& widths, size_t uiBytes, int32_t x, int32_t y) {
        return RECT {rect.left + x, rect.top + y, rect.left + x + widths.Width(uiBytes), rect.top + y + iLineHeight};
    };
    // The part is split: it keeps a copy of the head; the rest follows it
    // in the same text, which is not copied.
    const auto split = [&](size_t uiHeadEnd, size_t uiRestStart) {
        const std::string_view sWhole = part.strText;
        const std::string_view sRest = sWhole.substr(part.uiTextStart + uiRestStart);
        // The blanks at the break are skipped, so the next line starts with a word.
        const size_t uiRestEnd = sWhole.size() - TrimLeft(sRest).size();
        // The head is copied before the whole string is moved into the rest. From the move on,
        // views into part.strText must not be used, so callers measure their box before they
        // split.
        std::string sHead(sWhole.substr(part.uiTextStart, uiHeadEnd));
        TPart rest = part.Continuation(std::move(part.strText));
        rest.uiTextStart = uiRestEnd;
        pending.push_back(std::move(rest));
        part.strText = std::move(sHead);
        part.uiTextStart = 0;
        bLineEnds = true;
    };

    for (;;) {
        // The line was ended by a break or by a part that reached the right edge. An empty box
        // keeps the hidden part out of the hit tests.
        if (layout.bSingleLine && layout.y != 0) {
            part.bVisible = false;
            box = RECT {};
            return true;
        }
        const std::string_view sText = std::string_view(part.strText).substr(part.uiTextStart);
        const int32_t iRoom = rect.right - rect.left - layout.x;
        // Every break below takes the longest start that fits, so only the
        // starts up to the first that does not are measured.
        CStartWidths widths(dc, sText);
        // Heads for a break must stay below the room, while a whole text may fill it exactly. With
        // 80 pixels left and characters 10 wide, a text of 8 fits whole, but a longer one gets a
        // head of at most 7.
        const size_t uiFitsAtPen = LongestStart(widths, iRoom, false).uiBytes;
        if (layout.bSingleLine || LongestStart(widths, iRoom, true).uiBytes == sText.size()) {
            box = measureAt(widths, sText.size(), layout.x, layout.y);
            layout.iWidest = std::max(layout.iWidest, box.right);
            break;
        }
        // Wider than the room left: the widest edge passes the rectangle.
        layout.iWidest = std::max(layout.iWidest, rect.right + 1);

        // Break at the last space whose head fits; one at the start does not count.
        const size_t uiSpace = sText.rfind(' ', uiFitsAtPen);
        if (uiSpace != std::string_view::npos && uiSpace >= 1) {
            box = measureAt(widths, uiSpace, layout.x, layout.y);
            split(uiSpace, uiSpace);
            break;
        }
        // A head that fits a line of its own goes first, on the next line.
        const size_t uiBlanks = sText.size() - TrimLeft(sText).size();
        CStartWidths trimmed(dc, sText.substr(uiBlanks));
        const size_t uiFitsLine = LongestStart(trimmed, rect.Width(), true).uiBytes;
        // Example: the pen is at 60 of 100 and the text is "wonderful day", characters 10 wide. No
        // space lies within the room of 40, but 10 bytes fit a full line, so the space at 9 is
        // found. "wonderful" goes to the next line and the part continues at "day".
        const size_t uiFresh = sText.rfind(' ', uiBlanks + uiFitsLine);
        if (uiFresh != std::string_view::npos && uiFresh >= 1) {
            TPart head = part.Continuation(std::string(TrimLeft(sText.substr(0, uiFresh))));
            part.uiTextStart += uiFresh + 1;
            // LayOut has already made this break and will pop the part again; left set, it would
            // break once more.
            part.bLineBreak = false;
            layout.y += iLineHeight;
            layout.x = 0;
            pending.push_back(std::move(head));
            return false;
        }
        // A text narrower than a line moves to the next one whole.
        if (LongestStart(widths, rect.Width(), false).uiBytes == sText.size()) {
            layout.y += iLineHeight;
            layout.x = 0;
            box = measureAt(widths, sText.size(), 0, layout.y);
            break;
        }
        // A word longer than the line breaks between characters; a
        // rectangle narrower than one character takes one per line.
        size_t uiHeadEnd = uiFitsAtPen;
        // At the start of a line one character is taken even if it is too wide. Otherwise the loop
        // would move to a new line forever.
        if (uiHeadEnd == 0 && layout.x == 0 && !sText.empty())
            uiHeadEnd = NextCharacterEnd(sText, 0);
        if (uiHeadEnd > 0) {
            box = measureAt(widths, uiHeadEnd, layout.x, layout.y);
            // When the single forced character is the whole text, there is no rest to push and
            // just the line ends.
            if (uiHeadEnd < sText.size())
                split(uiHeadEnd, uiHeadEnd);
            else
                bLineEnds = true;
            break;
        }
        // Not one character fits beside what is already on the line, so the loop tries again at
        // the start of the next one, without leading blanks.
        layout.x = 0;
        layout.y += iLineHeight;
        part.uiTextStart += sText.size() - TrimLeft(sText).size();
    }
    if (box.right > rect.right) {
        box.right = rect.right;
        // Marks the single line as full, so the parts that follow are hidden. The cut text itself
        // gets an ellipsis from DrawText.
        if (layout.bSingleLine)
            layout.y += layout.iLineHeight;
    }
    if (!layout.bMeasure)
        box.bottom = std::min(box.bottom, rect.bottom);
    return true;
}

// Looks the point up in the rectangles of the last paint, so it must be in the coordinates of the
// rectangle given to DrawHtml. Each piece of a wrapped link carries the address, so a hit on any
// of its lines works. pUrl may be null and is left alone on a miss.
bool CHtmlDraw::HitTestLink(const POINT* pPoint, std::string* pUrl) const
{
    if (pPoint == nullptr || IsEmpty(m_rcText) || !Contains(m_rcText, *pPoint))
        return false;
    for (const TPart& part : m_parts) {
        if (part.bLink && Contains(part.rcPart, *pPoint)) {
            if (pUrl != nullptr)
                *pUrl = part.strUrl;
            return true;
        }
    }
    return false;
}

bool CHtmlDraw::HitTestCursor(CWnd& wnd, std::string* pUrl)
{
    // The cursor comes in screen coordinates, so this works when the text was drawn in wnd's
    // client coordinates.
    POINT point = CWnd::GetCursorPos();
    wnd.ScreenToClient(&point);
    return HitTestLink(&point, pUrl);
}

// Returns true when a link with an address was hit, even if opening it is refused or fails. With
// bOpen false it just tests the point.
bool CHtmlDraw::ClickLink(POINT point, bool bOpen)
{
    std::string sUrl;
    if (!HitTestLink(&point, &sUrl) || sUrl.empty())
        return false;
    if (bOpen)
        OpenLinkTarget(sUrl);
    return true;
}

bool CHtmlDraw::ClickLinkAtCursor(CWnd& wnd)
{
    POINT point = CWnd::GetCursorPos();
    wnd.ScreenToClient(&point);
    return ClickLink(point, true);
}

// The index counts link parts in drawing order, so a link wrapped over two lines takes two
// numbers. An index out of range, negative ones included, returns false and leaves sUrl alone.
bool CHtmlDraw::GetLinkUrl(int iIndex, std::string& sUrl) const
{
    int iLink = 0;
    for (const TPart& part : m_parts) {
        if (!part.bLink)
            continue;
        if (iLink++ == iIndex) {
            sUrl = part.strUrl;
            return true;
        }
    }
    return false;
}

// Unlike ClickLink, this reports whether the target was really opened.
bool CHtmlDraw::OpenLink(int iIndex)
{
    std::string sUrl;
    return GetLinkUrl(iIndex, sUrl) && !sUrl.empty() && OpenLinkTarget(sUrl);
}

// Takes six hex digits with or without a leading #; any other length gives 0, black. Red comes
// first in the text but goes in the lowest byte of a COLORREF: "FF8000" gives 0x0080FF. A bad
// digit ends its own pair, so "1G" counts as 1.
COLORREF CHtmlDraw::ParseColor(std::string_view sColor)
{
    if (sColor.size() == 7 && sColor[0] == '#')
        sColor.remove_prefix(1);
    else if (sColor.size() != 6)
        return 0;
    COLORREF colour = 0;
    for (int i = 0; i < 3; ++i) {
        int iValue = 0;
        for (int j = 0; j < 2; ++j) {
            const int iDigit = HexDigit(sColor[static_cast<size_t>(2 * i + j)]);
            if (iDigit < 0)
                break;
            iValue = iValue * 16 + iDigit;
        }
        colour |= static_cast<COLORREF>(iValue) << (8 * i);
    }
    return colour;
}

// Makes plain text come out of Parse as it went in, by replacing the characters that Parse would
// read as markup. Line breaks are left as they are and still start new lines.
std::string CHtmlDraw::Escape(std::string_view sText)
{
    // A word joiner after "http" shows nothing yet keeps the text from
    // becoming a link of its own.
    constexpr std::string_view kWordJoiner = "\xE2\x81\xA0";
    std::string sEscaped;
    sEscaped.reserve(sText.size());
    for (size_t uiPos = 0; uiPos < sText.size(); ++uiPos) {
        const char c = sText[uiPos];
        if ((c == 'h' || c == 'H') && uiPos + 7 <= sText.size()) {
            const std::string_view start = sText.substr(uiPos, 7);
            if (std::equal(start.begin(), start.end(), "HTTP://", [](char a, char b) { return UpperAscii(a) == b; })) {
                sEscaped.append(sText.substr(uiPos, 4));
                sEscaped += kWordJoiner;
                // Together with the loop's own step this skips the four letters just copied; the
                // rest of the address follows as ordinary characters.
                uiPos += 3;
                continue;
            }
        }
        switch (c) {
        case '&':
            sEscaped += "&amp;";
            break;
        case '<':
            sEscaped += "&lt;";
            break;
        case '>':
            sEscaped += "&gt;";
            break;
        case '"':
            sEscaped += "&quot;";
            break;
        default:
            sEscaped += c;
        }
    }
    return sEscaped;
}

namespace {

// Uses the installed opener, or the desktop if there is none. Callers check the target first, as
// nothing is checked here.
bool OpenThroughOpener(const std::string& sTarget)
{
    std::string sError;
    const bool bOpened = Opener() ? Opener()(sTarget, sError) : OpenWithDesktop(sTarget, sError);
    if (!bOpened)
        CZeqBase::GetInstance().Trace("ShellOpen: cannot open \"%s\": %s", sTarget.c_str(), sError.c_str());
    return bOpened;
}

} // namespace

// Opens an absolute path of an existing regular file, or a web or mail address. Relative paths,
// folders and other schemes are refused.
bool ShellOpen(const std::string& sTarget)
{
    struct stat status {};
    const bool bFile = !sTarget.empty() && sTarget[0] == '/' && ::stat(sTarget.c_str(), &status) == 0
        && S_ISREG(status.st_mode);
    // stat reads the name up to the first zero byte, so with one inside, the file checked would
    // not be the one the full string names.
    if (sTarget.find('\0') != std::string::npos || (!bFile && !IsWebOrMail(sTarget))) {
        CZeqBase::GetInstance().Trace("ShellOpen: refused to open \"%s\"", sTarget.c_str());
        return false;
    }
    return OpenThroughOpener(sTarget);
}

// Takes two more schemes than ShellOpen but no files: a path starting with a slash has no scheme
// and is refused.
bool ShellOpenAddress(const std::string& sTarget)
{
    const std::string sScheme = SchemeOf(sTarget);
    const bool bKnown = IsWebOrMail(sTarget) || sScheme == "ftp" || sScheme == "callto";
    if (!bKnown || sTarget.find('\0') != std::string::npos) {
        CZeqBase::GetInstance().Trace("ShellOpen: refused to open \"%s\"", sTarget.c_str());
        return false;
    }
    return OpenThroughOpener(sTarget);
}

// Replaces the opener for the whole process; an empty one brings the desktop back.
void SetShellOpener(TShellOpener opener)
{
    Opener() = std::move(opener);
}

} // namespace Zeq::Ng
