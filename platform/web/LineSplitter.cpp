#include "platform/web/LineSplitter.h"

namespace Zeq::Platform {

bool CLineSplitter::Emit(std::string_view sLine, const TLineSink& sink)
{
    if (!sLine.empty() && sLine.back() == '\r')
        sLine.remove_suffix(1);
    m_bStopped = !sink(sLine);
    return !m_bStopped;
}

bool CLineSplitter::Feed(std::string_view sBytes, const TLineSink& sink)
{
    while (!m_bStopped) {
        const size_t uiEnd = sBytes.find('\n');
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
