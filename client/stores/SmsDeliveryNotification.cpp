/*
 * Takes the numeric status out of an XML delivery notice for an SMS. Size and doctype are checked
 * before the parser sees the text, and iStatus is written only on success, so a refused notice
 * leaves the caller's value alone.
 */
#include "client/stores/SmsRecord.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

namespace Zeq::Ng {
namespace {

// A delivery notification is a few hundred bytes; anything far larger is
// not one.
constexpr size_t kMaxNotificationBytes = 64 * 1024;

// Only the text is lowered, so kDoctype has to stay in lower case. A match anywhere counts, even
// inside a comment.
bool HoldsDoctype(const std::string& sXml)
{
    constexpr std::string_view kDoctype = "<!doctype";
    const auto found = std::search(sXml.begin(), sXml.end(), kDoctype.begin(), kDoctype.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return found != sXml.end();
}

} // namespace

bool ParseSmsDeliveryNotification(const std::string& sXml, int32_t& iStatus)
{
    if (sXml.size() > kMaxNotificationBytes || HoldsDoctype(sXml))
        return false;
    pugi::xml_document document;
    // No DTD processing and no external references: pugixml never loads any.
    if (!document.load_buffer(sXml.data(), sXml.size(), pugi::parse_default & ~pugi::parse_doctype))
        return false;
    pugi::xpath_node node;
    try {
        node = document.select_node("//smsdc-notify/notification/Status");
    } catch (const pugi::xpath_exception&) {
        return false;
    }
    if (!node)
        return false;
    const char* pszText = node.node().child_value();
    if (pszText == nullptr || *pszText == '\0')
        return false;
    while (std::isspace(static_cast<unsigned char>(*pszText)))
        ++pszText;
    int64_t iValue = 0;
    // Digits stop being added once the value reaches 0x7FFFFFFF, which keeps iValue far inside 64
    // bits: 99999999999 stops at 9999999999 and ends up as 2147483647.
    for (; *pszText >= '0' && *pszText <= '9'; ++pszText)
        if (iValue < 0x7FFFFFFF)
            iValue = iValue * 10 + (*pszText - '0');
    iStatus = static_cast<int32_t>(std::min<int64_t>(iValue, 0x7FFFFFFF));
    return true;
}

} // namespace Zeq::Ng
