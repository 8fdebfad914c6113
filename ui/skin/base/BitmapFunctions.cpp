/*
 * Turns encoded pictures into bitmaps, icons and window regions, draws bitmaps with an optional
 * key colour, and rebuilds fonts. The file and archive loaders first read the whole input into a
 * byte buffer and then go through LoadBitmapFromMemory. The handle-based draw functions wrap the
 * handle for the length of the call and end in DrawTransparentBitmap. The loaders report failure
 * as nullptr or false, and the byte readers empty the caller's buffer first, so old contents do
 * not survive a failed read. The archive folder is the one value kept between calls;
 * LoadBitmapFromZip reads it each time.
 */
#include "ui/skin/base/BitmapFunctions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "platform/ui/BitmapRows.h"
#include "platform/ui/ImageCodec.h"

namespace Zeq::Ng {
namespace {

using namespace Zeq::Platform;

constexpr BYTE kDefaultCharset = 1;
// Rectangles per region made at once.
HBITMAP BitmapFromImage(const TDecodedImage& image)
{
    CBitmap bitmap;
    if (!bitmap.CreateBitmap(image.iWidth, image.iHeight, 1, 32, image.bgra.data()))
        return nullptr;
    bitmap.SetBitmapDimension(image.iWidth, image.iHeight);
    // Detached so that the local CBitmap does not delete the handle it returns.
    return bitmap.Detach();
}

// A region of the rectangles (an empty one for none).
HRGN RegionFromRects(const std::vector<RECT>& rects)
{
    // One block holds the header with the rectangles straight after it, the layout ExtCreateRegion
    // reads.
    std::vector<uint8_t> buffer(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    RGNDATAHEADER header;
    header.nCount = static_cast<DWORD>(rects.size());
    header.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    // Starts inside out so that the first rectangle sets all four sides. {2, 0, 3, 1} followed by
    // {0, 1, 1, 2} gives the bound {0, 0, 3, 2}.
    header.rcBound = {INT32_MAX, INT32_MAX, 0, 0};
    for (const RECT& rect : rects) {
        header.rcBound.left = std::min(header.rcBound.left, rect.left);
        header.rcBound.top = std::min(header.rcBound.top, rect.top);
        header.rcBound.right = std::max(header.rcBound.right, rect.right);
        header.rcBound.bottom = std::max(header.rcBound.bottom, rect.bottom);
    }
    std::memcpy(buffer.data(), &header, sizeof(header));
    // An empty vector may hand out a null pointer, which memcpy must not get even for zero bytes.
    if (!rects.empty())
        std::memcpy(buffer.data() + sizeof(header), rects.data(), rects.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), reinterpret_cast<RGNDATA*>(buffer.data()));
}

} // namespace

// Returned by reference so that the caller can assign it. LoadBitmapFromZip puts the item's name
// straight behind it, so a folder has to end with its separator: "skin/" and "main.png" give
// "skin/main.png".
std::string& SkinArchiveFolder()
{
    static std::string sFolder;
    return sFolder;
}

HBITMAP LoadBitmapFromMemory(const void* pBytes, size_t uiSize)
{
    TDecodedImage image;
    return DecodeImage(pBytes, uiSize, image) ? BitmapFromImage(image) : nullptr;
}

HBITMAP LoadBitmapFromFile(const std::string& sPath)
{
    std::vector<uint8_t> bytes;
    return LoadFileBytes(sPath, bytes) ? LoadBitmapFromMemory(bytes.data(), bytes.size()) : nullptr;
}

HBITMAP LoadBitmapFromZip(CZipArchive& archive, std::string_view sName)
{
    std::vector<uint8_t> bytes;
    if (!archive.IsOpen() || !LoadZipItemBytes(archive, SkinArchiveFolder() + std::string(sName), bytes))
        return nullptr;
    return LoadBitmapFromMemory(bytes.data(), bytes.size());
}

// Measures the file by seeking to its end, then reads it in one go. An empty file counts as
// success with no bytes; each failure leaves the buffer empty.
bool LoadFileBytes(const std::string& sPath, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (sPath.empty())
        return false;
    std::ifstream file(sPath, std::ios::binary);
    if (!file)
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff iLength = file.tellg();
    // tellg gives -1 on failure, so the sign is tested before the cast would turn it into a huge
    // size.
    if (iLength < 0 || static_cast<uint64_t>(iLength) > kMaxImageBytes)
        return false;
    file.seekg(0);
    bytes.resize(static_cast<size_t>(iLength));
    file.read(reinterpret_cast<char*>(bytes.data()), iLength);
    // Fewer bytes than measured, for instance because the file shrank meanwhile, must not pass as
    // a whole file.
    if (file.gcount() != iLength) {
        bytes.clear();
        return false;
    }
    return true;
}

// Asks for the item's size first, so that UnzipItem writes into a buffer of exactly that length.
bool LoadZipItemBytes(CZipArchive& archive, std::string_view sName, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    size_t uiSize = 0;
    if (sName.empty() || !archive.IsOpen() || !archive.GetItemSize(sName, uiSize))
        return false;
    bytes.resize(uiSize);
    if (!archive.UnzipItem(sName, bytes.data(), uiSize)) {
        bytes.clear();
        return false;
    }
    return true;
}

bool LoadResourceBytes(uint16_t uiId, const TResourceId& type, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    CRes resource;
    // Each step builds on the one before it; the first that fails ends the chain.
    if (!resource.LoadModule() || !resource.Find(uiId, type) || !resource.Load())
        return false;
    const void* pData = resource.Lock();
    if (pData == nullptr || resource.GetLoadedHandle() == nullptr)
        return false;
    // Copied out, so the result does not depend on the local CRes.
    const std::string_view sData = resource.GetLoadedHandle()->data;
    bytes.assign(sData.begin(), sData.end());
    return true;
}

HICON LoadIconResource(uint16_t uiId)
{
    constexpr uint16_t kIconType = 14;
    std::vector<uint8_t> bytes;
    TDecodedImage image;
    if (!LoadResourceBytes(uiId, TResourceId {kIconType, ""}, bytes)
        || !DecodeImage(bytes.data(), bytes.size(), image))
        return nullptr;
    return CreateIconFromBgra(image.iWidth, image.iHeight, image.bgra.data(), POINT {}, false);
}

// Collects the runs of pixels that do not match the key, row by row, as rectangles one pixel high.
// A row of green, magenta, green with a magenta key gives 0..1 and 2..3. nullptr means failure; a
// bitmap wholly of the key colour gives an empty region instead.
HRGN CreateRegionFromBitmap(HBITMAP hBitmap, COLORREF key, COLORREF tolerance)
{
    if (hBitmap == nullptr)
        return nullptr;
    // The key's bytes against a pixel's bytes in memory: its red against
    // the pixel's blue, green against green, its blue against the red.
    uint8_t low[3], high[3];
    for (int i = 0; i < 3; ++i) {
        low[i] = static_cast<uint8_t>((key >> (8 * i)) & 0xFF);
        // Capped because a byte would wrap: 0xF0 + 0x20 is 0x110, which would be stored as 0x10
        // and leave a range that matches nothing.
        high[i] = static_cast<uint8_t>(std::min<uint32_t>(255, low[i] + ((tolerance >> (8 * i)) & 0xFF)));
    }
    // The fourth byte, alpha, plays no part in the match.
    const auto isKey = [&](const uint8_t* pPixel) {
        return pPixel[0] >= low[0] && pPixel[0] <= high[0] && pPixel[1] >= low[1] && pPixel[1] <= high[1]
            && pPixel[2] >= low[2] && pPixel[2] <= high[2];
    };

    // All runs make one region: they come sorted in bands, which the region
    // takes as they are, where joining batches grew it again and again.
    std::vector<RECT> rects;
    const auto scanRow = [&](int y, const uint8_t* pRow, int iWidth) {
        // The inner loop stops on a key pixel or at the row's end, and the outer ++x then steps
        // over that key pixel. When a run would start on a key pixel, x equals x0 and nothing is
        // added.
        for (int x = 0; x < iWidth; ++x) {
            const int x0 = x;
            while (x < iWidth && !isKey(pRow + static_cast<size_t>(x) * 4))
                ++x;
            if (x > x0)
                rects.push_back({x0, y, x, y + 1});
        }
    };
    if (!ScanBitmapRows(hBitmap, scanRow))
        return nullptr;
    return RegionFromRects(rects);
}

void DrawTransparentBitmap(CDC* pDC, CBitmap* pBitmap, std::optional<COLORREF> key, int x, int y, int iWidth,
    int iHeight)
{
    if (pDC == nullptr || pBitmap == nullptr)
        return;
    // Both sizes zero means natural size, both non-zero means stretched; a single zero is refused
    // below.
    const bool bStretch = iWidth != 0 && iHeight != 0;
    if (!bStretch && (iWidth != 0 || iHeight != 0))
        return;
    BITMAP info;
    if (pBitmap->GetBitmap(&info) == 0)
        return;
    const int w = info.bmWidth;
    const int h = info.bmHeight;
    // The early returns all stand above this line, so once the colours are changed the function
    // runs through to the lines that restore them.
    const COLORREF oldBk = pDC->SetBkColor(RGB(255, 255, 255));
    const COLORREF oldText = pDC->SetTextColor(RGB(0, 0, 0));
    CDC pictureDc;
    pictureDc.CreateCompatibleDC(pDC);
    CBitmap* pOldPicture = pictureDc.SelectObject(pBitmap);
    // Picture and mask go through the same rectangles, so that their pixels still line up when
    // stretched.
    const auto blit = [&](CDC* pSource, DWORD dwRop) {
        if (bStretch)
            pDC->StretchBlt(x, y, iWidth, iHeight, pSource, 0, 0, w, h, dwRop);
        else
            pDC->BitBlt(x, y, w, h, pSource, 0, 0, dwRop);
    };
    if (key.has_value()) {
        // The mask is white where the picture has the key, black elsewhere.
        // Built from the pixels: the layer has no colour-to-monochrome blit.
        CDC maskDc;
        maskDc.CreateCompatibleDC(pDC);
        CBitmap mask;
        mask.CreateBitmap(w, h, 1, 32, nullptr);
        CBitmap* pOldMask = maskDc.SelectObject(&mask);
        // The key must match exactly here, red against red, without the swapped bytes and the
        // tolerance of CreateRegionFromBitmap. The cost is one GetPixel call per pixel of the
        // picture.
        for (int my = 0; my < h; ++my)
            for (int mx = 0; mx < w; ++mx)
                if ((pictureDc.GetPixel(mx, my) & 0x00FFFFFF) == (*key & 0x00FFFFFF))
                    maskDc.SetPixel(mx, my, RGB(255, 255, 255));
        // XOR, AND, XOR: under white the two XORs cancel out and the background returns; under
        // black the AND clears the target and the last XOR writes the picture. Background (0, 128,
        // 0) with magenta becomes (255, 128, 255), stays so under white, and ends as (0, 128, 0)
        // again.
        blit(&pictureDc, SRCINVERT);
        blit(&maskDc, SRCAND);
        blit(&pictureDc, SRCINVERT);
        // The mask is declared after maskDc and so destroyed before it; it has to be out of the DC
        // by then.
        maskDc.SelectObject(pOldMask);
    } else {
        blit(&pictureDc, SRCCOPY);
    }
    pictureDc.SelectObject(pOldPicture);
    pDC->SetBkColor(oldBk);
    pDC->SetTextColor(oldText);
}

namespace {

void DrawHandle(CDC* pDC, HBITMAP hBitmap, std::optional<COLORREF> key, int x, int y, int iWidth, int iHeight)
{
    CBitmap bitmap;
    bitmap.Attach(hBitmap);
    DrawTransparentBitmap(pDC, &bitmap, key, x, y, iWidth, iHeight);
    // The handle stays the caller's; without this the local CBitmap would delete it.
    bitmap.Detach();
}

} // namespace

void DrawTransparentBitmapHandle(CDC* pDC, HBITMAP hBitmap, COLORREF key, int x, int y)
{
    DrawHandle(pDC, hBitmap, key, x, y, 0, 0);
}

// Two zero sizes do not suppress the drawing: they fall back to the natural size.
void DrawTransparentBitmapHandleStretched(CDC* pDC, HBITMAP hBitmap, COLORREF key, int x, int y, int iWidth,
    int iHeight)
{
    DrawHandle(pDC, hBitmap, key, x, y, iWidth, iHeight);
}

void DrawBitmapHandleStretched(CDC* pDC, HBITMAP hBitmap, int x, int y, int iWidth, int iHeight)
{
    DrawHandle(pDC, hBitmap, std::nullopt, x, y, iWidth, iHeight);
}

void PrintParentBackground(CWnd* pChild, CDC* pDC, CWnd* pParent)
{
    if (pChild == nullptr || pDC == nullptr || pParent == nullptr)
        return;
    POINT origin;
    pChild->MapWindowPoints(pParent, &origin, 1);
    RECT clip;
    pDC->GetClipBox(&clip);
    // A child at (25, 10) in its parent, with a clip box starting at (0, 0), gives the origin
    // (-25, -10), so the parent's pixel (25, 10) lands on the DC's (0, 0).
    const POINT old = pDC->SetViewportOrg(-(origin.x + clip.left), -(origin.y + clip.top));
    // The CDC pointer itself travels in wParam, so the parent's handler has to read it as a CDC*
    // and not as a device handle. SendMessage returns after the parent has painted, so the origin
    // can be put back next.
    if (pParent->GetSafeHwnd() != kNoWindow)
        pParent->SendMessage(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(pDC), PRF_CLIENT);
    pDC->SetViewportOrg(old.x, old.y);
}

// Starts from the font's present description, so weight, slant and whatever else is not
// overwritten below carry over.
bool ApplySkinFont(CWnd* pWnd, CFont& font, std::string_view sFace, int iHeight)
{
    LOGFONT logFont {};
    font.GetLogFont(&logFont);
    logFont.lfCharSet = kDefaultCharset;
    if (iHeight != -1)
        logFont.lfHeight = iHeight;
    if (!sFace.empty()) {
        // A string_view has no terminator, so one place is kept for it: of a 40-character face, 31
        // are copied.
        const size_t uiLength = std::min<size_t>(sFace.size(), LF_FACESIZE - 1);
        std::memcpy(logFont.lfFaceName, sFace.data(), uiLength);
        logFont.lfFaceName[uiLength] = '\0';
    }
    // Tried on a separate object first, so a description that cannot be made is rejected while the
    // old font still exists.
    CFont test;
    if (!test.CreateFontIndirect(&logFont))
        return false;
    test.DeleteObject();
    font.DeleteObject();
    if (!font.CreateFontIndirect(&logFont))
        return false;
    // The window merely borrows the handle, so the font has to outlive its use there. The 1 asks
    // for an immediate redraw.
    if (pWnd != nullptr && pWnd->GetSafeHwnd() != kNoWindow)
        pWnd->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font.GetSafeHandle()), 1);
    return true;
}

} // namespace Zeq::Ng
