/*
 * Draws for a device context with QPainter onto one of three targets: a widget, an image that
 * takes the widget's output, or a shared bitmap. Drawing goes through Painter(), which opens the
 * painter on first use, while direct pixel access goes through Image(), which ends painting first,
 * so the two can alternate. Font, clip and escapement are kept in members, because a reopened
 * painter starts without them. A widget has no bitmap: Image() gives null, pixel calls fail, and
 * StretchBlt reads the window's backing store instead.
 */
#include "platform/ui/QtSurface.h"

#include <cmath>

#include <QBackingStore>
#include <QGuiApplication>
#include <QWidget>

#include "platform/ui/SysColors.h"

namespace Zeq::Platform {
namespace {

// Texts above this many code points are measured but not kept in the width cache.
constexpr size_t kMaxMeasuredLength = 256;

// The view need not end in a null, so its length is passed along. Code points above U+FFFF become
// two QChars, so the result can be longer than the input.
QString ToQString(std::u32string_view sText)
{
    return QString::fromUcs4(sText.data(), static_cast<qsizetype>(sText.size()));
}

QPen ToQPen(const TPenSpec& spec)
{
    if (spec.iStyle == PS_NULL)
        return QPen(Qt::NoPen);
    // Flat caps leave out a line's last pixel, as lines do here.
    QPen pen(ToQColor(spec.colour));
    // Width 0 gives Qt's cosmetic pen, which is still one pixel wide.
    pen.setWidth(spec.iWidth);
    pen.setCapStyle(Qt::FlatCap);
    // Qt's default bevel join would cut the corners of wide outlines.
    pen.setJoinStyle(Qt::MiterJoin);
    switch (spec.iStyle) {
    case PS_DASH:
        pen.setStyle(Qt::DashLine);
        break;
    case PS_DOT:
        pen.setStyle(Qt::DotLine);
        break;
    case PS_DASHDOT:
        pen.setStyle(Qt::DashDotLine);
        break;
    // Any other style keeps the solid line a QPen starts with.
    default:
        break;
    }
    return pen;
}

// The angle, in sixteenths of a degree counter-clockwise from three
// o'clock, at which the radial through a point meets the ellipse.
int EllipseAngle(const QRectF& box, POINT point)
{
    // Dividing by the half axes turns the ellipse into a circle, and the floor of 0.5 keeps an
    // empty box from dividing by zero. The y difference is negated because screen rows grow
    // downwards: a point straight above the centre gives 90 degrees, which is returned as 90 * 16
    // = 1440.
    const double dx = (point.x - box.center().x()) / std::max(box.width() / 2, 0.5);
    const double dy = -(point.y - box.center().y()) / std::max(box.height() / 2, 0.5);
    return static_cast<int>(std::lround(std::atan2(dy, dx) * 180.0 / M_PI * 16.0));
}

} // namespace

// The surface starts on a black 1 x 1 bitmap, so it has a valid image to paint on before
// SelectBitmap supplies another.
std::unique_ptr<IDcBackend> MakeImageBackend()
{
    auto pBitmap = std::make_shared<TBitmapData>();
    pBitmap->image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    pBitmap->image.fill(Qt::black);
    return std::make_unique<CQtSurface>(std::move(pBitmap), QGuiApplication::font());
}

// The origin is the logical coordinate of the widget's top left corner. The paint region is in
// logical coordinates too; it feeds GetSurfaceBox and is not applied as a clip by Painter().
CQtSurface::CQtSurface(QWidget& widget, const QRegion& paintRegion, QPoint origin)
    : m_pWidget(&widget)
    , m_paintRegion(paintRegion)
    , m_origin(origin)
    , m_surfaceFont(widget.font())
    , m_font(widget.font())
    , m_metrics(widget.font())
{
}

// The image is a plain pointer that the surface does not own. It has to outlive the surface, whose
// destructor may still end a painter on it.
CQtSurface::CQtSurface(QWidget& widget, const QRegion& paintRegion, QImage* pPrint, QPoint printCorner)
    : CQtSurface(widget, paintRegion)
{
    m_pPrint = pPrint;
    m_printCorner = printCorner;
}

// The bitmap is shared: drawing is seen by its other holders, and the pixels stay alive for as
// long as this surface uses them.
CQtSurface::CQtSurface(std::shared_ptr<TBitmapData> pBitmap, const QFont& font)
    : m_pBitmap(std::move(pBitmap))
    , m_surfaceFont(font)
    , m_font(font)
    , m_metrics(font)
{
}

CQtSurface::CQtSurface(std::shared_ptr<TBitmapData> pBitmap, const QFont& font, const QRect& bounds)
    : CQtSurface(std::move(pBitmap), font)
{
    // The parameter was moved from by the delegated constructor, so the member is read. Cutting
    // the bounds to the image keeps the loops that write pixels directly inside its memory.
    m_bounds = bounds.intersected(m_pBitmap->image.rect());
}

CQtSurface::~CQtSurface()
{
    // The painter has to let go of its image or widget before the members holding them are
    // destroyed.
    EndPainting();
}

// The painter stays open between drawing calls. A reference from here must not be used after
// Image() or EndPainting(), which close it.
QPainter& CQtSurface::Painter()
{
    if (!m_painter.isActive()) {
        if (m_pPrint != nullptr) {
            // What a painter on the widget starts with.
            m_painter.begin(m_pPrint);
            m_painter.setPen(m_pWidget->palette().color(m_pWidget->foregroundRole()));
            m_painter.setBackground(m_pWidget->palette().brush(m_pWidget->backgroundRole()));
            // With a corner of (10, 20), the widget's pixel (10, 20) lands on the image's (0, 0).
            m_painter.translate(-m_printCorner);
        } else if (m_pWidget != nullptr) {
            m_painter.begin(m_pWidget);
            // Moves logical coordinates to the widget's own: the point equal to the origin is
            // drawn at (0, 0).
            m_painter.translate(-m_origin);
        } else
            m_painter.begin(&m_pBitmap->image);
        // begin() resets the painter, so the kept font and clip are applied again. The clip
        // follows the translation, since Qt reads it in the coordinates valid at that moment.
        m_painter.setFont(m_font);
        if (const std::optional<QRegion> clip = PainterClip())
            m_painter.setClipRegion(*clip);
    }
    return m_painter;
}

void CQtSurface::EndPainting()
{
    if (m_painter.isActive())
        m_painter.end();
}

// Null tells callers that this surface is a widget. Otherwise painting ends first, so finished
// drawing is in the pixels and no painter is active while they are read or written.
QImage* CQtSurface::Image()
{
    if (m_pBitmap == nullptr)
        return nullptr;
    EndPainting();
    return &m_pBitmap->image;
}

// Gives the pixels to read for an area. If the area reaches past the bounds, the result points
// into the caller's copy, which then has to stay alive, and whatever lies outside the bounds is
// transparent. The copy has the full image's size, so coordinates stay the same in both cases.
const QImage* CQtSurface::ReadablePixels(const QRect& area, QImage& copy)
{
    const QImage* pImage = Image();
    if (pImage == nullptr || !m_bounds.has_value() || m_bounds->contains(area))
        return pImage;
    copy = QImage(pImage->size(), pImage->format());
    copy.fill(Qt::transparent);
    QPainter painter(&copy);
    // Source mode carries colour and alpha over as they are instead of blending them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(m_bounds->topLeft(), *pImage, *m_bounds);
    return &copy;
}

// For bitmap surfaces only: m_pBitmap is read even when bounds are set, because the argument of
// value_or is evaluated first. Loops that write pixels themselves need this area, as the painter's
// clip does not reach them.
QRegion CQtSurface::PixelArea() const
{
    QRegion area(m_bounds.value_or(m_pBitmap->image.rect()));
    return m_clip.has_value() ? area.intersected(*m_clip) : area;
}

// No value means unclipped, which differs from an empty region that lets nothing through.
std::optional<QRegion> CQtSurface::PainterClip() const
{
    if (!m_bounds.has_value())
        return m_clip;
    return m_clip.has_value() ? m_clip->intersected(*m_bounds) : QRegion(*m_bounds);
}

void CQtSurface::FillRect(const RECT& rect, COLORREF colour)
{
    Painter().fillRect(ToQRect(rect), ToQColor(colour));
}

void CQtSurface::DrawShape(const TShape& shape, const TPenSpec& pen, const TBrushSpec& brush)
{
    QPainter& painter = Painter();
    painter.setPen(ToQPen(pen));
    painter.setBrush(brush.bNull ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.colour)));
    // Closed shapes cover left to right - 1 and top to bottom - 1.
    const QRect box(shape.rect.left, shape.rect.top, shape.rect.Width() - 1, shape.rect.Height() - 1);
    switch (shape.kind) {
    case EShape::Polyline: {
        QPolygon line;
        for (const POINT& point : shape.points)
            line << QPoint(point.x, point.y);
        painter.drawPolyline(line);
        break;
    }
    case EShape::Polygon: {
        QPolygon polygon;
        for (const POINT& point : shape.points)
            polygon << QPoint(point.x, point.y);
        // Any fill mode other than WINDING fills by the odd-even rule.
        painter.drawPolygon(polygon, shape.iFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        break;
    }
    case EShape::Rectangle:
        // Without a pen just the box is filled, one column and one row less than with the outline.
        // A null brush then draws nothing.
        if (pen.iStyle == PS_NULL)
            painter.fillRect(box, painter.brush());
        else
            painter.drawRect(box);
        break;
    case EShape::Ellipse:
        painter.drawEllipse(box);
        break;
    case EShape::RoundRect:
        // The corner gives the full width and height of the rounding ellipse, while Qt expects its
        // radii.
        painter.drawRoundedRect(box, shape.corner.cx / 2.0, shape.corner.cy / 2.0);
        break;
    case EShape::Arc:
    case EShape::Chord:
    case EShape::Pie: {
        const int iStart = EllipseAngle(box, shape.start);
        int iSpan = EllipseAngle(box, shape.end) - iStart;
        // The span has to be positive to run counter-clockwise. From 1440 to 0 the difference is
        // -1440, which becomes 4320, or 270 degrees; equal start and end give the whole ellipse.
        while (iSpan <= 0)
            iSpan += 360 * 16;
        if (shape.kind == EShape::Arc)
            painter.drawArc(box, iStart, iSpan);
        else if (shape.kind == EShape::Chord)
            painter.drawChord(box, iStart, iSpan);
        else
            painter.drawPie(box, iStart, iSpan);
        break;
    }
    }
}

