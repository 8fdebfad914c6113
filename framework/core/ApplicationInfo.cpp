/*
 * Works out the identity of the process. ReadApplicationInfo collects the raw facts from the
 * system and hands them to FillApplicationInfo, which does the parsing and can therefore be run on
 * made-up input. Name, instance and computer name keep their previous contents when the input has
 * nothing for them, while version and command line are always rewritten. The splash title is set
 * along the way, so the name has to be known before the arguments are parsed.
 */
#include "framework/core/ApplicationInfo.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <limits.h>
#include <unistd.h>

#include "BuildInfo.h"
#include "framework/core/FrameworkSplash.h"

namespace Zeq::Ng {
namespace {

std::string ReadExecutablePath()
{
    char szPath[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure gives an empty path.
    const ssize_t iLength = readlink("/proc/self/exe", szPath, sizeof szPath - 1);
    return iLength > 0 ? std::string(szPath, static_cast<size_t>(iLength)) : std::string();
}

// A decimal number as the Windows run time reads it: leading blanks and a
// sign, then digits up to the first other character; 0 when there are none.
int32_t ReadDecimal(std::string_view sText)
{
    size_t uiPos = 0;
    while (uiPos < sText.size() && std::isspace(static_cast<unsigned char>(sText[uiPos])))
        ++uiPos;
    bool bNegative = false;
    if (uiPos < sText.size() && (sText[uiPos] == '-' || sText[uiPos] == '+'))
        bNegative = sText[uiPos++] == '-';
    int64_t iValue = 0;
    for (; uiPos < sText.size() && std::isdigit(static_cast<unsigned char>(sText[uiPos])); ++uiPos) {
        iValue = iValue * 10 + (sText[uiPos] - '0');
        // Clamping after each digit keeps the multiplication far inside 64 bits however long the
        // input is. The limit of 2147483648 leaves room for INT32_MIN: "-2147483648" is exact,
        // while "2147483648" ends as 2147483647.
        if (iValue > static_cast<int64_t>(INT32_MAX) + 1)
            iValue = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (bNegative)
        return static_cast<int32_t>(-iValue);
    return iValue > INT32_MAX ? INT32_MAX : static_cast<int32_t>(iValue);
}

std::string ToLower(std::string_view sText)
{
    std::string sLower(sText);
    for (char& c : sLower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return sLower;
}

} // namespace

std::string EncodeInstanceName(std::string_view sInstanceText)
{
    static const char kHex[] = "0123456789abcdef";
    std::string sName;
    for (const char c : sInstanceText) {
        const auto uc = static_cast<unsigned char>(c);
        // The percent sign is not among the kept characters, which is what keeps results distinct:
        // "a.b" becomes "a%2eb", and a literal "a%2eb" becomes "a%252eb".
        if ((uc >= 'a' && uc <= 'z') || (uc >= '0' && uc <= '9') || uc == '_' || uc == '-') {
            sName += c;
        } else {
            sName += '%';
            sName += kHex[uc >> 4];
            sName += kHex[uc & 0x0F];
        }
    }
    return sName;
}

std::string FormatVersionText(uint32_t uiMajor, uint32_t uiMinor, uint32_t uiBuild)
{
    char szText[64];
    // Each number is cut to its low 16 bits, so 65537 would print as 1. The precisions are minimum
    // digit counts, not limits.
    snprintf(szText, sizeof szText, "%hu.%.2hu build %.3hu", static_cast<unsigned short>(uiMajor),
        static_cast<unsigned short>(uiMinor), static_cast<unsigned short>(uiBuild));
    return szText;
}

void FillApplicationInfo(TApplicationInfo& info, std::string_view sExecutablePath,
    const std::vector<std::string>& arguments, std::string_view sComputerName)
{
    if (!sExecutablePath.empty()) {
        // Without a slash rfind returns npos, and npos + 1 wraps to 0, so a bare file name is
        // taken whole.
        std::string_view sFile = sExecutablePath.substr(sExecutablePath.rfind('/') + 1);
        const size_t uiDot = sFile.rfind('.');
        // A leading dot does not start an extension: ".tool" stays whole, while "a.b.bin" loses
        // just ".bin".
        if (uiDot != std::string_view::npos && uiDot > 0)
            sFile = sFile.substr(0, uiDot);
        info.sName = std::string(sFile);
        SetFrameworkSplashTitleAtStart(info.sName + "[0]");
    }

    // The same 16-bit cut as in FormatVersionText, so the numbers and the text agree.
    info.uiMajor = ZD_VERSION_MAJOR & 0xFFFF;
    info.uiMinor = ZD_VERSION_MINOR & 0xFFFF;
    info.uiBuild = ZD_VERSION_BUILD & 0xFFFF;
    info.bVersionPresent = true;
    info.sVersionText = FormatVersionText(info.uiMajor, info.uiMinor, info.uiBuild);

    info.sCommandLine = std::string(sExecutablePath);
    for (const std::string& sArgument : arguments) {
        info.sCommandLine += ' ';
        info.sCommandLine += sArgument;
        const std::string sLower = ToLower(sArgument);
        // The size test must come first, as the others index up to 2. Matching uses the lower-case
        // copy, so "/N:Beta" gives the text "beta" and, without digits, the number 0. The loop
        // runs on after a match, which lets a later switch replace an earlier one.
        if (sLower.size() >= 3 && sLower[1] == 'n' && sLower[2] == ':'
            && (sLower[0] == '-' || sLower[0] == '/' || sLower[0] == '+')) {
            info.iInstanceNumber = ReadDecimal(std::string_view(sLower).substr(3));
            info.sInstanceText = sLower.substr(3);
            SetFrameworkSplashTitleAtStart(info.sName + "[" + info.sInstanceText + "]");
        }
    }

    if (!sComputerName.empty())
        info.sComputerName = std::string(sComputerName);
}

void ReadApplicationInfo(TApplicationInfo& info, const std::vector<std::string>& arguments)
{
    char szHost[HOST_NAME_MAX + 1] = {};
    // The buffer is zeroed and its last byte withheld from gethostname, so even a truncated name
    // stays terminated.
    const bool bHost = gethostname(szHost, sizeof szHost - 1) == 0;
    FillApplicationInfo(info, ReadExecutablePath(), arguments, bHost ? szHost : "");
}

const std::string& GetModuleFolder()
{
    // Evaluated on the first call only, so a failed read then leaves the folder empty for the life
    // of the process.
    static const std::string sFolder = [] {
        const std::string sPath = ReadExecutablePath();
        const size_t uiSlash = sPath.rfind('/');
        return uiSlash == std::string::npos ? std::string() : sPath.substr(0, uiSlash + 1);
    }();
    return sFolder;
}

} // namespace Zeq::Ng
