#pragma once
// How a call's status and rate texts fill the lines of its row in the
// active-calls list: two status lines of about 50 characters, one line with
// at most one link, and two rate lines split before "B-side".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

struct TCallStatusLines
{
    std::string sLine1;
    std::string sLine2;
    // "<a href=...>...</a>" when the text has a link; else the row keeps
    // its previous link line.
    std::string sLink;
    bool bHasLink = false;
    // The link opens the account page with automatic log-on (end cause 5).
    bool bAccountLink = false;
};

TCallStatusLines SplitCallStatusText(const std::string& sText, int32_t iEndCause);

// A link's marks in the service's texts.
inline constexpr std::string_view kLinkStart = "<a href=";
inline constexpr std::string_view kLinkEnd = "</a>";
// Where a text holds a link ("<a href=" then "</a>"): its offset and
// length; false without one.
bool FindLinkPart(std::string_view sText, size_t& uiStart, size_t& uiLength);

// A click-to-call's rate text: the part before "B-side" and the rest, when
// "B-side" is not at the very start; else the whole text and "".
void SplitCallRateText(const std::string& sText, std::string& sLine1, std::string& sLine2);

// Whether a status text's link may open: http or https (any case) to one
// of the service's hosts (name and port as given, name in any case), with
// no user part and no blanks or control characters.
bool IsServiceLink(std::string_view sUrl, const std::vector<std::string>& serviceHosts);
// The host (and port) of an http or https address; empty for another.
std::string UrlHost(std::string_view sUrl);

} // namespace Zeq::Ng
