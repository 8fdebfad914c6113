/*
 * Builds a cursor from a bitmap by splitting it into a mask and a colour bitmap, pixel by pixel.
 * CreateCursorFromBitmap owns the two halves that SplitBitmap hands over and deletes them after
 * the cursor is made.
 */
#include "ui/controls/ColorCursor.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

HCURSOR CColorCursor::CreateCursorFromBitmap(HBITMAP hBitmap, COLORREF transparent, int xHotspot, int yHotspot)
{
    HBITMAP hMask = nullptr;
    HBITMAP hColour = nullptr;
    if (hBitmap == nullptr || !SplitBitmap(hBitmap, transparent, &hMask, &hColour))
        return nullptr;
    ICONINFO info;
    // False makes this a cursor, for which the hotspot counts; an icon would ignore it.
    info.fIcon = false;
    info.xHotspot = static_cast<DWORD>(xHotspot);
    info.yHotspot = static_cast<DWORD>(yHotspot);
    info.hbmMask = hMask;
    info.hbmColor = hColour;
    const HCURSOR hCursor = CreateIconIndirect(&info);
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it
    // succeeded.
    DeleteObject(hMask);
    DeleteObject(hColour);
    return hCursor;
}

bool CColorCursor::SplitBitmap(HBITMAP hBitmap, COLORREF transparent, HBITMAP* phMask, HBITMAP* phColour)
{
    BITMAP size;
    if (GetObject(hBitmap, sizeof(size), &size) == 0 || size.bmWidth <= 0 || size.bmHeight <= 0)
        return false;
    CDC source;
    CDC mask;
    CDC colour;
    source.CreateCompatibleDC(nullptr);
    mask.CreateCompatibleDC(nullptr);
    colour.CreateCompatibleDC(nullptr);
    CBitmap maskBitmap;
    CBitmap colourBitmap;
    if (!maskBitmap.CreateCompatibleBitmap(&source, size.bmWidth, size.bmHeight)
        || !colourBitmap.CreateCompatibleBitmap(&source, size.bmWidth, size.bmHeight))
        return false;
    const HGDIOBJ hOldSource = source.SelectObject(hBitmap);
    CBitmap* pOldMask = mask.SelectObject(&maskBitmap);
    CBitmap* pOldColour = colour.SelectObject(&colourBitmap);
    for (int x = 0; x < size.bmWidth; ++x) {
        for (int y = 0; y < size.bmHeight; ++y) {
            const COLORREF pixel = source.GetPixel(x, y);
            // The match is exact: with RGB(255, 0, 255) as the key, RGB(254, 0, 255) stays
            // visible.
            const bool bTransparent = pixel == transparent;
            mask.SetPixel(x, y, bTransparent ? RGB(255, 255, 255) : RGB(0, 0, 0));
            // A white mask keeps the screen pixel, and black in the colour bitmap then leaves it
            // unchanged.
            colour.SetPixel(x, y, bTransparent ? RGB(0, 0, 0) : pixel);
        }
    }
    // The old bitmaps go back first, since a bitmap still selected into a device context cannot be
    // deleted by its new owner.
    source.SelectObject(hOldSource);
    mask.SelectObject(pOldMask);
    colour.SelectObject(pOldColour);
    *phMask = static_cast<HBITMAP>(maskBitmap.Detach());
    *phColour = static_cast<HBITMAP>(colourBitmap.Detach());
    return true;
}

} // namespace Zeq::Ng
