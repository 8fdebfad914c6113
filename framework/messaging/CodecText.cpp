/*
 * Builds text in a std::string from printf-style formats. The variadic entry points open a va_list
 * and hand it to one shared formatter, which appends after whatever the string already holds.
 * DefinitionError sends its text to stderr and then aborts the process.
 */
#include "framework/messaging/CodecText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Zeq::Ng::Messaging {
namespace {

__attribute__((format(printf, 2, 0))) void AppendFormatV(
    std::string& sText, const char* pszFormat, va_list args)
{
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof(small), pszFormat, copy);
    va_end(copy);
    if (length < 0) {
        return;
    }
    // The returned length leaves out the terminator: 255 characters still fit in small, 256 take
    // the second pass.
    if (static_cast<size_t>(length) < sizeof(small)) {
        sText.append(small, static_cast<size_t>(length));
        return;
    }
    const size_t start = sText.size();
    // One byte more for the terminator that vsnprintf writes; the last resize cuts it off again.
    sText.resize(start + static_cast<size_t>(length) + 1);
    std::vsnprintf(sText.data() + start, static_cast<size_t>(length) + 1, pszFormat, args);
    sText.resize(start + static_cast<size_t>(length));
}

} // namespace

void AppendIndent(std::string& sText, int iCount)
{
    if (iCount > 0) {
        sText.append(static_cast<size_t>(iCount < 100 ? iCount : 99), ' ');
    }
}

void AppendFormat(std::string& sText, const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(sText, pszFormat, args);
    va_end(args);
}

std::string Format(const char* pszFormat, ...)
{
    std::string text;
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(text, pszFormat, args);
    va_end(args);
    return text;
}

void DefinitionError(const char* pszFormat, ...)
{
    std::string text = "Message definition error: ";
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(text, pszFormat, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

} // namespace Zeq::Ng::Messaging
