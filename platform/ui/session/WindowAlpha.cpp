/*
 * Sets a widget's opacity and copies its present look into a CBitmap; both return false for a CWnd
 * without a widget.
 */
#include "platform/ui/session/WindowAlpha.h"

#include <QImage>
#include <QWidget>

#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {

bool SetWindowAlpha(CWnd& wnd, BYTE alpha)
{
    QWidget* pWidget = WidgetAs<QWidget>(wnd);
    if (pWidget == nullptr)
        return false;
    pWidget->setWindowOpacity(alpha / 255.0);
    return true;
}

bool GrabWindowPicture(const CWnd& wnd, CBitmap* pBitmap)
{
    QWidget* pWidget = WidgetAs<QWidget>(wnd);
    if (pWidget == nullptr)
        return false;
    // ARGB32 takes four bytes a pixel, so the rows have no padding and fit the 32-bit bitmap.
    const QImage image = pWidget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    return !image.isNull() && pBitmap->CreateBitmap(image.width(), image.height(), 1, 32, image.constBits());
}

} // namespace Zeq::Platform