void CQtSurface::DrawTextRun(POINT at, std::u32string_view sText, COLORREF colour, COLORREF bk)
{
    QPainter& painter = Painter();
    const QString sRun = ToQString(sText);
    // CLR_INVALID stands for a transparent background. Otherwise the whole cell is filled before
    // the glyphs are drawn over it.
    if (bk != CLR_INVALID)
        painter.fillRect(QRect(at.x, at.y, TextWidth(sText), m_metrics.height()), ToQColor(bk));
    painter.setPen(ToQColor(colour));
    if (m_iEscapement == 0) {
        // The given point is the top left of the cell, but Qt places text by its baseline, one
        // ascent lower.
        painter.drawText(QPoint(at.x, at.y + m_metrics.ascent()), sRun);
        return;
    }
    // An escaped run turns about the start of its baseline.
    painter.save();
    painter.translate(at.x, at.y + m_metrics.ascent());
    // Escapement counts tenths of a degree counter-clockwise and Qt turns clockwise, hence the
    // sign: 900 becomes -90 and the text runs upwards.
    painter.rotate(-m_iEscapement / 10.0);
    painter.drawText(QPoint(0, 0), sRun);
    // The painter stays open for later calls, which must not inherit the turn.
    painter.restore();
}

// A null font goes back to the one the surface was created with.
void CQtSurface::SelectFont(const LOGFONT* pLogFont)
{
    m_font = pLogFont != nullptr ? ToQFont(*pLogFont) : m_surfaceFont;
    m_iEscapement = pLogFont != nullptr ? pLogFont->lfEscapement : 0;
    m_metrics = QFontMetrics(m_font);
    // The cached widths belong to the previous font.
    m_measured.fill(TMeasured());
    // A painter that is not open yet picks the font up in Painter().
    if (m_painter.isActive())
        m_painter.setFont(m_font);
}

