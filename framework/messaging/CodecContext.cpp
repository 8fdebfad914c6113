/*
 * Gives each thread its own codec state, so encodes and decodes on different threads share nothing
 * here and need no lock.
 */
#include "framework/messaging/CodecContext.h"

#include <cstdarg>
#include <cstdio>

namespace Zeq::Ng::Messaging {

CCodecContext& CCodecContext::Get()
{
    thread_local CCodecContext context;
    return context;
}

void CCodecContext::SetErrorText(const char* pszFormat, ...)
{
    if (m_psErrorText == nullptr) {
        return;
    }
    // vsnprintf cuts a longer text to 511 characters and a terminator.
    char text[512];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(text, sizeof(text), pszFormat, args);
    va_end(args);
    *m_psErrorText = text;
}

} // namespace Zeq::Ng::Messaging
