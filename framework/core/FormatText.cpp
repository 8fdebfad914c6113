/*
 * Formats in two passes, the first only measuring the text, so the result string gets exactly the
 * size it needs.
 */
#include "framework/core/FormatText.h"

#include "framework/core/LogTraceBase.h"

#include <cstdio>

namespace Zeq::Ng {

std::string FormatTextV(const char* pszFormat, va_list args)
{
    // Measuring uses up its va_list, so it works on a copy and args stays fresh for the second
    // pass.
    va_list argsCopy;
    va_copy(argsCopy, args);
    const int iLength = std::vsnprintf(nullptr, 0, pszFormat, argsCopy);
    va_end(argsCopy);
    if (iLength < 0) {
        return LogTrace::MakeConversionErrorText(pszFormat);
    }
    std::string sText(static_cast<size_t>(iLength), '\0');
    std::vsnprintf(sText.data(), sText.size() + 1, pszFormat, args);
    return sText;
}

std::string FormatText(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    std::string sText = FormatTextV(pszFormat, args);
    va_end(args);
    return sText;
}

} // namespace Zeq::Ng
