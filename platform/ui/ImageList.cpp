/*
 * Keeps each image list as a record registered with AddGdiObject, while a CImageList holds just
 * the handle and deletes the record when it is destroyed. Every operation on the images looks the
 * record up again through ListOf, so a handle that names no list ends in a failure value. Images
 * enter through Add or Replace, which bring them to the list's size and one pixel format, and Draw
 * takes them out again as temporary icons from ExtractIcon. Create or Attach has to succeed before
 * the other calls have a list to work on.
 */
#include "platform/ui/ImageList.h"

#include <utility>
#include <vector>

#include <QImage>
#include <QPainter>

#include "platform/ui/GdiData.h"

namespace Zeq::Platform {
namespace {

// The size is set once in Create, and each stored image matches it, so one cx and cy serve for
// drawing and for the strip rectangles of GetImageInfo.
struct TImageListData : TGdiData
{
    int cx = 0;
    int cy = 0;
    bool bMask = false;
    COLORREF bkColour = CLR_NONE;
    std::vector<QImage> images; // cx x cy, ARGB32 premultiplied
};

std::shared_ptr<TImageListData> ListOf(HIMAGELIST hImageList)
{
    return FindGdiObject<TImageListData>(hImageList);
}

// Scaling ignores the aspect ratio: a 32 x 16 image in a 16 x 16 list is squeezed to half its
// width. An image already of the right size is not resampled.
QImage Fitted(const QImage& image, int cx, int cy)
{
    QImage fitted = image.size() == QSize(cx, cy)
        ? image
        : image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return fitted.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

CImageList::~CImageList()
{
    DeleteImageList();
}

bool CImageList::Create(int cx, int cy, UINT uiFlags, int, int)
{
    if (m_hImageList != nullptr || cx <= 0 || cy <= 0)
        return false;
    auto pList = std::make_shared<TImageListData>();
    pList->cx = cx;
    pList->cy = cy;
    pList->bMask = (uiFlags & ILC_MASK) != 0;
    m_hImageList = AddGdiObject(std::move(pList));
    return m_hImageList != nullptr;
}

bool CImageList::Create(const CImageList* pSource)
{
    const auto pFrom = pSource != nullptr ? ListOf(pSource->m_hImageList) : nullptr;
    if (m_hImageList != nullptr || pFrom == nullptr)
        return false;
    // The record is copied with its vector, so adding or removing images in one list leaves the
    // other alone. The QImages share their pixels until one of them is written.
    m_hImageList = AddGdiObject(std::make_shared<TImageListData>(*pFrom));
    return m_hImageList != nullptr;
}

bool CImageList::DeleteImageList()
{
    if (m_hImageList == nullptr)
        return false;
    // The member is cleared as the handle is passed on, so a second call, or the destructor after
    // an explicit delete, finds nullptr and does nothing.
    const bool bDeleted = DeleteObject(std::exchange(m_hImageList, nullptr));
    return bDeleted;
}

// On success this object owns the list and its destructor deletes it, unless Detach gives the
// handle up first.
bool CImageList::Attach(HIMAGELIST hImageList)
{
    if (m_hImageList != nullptr || ListOf(hImageList) == nullptr)
        return false;
    m_hImageList = hImageList;
    return true;
}

HIMAGELIST CImageList::Detach()
{
    return std::exchange(m_hImageList, nullptr);
}

int CImageList::Add(CBitmap* pBitmap, COLORREF maskColour)
{
    const auto pList = ListOf(m_hImageList);
    const auto pBits = pBitmap != nullptr ? FindGdiObject<TBitmapData>(pBitmap->m_hObject) : nullptr;
    if (pList == nullptr || pBits == nullptr || pBits->image.width() < pList->cx)
        return -1;
    // Unpremultiplied 32-bit pixels let each row be read as QRgb and keep the colours of
    // translucent pixels unscaled for the key comparison.
    QImage strip = pBits->image.convertToFormat(QImage::Format_ARGB32);
    if (pList->bMask) {
        // COLORREF has red in its low byte and QRgb has blue there, so the key is rebuilt from its
        // channels.
        const QRgb key = qRgb(GetRValue(maskColour), GetGValue(maskColour), GetBValue(maskColour));
        for (int y = 0; y < strip.height(); ++y) {
            auto* pRow = reinterpret_cast<QRgb*>(strip.scanLine(y));
            for (int x = 0; x < strip.width(); ++x) {
                // Alpha is masked out on both sides, so a pixel matches by colour alone; 0 makes
                // it fully transparent.
                if ((pRow[x] & 0x00FFFFFFu) == (key & 0x00FFFFFFu))
                    pRow[x] = 0;
            }
        }
    }
    const int iFirst = static_cast<int>(pList->images.size());
    // With cx 16, a strip 50 wide gives images at x = 0, 16 and 32, and the last 2 columns are
    // left out. Rows below cy are ignored, while a strip lower than cy is stretched to the full
    // height by Fitted.
    for (int x = 0; x + pList->cx <= strip.width(); x += pList->cx)
        pList->images.push_back(Fitted(strip.copy(x, 0, pList->cx, std::min(pList->cy, strip.height())),
            pList->cx, pList->cy));
    return iFirst;
}

int CImageList::Add(HICON hIcon)
{
    const auto pList = ListOf(m_hImageList);
    const auto pIcon = FindGdiObject<TIconData>(hIcon);
    if (pList == nullptr || pIcon == nullptr || pIcon->image.isNull())
        return -1;
    pList->images.push_back(Fitted(pIcon->image, pList->cx, pList->cy));
    return static_cast<int>(pList->images.size()) - 1;
}

bool CImageList::Replace(int iImage, HICON hIcon)
{
    const auto pList = ListOf(m_hImageList);
    const auto pIcon = FindGdiObject<TIconData>(hIcon);
    if (pList == nullptr || pIcon == nullptr || pIcon->image.isNull() || iImage < 0
        || iImage >= static_cast<int>(pList->images.size()))
        return false;
    pList->images[static_cast<size_t>(iImage)] = Fitted(pIcon->image, pList->cx, pList->cy);
    return true;
}

bool CImageList::Remove(int iImage)
{
    const auto pList = ListOf(m_hImageList);
    if (pList == nullptr || iImage < -1 || iImage >= static_cast<int>(pList->images.size()))
        return false;
    // Erasing a single image moves the later ones down, so indexes above iImage drop by one.
    if (iImage == -1)
        pList->images.clear();
    else
        pList->images.erase(pList->images.begin() + iImage);
    return true;
}

int CImageList::GetImageCount() const
{
    const auto pList = ListOf(m_hImageList);
    return pList != nullptr ? static_cast<int>(pList->images.size()) : 0;
}

bool CImageList::GetImageInfo(int iImage, IMAGEINFO* pInfo) const
{
    const auto pList = ListOf(m_hImageList);
    if (pList == nullptr || pInfo == nullptr || iImage < 0 || iImage >= static_cast<int>(pList->images.size()))
        return false;
    pInfo->rcImage = {iImage * pList->cx, 0, (iImage + 1) * pList->cx, pList->cy};
    return true;
}

COLORREF CImageList::SetBkColor(COLORREF colour)
{
    const auto pList = ListOf(m_hImageList);
    // Returns the colour that was set before, which is CLR_NONE on the first call.
    return pList != nullptr ? std::exchange(pList->bkColour, colour) : CLR_NONE;
}

COLORREF CImageList::GetBkColor() const
{
    const auto pList = ListOf(m_hImageList);
    return pList != nullptr ? pList->bkColour : CLR_NONE;
}

bool CImageList::Draw(CDC* pDC, int iImage, POINT at, UINT uiStyle) const
{
    const auto pList = ListOf(m_hImageList);
    const HICON hIcon = pDC != nullptr ? ExtractIcon(iImage) : nullptr;
    // ExtractIcon also fails without a list, so past this check pList is known to be set.
    if (hIcon == nullptr)
        return false;
    if ((uiStyle & ILD_TRANSPARENT) == 0 && pList->bkColour != CLR_NONE)
        pDC->FillSolidRect(at.x, at.y, pList->cx, pList->cy, pList->bkColour);
    const bool bDrawn = pDC->DrawState(at, SIZE {pList->cx, pList->cy}, hIcon, DST_ICON | DSS_NORMAL);
    // The icon was made for this one call, so it is destroyed whether or not the drawing
    // succeeded.
    DestroyIcon(hIcon);
    return bDrawn;
}

HICON CImageList::ExtractIcon(int iImage) const
{
    const auto pList = ListOf(m_hImageList);
    if (pList == nullptr || iImage < 0 || iImage >= static_cast<int>(pList->images.size()))
        return nullptr;
    auto pIcon = std::make_shared<TIconData>();
    pIcon->image = pList->images[static_cast<size_t>(iImage)];
    return AddGdiObject(std::move(pIcon));
}

bool ImageList_GetIconSize(HIMAGELIST hImageList, int* pcx, int* pcy)
{
    const auto pList = ListOf(hImageList);
    if (pList == nullptr)
        return false;
    // Either pointer may be null when the caller wants just one side.
    if (pcx != nullptr)
        *pcx = pList->cx;
    if (pcy != nullptr)
        *pcy = pList->cy;
    return true;
}

// The QImage the list control shows for an image; null outside the list.
QImage ImageListImage(HIMAGELIST hImageList, int iImage)
{
    const auto pList = ListOf(hImageList);
    if (pList == nullptr || iImage < 0 || iImage >= static_cast<int>(pList->images.size()))
        return QImage();
    return pList->images[static_cast<size_t>(iImage)];
}

} // namespace Zeq::Platform
