#include "ui/panes/SmsRecipients.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "countries/PhoneNumber.h"

namespace Zeq::Ng {

namespace {

std::string Trimmed(std::string_view sText)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t uiStart = 0;
    size_t uiEnd = sText.size();
    while (uiStart < uiEnd && isBlank(sText[uiStart]))
        ++uiStart;
    while (uiEnd > uiStart && isBlank(sText[uiEnd - 1]))
        --uiEnd;
    return std::string(sText.substr(uiStart, uiEnd - uiStart));
}

// What the entry read so far holds, kept as it grows: a comma after it ends
// the entry when it is blank, holds a closed "<...>", or is a bare number
// (a digit and no letter). Line breaks never enter an entry.
struct TEntryKinds
{
    bool bClose = false;
    bool bDigit = false;
    bool bLetter = false;
    bool bNotBlank = false;

    void Add(char c)
    {
        const auto uc = static_cast<unsigned char>(c);
        bClose = bClose || c == '>';
        bDigit = bDigit || (c >= '0' && c <= '9');
        bLetter = bLetter || std::isalpha(uc) != 0 || uc >= 0x80;
        bNotBlank = bNotBlank || (c != ' ' && c != '\t');
    }
    bool IsWhole() const { return bClose || !bNotBlank || (bDigit && !bLetter); }
};

TSmsRecipient ReadEntry(std::string_view sEntry)
{
    TSmsRecipient recipient;
    recipient.sTyped = Trimmed(sEntry);
    std::string_view sNumber = recipient.sTyped;
    if (const size_t uiOpen = recipient.sTyped.find('<'); uiOpen != std::string::npos) {
        recipient.sName = Trimmed(std::string_view(recipient.sTyped).substr(0, uiOpen));
        const size_t uiClose = recipient.sTyped.find('>', uiOpen);
        sNumber = std::string_view(recipient.sTyped)
                      .substr(uiOpen + 1, uiClose == std::string::npos ? std::string::npos : uiClose - uiOpen - 1);
    }
    CleanPhoneNumber(sNumber, &recipient.sNumber, nullptr, true);
    return recipient;
}

} // namespace

std::vector<TSmsRecipient> ParseSmsRecipients(std::string_view sText, std::string_view sSeparator)
{
    std::vector<std::string> entries;
    std::string sEntry;
    TEntryKinds kinds;
    bool bInBrackets = false;
    const auto endEntry = [&]() {
        entries.push_back(std::move(sEntry));
        sEntry.clear();
        kinds = {};
        bInBrackets = false;
    };
    for (size_t i = 0; i < sText.size();) {
        const char c = sText[i];
        if (c == '\r' || c == '\n') {
            endEntry();
            ++i;
            continue;
        }
        if (!bInBrackets && !sSeparator.empty() && sText.substr(i, sSeparator.size()) == sSeparator
            && (sSeparator != "," || kinds.IsWhole())) {
            endEntry();
            i += sSeparator.size();
            continue;
        }
        if (!bInBrackets && c == ',' && kinds.IsWhole()) {
            endEntry();
            ++i;
            continue;
        }
        if (c == '<')
            bInBrackets = true;
        else if (c == '>')
            bInBrackets = false;
        sEntry += c;
        kinds.Add(c);
        ++i;
    }
    endEntry();

    std::vector<TSmsRecipient> recipients;
    std::unordered_set<std::string> numbers;
    for (const std::string& sTyped : entries) {
        TSmsRecipient recipient = ReadEntry(sTyped);
        if (recipient.sTyped.empty())
            continue;
        if (recipient.sNumber.empty() || numbers.insert(recipient.sNumber).second)
            recipients.push_back(std::move(recipient));
    }
    return recipients;
}

bool AreSmsRecipientsValid(const std::vector<TSmsRecipient>& recipients)
{
    bool bAny = false;
    for (const TSmsRecipient& recipient : recipients) {
        if (recipient.sNumber.empty())
            continue;
        if (!recipient.IsValid())
            return false;
        bAny = true;
    }
    return bAny;
}

} // namespace Zeq::Ng
