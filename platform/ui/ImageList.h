#pragma once
// Image lists: a row of equal-sized images (icons of lists, menus and
// balloons) behind one handle, filled from a strip bitmap with a mask
// colour or from icons, drawn by index. Free of any toolkit.
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace Zeq::Platform {

using HIMAGELIST = HGDIOBJ;

// Create's flags: colour depth (every list is 32-bit here) and a mask.
inline constexpr UINT ILC_MASK = 0x0001;
inline constexpr UINT ILC_COLOR24 = 0x0018;
inline constexpr UINT ILC_COLOR32 = 0x0020;
// Draw's styles: ILD_NORMAL fills the list's background colour under the
// image unless it is CLR_NONE; ILD_TRANSPARENT never does.
inline constexpr UINT ILD_NORMAL = 0x0000;
inline constexpr UINT ILD_TRANSPARENT = 0x0001;
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;

struct IMAGEINFO
{
    // Where the image lies in the list's strip.
    RECT rcImage;
};

class CImageList
{
public:
    CImageList() = default;
    virtual ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    // iInitial and iGrow only hint at sizes here. False when this object
    // holds a list already or a side is not positive.
    bool Create(int cx, int cy, UINT uiFlags, int iInitial, int iGrow);
    // A copy of another list: images, size and background colour.
    bool Create(const CImageList* pSource);
    bool DeleteImageList();
    bool Attach(HIMAGELIST hImageList);
    HIMAGELIST Detach();

    // The bitmap cut into images of the list's width, left to right (a
    // narrower rest is dropped); with ILC_MASK, pixels of the mask colour
    // become transparent. The index of the first image added, -1 on
    // failure.
    int Add(CBitmap* pBitmap, COLORREF maskColour);
    // The icon, scaled to the list's size; its index, -1 on failure.
    int Add(HICON hIcon);
    bool Replace(int iImage, HICON hIcon);
    // -1 removes every image.
    bool Remove(int iImage);
    int GetImageCount() const;
    bool GetImageInfo(int iImage, IMAGEINFO* pInfo) const;
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const;
    bool Draw(CDC* pDC, int iImage, POINT at, UINT uiStyle) const;
    // A new icon of the image; the caller destroys it. nullptr for an index
    // outside the list.
    HICON ExtractIcon(int iImage) const;
};

// The images' size; false for a handle that names no list.
bool ImageList_GetIconSize(HIMAGELIST hImageList, int* pcx, int* pcy);

} // namespace Zeq::Platform
