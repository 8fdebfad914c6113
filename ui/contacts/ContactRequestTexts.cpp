/*
 * Builds the wording for contact requests in both directions, without keeping any state. The
 * default request ties them together: if it is left unchanged, an empty text is sent, and an empty
 * text received is shown as the default in the reader's own language. Lengths are counted in UTF-8
 * characters, not bytes.
 */
#include "ui/contacts/ContactRequestTexts.h"

#include "client/kernel/TranslatedStrings.h"
#include "ui/controls/HtmlDraw.h"

namespace Zeq::Ng {

namespace {

constexpr uint32_t IDS_WANTS_TO_ADD_YOU = 197;
constexpr uint32_t IDS_DEFAULT_REQUEST = 548;

// UTF-8 continuation bytes have the form 10xxxxxx, 0x80 to 0xBF; any other byte starts a
// character.
bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string RequesterName(const std::string& sDisplayName, const std::string& sUserName)
{
    return sDisplayName.empty() ? sUserName : FormatTextWith("%s (%s)", sDisplayName, sUserName);
}

std::string IncomingRequestHeading(const TContact& requester)
{
    // Names are the other user's text: never markup.
    return FormatTranslatedString(
        IDS_WANTS_TO_ADD_YOU, CHtmlDraw::Escape(RequesterName(requester.displayName, requester.userName)));
}

std::string IncomingRequestMessage(const TContact& requester)
{
    return requester.approvalText.empty() ? LoadTranslatedString(IDS_DEFAULT_REQUEST) : requester.approvalText;
}

std::string OutgoingRequestHeading(std::string_view sFormat, const std::string& sDisplayName,
    const std::string& sUserName)
{
    return FormatTextWith(sFormat, RequesterName(sDisplayName, sUserName));
}

size_t CountCharacters(std::string_view sText)
{
    size_t uiCount = 0;
    for (const char c : sText)
        uiCount += IsContinuationByte(c) ? 0 : 1;
    return uiCount;
}

std::string LimitCharacters(std::string_view sText, int iLimit)
{
    size_t uiCount = 0;
    for (size_t i = 0; i < sText.size(); ++i) {
        if (IsContinuationByte(sText[i]))
            continue;
        // The cut falls on the first byte of the character after the last one allowed, so that one
        // stays whole. With limit 1, a two-byte character followed by "b" is cut at byte 2.
        if (uiCount == static_cast<size_t>(iLimit))
            return std::string(sText.substr(0, i));
        ++uiCount;
    }
    return std::string(sText);
}

std::string RequestCounterText(std::string_view sFormat, std::string_view sMessage, int iLimit)
{
    return FormatTextWith(sFormat, static_cast<int>(CountCharacters(sMessage)), iLimit);
}

std::string RequestTextToSend(const std::string& sMessage)
{
    return sMessage == LoadTranslatedString(IDS_DEFAULT_REQUEST) ? std::string() : sMessage;
}

} // namespace Zeq::Ng
