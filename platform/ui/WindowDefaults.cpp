// Default processing every window shares, whatever its class: texts,
// fonts, icons, printing the client area into another DC, and the
// notifying static's click.
#include <optional>
#include <utility>

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "platform/ui/ControlMessages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/GdiData.h"

namespace Zeq::Platform {
namespace {

void SetWindowFont(CWindowRecord& record, HFONT hFont, bool bRedraw)
{
    const std::shared_ptr<TFontData> pFont = FindGdiObject<TFontData>(hFont);
    record.m_hFont = pFont != nullptr ? hFont : nullptr;
    if (pFont != nullptr)
        record.m_pWidget->setFont(ToQFont(pFont->logFont));
    else
        record.m_pWidget->setFont(QFont());
    if (bRedraw)
        record.m_pWidget->update();
}

HFONT WindowFont(const CWindowRecord& record)
{
    // A deleted font's handle is not handed out again.
    if (record.m_hFont != nullptr && FindGdiObject<TFontData>(record.m_hFont) != nullptr)
        return record.m_hFont;
    return GetStockObject(DEFAULT_GUI_FONT);
}

// The icon's picture; empty for a handle that is no icon (any more).
QPixmap IconPixmap(HICON hIcon)
{
    const std::shared_ptr<TIconData> pIcon = FindGdiObject<TIconData>(hIcon);
    return pIcon != nullptr ? QPixmap::fromImage(pIcon->image) : QPixmap();
}

// A handle of the record that still names an icon, else nullptr.
HICON LiveIcon(HICON hIcon)
{
    return FindGdiObject<TIconData>(hIcon) != nullptr ? hIcon : nullptr;
}

HICON SetWindowIcon(CWindowRecord& record, WPARAM wWhich, HICON hIcon)
{
    HICON& hSlot = record.m_hIcons[wWhich == ICON_BIG ? 1 : 0];
    const HICON hPrevious = LiveIcon(hSlot);
    hSlot = hIcon;
    // The window system picks the size it needs from both pictures.
    QIcon icon;
    for (const HICON hEach : record.m_hIcons) {
        if (const QPixmap pixmap = IconPixmap(hEach); !pixmap.isNull())
            icon.addPixmap(pixmap);
    }
    record.m_pWidget->setWindowIcon(icon);
    return hPrevious;
}

HICON SetStaticIcon(CWindowRecord& record, HICON hIcon)
{
    const HICON hPrevious = LiveIcon(record.m_hStaticIcon);
    record.m_hStaticIcon = hIcon;
    if (auto* pLabel = qobject_cast<QLabel*>(record.m_pWidget))
        pLabel->setPixmap(IconPixmap(hIcon));
    return hPrevious;
}

// The client area as the window paints it (its children left out), copied
// into the DC at logical 0, 0 through its origin and clip. Only the part the
// DC's clip box shows is painted: a small control printing its parent's
// background would otherwise pay for the whole window each time.
void PrintClient(CWindowRecord& record, CDC* pDC)
{
    QWidget* pWidget = record.m_pWidget;
    const QPoint clientOrigin = record.ClientOrigin();
    const QRect client(QPoint(0, 0), pWidget->size() - QSize(0, clientOrigin.y()));
    RECT clip;
    if (pDC == nullptr || pDC->GetClipBox(&clip) == RGN_ERROR)
        return;
    const QRect area = client.intersected(ToQRect(clip));
    if (area.isEmpty())
        return;
    auto pBitmap = std::make_shared<TBitmapData>();
    pBitmap->image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    pBitmap->image.fill(pWidget->palette().color(pWidget->backgroundRole()));
    pBitmap->dimension = {area.width(), area.height()};
    // A plain window's handler draws straight into the print: a render
    // through Qt walks all the window's children first, on each of the
    // prints picture buttons make of their parent one after another.
    const bool bSolid = pWidget->palette().brush(pWidget->backgroundRole()).style() == Qt::SolidPattern;
    if (!bSolid || !record.PrintOwnPaint(pBitmap->image, area))
        pWidget->render(&pBitmap->image, QPoint(), QRegion(area.translated(clientOrigin)), QWidget::DrawWindowBackground);
    CBitmap bitmap;
    bitmap.Attach(AddGdiObject(pBitmap));
    CDC memory;
    if (!memory.CreateCompatibleDC(pDC))
        return;
    CBitmap* pOld = memory.SelectObject(&bitmap);
    pDC->BitBlt(area.left(), area.top(), area.width(), area.height(), &memory, 0, 0, SRCCOPY);
    memory.SelectObject(pOld);
}

} // namespace

bool DefaultWindowMessage(CWindowRecord& record, UINT uiMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    switch (uiMsg) {
    case WM_SETFONT:
        SetWindowFont(record, reinterpret_cast<HFONT>(wParam), lParam != 0);
        return true;
    case WM_SETTEXT:
        record.SetText(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
        *pResult = 1;
        return true;
    case WM_GETFONT:
        *pResult = reinterpret_cast<LRESULT>(WindowFont(record));
        return true;
    case WM_SETICON:
        *pResult = reinterpret_cast<LRESULT>(SetWindowIcon(record, wParam, reinterpret_cast<HICON>(lParam)));
        return true;
    case WM_GETICON:
        *pResult = reinterpret_cast<LRESULT>(LiveIcon(record.m_hIcons[wParam == ICON_BIG ? 1 : 0]));
        return true;
    case STM_SETICON:
        if (qobject_cast<QLabel*>(record.m_pWidget) == nullptr)
            return false;
        *pResult = reinterpret_cast<LRESULT>(SetStaticIcon(record, reinterpret_cast<HICON>(wParam)));
        return true;
    case STM_GETICON:
        if (qobject_cast<QLabel*>(record.m_pWidget) == nullptr)
            return false;
        *pResult = reinterpret_cast<LRESULT>(LiveIcon(record.m_hStaticIcon));
        return true;
    case WM_PAINT:
        // A viewport's own painting, now, under what the handler draws next.
        if (!record.m_paintOwn)
            return false;
        std::exchange(record.m_paintOwn, nullptr)();
        return true;
    case WM_PRINTCLIENT:
        if ((lParam & PRF_CLIENT) != 0)
            PrintClient(record, reinterpret_cast<CDC*>(wParam));
        return true;
    case WM_LBUTTONDOWN:
        // A notifying static tells its parent of a press; a handler that
        // keeps the press from default processing withholds it. The
        // widget's own behaviour still follows.
        if ((record.m_dwStyle & SS_NOTIFY) != 0 && qobject_cast<QLabel*>(record.m_pWidget) != nullptr)
            record.NotifyParent(STN_CLICKED);
        return false;
    default:
        return StandardControlMessage(record, uiMsg, wParam, lParam, pResult);
    }
}

// A window with the thin border: the frame styles draw it on the frames of
// standard controls; a plain window gets it painted over its edge, as the
// window system would draw it round the client area.
void PaintBorder(CWindowRecord& record, QPainter* pPainter)
{
    QWidget* pWidget = record.m_pWidget;
    if ((record.m_dwStyle & WS_BORDER) == 0 || pWidget->metaObject() != &QWidget::staticMetaObject)
        return;
    std::optional<QPainter> onWidget;
    if (pPainter == nullptr)
        pPainter = &onWidget.emplace(pWidget);
    // Four lines of whole pixels: the same on any device, corners included.
    const int iWidth = pWidget->width();
    const int iHeight = pWidget->height();
    const QColor black(0, 0, 0);
    pPainter->fillRect(0, 0, iWidth, 1, black);
    pPainter->fillRect(0, iHeight - 1, iWidth, 1, black);
    pPainter->fillRect(0, 0, 1, iHeight, black);
    pPainter->fillRect(iWidth - 1, 0, 1, iHeight, black);
}

} // namespace Zeq::Platform
