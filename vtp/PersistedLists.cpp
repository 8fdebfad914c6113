/*
 * Turns two kinds of list and a search position into short texts and back. The list writers put
 * the entry count on the first line and the entries' parts on the lines after it. Both list
 * readers go through SplitEntries, which cuts the text and checks the count before an entry is
 * built, so their loops index the lines without a bounds check. ReadNumber serves the count, the
 * ports and the position alike.
 */
#include "vtp/PersistedLists.h"

#include "util/TraceSink.h"

#include <charconv>

namespace Zav {
namespace {

// The views point into the caller's text, which must outlive them.
std::vector<std::string_view> Lines(std::string_view sText)
{
    std::vector<std::string_view> lines;
    size_t uiStart = 0;
    while (uiStart <= sText.size()) {
        size_t uiEnd = sText.find('\n', uiStart);
        // The end of the text closes a last line that has no line break; uiStart then lands past
        // the size and ends the loop.
        if (uiEnd == std::string_view::npos) {
            uiEnd = sText.size();
        }
        if (uiEnd > uiStart) {
            lines.push_back(sText.substr(uiStart, uiEnd - uiStart));
        }
        uiStart = uiEnd + 1;
    }
    return lines;
}

// A leading decimal number as "%d" reads it: blanks skipped, the rest of the
// text ignored.
template<class T> bool ReadNumber(std::string_view sText, T& value, const char** ppEnd = nullptr)
{
    // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over first.
    size_t uiSkip = 0;
    while (uiSkip < sText.size() && (sText[uiSkip] == ' ' || sText[uiSkip] == '\t' || sText[uiSkip] == '\r')) {
        ++uiSkip;
    }
    const char* pBegin = sText.data() + uiSkip;
    const char* pEnd = sText.data() + sText.size();
    if (pBegin != pEnd && *pBegin == '+') {
        ++pBegin;
    }
    const auto result = std::from_chars(pBegin, pEnd, value);
    // Fails without a digit and on a number outside T's range, and leaves value untouched in both
    // cases.
    if (result.ec != std::errc {}) {
        return false;
    }
    if (ppEnd != nullptr) {
        *ppEnd = result.ptr;
    }
    return true;
}

// The entries of a list text, each as its two lines; empty when it does not
// hold the count it announces.
bool SplitEntries(std::string_view sText, std::vector<std::string_view>& lines, unsigned& uiCount)
{
    lines = Lines(sText);
    int iCount = 0;
    if (lines.empty() || !ReadNumber(lines[0], iCount)) {
        return false;
    }
    // A negative count becomes a huge unsigned one, -1 for example 4294967295, so the one upper
    // bound refuses it too. A count of 2 needs 1 + 2 * 2 = 5 lines; surplus lines are ignored.
    uiCount = static_cast<unsigned>(iCount);
    return uiCount <= kMaxPersistedListEntries && lines.size() >= 1 + size_t {2} * uiCount;
}

// Pairs EnterScope with LeaveScope for one pass of a reader's loop, also when ParseAddressList
// returns from the middle of it. A copy would leave the scope twice, so copying is deleted.
class CEntryScope
{
public:
    explicit CEntryScope(IVtpTrace* pTrace)
        : m_pTrace(pTrace)
    {
        if (m_pTrace != nullptr) {
            m_pTrace->EnterScope();
        }
    }
    ~CEntryScope()
    {
        if (m_pTrace != nullptr) {
            m_pTrace->LeaveScope();
        }
    }
    CEntryScope(const CEntryScope&) = delete;
    CEntryScope& operator=(const CEntryScope&) = delete;

private:
    IVtpTrace* m_pTrace;
};

} // namespace

std::string FormatPairList(const std::vector<TStringPair>& list)
{
    std::string sText = std::to_string(list.size()) + "\n";
    for (const TStringPair& entry : list) {
        sText += entry.first + "\n" + entry.second + "\n";
    }
    return sText;
}

std::string FormatAddressList(const std::vector<TAddressPort>& list)
{
    std::string sText = std::to_string(list.size()) + "\n";
    for (const TAddressPort& entry : list) {
        sText += entry.sAddress + "\n" + std::to_string(entry.iPort) + "\n";
    }
    return sText;
}

std::string FormatSearchPosition(uint32_t uiUtcTime, int iPosition)
{
    return std::to_string(uiUtcTime) + ":" + std::to_string(iPosition);
}

std::vector<TStringPair> ParsePairList(std::string_view sText, IVtpTrace* pTrace)
{
    std::vector<std::string_view> lines;
    unsigned uiCount = 0;
    std::vector<TStringPair> list;
    if (!SplitEntries(sText, lines, uiCount)) {
        return list;
    }
    for (unsigned i = 0; i < uiCount; ++i) {
        const CEntryScope scope(pTrace);
        list.push_back({std::string(lines[1 + 2 * i]), std::string(lines[2 + 2 * i])});
    }
    return list;
}

std::vector<TAddressPort> ParseAddressList(std::string_view sText, IVtpTrace* pTrace)
{
    std::vector<std::string_view> lines;
    unsigned uiCount = 0;
    std::vector<TAddressPort> list;
    if (!SplitEntries(sText, lines, uiCount)) {
        return list;
    }
    for (unsigned i = 0; i < uiCount; ++i) {
        const CEntryScope scope(pTrace);
        TAddressPort entry {std::string(lines[1 + 2 * i]), 0};
        if (!ReadNumber(lines[2 + 2 * i], entry.iPort)) {
            // One unreadable port drops the entries read so far as well: the caller gets the whole
            // list or nothing.
            return {};
        }
        list.push_back(std::move(entry));
    }
    return list;
}

bool ParseSearchPosition(std::string_view sText, uint32_t& uiUtcTime, int& iPosition)
{
    const char* pEnd = nullptr;
    uint32_t uiTime = 0;
    int iValue = 0;
    // The end is tested before pEnd is dereferenced; "12" stops exactly there.
    if (!ReadNumber(sText, uiTime, &pEnd) || pEnd == sText.data() + sText.size() || *pEnd != ':') {
        return false;
    }
    const size_t uiColon = static_cast<size_t>(pEnd - sText.data());
    if (!ReadNumber(sText.substr(uiColon + 1), iValue)) {
        return false;
    }
    // The caller's variables are written only once both numbers are read, so a failure leaves them
    // as they were.
    uiUtcTime = uiTime;
    iPosition = iValue;
    return true;
}

} // namespace Zav