TEXTMETRIC CQtSurface::GetTextMetrics() const
{
    TEXTMETRIC metrics;
    metrics.tmAscent = m_metrics.ascent();
    metrics.tmDescent = m_metrics.descent();
    metrics.tmHeight = m_metrics.ascent() + m_metrics.descent();
    metrics.tmInternalLeading = std::max(0, metrics.tmHeight - m_font.pixelSize());
    // Fonts may report a negative leading, which is given as 0 here.
    metrics.tmExternalLeading = std::max(0, m_metrics.leading());
    metrics.tmAveCharWidth = m_metrics.averageCharWidth();
    metrics.tmMaxCharWidth = m_metrics.maxWidth();
    metrics.tmWeight = m_font.weight();
    return metrics;
}

// The region is copied, so the caller's object is not needed afterwards. Removing the clip leaves
// the bounds in force, because PainterClip joins the two.
void CQtSurface::SetClip(const TRgnData* pClip)
{
    if (pClip != nullptr)
        m_clip = pClip->region;
    else
        m_clip.reset();
    // A closed painter gets the clip when Painter() next opens it.
    if (!m_painter.isActive())
        return;
    if (const std::optional<QRegion> clip = PainterClip())
        m_painter.setClipRegion(*clip);
    else
        m_painter.setClipping(false);
}

