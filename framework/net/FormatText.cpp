/*
 * Formats through a fixed 256-byte buffer, so a longer FormatText result is cut to 255 characters;
 * FillNumber has no such limit.
 */
#include "framework/net/FormatText.h"

#include <cstdarg>
#include <cstdio>

namespace Zeq::Ng::Net {

std::string FormatText(const char* pszFormat, ...)
{
    char sText[256];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(sText, sizeof(sText), pszFormat, args);
    va_end(args);
    return sText;
}

std::string FillNumber(const char* pszText, int iValue)
{
    std::string sText = pszText;
    const size_t uiAt = sText.find("%d");
    // Text without a %d comes back unchanged.
    if (uiAt != std::string::npos)
        sText.replace(uiAt, 2, std::to_string(iValue));
    return sText;
}

} // namespace Zeq::Ng::Net
