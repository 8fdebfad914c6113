#pragma once
// For tests without a display: a DC that records what is drawn as lines of
// text, with a font whose characters are half its pixel height wide.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Dc.h"

namespace Zeq::Platform {

class CFakeDcBackend : public IDcBackend, private ITextMeasure
{
public:
    explicit CFakeDcBackend(int32_t iFontHeight = 16, RECT surface = {0, 0, 1000, 1000});
    void FillRect(const RECT& rect, COLORREF colour) override;
    void DrawShape(const TShape& shape, const TPenSpec& pen, const TBrushSpec& brush) override;
    void DrawTextRun(POINT at, std::u32string_view sText, COLORREF colour, COLORREF bk) override;
    void SelectFont(const LOGFONT* pLogFont) override;
    const ITextMeasure& Measure() const override { return *this; }
    TEXTMETRIC GetTextMetrics() const override;
    // Clips are not logged; GetClipBox tells them.
    void SetClip(const TRgnData*) override { }
    RECT GetSurfaceBox() const override { return m_surface; }
    void ViewportOrgChanged(POINT origin) override;
    bool CopyFrom(POINT at, IDcBackend& source) override;
    bool StretchBlt(const RECT& dest, IDcBackend& source, const RECT& from, DWORD dwRop, int iMode) override;
    void DrawBitmap(const RECT& dest, const TBitmapData& bitmap, const RECT& from, bool bDisabled) override;
    void FillGradient(const RECT& rect, COLORREF from, COLORREF to, bool bVertical) override;
    void DrawStyled(const TStyledPart& part) override;
    COLORREF GetPixel(POINT) override { return CLR_INVALID; }
    COLORREF SetPixel(POINT at, COLORREF colour) override;
    // A memory surface logs into the same lines, marked "[mem] ".
    std::unique_ptr<IDcBackend> CreateCompatible() override;
    bool SelectBitmap(std::shared_ptr<TBitmapData> pBitmap) override;

    // Free-form lines a test adds, such as which object painted.
    void Note(std::string sLine) { Add(std::move(sLine)); }
    const std::vector<std::string>& Log() const { return *m_pLog; }

private:
    void Add(std::string sLine);
    int32_t TextWidth(std::u32string_view sText) const override;
    int32_t LineHeight() const override { return m_iFontHeight; }
    int32_t AverageCharWidth() const override { return m_iFontHeight / 2; }

    int32_t m_iFontHeight;
    int32_t m_iSurfaceFontHeight;
    RECT m_surface;
    std::string m_sPrefix;
    std::shared_ptr<std::vector<std::string>> m_pLog = std::make_shared<std::vector<std::string>>();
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