RECT CQtSurface::GetSurfaceBox() const
{
    // An empty paint region stands for the whole widget, moved into logical coordinates. The clip
    // plays no part in the box.
    if (m_pWidget != nullptr)
        return FromQRect(m_paintRegion.isEmpty() ? m_pWidget->rect().translated(m_origin) : m_paintRegion.boundingRect());
    return FromQRect(m_bounds.value_or(m_pBitmap->image.rect()));
}

bool CQtSurface::CopyFrom(POINT at, IDcBackend& source)
{
    // Fails for another kind of backend and for a widget source, neither of which has an image to
    // hand over.
    auto* pSource = dynamic_cast<CQtSurface*>(&source);
    const QImage* pImage = pSource != nullptr ? pSource->Image() : nullptr;
    if (pImage == nullptr)
        return false;
    // A bounded source has nothing drawn outside its bounds.
    const QRect from = pSource->m_bounds.value_or(pImage->rect());
    // The point is where the source's (0, 0) goes, so a bounded part keeps its offset: bounds
    // starting at (3, 2) copied to (10, 10) are drawn at (13, 12).
    Painter().drawImage(QPoint(at.x, at.y) + from.topLeft(), *pImage, from);
    return true;
}

QImage CQtSurface::WidgetPixels(const QRect& area) const
{
    // What the window shows now: its part of the top-level backing store,
    // where Qt has already put the background and whatever lies beneath.
    QWidget* pWindow = m_pWidget->window();
    QBackingStore* pStore = pWindow != nullptr ? pWindow->backingStore() : nullptr;
    QPaintDevice* pDevice = pStore != nullptr ? pStore->paintDevice() : nullptr;
    // Only a backing store that is a plain image can be read this way. For any other device the
    // null image makes StretchBlt return false.
    if (pDevice == nullptr || pDevice->devType() != QInternal::Image)
        return QImage();
    const auto* pStoreImage = static_cast<const QImage*>(pDevice);
    // The area is logical, the store counts from the window's corner. For a widget at (50, 30)
    // with origin (0, 0), logical (5, 5) is read at (55, 35).
    const QPoint offset = m_pWidget->mapTo(pWindow, QPoint(0, 0)) - m_origin;
    return pStoreImage->copy(area.translated(offset));
}

