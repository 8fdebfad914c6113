// The SMS pane's "To:" field of any content: the first byte picks the list
// separator. Every recipient must come out as typed text without line
// breaks, with a number of digits and at most a leading "+", each number
// once.
#include "ui/panes/SmsRecipients.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    if (uiSize == 0)
        return 0;
    static const char* const kSeparators[] = {",", ";", "|", "; "};
    const std::string sSeparator = kSeparators[pData[0] % 4];
    const std::string sText(reinterpret_cast<const char*>(pData + 1), uiSize - 1);
    std::set<std::string> numbers;
    for (const Zeq::Ng::TSmsRecipient& recipient : Zeq::Ng::ParseSmsRecipients(sText, sSeparator)) {
        if (recipient.sTyped.empty() || recipient.sTyped.find_first_of("\r\n") != std::string::npos
            || recipient.sName.find_first_of("\r\n") != std::string::npos)
            std::abort();
        const std::string& sNumber = recipient.sNumber;
        if (sNumber.find_first_not_of("0123456789", sNumber.rfind('+', 0) == 0 ? 1 : 0) != std::string::npos)
            std::abort();
        if (!sNumber.empty() && !numbers.insert(sNumber).second)
            std::abort();
    }
    return 0;
}
