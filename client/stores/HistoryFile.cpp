/*
 * Splits history content into lines, writes such lines, and converts the times and numbers that
 * stand in them. A reader moves m_uiNext forward with each line, and ConsumedContent looks back
 * over what was passed. A writer appends to its content; WriteText turns line breaks into "<BR>"
 * so that a text stays on one line, and ExpandLineBreaks brings them back as "\n". Times are
 * written and read as local time, so the same zone is needed on both sides to get the same instant
 * back.
 */
#include "client/stores/HistoryFile.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/TextCodec.h"

namespace Zeq::Ng {
namespace {

// The search goes on behind the inserted text, so a replacement that contains sFrom is not
// replaced again. sFrom must not be empty, or the loop would find a match at every position.
std::string ReplaceAll(std::string sText, std::string_view sFrom, std::string_view sTo)
{
    for (size_t uiPos = sText.find(sFrom); uiPos != std::string::npos;
         uiPos = sText.find(sFrom, uiPos + sTo.size()))
        sText.replace(uiPos, sFrom.size(), sTo);
    return sText;
}

// The six numbers of the written form "Y-M-D h:m:s", each of at most nine
// digits, with nothing between them but the separators; false for any other
// text, which sscanf reads instead (blanks, signs, longer numbers). Reading
// the common form by hand takes a fifth of what sscanf takes, and a history
// holds five times in every call.
bool ReadPlainTimeFields(std::string_view sText, int (&fields)[6])
{
    constexpr char kAfter[] = {'-', '-', ' ', ':', ':'};
    size_t uiPos = 0;
    for (int i = 0; i < 6; ++i) {
        const size_t uiStart = uiPos;
        int iValue = 0;
        // Nine digits reach at most 999999999, which fits an int; a tenth digit makes the text go
        // to sscanf instead.
        while (uiPos < sText.size() && sText[uiPos] >= '0' && sText[uiPos] <= '9' && uiPos - uiStart < 9)
            iValue = iValue * 10 + (sText[uiPos++] - '0');
        const bool bDigitFollows = uiPos < sText.size() && sText[uiPos] >= '0' && sText[uiPos] <= '9';
        if (uiPos == uiStart || bDigitFollows)
            return false;
        fields[i] = iValue;
        // Nothing is compared after the seconds, so text behind them is ignored, as sscanf ignores
        // it too.
        if (i < 5) {
            if (uiPos >= sText.size() || sText[uiPos] != kAfter[i])
                return false;
            ++uiPos;
        }
    }
    return true;
}

} // namespace

CHistoryReader::CHistoryReader(std::string_view content)
    : m_sContent(content)
{
}

CHistoryReader::CHistoryReader(std::string&& content, TTaken)
    : m_sContent(std::move(content))
{
}

// The TTaken tag selects the constructor that moves the string in; a string alone could also
// convert to the string_view of the other one.
std::unique_ptr<CHistoryReader> CHistoryReader::Taking(std::string&& content)
{
    return std::unique_ptr<CHistoryReader>(new CHistoryReader(std::move(content), TTaken {}));
}

// Returns the line without its "\n" or "\r\n" and sets uiNext behind it. For "a\r\nb" the start 0
// gives "a" and next 3; the start 3 gives "b" and next 5, one past the size, because the last line
// has no "\n". uiStart is taken by value, so a caller may pass the same variable for both.
std::string_view CHistoryReader::LineAt(size_t uiStart, size_t& uiNext) const
{
    const std::string_view content(m_sContent);
    size_t uiEnd = content.find('\n', uiStart);
    if (uiEnd == std::string_view::npos)
        uiEnd = content.size();
    uiNext = uiEnd + 1;
    std::string_view sLine = content.substr(uiStart, uiEnd - uiStart);
    if (!sLine.empty() && sLine.back() == '\r')
        sLine.remove_suffix(1);
    return sLine;
}

bool CHistoryReader::ReadLine(std::string& sLine)
{
    if (AtEnd())
        return false;
    // Lines of older files are Windows-1252.
    Platform::AssignAnsiAsUtf8(sLine, LineAt(m_uiNext, m_uiNext));
    return true;
}

// Goes again over the lines from uiFrom up to the read position; blank lines do not count as
// content.
bool CHistoryReader::ConsumedContent(size_t uiFrom) const
{
    size_t uiNext = 0;
    for (size_t uiStart = uiFrom; uiStart < m_uiNext && uiStart < m_sContent.size(); uiStart = uiNext)
        if (!LineAt(uiStart, uiNext).empty())
            return true;
    return false;
}

void CHistoryWriter::WriteLine(std::string_view sLine)
{
    // A line break inside a value would start a line of its own for the reader, so it becomes a
    // blank.
    for (char c : sLine)
        m_sContent += (c == '\r' || c == '\n') ? ' ' : c;
    m_sContent += "\r\n";
}

void CHistoryWriter::WriteValue(std::string_view sKey, std::string_view sValue)
{
    std::string sLine(sKey);
    sLine += sValue;
    WriteLine(sLine);
}

void CHistoryWriter::WriteText(std::string_view sKey, std::string_view sText)
{
    // "\r\n" has to be replaced first; otherwise its two characters would each become a "<BR>" and
    // one break would turn into two.
    std::string sEscaped = ReplaceAll(std::string(sText), "\r\n", "<BR>");
    sEscaped = ReplaceAll(std::move(sEscaped), "\n", "<BR>");
    sEscaped = ReplaceAll(std::move(sEscaped), "\r", "<BR>");
    WriteValue(sKey, sEscaped);
}

std::string FormatHistoryTime(int64_t iTime)
{
    const auto tTime = static_cast<time_t>(iTime);
    struct tm local {};
    if (localtime_r(&tTime, &local) == nullptr)
        return "1970-1-1 0:0:0";
    // The numbers are not padded: 5 March 2024, 09:07:02 is written "2024-3-5 9:7:2".
    char szText[80];
    std::snprintf(szText, sizeof szText, "%d-%d-%d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return szText;
}

bool ParseHistoryTime(std::string_view sText, int64_t& iTime)
{
    int fields[6];
    if (!ReadPlainTimeFields(sText, fields)) {
        // sscanf needs a terminating zero, which a string_view does not promise.
        const std::string sCopy(sText);
        if (std::sscanf(sCopy.c_str(), "%d-%d-%d %d:%d:%d", &fields[0], &fields[1], &fields[2], &fields[3],
                &fields[4], &fields[5])
            != 6)
            return false;
    }
    int iYear = fields[0];
    const int iMonth = fields[1];
    const int iDay = fields[2];
    const int iHour = fields[3];
    const int iMinute = fields[4];
    const int iSecond = fields[5];
    if (iYear < 1980)
        iYear = 1980;
    // Values no calendar holds leave the time as it was.
    if (iYear > 9999 || iMonth < 1 || iMonth > 12 || iDay < 1 || iDay > 31 || iHour < 0 || iHour > 23 ||
        iMinute < 0 || iMinute > 59 || iSecond < 0 || iSecond > 59)
        return false;
    // mktime looks at the zone file again on every call, which a history of
    // many thousand records feels: the start of the last day met is kept,
    // and a time reckoned from it is taken only when it turns back into
    // the same fields.
    struct TDay
    {
        int iYear = 0;
        int iMonth = 0;
        int iDay = 0;
        time_t start = 0;
    };
    // One per thread, so no lock is needed. Its first year, 0, matches no time, since the year is
    // at least 1980 by now.
    thread_local TDay lastDay;
    const time_t tIntoDay = static_cast<time_t>(iHour) * 3600 + iMinute * 60 + iSecond;
    if (lastDay.iYear == iYear && lastDay.iMonth == iMonth && lastDay.iDay == iDay) {
        const time_t tTime = lastDay.start + tIntoDay;
        struct tm check {};
        // When clocks go forward in the night, a start reckoned back from 12:00 lies an hour
        // before midnight. 01:00 counted from it turns back into 00:00, the hours differ, and
        // mktime is asked instead.
        if (localtime_r(&tTime, &check) != nullptr && check.tm_year == iYear - 1900 && check.tm_mon == iMonth - 1
            && check.tm_mday == iDay && check.tm_hour == iHour && check.tm_min == iMinute && check.tm_sec == iSecond) {
            iTime = static_cast<int64_t>(tTime);
            return true;
        }
    }
    struct tm local {};
    local.tm_year = iYear - 1900;
    local.tm_mon = iMonth - 1;
    local.tm_mday = iDay;
    local.tm_hour = iHour;
    local.tm_min = iMinute;
    local.tm_sec = iSecond;
    // A negative value lets mktime find out whether summer time applies; 0 would shift summer
    // times by the zone's offset.
    local.tm_isdst = -1;
    // mktime carries days a month does not have into the next: 31 February 2023 becomes 3 March.
    // Such a day fails the comparison above each time and comes here again.
    const time_t tTime = std::mktime(&local);
    // -1 is also the last second before 1970, but with years from 1980 on it can only mean
    // failure.
    if (tTime == static_cast<time_t>(-1))
        return false;
    lastDay = {iYear, iMonth, iDay, tTime - tIntoDay};
    iTime = static_cast<int64_t>(tTime);
    return true;
}

// Skips blanks, takes one sign and stops at the first other character: " -12abc" gives -12, and a
// text without digits gives 0.
int64_t ParseLeadingNumber(std::string_view sText)
{
    size_t uiPos = 0;
    while (uiPos < sText.size() && (sText[uiPos] == ' ' || sText[uiPos] == '\t'))
        ++uiPos;
    bool bNegative = false;
    if (uiPos < sText.size() && (sText[uiPos] == '-' || sText[uiPos] == '+'))
        bNegative = sText[uiPos++] == '-';
    int64_t iValue = 0;
    // Below this limit another digit still fits an int64_t. From it on, further digits are passed
    // over, so a long number stops growing instead of overflowing.
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 10 - 10;
    for (; uiPos < sText.size() && sText[uiPos] >= '0' && sText[uiPos] <= '9'; ++uiPos)
        if (iValue < kLimit)
            iValue = iValue * 10 + (sText[uiPos] - '0');
    return bNegative ? -iValue : iValue;
}

// Accepts neither blanks nor a sign, so " 5" and "-5" give 0. The sum is made in 64 bits and
// capped at each step: "4294967296" gives 4294967295, and more digits leave it there.
uint32_t ParseLeadingDigits(std::string_view sText)
{
    uint64_t uiValue = 0;
    for (size_t uiPos = 0; uiPos < sText.size() && sText[uiPos] >= '0' && sText[uiPos] <= '9'; ++uiPos)
        uiValue = std::min<uint64_t>(uiValue * 10 + static_cast<uint64_t>(sText[uiPos] - '0'),
            std::numeric_limits<uint32_t>::max());
    return static_cast<uint32_t>(uiValue);
}

std::string ExpandLineBreaks(std::string_view sText)
{
    return ReplaceAll(std::string(sText), "<BR>", "\n");
}

} // namespace Zeq::Ng
