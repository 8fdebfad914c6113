// Pictures from skins and peers: any bytes through the memory loader; a
// picture that loads is cut into a region by the magenta key.
#include "ui/skin/base/BitmapFunctions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    using namespace Zeq::Platform;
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
