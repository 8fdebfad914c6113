/*
 * Keeps the program's arguments in one process-wide record and answers lookups by scanning it.
 * SetCommandLine decides between a link start, which keeps just the address, and an ordinary
 * start, which keeps the argument list. Switches and options share MatchName; the numeric readers
 * fetch their text through GetCommandLineOption and differ in how strictly they parse it. The
 * record has no lock, so it must be set before readers run on other threads.
 */
#include "client/kernel/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

namespace Zeq::Ng {

namespace {

struct TCommandLine
{
    std::vector<std::string> arguments;
    // Set for a start from a link: the only value on offer.
    bool bFromUrl = false;
    std::string sUrl;
};

TCommandLine& CommandLine()
{
    static TCommandLine commandLine;
    return commandLine;
}

bool EqualNoCase(const std::string& sText, size_t uiPos, const std::string& sName)
{
    // The subtraction is unsigned, so uiPos must not exceed the text's length. MatchName passes 1
    // only after ruling out an empty argument.
    if (sText.size() - uiPos < sName.size())
        return false;
    return std::equal(sName.begin(), sName.end(), sText.begin() + static_cast<std::ptrdiff_t>(uiPos),
        [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

// The text after the leading character and the name, when the argument
// starts so; the name must end there or at a separator.
bool MatchName(const std::string& sArgument, const std::string& sName, std::string& sRest)
{
    // An empty name is refused because it would otherwise match a bare "-" or an argument such as
    // "-:x".
    if (sArgument.empty() || std::string("-/+").find(sArgument[0]) == std::string::npos || sName.empty()
        || !EqualNoCase(sArgument, 1, sName))
        return false;
    // sRest is written even when the result is false: "-nosplashx" asked for "nosplash" leaves "x"
    // there, so callers must test the result first.
    sRest = sArgument.substr(1 + sName.size());
    return sRest.empty() || sRest[0] == ':' || sRest[0] == '=';
}

} // namespace

void SetCommandLine(std::vector<std::string> arguments)
{
    TCommandLine& commandLine = CommandLine();
    // A lone "--url" without an address is not a link start and is kept as an ordinary argument.
    commandLine.bFromUrl = arguments.size() >= 2 && arguments[0] == "--url";
    commandLine.sUrl = commandLine.bFromUrl ? arguments[1] : std::string();
    // Comes last because the move empties arguments, which the two lines above still read.
    commandLine.arguments = commandLine.bFromUrl ? std::vector<std::string>() : std::move(arguments);
}

bool HasCommandLineSwitch(const std::string& sName)
{
    std::string sRest;
    const std::vector<std::string>& arguments = CommandLine().arguments;
    return std::any_of(arguments.begin(), arguments.end(),
        [&](const std::string& sArgument) { return MatchName(sArgument, sName, sRest); });
}

bool GetCommandLineOption(const std::string& sName, std::string& sValue)
{
    const TCommandLine& commandLine = CommandLine();
    if (commandLine.bFromUrl) {
        // EqualNoCase compares only a prefix, so the length check is what keeps a longer name such
        // as "callto2" out.
        if (!EqualNoCase(sName, 0, "callto") || sName.size() != 6)
            return false;
        sValue = commandLine.sUrl;
        return true;
    }
    for (const std::string& sArgument : commandLine.arguments) {
        std::string sRest;
        // A bare "-port" has no value and is passed over, so a later "-port:5062" can still
        // answer.
        if (!MatchName(sArgument, sName, sRest) || sRest.empty())
            continue;
        std::string sText = sRest.substr(1);
        if (!sText.empty() && sText.front() == '"') {
            const size_t uiClose = sText.find('"', 1);
            // For "0123 456" in quotes the closing quote is at 9, so 8 characters are taken from
            // position 1. Text after the closing quote is dropped.
            sText = sText.substr(1, uiClose == std::string::npos ? std::string::npos : uiClose - 1);
        }
        sValue = sText;
        return true;
    }
    return false;
}

bool GetCommandLineOptionInt(const std::string& sName, int32_t& iValue)
{
    std::string sValue;
    if (!GetCommandLineOption(sName, sValue))
        return false;
    size_t uiPos = 0;
    while (uiPos < sValue.size() && std::isspace(static_cast<unsigned char>(sValue[uiPos])))
        ++uiPos;
    const bool bNegative = uiPos < sValue.size() && sValue[uiPos] == '-';
    if (uiPos < sValue.size() && (sValue[uiPos] == '-' || sValue[uiPos] == '+'))
        ++uiPos;
    // Counted in 64 bits and stopped at the range's end, so no digit count overflows.
    int64_t iMagnitude = 0;
    // The cap is 2147483648, one above INT32_MAX, because that is the magnitude of INT32_MIN; the
    // next step's product still fits easily in 64 bits.
    for (; uiPos < sValue.size() && std::isdigit(static_cast<unsigned char>(sValue[uiPos])); ++uiPos)
        iMagnitude = std::min<int64_t>(iMagnitude * 10 + (sValue[uiPos] - '0'), int64_t {INT32_MAX} + 1);
    // With "-99999999999" the capped magnitude negates to exactly INT32_MIN, while the positive
    // side needs one more cut to 2147483647.
    iValue = static_cast<int32_t>(bNegative ? -iMagnitude : std::min<int64_t>(iMagnitude, INT32_MAX));
    return true;
}

bool GetCommandLineOptionUInt(const std::string& sName, uint32_t& uiValue)
{
    std::string sValue;
    uint32_t uiRead = 0;
    if (!GetCommandLineOption(sName, sValue) || sValue.empty())
        return false;
    const char* pEnd = sValue.data() + sValue.size();
    // from_chars skips no blanks and takes no sign for an unsigned type. It reports 4294967296 as
    // out of range, and for "12ab" it stops at "a", which the comparison with pEnd catches.
    const auto [ptr, error] = std::from_chars(sValue.data(), pEnd, uiRead);
    if (error != std::errc() || ptr != pEnd)
        return false;
    uiValue = uiRead;
    return true;
}

bool GetCommandLineOptionULong(const std::string& sName, unsigned long& ulValue)
{
    uint32_t uiValue = 0;
    // Goes through the 32-bit reader so the accepted range is the same where unsigned long has 64
    // bits.
    if (!GetCommandLineOptionUInt(sName, uiValue))
        return false;
    ulValue = uiValue;
    return true;
}

} // namespace Zeq::Ng
