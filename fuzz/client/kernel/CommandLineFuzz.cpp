// The command-line readers over any argument vector (arguments split at NUL
// bytes): a value always comes from one argument, an option is also a
// switch, the typed readers agree with the text reader, and nothing inside
// an argument becomes an option of its own.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/kernel/CommandLine.h"

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Zeq::Ng;
    std::vector<std::string> arguments(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    const bool bFromUrl = arguments.size() >= 2 && arguments[0] == "--url";
    SetCommandLine(arguments);
    for (const char* pszName : {"callto", "call", "pid", "port", "server", "Username", "rv", "status", "x"}) {
        std::string sValue;
        const bool bOption = GetCommandLineOption(pszName, sValue);
        if (bOption && bFromUrl)
            Check(sValue == arguments[1]);
        if (bOption && !bFromUrl) {
            Check(HasCommandLineSwitch(pszName));
            bool bInside = false;
            for (const std::string& sArgument : arguments)
                bInside = bInside || sArgument.find(sValue) != std::string::npos;
            Check(bInside);
        }
        int32_t iValue = 0;
        Check(GetCommandLineOptionInt(pszName, iValue) == bOption);
        uint32_t uiValue = 0;
        if (GetCommandLineOptionUInt(pszName, uiValue)) {
            Check(bOption && !sValue.empty() && sValue.find_first_not_of("0123456789") == std::string::npos);
            Check(static_cast<int64_t>(iValue) == std::min<int64_t>(uiValue, INT32_MAX));
        }
    }
    // "pid" is read only from an argument that starts with it.
    uint32_t uiPid = 0;
    if (GetCommandLineOptionUInt("pid", uiPid)) {
        bool bStarts = false;
        for (const std::string& sArgument : arguments) {
            std::string sHead = sArgument.substr(0, 5);
            for (char& c : sHead)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            bStarts = bStarts || sHead == "-pid:" || sHead == "/pid:" || sHead == "+pid:" || sHead == "-pid="
                || sHead == "/pid=" || sHead == "+pid=";
        }
        Check(bStarts && !bFromUrl);
    }
    SetCommandLine({});
    return 0;
}