bool CQtSurface::StretchBlt(const RECT& dest, IDcBackend& source, const RECT& from, DWORD dwRop, int iMode)
{
    auto* pSource = dynamic_cast<CQtSurface*>(&source);
    // Negative sizes are refused along with empty ones, so there is no mirrored copy.
    if (pSource == nullptr || dest.Width() <= 0 || dest.Height() <= 0 || from.Width() <= 0 || from.Height() <= 0)
        return false;
    // A window's pixels come from its backing store, moved to the origin.
    QImage copied;
    RECT sourceRect = from;
    const QImage* pSourceImage = pSource->ReadablePixels(ToQRect(from), copied);
    // Null means that the source is a widget.
    if (pSourceImage == nullptr) {
        copied = pSource->WidgetPixels(ToQRect(from));
        if (copied.isNull())
            return false;
        pSourceImage = &copied;
        sourceRect = {0, 0, from.Width(), from.Height()};
    }
    const bool bStretch = dest.Width() != from.Width() || dest.Height() != from.Height();
    if (dwRop == SRCCOPY) {
        // A copy within one bitmap reads what it is about to overwrite.
        const QImage sourceImage = pSource == this ? pSourceImage->copy() : *pSourceImage;
        QPainter& painter = Painter();
        // The hint stays set on the open painter, so it is written on each copy, also to switch
        // smoothing off again.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, bStretch && iMode == HALFTONE);
        painter.drawImage(ToQRect(dest), sourceImage, ToQRect(sourceRect));
        return true;
    }
    if (dwRop != SRCINVERT && dwRop != SRCAND && dwRop != SRCPAINT)
        return false;
    QImage piece = pSourceImage->copy(ToQRect(sourceRect));
    // Fast scaling repeats or drops pixels without mixing them. Blended colours would spoil the
    // bitwise result, for instance at the edges of a black and white mask.
    if (bStretch)
        piece = piece.scaled(dest.Width(), dest.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (m_pBitmap == nullptr) {
        // On a window: the painter's raster operations, on whatever device
        // the widget paints into (they keep its pixels opaque).
        QPainter& painter = Painter();
        painter.setCompositionMode(dwRop == SRCINVERT ? QPainter::RasterOp_SourceXorDestination
                : dwRop == SRCAND                     ? QPainter::RasterOp_SourceAndDestination
                                                      : QPainter::RasterOp_SourceOrDestination);
        painter.drawImage(QPoint(dest.left, dest.top), piece);
        // Later drawing on the same open painter expects ordinary blending.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return true;
    }
    // Image() ends painting before the pixels are changed in place.
    QImage& image = *Image();
    // Bitwise on the colour bits only; the destination keeps its alpha.
    const QRegion area = PixelArea().intersected(ToQRect(dest));
    for (const QRect& rect : area) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            // Reading the row as QRgb requires an image with 32 bits per pixel.
            auto* pOut = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const int xPiece = x - dest.left;
                const int yPiece = y - dest.top;
                if (xPiece >= piece.width() || yPiece >= piece.height())
                    continue;
                const QRgb src = piece.pixel(xPiece, yPiece) & 0x00FFFFFFu;
                const QRgb colour = pOut[x] & 0x00FFFFFFu;
                const QRgb result = dwRop == SRCINVERT ? colour ^ src
                    : dwRop == SRCAND                  ? colour & src
                                                       : colour | src;
                pOut[x] = (pOut[x] & 0xFF000000u) | result;
            }
        }
    }
    return true;
}

