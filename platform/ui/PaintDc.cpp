#include "platform/ui/PaintDc.h"

#include <QWidget>

#include "platform/ui/QtSurface.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

QColor ToQColor(COLORREF colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

QString ToQString(std::u32string_view sText)
{
    return QString::fromUcs4(sText.data(), static_cast<qsizetype>(sText.size()));
}

QWidget* WidgetOf(CWnd* pWnd)
{
    CWindowRecord* pRecord = pWnd != nullptr ? CWindowRecord::Find(pWnd->m_hWnd) : nullptr;
    return pRecord != nullptr ? pRecord->m_pWidget : nullptr;
}

} // namespace

// Without a window of this thread the DCs draw into a pixel of their own.
std::unique_ptr<CQtSurface> MakeWindowSurface(CWnd* pWnd)
{
    QWidget* pWidget = WidgetOf(pWnd);
    if (pWidget == nullptr)
        return std::make_unique<CQtSurface>(QSize(1, 1), QColor(Qt::white), QFont());
    return std::make_unique<CQtSurface>(*pWidget);
}

std::unique_ptr<CQtSurface> MakeBufferSurface(CWnd* pWnd)
{
    QWidget* pWidget = WidgetOf(pWnd);
    if (pWidget == nullptr)
        return std::make_unique<CQtSurface>(QSize(1, 1), QColor(Qt::white), QFont());
    return std::make_unique<CQtSurface>(
        pWidget->size(), pWidget->palette().color(pWidget->backgroundRole()), pWidget->font());
}

CQtSurface::CQtSurface(QWidget& widget)
    : m_painter(&widget)
    , m_font(widget.font())
    , m_metrics(widget.font())
{
    m_painter.setFont(widget.font());
}

CQtSurface::CQtSurface(QSize size, QColor fill, const QFont& font)
    : m_image(size, QImage::Format_ARGB32_Premultiplied)
    , m_font(font)
    , m_metrics(font)
{
    m_image.fill(fill);
    m_painter.begin(&m_image);
    m_painter.setFont(font);
}

// Pixel loops and copies of the image need its painter ended; painting goes
// on afterwards with the same font.
void CQtSurface::Resume()
{
    m_painter.begin(&m_image);
    m_painter.setFont(m_font);
}

CQtSurface::~CQtSurface() = default;

void CQtSurface::FillRect(const RECT& rect, COLORREF colour)
{
    m_painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(colour));
}

void CQtSurface::DrawTextRun(POINT at, std::u32string_view sText, COLORREF colour)
{
    m_painter.setPen(ToQColor(colour));
    m_painter.drawText(QPoint(at.x, at.y + m_metrics.ascent()), ToQString(sText));
}

bool CQtSurface::CopyFrom(POINT at, IDcBackend& source)
{
    auto* pSource = dynamic_cast<CQtSurface*>(&source);
    if (pSource == nullptr || pSource->m_image.isNull())
        return false;
    pSource->m_painter.end();
    m_painter.drawImage(QPoint(at.x, at.y), pSource->m_image);
    pSource->Resume();
    return true;
}

bool CQtSurface::BitBlt(const RECT& dest, IDcBackend& source, POINT from, DWORD dwRop)
{
    auto* pSource = dynamic_cast<CQtSurface*>(&source);
    if (pSource == nullptr || pSource->m_image.isNull())
        return false;
    const QRect sourceRect(from.x, from.y, dest.Width(), dest.Height());
    if (dwRop == SRCCOPY) {
        pSource->m_painter.end();
        m_painter.drawImage(QPoint(dest.left, dest.top), pSource->m_image, sourceRect);
        pSource->Resume();
        return true;
    }
    if ((dwRop != SRCINVERT && dwRop != SRCAND && dwRop != SRCPAINT) || m_image.isNull())
        return false;
    // Bitwise on the colour bits only; the destination keeps its alpha.
    m_painter.end();
    pSource->m_painter.end();
    const QRect area = QRect(dest.left, dest.top, dest.Width(), dest.Height()).intersected(m_image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint at(x - dest.left + from.x, y - dest.top + from.y);
            if (!pSource->m_image.rect().contains(at))
                continue;
            const QRgb src = pSource->m_image.pixel(at) & 0x00FFFFFFu;
            const QRgb dst = m_image.pixel(x, y);
            const QRgb colour = dst & 0x00FFFFFFu;
            const QRgb result = dwRop == SRCINVERT ? colour ^ src
                : dwRop == SRCAND                  ? colour & src
                                                   : colour | src;
            m_image.setPixel(x, y, (dst & 0xFF000000u) | result);
        }
    }
    pSource->Resume();
    Resume();
    return true;
}

COLORREF CQtSurface::GetPixel(POINT at)
{
    if (m_image.isNull() || !m_image.rect().contains(at.x, at.y))
        return CLR_INVALID;
    const QRgb pixel = m_image.pixel(at.x, at.y);
    return RGB(static_cast<uint8_t>(qRed(pixel)), static_cast<uint8_t>(qGreen(pixel)),
        static_cast<uint8_t>(qBlue(pixel)));
}

int32_t CQtSurface::TextWidth(std::u32string_view sText) const
{
    return m_metrics.horizontalAdvance(ToQString(sText));
}

CQtSurfaceHolder::CQtSurfaceHolder(std::unique_ptr<CQtSurface> pSurface)
    : m_pSurface(std::move(pSurface))
{
}

CQtSurfaceHolder::~CQtSurfaceHolder() = default;

IDcBackend& CQtSurfaceHolder::SurfaceBackend()
{
    return *m_pSurface;
}

CPaintDC::CPaintDC(CWnd* pWnd)
    : CQtSurfaceHolder(MakeWindowSurface(pWnd))
    , CDC(SurfaceBackend())
{
}

CPaintDC::~CPaintDC() = default;

CBitmapDC::CBitmapDC(int32_t iWidth, int32_t iHeight, COLORREF fill)
    : CQtSurfaceHolder(std::make_unique<CQtSurface>(
        QSize(iWidth, iHeight), QColor(fill & 0xFF, (fill >> 8) & 0xFF, (fill >> 16) & 0xFF), QFont()))
    , CDC(SurfaceBackend())
{
}

CBitmapDC::~CBitmapDC() = default;

CMemDC::CMemDC(CDC& target, CWnd* pWnd)
    : CQtSurfaceHolder(MakeBufferSurface(pWnd))
    , CDC(SurfaceBackend())
    , m_target(target)
{
}

CMemDC::~CMemDC()
{
    SetViewportOrg(0, 0);
    m_target.CopySurface(-m_target.GetViewportOrg().x, -m_target.GetViewportOrg().y, *this);
}

} // namespace Zeq::Platform
