/*
 * Turns UTF-8 text into placed lines by the DT_ flags. LayOutText decodes the text, splits it into
 * paragraphs, wraps them between words if asked, then resolves prefixes and shortens lines that
 * are too wide. Positions come last, in a second pass over the finished lines. LineWidth serves
 * wrapping with tabs, ellipses and the final widths, so these agree on tab stops. Nothing is kept
 * between calls, and the font enters through ITextMeasure alone.
 */
#include "platform/ui/TextLayout.h"

#include <algorithm>

#include "platform/TextCodec.h"

namespace Zeq::Platform {
namespace {

constexpr std::u32string_view kEllipsis = U"...";

bool IsBreakSpace(char32_t c)
{
    return c == U' ' || c == U'\t';
}

// Resolves "&" prefixes: "&&" is one "&", "&x" underlines x.
std::u32string ResolvePrefixes(std::u32string_view sText, int32_t& iPrefixIndex)
{
    std::u32string sOut;
    iPrefixIndex = -1;
    for (size_t i = 0; i < sText.size(); ++i) {
        if (sText[i] == U'&' && i + 1 < sText.size()) {
            ++i;
            // The index counts characters of the output, not the input, and a later prefix
            // replaces an earlier one: "&a&b" gives "ab" with index 1.
            if (sText[i] != U'&')
                iPrefixIndex = static_cast<int32_t>(sOut.size());
        } else if (sText[i] == U'&') {
            continue; // a lone trailing "&" shows nothing
        }
        sOut.push_back(sText[i]);
    }
    return sOut;
}

// Splits a paragraph into lines no wider than iWidth, between words; a word
// wider than iWidth stands alone on its line.
std::vector<std::u32string> BreakWords(
    const ITextMeasure& measure, std::u32string_view sParagraph, int32_t iWidth, bool bExpandTabs)
{
    // Widths add up word by word, as advance widths do; a line with tabs
    // is measured whole, since its stops depend on what comes before.
    const bool bTabs = bExpandTabs && sParagraph.find(U'\t') != std::u32string_view::npos;
    std::vector<std::u32string> lines;
    std::u32string sLine;
    int32_t iLineWidth = 0;
    size_t i = 0;
    // Each pass takes a word and the spaces after it, at least one character together, so the loop
    // ends.
    while (i < sParagraph.size()) {
        size_t uiWordEnd = i;
        while (uiWordEnd < sParagraph.size() && !IsBreakSpace(sParagraph[uiWordEnd]))
            ++uiWordEnd;
        size_t uiSpaceEnd = uiWordEnd;
        while (uiSpaceEnd < sParagraph.size() && IsBreakSpace(sParagraph[uiSpaceEnd]))
            ++uiSpaceEnd;
        const std::u32string_view sWord = sParagraph.substr(i, uiWordEnd - i);
        const std::u32string_view sSpaces = sParagraph.substr(uiWordEnd, uiSpaceEnd - uiWordEnd);
        const int32_t iWordWidth = bTabs ? 0 : measure.TextWidth(sWord);
        // The spaces after the word are left out of the test. At 8 pixels a character and width
        // 60, "one " is 32 and "two" makes 56, which fits; "three" would make 64 + 40 = 104 and
        // starts a new line.
        const int32_t iCandidate = bTabs ? LineWidth(measure, sLine + std::u32string(sWord), true)
                                         : iLineWidth + iWordWidth;
        if (!sLine.empty() && iCandidate > iWidth) {
            // Spaces at a break belong to neither line.
            while (!sLine.empty() && IsBreakSpace(sLine.back()))
                sLine.pop_back();
            lines.push_back(std::move(sLine));
            // A moved-from string has unspecified content, so it must be emptied before reuse.
            sLine.clear();
            iLineWidth = 0;
        }
        sLine.append(sWord).append(sSpaces);
        if (!bTabs)
            iLineWidth += iWordWidth + measure.TextWidth(sSpaces);
        i = uiSpaceEnd;
    }
    while (!sLine.empty() && IsBreakSpace(sLine.back()))
        sLine.pop_back();
    // Runs even when the loop did not, so an empty paragraph gives one empty line and keeps its
    // height.
    lines.push_back(sLine);
    return lines;
}

// The longest start of sLine that fits iWidth with "..." after it.
std::u32string EndEllipsis(const ITextMeasure& measure, const std::u32string& sLine, int32_t iWidth,
    bool bExpandTabs, bool bWholeWords)
{
    size_t uiKeep = sLine.size();
    while (uiKeep > 0) {
        --uiKeep;
        if (bWholeWords) {
            // Backs up to a space, which is cut off as well: "one two three" tries "one two..."
            // first, then "one...".
            while (uiKeep > 0 && !IsBreakSpace(sLine[uiKeep]))
                --uiKeep;
        }
        std::u32string sTry = sLine.substr(0, uiKeep) + std::u32string(kEllipsis);
        if (LineWidth(measure, sTry, bExpandTabs) <= iWidth)
            return sTry;
    }
    // Returned even if the dots alone are wider than iWidth.
    return std::u32string(kEllipsis);
}

// Keeps the last path part whole and drops characters before it.
std::u32string PathEllipsis(
    const ITextMeasure& measure, const std::u32string& sLine, int32_t iWidth, bool bExpandTabs)
{
    const size_t uiSlash = sLine.find_last_of(U"\\/");
    // The tail starts at the last separator. Without one it is empty, and the cut falls at the end
    // of the line, as in EndEllipsis.
    const size_t uiTail = uiSlash == std::u32string::npos ? sLine.size() : uiSlash;
    const std::u32string sTail = sLine.substr(uiTail);
    // With room for 13 characters, "/usr/share/a.txt" keeps "/usr", the dots and "/a.txt": 4 + 3 +
    // 6. If no cut fits, the dots and the tail are returned though too wide.
    for (size_t uiKeep = uiTail; uiKeep-- > 0;) {
        std::u32string sTry = sLine.substr(0, uiKeep) + std::u32string(kEllipsis) + sTail;
        if (LineWidth(measure, sTry, bExpandTabs) <= iWidth)
            return sTry;
    }
    return std::u32string(kEllipsis) + sTail;
}

} // namespace

std::u32string Utf8ToUtf32(std::string_view sUtf8)
{
    std::u32string sOut;
    // There is no step here: the loop relies on NextUtf8CodePoint to move i forward.
    for (size_t i = 0; i < sUtf8.size();)
        sOut.push_back(NextUtf8CodePoint(sUtf8, i));
    return sOut;
}

int32_t LineWidth(const ITextMeasure& measure, std::u32string_view sLine, bool bExpandTabs)
{
    if (!bExpandTabs)
        return measure.TextWidth(sLine);
    // At least 1, because x is divided by it below.
    const int32_t iStop = std::max<int32_t>(1, 8 * measure.AverageCharWidth());
    int32_t x = 0;
    size_t uiStart = 0;
    // Runs one past the end so that the text after the last tab is measured too.
    for (size_t i = 0; i <= sLine.size(); ++i) {
        if (i < sLine.size() && sLine[i] != U'\t')
            continue;
        x += measure.TextWidth(sLine.substr(uiStart, i - uiStart));
        // A tab moves on even from exactly on a stop: with stops every 64, x = 8 goes to 64 and x
        // = 64 goes to 128.
        if (i < sLine.size())
            x = (x / iStop + 1) * iStop;
        uiStart = i + 1;
    }
    return x;
}

TTextLayout LayOutText(const ITextMeasure& measure, std::string_view sUtf8, const RECT& rect, UINT uiFormat)
{
    const bool bSingleLine = (uiFormat & DT_SINGLELINE) != 0;
    const bool bExpandTabs = (uiFormat & DT_EXPANDTABS) != 0;
    const int32_t iWidth = rect.Width();
    std::u32string sText = Utf8ToUtf32(sUtf8);

    // Paragraphs at line breaks; a single line shows them as nothing.
    std::vector<std::u32string> paragraphs(1);
    // The list already holds one paragraph, so empty text still yields one line with its height.
    for (size_t i = 0; i < sText.size(); ++i) {
        const char32_t c = sText[i];
        if (c == U'\r' || c == U'\n') {
            if (!bSingleLine) {
                if (c == U'\r' && i + 1 < sText.size() && sText[i + 1] == U'\n')
                    ++i;
                paragraphs.emplace_back();
            }
            continue;
        }
        paragraphs.back().push_back(c);
    }

    TTextLayout layout;
    const int32_t iLineHeight = measure.LineHeight();
    int32_t iWidest = 0;
    for (const std::u32string& sParagraph : paragraphs) {
        std::vector<std::u32string> lines;
        if ((uiFormat & DT_WORDBREAK) != 0 && !bSingleLine)
            lines = BreakWords(measure, sParagraph, iWidth, bExpandTabs);
        else
            lines.push_back(sParagraph);
        for (const std::u32string& sRaw : lines) {
            TTextLine line;
            // Resolved after wrapping, so that iPrefixIndex counts from the start of its own line.
            line.sText = (uiFormat & DT_NOPREFIX) != 0 ? sRaw : ResolvePrefixes(sRaw, line.iPrefixIndex);
            line.iWidth = LineWidth(measure, line.sText, bExpandTabs);
            // Measuring one line widens the rectangle to the whole text.
            const bool bMeasureLine = bSingleLine && (uiFormat & DT_CALCRECT) != 0;
            if (line.iWidth > iWidth && !bMeasureLine
                && (uiFormat & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0) {
                line.sText = (uiFormat & DT_PATH_ELLIPSIS) != 0
                    ? PathEllipsis(measure, line.sText, iWidth, bExpandTabs)
                    : EndEllipsis(
                        measure, line.sText, iWidth, bExpandTabs, (uiFormat & DT_WORD_ELLIPSIS) != 0);
                if (line.iPrefixIndex >= static_cast<int32_t>(line.sText.size()) - 3)
                    line.iPrefixIndex = -1;
                // The shortened text is measured again, since the bounds and the alignment below
                // use this width.
                line.iWidth = LineWidth(measure, line.sText, bExpandTabs);
            }
            iWidest = std::max(iWidest, line.iWidth);
            layout.lines.push_back(std::move(line));
        }
    }

    const int32_t iTextHeight = static_cast<int32_t>(layout.lines.size()) * iLineHeight;
    // Alignment does not move the bounds: right-aligned text still has them start at rect.left.
    layout.bounds = {rect.left, rect.top, rect.left + iWidest, rect.top + iTextHeight};
    int32_t y = rect.top;
    // The vertical flags count for a single line only, and DT_VCENTER wins over DT_BOTTOM.
    if (bSingleLine && (uiFormat & DT_VCENTER) != 0)
        y = rect.top + (rect.Height() - iLineHeight) / 2;
    else if (bSingleLine && (uiFormat & DT_BOTTOM) != 0)
        y = rect.bottom - iLineHeight;
    for (TTextLine& line : layout.lines) {
        line.y = y;
        y += iLineHeight;
        // A line wider than the rectangle starts left of it: width 80 centred in 60 gives (60 -
        // 80) / 2 = -10.
        if ((uiFormat & DT_CENTER) != 0)
            line.x = rect.left + (iWidth - line.iWidth) / 2;
        else if ((uiFormat & DT_RIGHT) != 0)
            line.x = rect.right - line.iWidth;
        else
            line.x = rect.left;
    }
    return layout;
}

} // namespace Zeq::Platform
