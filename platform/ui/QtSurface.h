#pragma once
// Inside the layer: the QPainter backend of the device contexts, on a widget
// being painted or on a bitmap.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include "platform/ui/Dc.h"
#include "platform/ui/GdiData.h"

namespace Zeq::Platform {

class CQtSurface : public IDcBackend, private ITextMeasure
{
public:
    // Paints on a widget during its paint event; paintRegion is the
    // invalid area. A widget inside the window (a viewport) lies at origin
    // in the window's client coordinates, which the surface speaks.
    CQtSurface(QWidget& widget, const QRegion& paintRegion, QPoint origin = QPoint());
    // Paints the widget's print: as during its paint event, but into
    // pPrint, which holds the client area from printCorner on.
    CQtSurface(QWidget& widget, const QRegion& paintRegion, QImage* pPrint, QPoint printCorner);
    // Paints on a bitmap.
    CQtSurface(std::shared_ptr<TBitmapData> pBitmap, const QFont& font);
    // Paints on the bounds of a bitmap only: they are its box, and nothing
    // lands outside them (an off-screen buffer of which the target shows a
    // part). Outside them the bitmap holds anything: it is read as
    // transparent black. Selecting another bitmap ends the limit.
    CQtSurface(std::shared_ptr<TBitmapData> pBitmap, const QFont& font, const QRect& bounds);
    ~CQtSurface() override;

    void FillRect(const RECT& rect, COLORREF colour) override;
    void DrawShape(const TShape& shape, const TPenSpec& pen, const TBrushSpec& brush) override;
    void DrawTextRun(POINT at, std::u32string_view sText, COLORREF colour, COLORREF bk) override;
    void SelectFont(const LOGFONT* pLogFont) override;
    const ITextMeasure& Measure() const override { return *this; }
    TEXTMETRIC GetTextMetrics() const override;
    void SetClip(const TRgnData* pClip) override;
    RECT GetSurfaceBox() const override;
    void ViewportOrgChanged(POINT) override { }
    bool CopyFrom(POINT at, IDcBackend& source) override;
    bool StretchBlt(const RECT& dest, IDcBackend& source, const RECT& from, DWORD dwRop, int iMode) override;
    void DrawBitmap(const RECT& dest, const TBitmapData& bitmap, const RECT& from, bool bDisabled) override;
    void FillGradient(const RECT& rect, COLORREF from, COLORREF to, bool bVertical) override;
    void DrawStyled(const TStyledPart& part) override;
    COLORREF GetPixel(POINT at) override;
    COLORREF SetPixel(POINT at, COLORREF colour) override;
    std::unique_ptr<IDcBackend> CreateCompatible() override;
    bool SelectBitmap(std::shared_ptr<TBitmapData> pBitmap) override;

    // The bitmap drawn on; nullptr on a widget. Painting ends first, so
    // its pixels are current.
    QImage* Image();

private:
    QPainter& Painter();
    QImage WidgetPixels(const QRect& area) const;
    // The bitmap to read area from: the bitmap itself, or where area
    // leaves the bounds, a copy that is transparent black outside them.
    const QImage* ReadablePixels(const QRect& area, QImage& copy);
    void EndPainting();
    // The area pixel loops may change: the clip within the image.
    QRegion PixelArea() const;
    // The clip the painter gets: the DC's clip within the bounds.
    std::optional<QRegion> PainterClip() const;
    int32_t TextWidth(std::u32string_view sText) const override;
    int32_t LineHeight() const override { return m_metrics.height(); }
    int32_t AverageCharWidth() const override { return m_metrics.averageCharWidth(); }

    QWidget* m_pWidget = nullptr;
    QRegion m_paintRegion;
    QPoint m_origin;
    QImage* m_pPrint = nullptr;
    QPoint m_printCorner;
    std::shared_ptr<TBitmapData> m_pBitmap;
    QPainter m_painter;
    QFont m_surfaceFont;
    QFont m_font;
    QFontMetrics m_metrics;
    // The last texts measured in the font: a layout measures a run, then
    // drawing it measures the same run again.
    struct TMeasured
    {
        std::u32string sText;
        int32_t iWidth = 0;
    };
    mutable std::array<TMeasured, 4> m_measured;
    mutable size_t m_uiNextMeasured = 0;
    // The font's escapement, tenths of a degree counter-clockwise.
    int32_t m_iEscapement = 0;
    std::optional<QRegion> m_clip;
    std::optional<QRect> m_bounds;
};

// The style's drawing of a frame control or themed part.
void DrawStyledPart(QPainter& painter, const TStyledPart& part);

} // namespace Zeq::Platform
