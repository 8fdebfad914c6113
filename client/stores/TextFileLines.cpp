/*
 * Splits text into lines and reads numbers and times from them, bounded by the view's length
 * instead of a closing zero. Each line is a view into the content, so it is valid only as long as
 * the content is. The number readers share ReadSigned and differ in what they do with a value out
 * of range: one clamps it, the others refuse it.
 */
#include "client/stores/TextFileLines.h"

#include <climits>

namespace Zeq::Ng {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char FoldAscii(char c)
{
    // 'a' lies 32 above 'A'. Other bytes, such as those of UTF-8 letters, must match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Blanks, a sign and digits from uiPos on. A value far beyond 32 bits stops
// growing there, so it never overflows. False when no digit follows.
bool ReadSigned(std::string_view text, size_t& uiPos, int64_t& iValue)
{
    while (uiPos < text.size() && IsBlank(text[uiPos]))
        ++uiPos;
    bool bNegative = false;
    if (uiPos < text.size() && (text[uiPos] == '+' || text[uiPos] == '-'))
        bNegative = text[uiPos++] == '-';
    if (uiPos >= text.size() || !IsDigit(text[uiPos]))
        return false;
    int64_t iResult = 0;
    for (; uiPos < text.size() && IsDigit(text[uiPos]); ++uiPos) {
        // Growth stops above 17,179,869,180, so the value stays below 172 billion and still fails
        // every 32-bit range check. The remaining digits are passed over.
        if (iResult <= int64_t(UINT32_MAX) * 4)
            iResult = iResult * 10 + (text[uiPos] - '0');
    }
    iValue = bNegative ? -iResult : iResult;
    return true;
}

} // namespace

bool CTextFileLines::Next()
{
    if (m_uiPos >= m_content.size())
        return false;
    size_t uiEnd = m_content.find('\n', m_uiPos);
    if (uiEnd == std::string_view::npos)
        uiEnd = m_content.size();
    m_line = m_content.substr(m_uiPos, uiEnd - m_uiPos);
    if (!m_line.empty() && m_line.back() == '\r')
        m_line.remove_suffix(1);
    // After a last line without LF this lies one past the end, which the check at the top allows
    // for. "a\n" gives one line, with no empty one after it.
    m_uiPos = uiEnd + 1;
    ++m_uiNumber;
    return true;
}

bool HasTagIgnoringCase(std::string_view line, std::string_view tag)
{
    if (line.size() < tag.size())
        return false;
    for (size_t i = 0; i < tag.size(); ++i) {
        if (FoldAscii(line[i]) != FoldAscii(tag[i]))
            return false;
    }
    return true;
}

int32_t ReadDecimalLikeAtoi(std::string_view text)
{
    size_t uiPos = 0;
    int64_t iValue = 0;
    if (!ReadSigned(text, uiPos, iValue))
        return 0;
    if (iValue > INT32_MAX)
        return INT32_MAX;
    if (iValue < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(iValue);
}

bool ReadUnsigned32(std::string_view text, uint32_t& uiValue, uint32_t uiMax)
{
    size_t uiPos = 0;
    int64_t iValue = 0;
    // Text without a number counts as 0 and succeeds; only a value out of range fails, and it
    // leaves uiValue unchanged.
    if (!ReadSigned(text, uiPos, iValue)) {
        uiValue = 0;
        return true;
    }
    if (iValue < 0 || iValue > int64_t(uiMax))
        return false;
    uiValue = static_cast<uint32_t>(iValue);
    return true;
}

bool ScanDateTime(std::string_view text, int (&aiValues)[6])
{
    // What must follow each number: "2024-3-5 14:7:9" gives 2024, 3, 5, 14, 7, 9. Calendar ranges
    // are not checked, and text after the sixth number is ignored.
    static constexpr char kAfter[6] = {'-', '-', ' ', ':', ':', '\0'};
    size_t uiPos = 0;
    for (int i = 0; i < 6; ++i) {
        int64_t iValue = 0;
        if (!ReadSigned(text, uiPos, iValue) || iValue > INT_MAX || iValue < INT_MIN)
            return false;
        aiValues[i] = static_cast<int>(iValue);
        if (kAfter[i] == ' ') {
            // The number reader skips the blanks itself.
            continue;
        }
        if (kAfter[i] != '\0') {
            if (uiPos >= text.size() || text[uiPos] != kAfter[i])
                return false;
            ++uiPos;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace Zeq::Ng