void CQtSurface::DrawBitmap(const RECT& dest, const TBitmapData& bitmap, const RECT& from, bool bDisabled)
{
    QPainter& painter = Painter();
    if (!bDisabled) {
        painter.drawImage(ToQRect(dest), bitmap.image, ToQRect(from));
        return;
    }
    // Embossed: the dark pixels in the highlight colour one pixel down and
    // right, then in the shadow colour.
    const QImage piece = bitmap.image.copy(ToQRect(from)).scaled(dest.Width(), dest.Height());
    auto mask = [&piece](COLORREF colour) {
        QImage out(piece.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        const QRgb ink = ToQColor(colour).rgb();
        for (int y = 0; y < piece.height(); ++y) {
            for (int x = 0; x < piece.width(); ++x) {
                const QRgb pixel = piece.pixel(x, y);
                // A pixel counts as ink if it is more than half opaque and darker than middle
                // grey; the others stay transparent.
                if (qAlpha(pixel) > 127 && qGray(pixel) < 128)
                    out.setPixel(x, y, ink);
            }
        }
        return out;
    };
    // The highlight goes first, so the shadow drawn next covers it where they overlap and it shows
    // only along the lower right edges.
    painter.drawImage(QPoint(dest.left + 1, dest.top + 1), mask(GetSysColor(COLOR_3DHILIGHT)));
    painter.drawImage(QPoint(dest.left, dest.top), mask(GetSysColor(COLOR_3DSHADOW)));
}

void CQtSurface::FillGradient(const RECT& rect, COLORREF from, COLORREF to, bool bVertical)
{
    QPainter& painter = Painter();
    const int iSteps = bVertical ? rect.Height() : rect.Width();
    // Multiplying before dividing keeps the precision: from 255 to 0 in 42 steps, step 21 is 255 -
    // 5355 / 42 = 128. The last step stops just short of the end colour. An empty rectangle has no
    // steps, so the loop does not run and nothing is divided by zero.
    auto channel = [iSteps](int iFrom, int iTo, int i) { return iFrom + (iTo - iFrom) * i / iSteps; };
    for (int i = 0; i < iSteps; ++i) {
        const QColor colour(channel(GetRValue(from), GetRValue(to), i), channel(GetGValue(from), GetGValue(to), i),
            channel(GetBValue(from), GetBValue(to), i));
        if (bVertical)
            painter.fillRect(QRect(rect.left, rect.top + i, rect.Width(), 1), colour);
        else
            painter.fillRect(QRect(rect.left + i, rect.top, 1, rect.Height()), colour);
    }
}

void CQtSurface::DrawStyled(const TStyledPart& part)
{
    DrawStyledPart(Painter(), part);
}

COLORREF CQtSurface::GetPixel(POINT at)
{
    const QImage* pImage = Image();
    // Reading respects the bounds but not the clip, unlike SetPixel, which is refused outside
    // either.
    if (pImage == nullptr || !m_bounds.value_or(pImage->rect()).contains(at.x, at.y))
        return CLR_INVALID;
    const QRgb pixel = pImage->pixel(at.x, at.y);
    return RGB(static_cast<uint8_t>(qRed(pixel)), static_cast<uint8_t>(qGreen(pixel)),
        static_cast<uint8_t>(qBlue(pixel)));
}

COLORREF CQtSurface::SetPixel(POINT at, COLORREF colour)
{
    QImage* pImage = Image();
    if (pImage == nullptr || !PixelArea().contains(QPoint(at.x, at.y)))
        return CLR_INVALID;
    // The pixel becomes fully opaque, because rgb() carries an alpha of 255.
    pImage->setPixel(at.x, at.y, ToQColor(colour).rgb());
    return colour;
}

std::unique_ptr<IDcBackend> CQtSurface::CreateCompatible()
{
    auto pBitmap = std::make_shared<TBitmapData>();
    pBitmap->image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    pBitmap->image.fill(Qt::black);
    // The new surface gets this one's original font, not the one selected now, and neither its
    // clip nor its bounds.
    return std::make_unique<CQtSurface>(std::move(pBitmap), m_surfaceFont);
}

bool CQtSurface::SelectBitmap(std::shared_ptr<TBitmapData> pBitmap)
{
    // A widget surface cannot change its target, and a null bitmap would break the calls that rely
    // on having one.
    if (m_pWidget != nullptr || pBitmap == nullptr)
        return false;
    // The painter may still be open on the old image, which can be freed by the assignment that
    // follows.
    EndPainting();
    m_pBitmap = std::move(pBitmap);
    // The bounds described the previous bitmap. The clip stays as it was set.
    m_bounds.reset();
    return true;
}

int32_t CQtSurface::TextWidth(std::u32string_view sText) const
{
    for (const TMeasured& measured : m_measured) {
        // Unused slots hold an empty text and are passed over, so they do not count as a match.
        if (!measured.sText.empty() && measured.sText == sText)
            return measured.iWidth;
    }
    const int32_t iWidth = m_metrics.horizontalAdvance(ToQString(sText));
    // Long texts are measured once each: keeping them would cost more than it saves.
    if (!sText.empty() && sText.size() <= kMaxMeasuredLength) {
        m_measured[m_uiNextMeasured] = {std::u32string(sText), iWidth};
        // The slots are filled in a circle, so once they are all taken a new text replaces the
        // oldest entry.
        m_uiNextMeasured = (m_uiNextMeasured + 1) % m_measured.size();
    }
    return iWidth;
}

} // namespace Zeq::Platform
