#pragma once
// A bitmap's pixels row by row, for scans of whole pictures that a copy of
// the picture would make several times slower.
#include <cstdint>
#include <functional>

#include "platform/ui/Gdi.h"

namespace Zeq::Platform {

// Calls onRow(y, pRow, iWidth) for each row, top first, with the row's
// pixels as straight (not premultiplied) BGRA, 4 bytes each; the row is
// valid during the call only. False for a handle that is no bitmap.
bool ScanBitmapRows(HBITMAP hBitmap, const std::function<void(int, const uint8_t*, int)>& onRow);

} // namespace Zeq::Platform
