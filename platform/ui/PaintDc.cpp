#include "platform/ui/PaintDc.h"

#include <algorithm>

#include <QGuiApplication>
#include <QWidget>

#include "platform/ui/QtSurface.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

CWindowRecord* RecordOf(CWnd* pWnd)
{
    return pWnd != nullptr ? CWindowRecord::Find(pWnd->m_hWnd) : nullptr;
}

std::shared_ptr<TBitmapData> FilledBitmap(QSize size, QColor fill)
{
    auto pBitmap = std::make_shared<TBitmapData>();
    pBitmap->image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    pBitmap->image.fill(fill);
    return pBitmap;
}

// Without a window of this thread the DCs draw into a pixel of their own.
// A window printing its client draws on the print.
std::unique_ptr<IDcBackend> MakeWindowSurface(CWnd* pWnd)
{
    CWindowRecord* pRecord = RecordOf(pWnd);
    if (pRecord == nullptr)
        return std::make_unique<CQtSurface>(FilledBitmap(QSize(1, 1), Qt::white), QGuiApplication::font());
    if (pRecord->m_pPrint != nullptr) {
        return std::make_unique<CQtSurface>(
            *pRecord->m_pWidget, pRecord->m_paintRegion, pRecord->m_pPrint, pRecord->m_printArea.topLeft());
    }
    if (QWidget* pViewport = pRecord->m_pPaintViewport) {
        return std::make_unique<CQtSurface>(
            *pViewport, pRecord->m_paintRegion, pViewport->mapTo(pRecord->m_pWidget, QPoint(0, 0)));
    }
    return std::make_unique<CQtSurface>(*pRecord->m_pWidget, pRecord->m_paintRegion, -pRecord->ClientOrigin());
}

// Qt shows what is drawn on a widget only during its paint: outside one,
// a client DC measures with the window's font and draws where nobody sees.
std::unique_ptr<IDcBackend> MakeClientSurface(CWnd* pWnd)
{
    CWindowRecord* pRecord = RecordOf(pWnd);
    if (pRecord != nullptr && (pRecord->m_pPaintViewport != nullptr || !pRecord->m_paintRegion.isEmpty()))
        return MakeWindowSurface(pWnd);
    QWidget* pWidget = pRecord != nullptr ? pRecord->m_pWidget : nullptr;
    return std::make_unique<CQtSurface>(FilledBitmap(pWidget != nullptr ? pWidget->size() : QSize(1, 1), Qt::white),
        pWidget != nullptr ? pWidget->font() : QGuiApplication::font());
}

// The buffer covers the client area, but only the part the target shows
// is filled and drawn on, and the rest is never cleared: a parent printed
// for one small child would otherwise clear, fill and paint a whole
// window's pixels each time.
std::unique_ptr<IDcBackend> MakeBufferSurface(CWnd* pWnd, const CDC& target)
{
    CWindowRecord* pRecord = RecordOf(pWnd);
    if (pRecord == nullptr)
        return std::make_unique<CQtSurface>(FilledBitmap(QSize(1, 1), Qt::white), QGuiApplication::font());
    QWidget* pWidget = pRecord->m_pWidget;
    const QColor fill = pWidget->palette().color(pWidget->backgroundRole());
    const QSize size = pWidget->size().expandedTo(QSize(1, 1));
    RECT shown;
    auto pBitmap = std::make_shared<TBitmapData>();
    pBitmap->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (target.GetClipBox(&shown) == RGN_ERROR || pBitmap->image.isNull())
        return std::make_unique<CQtSurface>(FilledBitmap(size, fill), pWidget->font());
    // The buffer's pixel 0, 0 lands on the target's logical minus viewport
    // origin when the buffer is copied out.
    POINT corner {-target.GetViewportOrg().x, -target.GetViewportOrg().y};
    target.LPtoDP(&corner);
    target.LPtoDP(&shown);
    const QRect bounds = ToQRect(shown).translated(-corner.x, -corner.y).intersected(pBitmap->image.rect());
    QImage colour(1, 1, QImage::Format_ARGB32_Premultiplied);
    colour.fill(fill);
    const QRgb pixel = reinterpret_cast<const QRgb*>(colour.constScanLine(0))[0]; // as stored, premultiplied
    for (int y = bounds.top(); y <= bounds.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(pBitmap->image.scanLine(y)) + bounds.left(), bounds.width(), pixel);
    return std::make_unique<CQtSurface>(std::move(pBitmap), pWidget->font(), bounds);
}

} // namespace

CSurfaceHolder::CSurfaceHolder(std::unique_ptr<IDcBackend> pSurface)
    : m_pSurface(std::move(pSurface))
{
}

CSurfaceHolder::~CSurfaceHolder() = default;

CPaintDC::CPaintDC(CWnd* pWnd)
    : CSurfaceHolder(MakeWindowSurface(pWnd))
    , CDC(Surface())
{
    if (RecordOf(pWnd) != nullptr)
        pWnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(static_cast<CDC*>(this)), 0);
}

CPaintDC::~CPaintDC() = default;

CClientDC::CClientDC(CWnd* pWnd)
    : CSurfaceHolder(MakeClientSurface(pWnd))
    , CDC(Surface())
{
}

CClientDC::~CClientDC() = default;

CMemDC::CMemDC(CDC& target, CWnd* pWnd)
    : CSurfaceHolder(MakeBufferSurface(pWnd, target))
    , CDC(Surface())
    , m_target(target)
{
}

CMemDC::~CMemDC()
{
    SetViewportOrg(0, 0);
    SelectClipRgn(nullptr);
    m_target.CopySurface(-m_target.GetViewportOrg().x, -m_target.GetViewportOrg().y, *this);
}

} // namespace Zeq::Platform
