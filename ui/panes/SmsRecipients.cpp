#include "ui/panes/SmsRecipients.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>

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

// What a byte tells of the entry it is in, and whether the reading must
// stop at it to look closer.
enum EByteKind : uint8_t { kDigit = 1, kLetter = 2, kNotBlank = 4, kClose = 8, kStop = 16 };

constexpr std::array<uint8_t, 256> kByteKinds = [] {
    std::array<uint8_t, 256> kinds {};
    for (size_t uc = 0; uc < kinds.size(); ++uc) {
        const auto lower = static_cast<unsigned char>(uc | 0x20);
        uint8_t uiKind = 0;
        if (uc >= '0' && uc <= '9')
            uiKind |= kDigit;
        if ((lower >= 'a' && lower <= 'z') || uc >= 0x80)
            uiKind |= kLetter;
        if (uc != ' ' && uc != '\t')
            uiKind |= kNotBlank;
        if (uc == '>')
            uiKind |= kClose;
        if (uc == '\r' || uc == '\n' || uc == ',' || uc == '<' || uc == '>')
            uiKind |= kStop;
        kinds[uc] = uiKind;
    }
    return kinds;
}();

// What the entry read so far holds, kept as it grows: a comma after it ends
// the entry when it is blank, holds a closed "<...>", or is a bare number
// (a digit and no letter). Line breaks never enter an entry.
struct TEntryKinds
{
    uint8_t uiKinds = 0;

    bool IsWhole() const
    {
        return (uiKinds & kClose) != 0 || (uiKinds & kNotBlank) == 0 || (uiKinds & (kDigit | kLetter)) == kDigit;
    }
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
    // An entry is the run of characters since the last one ended.
    std::vector<std::string_view> entries;
    size_t uiStart = 0;
    TEntryKinds kinds;
    bool bInBrackets = false;
    const bool bCommaSeparator = sSeparator == ",";
    std::array<uint8_t, 256> byteKinds = kByteKinds;
    if (!sSeparator.empty())
        byteKinds[static_cast<unsigned char>(sSeparator.front())] |= kStop;
    const auto endEntry = [&](size_t uiEnd, size_t uiNext) {
        entries.push_back(sText.substr(uiStart, uiEnd - uiStart));
        uiStart = uiNext;
        kinds = {};
        bInBrackets = false;
    };
    for (size_t i = 0; i < sText.size();) {
        const char c = sText[i];
        const uint8_t uiKind = byteKinds[static_cast<unsigned char>(c)];
        if ((uiKind & kStop) == 0) {
            kinds.uiKinds |= uiKind;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            endEntry(i, i + 1);
            ++i;
            continue;
        }
        if (!bInBrackets && !sSeparator.empty() && c == sSeparator.front()
            && sText.compare(i, sSeparator.size(), sSeparator) == 0 && (!bCommaSeparator || kinds.IsWhole())) {
            endEntry(i, i + sSeparator.size());
            i += sSeparator.size();
            continue;
        }
        if (!bInBrackets && c == ',' && kinds.IsWhole()) {
            endEntry(i, i + 1);
            ++i;
            continue;
        }
        if (c == '<')
            bInBrackets = true;
        else if (c == '>')
            bInBrackets = false;
        kinds.uiKinds |= uiKind & ~kStop;
        ++i;
    }
    endEntry(sText.size(), sText.size());

    std::vector<TSmsRecipient> recipients;
    recipients.reserve(entries.size());
    // The numbers seen, as places in recipients (plus one; 0 for a free
    // slot) in an open-addressed table at most half full: no allocation per
    // entry.
    std::vector<size_t> seen(std::bit_ceil(2 * entries.size()), 0);
    const size_t uiMask = seen.size() - 1;
    for (std::string_view sTyped : entries) {
        TSmsRecipient recipient = ReadEntry(sTyped);
        if (recipient.sTyped.empty())
            continue;
        if (!recipient.sNumber.empty()) {
            size_t uiSlot = std::hash<std::string_view> {}(recipient.sNumber) & uiMask;
            while (seen[uiSlot] != 0 && recipients[seen[uiSlot] - 1].sNumber != recipient.sNumber)
                uiSlot = (uiSlot + 1) & uiMask;
            if (seen[uiSlot] != 0)
                continue;
            seen[uiSlot] = recipients.size() + 1;
        }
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
