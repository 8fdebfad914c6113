/*
 * Formats printf-style lines and passes them to the sink held in one atomic pointer, which
 * SetTrace and ClearTrace replace. Without a sink, the line functions return before any
 * formatting.
 */
#include "voice/engine/base/VoiceTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace VoiceEngine {
namespace {

std::atomic<Trace::ITrace*> g_pSink {nullptr};

std::string FormatLine(const char* pszFormat, va_list args)
{
    // vsnprintf leaves its va_list indeterminate, so the first pass consumes a copy and args stays
    // usable for a second.
    va_list copy;
    va_copy(copy, args);
    char buffer[512];
    const int iLength = std::vsnprintf(buffer, sizeof buffer, pszFormat, copy);
    va_end(copy);
    if (iLength < 0)
        return {};
    // The returned length excludes the terminator: 511 characters still fit the buffer, 512 need
    // the second pass.
    if (static_cast<size_t>(iLength) < sizeof buffer)
        return std::string(buffer, static_cast<size_t>(iLength));
    // One extra byte holds the terminator, which the resize then drops.
    std::string sLine(static_cast<size_t>(iLength) + 1, '\0');
    std::vsnprintf(sLine.data(), sLine.size(), pszFormat, args);
    sLine.resize(static_cast<size_t>(iLength));
    return sLine;
}

} // namespace

void SetTrace(Trace::ITrace* pSink)
{
    g_pSink.store(pSink);
}

void ClearTrace()
{
    g_pSink.store(nullptr);
}

void Shutdown()
{
}

namespace Trace {

int Message(const char* pszFormat, ...)
{
    // Loaded once, so the null check and the call use the same pointer.
    ITrace* pSink = g_pSink.load();
    if (!pSink)
        return 0;
    va_list args;
    va_start(args, pszFormat);
    const std::string sLine = FormatLine(pszFormat, args);
    va_end(args);
    return pSink->Message(sLine);
}

void Detail(const char* pszFormat, ...)
{
    ITrace* pSink = g_pSink.load();
    if (!pSink)
        return;
    va_list args;
    va_start(args, pszFormat);
    const std::string sLine = FormatLine(pszFormat, args);
    va_end(args);
    pSink->Detail(sLine);
}

void Indent()
{
    if (ITrace* pSink = g_pSink.load())
        pSink->Indent();
}

void Unindent()
{
    if (ITrace* pSink = g_pSink.load())
        pSink->Unindent();
}

} // namespace Trace
} // namespace VoiceEngine
