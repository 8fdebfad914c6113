/*
 * Hands a bitmap's rows to a callback as straight BGRA with as little copying as the format
 * allows. Premultiplied images go row by row, opaque rows directly from the image's memory; an
 * image in another format is converted as a whole first.
 */
#include "platform/ui/BitmapRows.h"

#include <algorithm>
#include <vector>

#include "platform/ui/GdiData.h"

namespace Zeq::Platform {

bool ScanBitmapRows(HBITMAP hBitmap, const std::function<void(int, const uint8_t*, int)>& onRow)
{
    const auto pData = FindGdiObject<TBitmapData>(hBitmap);
    if (pData == nullptr)
        return false;
    const QImage& image = pData->image;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < straight.height(); ++y)
            onRow(y, straight.constScanLine(y), straight.width());
        return true;
    }
    // Opaque rows are the same premultiplied or not; only a row with
    // translucent pixels is converted.
    const int iWidth = image.width();
    // One buffer serves all converted rows, so each overwrites the one before.
    std::vector<QRgb> straightRow(static_cast<size_t>(iWidth));
    for (int y = 0; y < image.height(); ++y) {
        const auto* pRow = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (std::all_of(pRow, pRow + iWidth, [](QRgb pixel) { return qAlpha(pixel) == 255; })) {
            onRow(y, reinterpret_cast<const uint8_t*>(pRow), iWidth);
            continue;
        }
        // Example: alpha 128 with a stored red of 16 gives a straight red of 32, from 16 * 255 /
        // 128.
        std::transform(pRow, pRow + iWidth, straightRow.begin(), [](QRgb pixel) { return qUnpremultiply(pixel); });
        onRow(y, reinterpret_cast<const uint8_t*>(straightRow.data()), iWidth);
    }
    return true;
}

} // namespace Zeq::Platform
