#pragma once
// Inside the layer: the QPainter backend of the device contexts, on a widget
// being painted or on an image of its own.
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include "platform/ui/Dc.h"

namespace Zeq::Platform {

class CQtSurface : public IDcBackend, private ITextMeasure
{
public:
    // Paints on a widget (during its paint event).
    explicit CQtSurface(QWidget& widget);
    // Paints on an image of its own.
    CQtSurface(QSize size, QColor fill, const QFont& font);
    ~CQtSurface() override;

    void FillRect(const RECT& rect, COLORREF colour) override;
    void DrawTextRun(POINT at, std::u32string_view sText, COLORREF colour) override;
    void ViewportOrgChanged(POINT) override { }
    const ITextMeasure& Measure() const override { return *this; }
    bool CopyFrom(POINT at, IDcBackend& source) override;
    bool BitBlt(const RECT& dest, IDcBackend& source, POINT from, DWORD dwRop) override;
    COLORREF GetPixel(POINT at) override;

private:
    void Resume();
    int32_t TextWidth(std::u32string_view sText) const override;
    int32_t LineHeight() const override { return m_metrics.height(); }
    int32_t AverageCharWidth() const override { return m_metrics.averageCharWidth(); }

    QImage m_image;
    QPainter m_painter;
    QFont m_font;
    QFontMetrics m_metrics;
};

} // namespace Zeq::Platform
