#pragma once
// For tests without Qt: a DC that records what is drawn as lines of text,
// with a font whose characters are half its pixel height wide.
#include <string>
#include <vector>

#include "platform/ui/Dc.h"

namespace Zeq::Platform {

class CFakeDcBackend : public IDcBackend, private ITextMeasure
{
public:
    explicit CFakeDcBackend(int32_t iFontHeight = 16)
        : m_iFontHeight(iFontHeight)
    {
    }
    void FillRect(const RECT& rect, COLORREF colour) override;
    void DrawTextRun(POINT at, std::u32string_view sText, COLORREF colour) override;
    void ViewportOrgChanged(POINT origin) override;
    const ITextMeasure& Measure() const override { return *this; }
    bool CopyFrom(POINT at, IDcBackend& source) override;
    bool BitBlt(const RECT& dest, IDcBackend& source, POINT from, DWORD dwRop) override;
    COLORREF GetPixel(POINT) override { return CLR_INVALID; }

    // Free-form lines a test adds, such as which object painted.
    void Note(std::string sLine) { m_log.push_back(std::move(sLine)); }
    const std::vector<std::string>& Log() const { return m_log; }

private:
    int32_t TextWidth(std::u32string_view sText) const override;
    int32_t LineHeight() const override { return m_iFontHeight; }
    int32_t AverageCharWidth() const override { return m_iFontHeight / 2; }

    int32_t m_iFontHeight;
    std::vector<std::string> m_log;
};

// A CDC over its own recording backend.
class CFakeDc : public CDC
{
public:
    explicit CFakeDc(int32_t iFontHeight = 16)
        : CDC(m_backend)
        , m_backend(iFontHeight)
    {
    }
    CFakeDcBackend& Backend() { return m_backend; }
    const std::vector<std::string>& Log() const { return m_backend.Log(); }

private:
    CFakeDcBackend m_backend;
};

} // namespace Zeq::Platform
