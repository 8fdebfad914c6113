// Pictures from skins and peers: any bytes through both memory loaders (the
// bitmap loader and the image object, which reads every frame); a picture
// that loads is cut into a region by the magenta key.
#include "ui/controls/GdiImage.h"
#include "ui/skin/base/BitmapFunctions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq::Platform;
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
