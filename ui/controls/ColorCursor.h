#pragma once
// Colour cursors from bitmaps with a transparent colour (the drag cursors of
// the contact and call lists). GUI thread only.
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace Zeq::Ng {

class CColorCursor
{
public:
    virtual ~CColorCursor() = default;

    // The cursor shows the bitmap except where it has the transparent
    // colour; nullptr for a null bitmap or when it cannot be split. The
    // caller destroys the cursor.
    static Platform::HCURSOR CreateCursorFromBitmap(
        Platform::HBITMAP hBitmap, Platform::COLORREF transparent, int xHotspot, int yHotspot);

protected:
    // A mask (white where the bitmap has the transparent colour, black
    // elsewhere) and a colour bitmap (black there, the bitmap's colour
    // elsewhere); the caller deletes both. False when the bitmap is none.
    static bool SplitBitmap(Platform::HBITMAP hBitmap, Platform::COLORREF transparent, Platform::HBITMAP* phMask,
        Platform::HBITMAP* phColour);
};

} // namespace Zeq::Ng
