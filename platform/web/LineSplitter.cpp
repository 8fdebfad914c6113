/*
 * Cuts chunks of bytes into lines while holding at most one unfinished line. Feed passes complete
 * lines through Emit to the sink and keeps the rest in m_sPartial, which Finish hands out as the
 * last line. A sink's refusal or a passed cap sets m_bStopped for good, and Feed and Finish then
 * return false.
 */
#include "platform/web/LineSplitter.h"

#include <algorithm>

namespace Zeq::Platform {

CLineSplitter::CLineSplitter(size_t uiMaxLineBytes, size_t uiMaxBodyBytes)
    : m_uiMaxLineBytes(uiMaxLineBytes)
    , m_uiMaxBodyBytes(uiMaxBodyBytes)
{
}

bool CLineSplitter::Stop(ELimit eLimit)
{
    m_eLimitPassed = eLimit;
    m_bStopped = true;
    m_sPartial.clear();
    m_sPartial.shrink_to_fit();
    return false;
}

bool CLineSplitter::Emit(std::string_view sLine, const TLineSink& sink)
{
    if (!sLine.empty() && sLine.back() == '\r')
        sLine.remove_suffix(1);
    m_bStopped = !sink(sLine);
    return !m_bStopped;
}

bool CLineSplitter::Feed(std::string_view sBytes, const TLineSink& sink)
{
    if (m_bStopped)
        return false;
    // m_uiBodyBytes never exceeds its cap, so this subtraction cannot wrap.
    if (sBytes.size() > m_uiMaxBodyBytes - m_uiBodyBytes)
        return Stop(ELimit::Body);
    m_uiBodyBytes += sBytes.size();
    while (!m_bStopped) {
        const size_t uiEnd = sBytes.find('\n');
        // Without an LF uiEnd is npos and min takes the whole chunk, so an unfinished line is
        // measured before it is stored.
        if (m_sPartial.size() + std::min(uiEnd, sBytes.size()) > m_uiMaxLineBytes)
            return Stop(ELimit::Line);
        if (uiEnd == std::string_view::npos) {
            m_sPartial.append(sBytes);
            return true;
        }
        if (m_sPartial.empty()) {
            Emit(sBytes.substr(0, uiEnd), sink);
        } else {
            m_sPartial.append(sBytes.substr(0, uiEnd));
            const std::string sLine = std::move(m_sPartial);
            m_sPartial.clear();
            Emit(sLine, sink);
        }
        sBytes.remove_prefix(uiEnd + 1);
    }
    return false;
}

bool CLineSplitter::Finish(const TLineSink& sink)
{
    if (m_bStopped)
        return false;
    if (m_sPartial.empty())
        return true;
    const std::string sLine = std::move(m_sPartial);
    m_sPartial.clear();
    return Emit(sLine, sink);
}

} // namespace Zeq::Platform
