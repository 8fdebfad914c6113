#include "client/kernel/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace Zeq::Ng {

namespace {

std::vector<std::string>& Arguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The text after the prefix character and the name, when the argument
// starts so; the name must end there or at ':'.
bool MatchName(const std::string& sArgument, const std::string& sPrefixes, const std::string& sName,
    std::string& sRest)
{
    if (sArgument.empty() || sPrefixes.find(sArgument[0]) == std::string::npos || sName.empty())
        return false;
    if (Lower(sArgument.substr(1, sName.size())) != Lower(sName))
        return false;
    sRest = sArgument.substr(1 + sName.size());
    return sRest.empty() || sRest[0] == ':';
}

template <typename T>
bool ParseDecimal(const std::string& sText, T& value)
{
    const char* pEnd = sText.data() + sText.size();
    auto [ptr, error] = std::from_chars(sText.data(), pEnd, value);
    return error == std::errc() && ptr == pEnd && !sText.empty();
}

} // namespace

void SetCommandLine(std::vector<std::string> arguments)
{
    Arguments() = std::move(arguments);
}

bool HasCommandLineSwitch(const std::string& sName)
{
    std::string sRest;
    return std::any_of(Arguments().begin(), Arguments().end(),
        [&](const std::string& sArgument) { return MatchName(sArgument, "-/+", sName, sRest); });
}

bool GetCommandLineOption(const std::string& sName, std::string& sValue)
{
    for (const std::string& sArgument : Arguments()) {
        std::string sRest;
        if (!MatchName(sArgument, "-", sName, sRest) || sRest.empty())
            continue;
        std::string sText = sRest.substr(1);
        if (sText.size() >= 2 && sText.front() == '"' && sText.back() == '"')
            sText = sText.substr(1, sText.size() - 2);
        sValue = sText;
        return true;
    }
    return false;
}

bool GetCommandLineNumber(const std::string& sName, uint32_t& uiNumber)
{
    std::string sValue;
    uint32_t uiRead = 0;
    if (!GetCommandLineOption(sName, sValue) || !ParseDecimal(sValue, uiRead))
        return false;
    uiNumber = uiRead;
    return true;
}

bool GetCommandLineInt(const std::string& sName, int32_t& iValue)
{
    std::string sValue;
    int32_t iRead = 0;
    if (!GetCommandLineOption(sName, sValue) || !ParseDecimal(sValue, iRead))
        return false;
    iValue = iRead;
    return true;
}

} // namespace Zeq::Ng
