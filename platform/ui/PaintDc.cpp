#include "platform/ui/PaintDc.h"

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
std::unique_ptr<IDcBackend> MakeWindowSurface(CWnd* pWnd)
{
    CWindowRecord* pRecord = RecordOf(pWnd);
    if (pRecord == nullptr)
        return std::make_unique<CQtSurface>(FilledBitmap(QSize(1, 1), Qt::white), QGuiApplication::font());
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

std::unique_ptr<IDcBackend> MakeBufferSurface(CWnd* pWnd)
{
    CWindowRecord* pRecord = RecordOf(pWnd);
    if (pRecord == nullptr)
        return std::make_unique<CQtSurface>(FilledBitmap(QSize(1, 1), Qt::white), QGuiApplication::font());
    QWidget* pWidget = pRecord->m_pWidget;
    return std::make_unique<CQtSurface>(
        FilledBitmap(pWidget->size(), pWidget->palette().color(pWidget->backgroundRole())), pWidget->font());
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
    : CSurfaceHolder(MakeBufferSurface(pWnd))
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
