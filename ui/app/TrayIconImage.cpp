/*
 * Builds a 16 by 16 tray picture in layers: the base, then a status cell and an overlay cell cut
 * from a strip of pictures, with magenta standing for see-through. TrayStatusImage picks the
 * status cell, LoadTrayPictures fetches base and strip from the resources, and ComposeTrayImage
 * puts them together.
 */
#include "ui/app/TrayIconImage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/ui/GdiData.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr int kSize = 16;
constexpr QRgb kMagenta = qRgb(255, 0, 255);
constexpr uint16_t kStripBitmap = 820;
constexpr uint16_t kBaseBitmap = 821;

void DrawCell(QImage& target, const QImage& strip, int iImage)
{
    // -1 means no cell. Cell 10 needs a strip at least 176 pixels wide, as (10 + 1) * 16 = 176;
    // from a narrower one nothing is drawn.
    if (iImage < 0 || (iImage + 1) * kSize > strip.width() || strip.height() < kSize)
        return;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (const QRgb pixel = strip.pixel(iImage * kSize + x, y); (pixel & 0xFFFFFF) != (kMagenta & 0xFFFFFF))
                target.setPixel(x, y, pixel | 0xFF000000u);
}

bool LoadBitmapImage(uint16_t uiId, QImage& image)
{
    std::vector<uint8_t> bytes;
    if (!LoadResourceBytes(uiId, TResourceId {2, ""}, bytes))
        return false;
    const HBITMAP hBitmap = LoadBitmapFromMemory(bytes.data(), bytes.size());
    // The lambda ends pData's life before the bitmap is deleted.
    const bool bFound = [&] {
        const auto pData = FindGdiObject<TBitmapData>(hBitmap);
        if (pData != nullptr)
            image = pData->image.convertToFormat(QImage::Format_RGB32);
        return pData != nullptr;
    }();
    DeleteObject(hBitmap);
    return bFound && !image.isNull();
}

} // namespace

// The cells do not follow the status by a fixed step: 2 gives 1, 4 gives 4 and 7 gives 9.
int TrayStatusImage(int iStatus)
{
    switch (iStatus) {
    case 2:
        return 1;
    case 3:
        return 2;
    case 4:
        return 4;
    case 5:
        return 5;
    case 6:
        return 6;
    case 7:
        return 9;
    default:
        return -1;
    }
}

QImage ComposeTrayImage(const QImage& base, const QImage& strip, int iStatusImage, int iOverlayImage)
{
    QImage composed(kSize, kSize, QImage::Format_ARGB32);
    // A base smaller than 16 by 16 leaves magenta at its edges, which ends up transparent.
    composed.fill(kMagenta);
    for (int y = 0; y < std::min(kSize, base.height()); ++y)
        for (int x = 0; x < std::min(kSize, base.width()); ++x)
            composed.setPixel(x, y, base.pixel(x, y) | 0xFF000000u);
    const QImage source = strip.convertToFormat(QImage::Format_RGB32);
    DrawCell(composed, source, iStatusImage);
    // Drawn last, so the overlay covers the status where both have pixels.
    DrawCell(composed, source, iOverlayImage);
    // The icon keeps magenta as its transparent colour.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if ((composed.pixel(x, y) & 0xFFFFFF) == (kMagenta & 0xFFFFFF))
                composed.setPixel(x, y, 0);
    return composed;
}

bool LoadTrayPictures(QImage& base, QImage& strip)
{
    return LoadBitmapImage(kBaseBitmap, base) && LoadBitmapImage(kStripBitmap, strip);
}

} // namespace Zeq::Ng
