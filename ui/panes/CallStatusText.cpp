/*
 * Divides the texts of a call over the lines of its row and decides which links may open.
 * SplitCallStatusText first has FindLinkPart locate the link, then chooses the line break by the
 * length of the whole text and the place of the link. IsServiceLink takes the host from UrlHost
 * and compares it with the given list. The functions keep no state.
 */
#include "ui/panes/CallStatusText.h"

#include <algorithm>

#include "util/StringHelpers.h"

namespace Zeq::Ng {

namespace {

constexpr size_t kLineLength = 50;
constexpr int32_t kEndCauseAccount = 5;

} // namespace

TCallStatusLines SplitCallStatusText(const std::string& sText, int32_t iEndCause)
{
    TCallStatusLines lines;
    // A link counts only when both marks are there and in order.
    size_t uiStart = 0;
    size_t uiLinkLength = 0;
    // Without a link the offset and length stay 0, as FindLinkPart writes them only on success.
    lines.bHasLink = FindLinkPart(sText, uiStart, uiLinkLength);
    if (lines.bHasLink) {
        lines.bAccountLink = iEndCause == kEndCauseAccount;
        lines.sLink = sText.substr(uiStart, uiLinkLength);
    }
    if (sText.size() <= kLineLength) {
        lines.sLine1 = lines.bHasLink ? sText.substr(0, uiStart) : sText;
        return lines;
    }
    // The first space from the 50th character on ends line 1; without one,
    // line 1 stays empty and line 2 takes the whole text.
    const size_t uiSpace = sText.find(' ', kLineLength - 1);
    if (!lines.bHasLink) {
        if (uiSpace == std::string::npos) {
            lines.sLine2 = sText;
        } else {
            lines.sLine1 = sText.substr(0, uiSpace + 1);
            lines.sLine2 = sText.substr(uiSpace + 1);
        }
        return lines;
    }
    if (uiStart < kLineLength) {
        lines.sLine1 = sText.substr(0, uiStart);
        return lines;
    }
    // Line 1 never reaches into the link's own markup ("<a href=" has a
    // space of its own).
    const size_t uiBreak = std::min(uiSpace, uiStart - 1);
    lines.sLine1 = sText.substr(0, uiBreak + 1);
    const size_t uiRestEnd = uiStart - 1; // the character before the link is left out
    lines.sLine2 = (uiBreak + 1 < uiRestEnd ? sText.substr(uiBreak + 1, uiRestEnd - uiBreak - 1) : std::string())
        + sText.substr(uiStart + uiLinkLength);
    return lines;
}

bool FindLinkPart(std::string_view sText, size_t& uiStart, size_t& uiLength)
{
    const size_t uiOpen = sText.find(kLinkStart);
    if (uiOpen == std::string_view::npos)
        return false;
    // Searching from behind the opening mark keeps an earlier "</a>" from counting as its end.
    const size_t uiClose = sText.find(kLinkEnd, uiOpen + kLinkStart.size());
    if (uiClose == std::string_view::npos)
        return false;
    uiStart = uiOpen;
    uiLength = uiClose + kLinkEnd.size() - uiOpen;
    return true;
}

void SplitCallRateText(const std::string& sText, std::string& sLine1, std::string& sLine2)
{
    const size_t uiSide = sText.find("B-side");
    if (uiSide != std::string::npos && uiSide > 0) {
        sLine1 = sText.substr(0, uiSide);
        sLine2 = sText.substr(uiSide);
    } else {
        sLine1 = sText;
        sLine2.clear();
    }
}

std::string UrlHost(std::string_view sUrl)
{
    const std::string sLower = ToLowerAscii(sUrl);
    size_t uiStart = 0;
    if (sLower.rfind("https://", 0) == 0)
        uiStart = 8;
    else if (sLower.rfind("http://", 0) == 0)
        uiStart = 7;
    else
        return {};
    // Without a path, query or fragment the search gives npos, and the minimum turns that into the
    // end of the address.
    const size_t uiEnd = std::min(sLower.find_first_of("/?#", uiStart), sLower.size());
    return sLower.substr(uiStart, uiEnd - uiStart);
}

bool IsServiceLink(std::string_view sUrl, const std::vector<std::string>& serviceHosts)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as blanks.
    if (std::any_of(sUrl.begin(), sUrl.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }))
        return false;
    const std::string sHost = UrlHost(sUrl);
    // UrlHost leaves a user part in its result, so an '@' found here means that the address has
    // one.
    if (sHost.empty() || sHost.find('@') != std::string::npos)
        return false;
    // The whole host must be equal, port included; an entry that is merely the beginning or end of
    // it does not match.
    return std::any_of(serviceHosts.begin(), serviceHosts.end(),
        [&](const std::string& sServiceHost) { return !sServiceHost.empty() && EqualsIgnoringAsciiCase(sServiceHost, sHost); });
}

} // namespace Zeq::Ng
