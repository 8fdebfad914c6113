#pragma once
// Inside the layer: what the drawing handles name, and the table that holds
// them. Objects are shared: a device context keeps what it has selected
// alive even when its handle is deleted meanwhile.
#include <memory>

#include <QFont>
#include <QImage>
#include <QRegion>

#include "platform/ui/Gdi.h"

namespace Zeq::Platform {

struct TGdiData
{
    virtual ~TGdiData() = default;
};

struct TPenData : TGdiData
{
    int iStyle = PS_SOLID;
    int iWidth = 1;
    COLORREF colour = 0;
};

struct TBrushData : TGdiData
{
    UINT uiStyle = BS_SOLID;
    COLORREF colour = 0;
};

struct TFontData : TGdiData
{
    LOGFONT logFont;
};

struct TBitmapData : TGdiData
{
    QImage image; // Format_ARGB32_Premultiplied
    SIZE dimension;
};

struct TRgnData : TGdiData
{
    QRegion region;
};

struct TIconData : TGdiData
{
    QImage image; // empty for a system cursor
    POINT hotSpot;
    bool bCursor = false;
    int iShape = -1; // a Qt::CursorShape for a system cursor
};

// Adds an object; its handle.
HGDIOBJ AddGdiObject(std::shared_ptr<TGdiData> pData);
// Adds an object that is never deleted.
HGDIOBJ AddStockObject(std::shared_ptr<TGdiData> pData);
// The object of a handle, when the table holds it with that type.
std::shared_ptr<TGdiData> FindGdiData(HGDIOBJ hObject);
template<class T> std::shared_ptr<T> FindGdiObject(HGDIOBJ hObject)
{
    return std::dynamic_pointer_cast<T>(FindGdiData(hObject));
}
// Takes an object out of the table (the caller now owns it).
std::shared_ptr<TGdiData> TakeGdiObject(HGDIOBJ hObject);
bool IsStockObject(HGDIOBJ hObject);

// LOGFONT to QFont at 96 DPI; the Windows face names map to DejaVu.
QFont ToQFont(const LOGFONT& logFont);
LOGFONT DefaultGuiLogFont();

// An image of an image list (ImageList.h); a null image outside the list.
QImage ImageListImage(HGDIOBJ hImageList, int iImage);

QColor ToQColor(COLORREF colour);
QRect ToQRect(const RECT& rect);
RECT FromQRect(const QRect& rect);

} // namespace Zeq::Platform
