// A call's status text of any content, and the same bytes as a rate text:
// the first byte picks the end cause (5, the account link's, when odd).
// The lines come only from the text: without a link the two status lines
// are the text; a link is one whole "<a href=...</a>" of the text; the two
// rate lines are the text.
#include "ui/panes/CallStatusText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize == 0)
        return 0;
    const int32_t iEndCause = (pData[0] & 1) != 0 ? 5 : pData[0];
    const std::string sText(reinterpret_cast<const char*>(pData + 1), uiSize - 1);
    const Zeq::Ng::TCallStatusLines lines = Zeq::Ng::SplitCallStatusText(sText, iEndCause);
    if (sText.rfind(lines.sLine1, 0) != 0 && !lines.sLine1.empty())
        std::abort();
    if (lines.bHasLink) {
        if (lines.sLink.rfind("<a href=", 0) != 0 || lines.sLink.size() < 12
            || lines.sLink.compare(lines.sLink.size() - 4, 4, "</a>") != 0
            || sText.find(lines.sLink) == std::string::npos)
            std::abort();
    } else if (!lines.sLink.empty() || lines.bAccountLink || lines.sLine1 + lines.sLine2 != sText) {
        std::abort();
    }
    if (lines.bAccountLink && iEndCause != 5)
        std::abort();
    std::string sRate1;
    std::string sRate2;
    Zeq::Ng::SplitCallRateText(sText, sRate1, sRate2);
    if (sRate1 + sRate2 != sText)
        std::abort();
    return 0;
}
