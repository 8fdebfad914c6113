// Pictures from skins and peers: any bytes through both memory loaders (the
// bitmap loader and the image object, which reads every frame); a picture
// that loads is cut into a region by the magenta key. A picture whose header
// gives more than 1024 pixels on a side is passed over: it decodes as a small
// one does, only its pixels take most of a run.
#include "ui/controls/GdiImage.h"
#include "ui/skin/base/BitmapFunctions.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxSide = 1024;

// The reader gives no size for a bitmap stored top down (a negative
// height): its header is read here.
bool IsLargeBitmap(const uint8_t* pData, size_t uiSize)
{
    if (uiSize < 26 || pData[0] != 'B' || pData[1] != 'M')
        return false;
    int32_t iWidth = 0;
    int32_t iHeight = 0;
    if (pData[14] == 12) {
        iWidth = pData[18] | pData[19] << 8;
        iHeight = pData[20] | pData[21] << 8;
    } else {
        std::memcpy(&iWidth, pData + 18, 4);
        std::memcpy(&iHeight, pData + 22, 4);
    }
    return std::abs(static_cast<int64_t>(iWidth)) > kMaxSide || std::abs(static_cast<int64_t>(iHeight)) > kMaxSide;
}

bool IsLarge(const uint8_t* pData, size_t uiSize)
{
    if (IsLargeBitmap(pData, uiSize))
        return true;
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(uiSize));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QSize declared = QImageReader(&buffer).size();
    return declared.isValid() && (declared.width() > kMaxSide || declared.height() > kMaxSide);
}

} // namespace

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq::Platform;
    if (IsLarge(pData, uiSize))
        return 0;
    Zeq::Ng::CGdiImage image;
    image.LoadFromMemory(pData, uiSize);
    const HBITMAP hBitmap = Zeq::Ng::LoadBitmapFromMemory(pData, uiSize);
    if (hBitmap == nullptr)
        return 0;
    BITMAP info;
    GetObject(hBitmap, sizeof(info), &info);
    // Regions read every pixel; keep that to small pictures.
    if (static_cast<int64_t>(info.bmWidth) * info.bmHeight <= 64 * 64) {
        const HRGN hRegion = Zeq::Ng::CreateRegionFromBitmap(hBitmap, RGB(255, 0, 255), 0);
        DeleteObject(hRegion);
    }
    DeleteObject(hBitmap);
    return 0;
}
