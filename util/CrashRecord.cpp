/*
 * Formats crash records and reads their header fields back. On the writing side the formatting
 * methods end in Text with a length, which alone applies the size limit and fills the buffer that
 * Flush empties into the descriptor. On the reading side ParseCrashRecord walks the text line by
 * line, splits each line into key and value, and hands out a result only when the required fields
 * are there.
 */
#include "util/CrashRecord.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace Zeq::Ng {

CCrashRecordWriter& CCrashRecordWriter::Text(const char* pszText)
{
    return Text(pszText, strlen(pszText));
}

// Cuts the text to the room left, so m_uiTotal never passes the limit and Remaining cannot wrap
// around. The total counts accepted bytes, whether or not the later write succeeds. A full buffer
// is flushed only when more text arrives.
CCrashRecordWriter& CCrashRecordWriter::Text(const char* pData, size_t uiLength)
{
    if (uiLength > Remaining())
        uiLength = Remaining();
    m_uiTotal += uiLength;
    while (uiLength > 0) {
        if (m_uiUsed == sizeof(m_buffer))
            Flush();
        const size_t uiPart = uiLength < sizeof(m_buffer) - m_uiUsed ? uiLength : sizeof(m_buffer) - m_uiUsed;
        memcpy(m_buffer + m_uiUsed, pData, uiPart);
        m_uiUsed += uiPart;
        pData += uiPart;
        uiLength -= uiPart;
    }
    return *this;
}

// Turns each line feed or carriage return into one blank, so "a\nb" becomes "a b" and the length
// stays the same.
CCrashRecordWriter& CCrashRecordWriter::Value(const char* pszText)
{
    for (const char* p = pszText; *p; ++p)
        Text(*p == '\n' || *p == '\r' ? " " : p, 1);
    return *this;
}

CCrashRecordWriter& CCrashRecordWriter::Decimal(int64_t iValue)
{
    char digits[24];
    size_t uiPos = sizeof(digits);
    const bool bNegative = iValue < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude does
    // not fit the signed type. The digits are filled from the back: -42 stores 2, then 4, then the
    // sign.
    uint64_t uiValue = bNegative ? 0 - static_cast<uint64_t>(iValue) : static_cast<uint64_t>(iValue);
    do {
        digits[--uiPos] = static_cast<char>('0' + uiValue % 10);
        uiValue /= 10;
    } while (uiValue != 0);
    if (bNegative)
        digits[--uiPos] = '-';
    return Text(digits + uiPos, sizeof(digits) - uiPos);
}

CCrashRecordWriter& CCrashRecordWriter::Hex(uint64_t uiValue)
{
    char digits[18];
    // The lowest four bits go to the last place, so the width is fixed at 16 digits with leading
    // zeros: 8 gives 0x0000000000000008.
    for (int i = 0; i < 16; ++i)
        digits[17 - i] = "0123456789abcdef"[(uiValue >> (4 * i)) & 0xF];
    digits[0] = '0';
    digits[1] = 'x';
    return Text(digits, sizeof(digits));
}

// Retries a write that a signal interrupted and continues after a partial one. On another error
// the rest is dropped, and the buffer still counts as empty, since otherwise the loop in Text
// would never find room.
void CCrashRecordWriter::Flush()
{
    size_t uiDone = 0;
    while (uiDone < m_uiUsed) {
        const ssize_t iWritten = write(m_iFd, m_buffer + uiDone, m_uiUsed - uiDone);
        if (iWritten < 0 && errno == EINTR)
            continue;
        if (iWritten <= 0)
            break;
        uiDone += static_cast<size_t>(iWritten);
    }
    m_uiUsed = 0;
}

// Returns string literals, so it needs no allocation and can be called inside a signal handler.
const char* GetCrashSignalName(int iSignal)
{
    switch (iSignal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    case SIGSYS:
        return "SIGSYS";
    default:
        return "SIGNAL";
    }
}

namespace {

// Accepts a number followed by other text, so "12x" gives 12. A leading blank or an overflow fails
// and leaves the value unchanged.
template<typename T> bool ReadNumber(std::string_view sValue, T& value)
{
    const auto result = std::from_chars(sValue.data(), sValue.data() + sValue.size(), value);
    return result.ec == std::errc() && result.ptr != sValue.data();
}

} // namespace

bool ParseCrashRecord(std::string_view sText, TCrashRecord& record, std::string& sError)
{
    if (sText.substr(0, sText.find('\n')) != kCrashRecordHeader) {
        sError = "Not a crash record";
        return false;
    }
    // Filled apart from the caller's record, which stays untouched when parsing fails.
    TCrashRecord parsed;
    bool bPid = false, bTime = false, bSignal = false;
    size_t uiPos = sText.find('\n');
    while (uiPos != std::string_view::npos && uiPos + 1 < sText.size()) {
        const size_t uiStart = uiPos + 1;
        uiPos = sText.find('\n', uiStart);
        const std::string_view sLine = sText.substr(
            uiStart, uiPos == std::string_view::npos ? std::string_view::npos : uiPos - uiStart);
        // Only the first blank separates, so "product Test Product" keeps the blank in its value.
        // A line without a blank has an empty value, which is no number.
        const size_t uiSpace = sLine.find(' ');
        const std::string_view sKey = sLine.substr(0, uiSpace);
        const std::string_view sValue = uiSpace == std::string_view::npos ? "" : sLine.substr(uiSpace + 1);
        // A repeated key overrides the earlier one, and a later pid line without a number makes
        // the record invalid again. For "signal 11 SIGSEGV" the value is cut at its blank, leaving
        // 11.
        if (sKey == "pid")
            bPid = ReadNumber(sValue, parsed.iPid);
        else if (sKey == "time")
            bTime = ReadNumber(sValue, parsed.iTime);
        else if (sKey == "uptime")
            ReadNumber(sValue, parsed.iUptimeMs);
        else if (sKey == "signal")
            bSignal = ReadNumber(sValue.substr(0, sValue.find(' ')), parsed.iSignal);
        else if (sKey == "product")
            parsed.sProductName = sValue;
        else if (sKey == "version")
            parsed.sProductVersion = sValue;
        else if (sKey == "major")
            ReadNumber(sValue, parsed.iMajor);
        else if (sKey == "minor")
            ReadNumber(sValue, parsed.iMinor);
        else if (sKey == "build")
            ReadNumber(sValue, parsed.iBuild);
        else if (sKey == "account")
            parsed.sAccount = sValue;
        else if (sKey == "trace")
            parsed.traceLines.emplace_back(sValue);
        else if (sKey == "log")
            parsed.logLines.emplace_back(sValue);
        else if (sKey == "register" || sKey == "frame" || sKey == "module")
            break; // the header fields come first
    }
    if (!bPid || !bTime || !bSignal) {
        sError = "The crash record lacks its pid, time or signal";
        return false;
    }
    record = std::move(parsed);
    return true;
}

} // namespace Zeq::Ng
