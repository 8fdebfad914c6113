/*
 * Gathers bytes into lines and takes the status, length, transfer coding and redirect target from
 * them until a blank line ends the head. Feed keeps an unfinished line in m_sLine between calls
 * and passes whole ones to ReadLine, which takes the first non-blank line as the status line and
 * the later ones as headers. Malformed values do not stop the reading; only the size cap does.
 */
#include "platform/web/HttpHead.h"

namespace Zeq::Platform {
namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Line ends go only from the back, which is enough to make a bare CR LF empty.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && (IsSpace(s.back()) || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Folds A to Z only, so the result does not depend on the locale.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// "HTTP/x.y NNN reason": exactly three digits after the version.
uint32_t ReadStatus(std::string_view sLine)
{
    if (sLine.substr(0, 5) != "HTTP/")
        return 0;
    const size_t uiSpace = sLine.find(' ');
    // Room for three digits after the space: "HTTP/1.1 204" has its space at 8 and just the 12
    // characters needed.
    if (uiSpace == std::string_view::npos || sLine.size() < uiSpace + 4)
        return 0;
    uint32_t uiStatus = 0;
    for (size_t i = uiSpace + 1; i < uiSpace + 4; ++i) {
        if (sLine[i] < '0' || sLine[i] > '9')
            return 0;
        uiStatus = uiStatus * 10 + static_cast<uint32_t>(sLine[i] - '0');
    }
    // A fourth character must be a blank or a line end, so "2000" gives 0 and not 200.
    if (sLine.size() > uiSpace + 4 && !IsSpace(sLine[uiSpace + 4]) && sLine[uiSpace + 4] != '\r'
        && sLine[uiSpace + 4] != '\n')
        return 0;
    return uiStatus;
}

uint64_t LeadingNumber(std::string_view sValue)
{
    uint64_t uiValue = 0;
    for (const char c : sValue) {
        if (c < '0' || c > '9')
            break;
        const uint64_t uiDigit = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, so the value cannot wrap; UINT64_MAX itself still passes.
        if (uiValue > (UINT64_MAX - uiDigit) / 10)
            return UINT64_MAX;
        uiValue = uiValue * 10 + uiDigit;
    }
    return uiValue;
}

} // namespace

CHttpHeadReader::EFeed CHttpHeadReader::Feed(std::string_view sBytes, size_t& uiUsed)
{
    // The reset waits for the next call so that GetHead can be read in between.
    if (m_bComplete)
        *this = CHttpHeadReader();
    uiUsed = 0;
    while (uiUsed < sBytes.size()) {
        const size_t uiEnd = sBytes.find('\n', uiUsed);
        const size_t uiTake = (uiEnd == std::string_view::npos ? sBytes.size() : uiEnd + 1) - uiUsed;
        // Counts the whole head, line ends and leading blank lines included, and is checked before
        // the bytes are stored.
        m_uiHeadBytes += uiTake;
        if (m_uiHeadBytes > kMaxHeadBytes)
            return EFeed::TooLong;
        m_sLine.append(sBytes.substr(uiUsed, uiTake));
        uiUsed += uiTake;
        if (uiEnd == std::string_view::npos)
            break;
        const std::string sLine = std::move(m_sLine);
        // A moved-from string has no specified content, so it is cleared before the next line.
        m_sLine.clear();
        // A blank line ends the head only after a status line; an earlier one goes to ReadLine,
        // which skips it.
        if (Trim(sLine).empty() && m_bStatusRead) {
            m_bComplete = true;
            return EFeed::HeadComplete;
        }
        ReadLine(sLine);
    }
    return EFeed::NeedMore;
}

void CHttpHeadReader::ReadLine(std::string_view sLine)
{
    if (!m_bStatusRead) {
        // Blank lines before the status line are skipped, as servers may send them.
        if (Trim(sLine).empty())
            return;
        // Set even when the status is malformed, so the headers after it are still read as
        // headers.
        m_bStatusRead = true;
        m_head.uiStatus = ReadStatus(sLine);
        return;
    }
    const size_t uiColon = sLine.find(':');
    if (uiColon == std::string_view::npos)
        return;
    const std::string_view sName = sLine.substr(0, uiColon);
    const std::string_view sValue = Trim(sLine.substr(uiColon + 1));
    // The name is compared untrimmed, so a blank before the colon prevents a match. A repeated
    // header overwrites the earlier value.
    if (EqualsNoCase(sName, "Content-Length")) {
        m_head.bLengthKnown = !sValue.empty();
        m_head.uiLength = LeadingNumber(sValue);
    } else if (EqualsNoCase(sName, "Location")) {
        m_head.sLocation = sValue;
    } else if (EqualsNoCase(sName, "Transfer-Encoding")) {
        // Codings are listed in the order applied: only a last "chunked" frames the body.
        m_head.bTransferCoded = true;
        // "gzip, chunked" leaves "chunked" to compare, while "chunked, gzip" leaves "gzip" and
        // bChunked false.
        const size_t uiComma = sValue.rfind(',');
        m_head.bChunked = EqualsNoCase(
            Trim(uiComma == std::string_view::npos ? sValue : sValue.substr(uiComma + 1)), "chunked");
    }
}

} // namespace Zeq::Platform
