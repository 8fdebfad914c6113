#include "platform/ui/FakeDc.h"

#include <cstdio>

#include "platform/TextCodec.h"

namespace Zeq::Platform {

void CFakeDcBackend::FillRect(const RECT& rect, COLORREF colour)
{
    char szLine[96];
    std::snprintf(szLine, sizeof szLine, "FillRect %d,%d,%d,%d #%06X", rect.left, rect.top, rect.right,
        rect.bottom, colour);
    m_log.emplace_back(szLine);
}

void CFakeDcBackend::DrawTextRun(POINT at, std::u32string_view sText, COLORREF colour)
{
    std::string sUtf8;
    for (const char32_t c : sText)
        AppendUtf8(sUtf8, c);
    char szLine[64];
    std::snprintf(szLine, sizeof szLine, "Text %d,%d #%06X ", at.x, at.y, colour);
    m_log.push_back(szLine + sUtf8);
}

void CFakeDcBackend::ViewportOrgChanged(POINT origin)
{
    m_log.push_back("ViewportOrg " + std::to_string(origin.x) + "," + std::to_string(origin.y));
}

bool CFakeDcBackend::CopyFrom(POINT at, IDcBackend&)
{
    m_log.push_back("Copy " + std::to_string(at.x) + "," + std::to_string(at.y));
    return true;
}

bool CFakeDcBackend::BitBlt(const RECT& dest, IDcBackend&, POINT from, DWORD dwRop)
{
    char szLine[96];
    std::snprintf(szLine, sizeof szLine, "BitBlt %d,%d,%d,%d from %d,%d rop %08X", dest.left, dest.top,
        dest.right, dest.bottom, from.x, from.y, dwRop);
    m_log.emplace_back(szLine);
    return true;
}

int32_t CFakeDcBackend::TextWidth(std::u32string_view sText) const
{
    return static_cast<int32_t>(sText.size()) * (m_iFontHeight / 2);
}

} // namespace Zeq::Platform
