#include "ui/panes/SmsRecipients.h"

#include <algorithm>
#include <cctype>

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

// A comma after this text ends an entry: it is blank, holds a closed
// "<...>", or is a bare number (a digit and no letter).
bool IsWholeEntry(std::string_view sEntry)
{
    if (sEntry.find('>') != std::string_view::npos || Trimmed(sEntry).empty())
        return true;
    const bool bDigit = std::any_of(sEntry.begin(), sEntry.end(), [](char c) { return c >= '0' && c <= '9'; });
    const bool bLetter = std::any_of(sEntry.begin(), sEntry.end(),
        [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || static_cast<unsigned char>(c) >= 0x80; });
    return bDigit && !bLetter;
}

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
    bool bInBrackets = false;
    const auto endEntry = [&]() {
        entries.push_back(std::move(sEntry));
        sEntry.clear();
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
            && (sSeparator != "," || IsWholeEntry(sEntry))) {
            endEntry();
            i += sSeparator.size();
            continue;
        }
        if (!bInBrackets && c == ',' && IsWholeEntry(sEntry)) {
            endEntry();
            ++i;
            continue;
        }
        if (c == '<')
            bInBrackets = true;
        else if (c == '>')
            bInBrackets = false;
        sEntry += c;
        ++i;
    }
    endEntry();

    std::vector<TSmsRecipient> recipients;
    for (const std::string& sTyped : entries) {
        TSmsRecipient recipient = ReadEntry(sTyped);
        if (recipient.sTyped.empty())
            continue;
        const bool bSeen = !recipient.sNumber.empty()
            && std::any_of(recipients.begin(), recipients.end(),
                [&recipient](const TSmsRecipient& other) { return other.sNumber == recipient.sNumber; });
        if (!bSeen)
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
