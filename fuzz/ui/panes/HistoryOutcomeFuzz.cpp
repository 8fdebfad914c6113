// An end-cause text of any content: the first byte picks the separator
// ('.' or ',') and whether links to the service stay links. The split
// loses only the character after the separator; the HTML of a line holds
// markup only in one kept link; the error page's link, made with the text
// as the user name, ends its address where the encoded name ends and has
// no blank but those of "<a href=" and "more info".
#include "ui/panes/HistoryRows.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzCheck.h"

namespace {

class CFuzzContext : public Zeq::Ng::IHistoryRowContext
{
public:
    std::string GetContactDisplayName(const std::string&) override { return {}; }
    std::string GetUserName() override { return sUser; }
    uint32_t GetLanguageId() override { return 0x656E; }
    std::string GetErrorPageUrl() override { return "https://errors.test/e"; }
    bool IsServiceUrl(const std::string&) override { return bLinks; }
    std::time_t Now() override { return 0; }

    std::string sUser;
    bool bLinks = false;
};

size_t Count(const std::string& sText, const std::string& sPart)
{
    size_t uiCount = 0;
    for (size_t uiAt = sText.find(sPart); uiAt != std::string::npos; uiAt = sText.find(sPart, uiAt + 1))
        ++uiCount;
    return uiCount;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize == 0)
        return 0;
    const char cSeparator = (pData[0] & 1) != 0 ? ',' : '.';
    CFuzzContext context;
    context.bLinks = (pData[0] & 2) != 0;
    const std::string sText(reinterpret_cast<const char*>(pData + 1), uiSize - 1);

    const Zeq::Ng::TOutcomeLines lines = Zeq::Ng::SplitOutcome(sText, cSeparator);
    FuzzCheck(sText.rfind(lines.sStatus, 0) == 0);
    if (!lines.sDetail.empty())
        FuzzCheck(lines.sStatus.size() + 1 + lines.sDetail.size() == sText.size()
            && sText.compare(lines.sStatus.size() + 1, std::string::npos, lines.sDetail) == 0);
    else
        FuzzCheck(sText.size() - lines.sStatus.size() <= 1);

    for (const std::string& sLine : {lines.sStatus, lines.sDetail}) {
        const std::string sHtml = Zeq::Ng::OutcomeHtml(sLine, context);
        const size_t uiLinks = Count(sHtml, "<a href=");
        FuzzCheck(uiLinks <= 1 && (context.bLinks || uiLinks == 0));
        if (uiLinks == 0)
            FuzzCheck(sHtml.find('<') == std::string::npos && sHtml.find('>') == std::string::npos);
    }

    context.sUser = sText;
    const std::string sLink = Zeq::Ng::FormatEndCauseLink(context, 10, 41, 2);
    const std::string sEnd = "&endlocation=2>";
    FuzzCheck(sLink.find('>') == sLink.find(sEnd) + sEnd.size() - 1 && Count(sLink, " ") == 2);
    return 0;
}
