#pragma once
// The one image class of the windows: a decoded picture (every frame of an
// animated GIF) loaded from a resource, a file, bytes or a bitmap; saved
// in four formats; drawn into a DC or a new bitmap with placement flags,
// through a 5 x 5 colour matrix (grey, faded and brightened looks); a few
// in-place transformations; and animation on a GUI timer that moves the
// active frame and invalidates the window showing it. Copies share the
// decoded picture until one of them changes it. GUI thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Ng {

// Placement flags of the drawing entry points.
inline constexpr Platform::UINT GDIIMAGE_HCENTER = 0x001;
inline constexpr Platform::UINT GDIIMAGE_VCENTER = 0x002;
inline constexpr Platform::UINT GDIIMAGE_HSTRETCH = 0x004;
inline constexpr Platform::UINT GDIIMAGE_VSTRETCH = 0x008;
inline constexpr Platform::UINT GDIIMAGE_RIGHT = 0x040;
inline constexpr Platform::UINT GDIIMAGE_BOTTOM = 0x080;
inline constexpr Platform::UINT GDIIMAGE_KEEPASPECT = 0x100;
inline constexpr Platform::UINT GDIIMAGE_MEASURE = 0x200;
inline constexpr Platform::UINT GDIIMAGE_GDIBLT = 0x400;
inline constexpr Platform::UINT GDIIMAGE_DEFAULT = GDIIMAGE_HSTRETCH | GDIIMAGE_VSTRETCH;

class CGdiImageAnimation;

class CGdiImage
{
public:
    using TColorMatrix = std::array<std::array<float, 5>, 5>;

    CGdiImage();
    CGdiImage(const CGdiImage& other);
    explicit CGdiImage(Platform::HBITMAP hBitmap);
    CGdiImage& operator=(const CGdiImage& other);
    virtual ~CGdiImage();

    // The number of live objects.
    static int GetLiveCount();

    // Each load releases first. A second load of the resource id and type
    // held now is refused and keeps the picture.
    bool LoadFromResource(Platform::UINT uiId, std::string_view sType);
    // bReadIntoMemory makes no difference here: the file is read whole.
    bool LoadFromFile(const std::string& sPath, bool bReadIntoMemory = true);
    bool LoadFromMemory(const void* pBytes, size_t uiSize);
    // The first picture of a file, decoded no larger than needed for a
    // shorter side of iMinSide (a JPEG at a fraction of its size).
    bool LoadFromFileAtLeast(const std::string& sPath, int iMinSide);
    bool LoadFromBitmap(Platform::HBITMAP hBitmap);
    bool LoadFromBitmap(const Platform::CBitmap& bitmap) { return LoadFromBitmap(bitmap.m_hObject); }
    // Becomes a copy of the other; whether the result is animated.
    bool Copy(const CGdiImage& other);
    void Release();

    bool IsLoaded() const { return m_pPicture != nullptr; }
    Platform::UINT GetWidth() const;
    Platform::UINT GetHeight() const;
    // How many objects share this picture (0 without one).
    long GetShareCount() const { return m_pPicture.use_count(); }

    // Formats 0 BMP, 2 JPEG, 3 PNG, 4 TIFF. GIF (1) has no writer here;
    // it and any other number give false.
    bool Save(const std::string& sPath, int iFormat) const;
    // The writer's index for a MIME type (case-sensitive), -1 for none.
    static int GetEncoderClsid(std::string_view sMimeType);
    // Transparent areas on opaque black; nullptr without a picture. The
    // caller deletes it.
    Platform::HBITMAP GetHBITMAP() const;
    Platform::HICON GetHICON() const;

    // Replaces the picture by its centred square scaled to the size.
    bool CropSquareAndScale(int iWidth, int iHeight);
    bool Scale(int iWidth, int iHeight);
    bool Crop(const Platform::RECT& rect);
    // Pixels of the key's red, green and blue become transparent black.
    bool MakeColorTransparent(Platform::COLORREF key);

    void ResetColorMatrix();
    void SetGrayscale(bool bGray);
    // 0 opaque, 100 invisible.
    void SetTransparency(int iPercent);
    void SetBrightness(int iPercent);
    const TColorMatrix& GetColorMatrix() const { return m_matrix; }
    void SetBackgroundColor(Platform::COLORREF colour) { m_background = colour; }

    void Draw(Platform::CDC* pDC);
    void DrawAt(Platform::CDC* pDC, int x, int y);
    void DrawAtPoint(Platform::CDC* pDC, Platform::POINT point);
    void DrawStretched(Platform::CDC* pDC, int x, int y, int iWidth, int iHeight);
    void DrawStretched(Platform::CDC* pDC, const Platform::RECT& rect);
    void DrawInRect(Platform::CDC* pDC, int x, int y, int iWidth, int iHeight, Platform::UINT uiFlags);
    // With GDIIMAGE_MEASURE *pRect becomes the rectangle used; flags 0x400
    // become 0x40C in *pFlags. A null pFlags draws with the default.
    void DrawInRect(Platform::CDC* pDC, Platform::RECT* pRect, Platform::UINT* pFlags);
    // Into a new bitmap that covers the target's right and bottom edges,
    // filled with the background colour first; a bitmap *phBitmap held is
    // deleted first, also without a picture.
    void RenderToBitmap(Platform::HBITMAP* phBitmap);
    void RenderToBitmap(Platform::HBITMAP* phBitmap, int x, int y, int iWidth, int iHeight,
        Platform::UINT uiFlags = GDIIMAGE_DEFAULT);
    void RenderToBitmap(Platform::HBITMAP* phBitmap, Platform::RECT* pRect, Platform::UINT* pFlags);

    // More than one frame.
    bool IsAnimated() const;
    // Shows the first frame at (x, y) of the window and moves on after
    // each frame's delay, invalidating that area; the window draws the
    // active frame. Nothing for a still picture.
    void StartAnimation(Platform::CWnd* pWnd, int x, int y);
    void SetPaused(bool bPaused);
    bool IsPaused() const { return m_bPaused; }
    int GetActiveFrame() const { return m_iFrame; }

private:
    friend class CGdiImageAnimation;
    struct TPicture;

    // Takes a decoded picture (nullptr: a failed load) and reads its frames.
    bool Take(std::shared_ptr<const TPicture> pPicture);
    void DrawCore(Platform::CDC* pDC, Platform::HBITMAP* phBitmap, int x, int y, int iWidth, int iHeight,
        Platform::RECT* pOut, Platform::UINT& uiFlags);
    // The active frame through the colour matrix, as a new bitmap.
    Platform::HBITMAP FrameBitmap() const;
    // The same, kept by the image until the picture, frame or matrix
    // changes: a repaint draws it without converting the picture again.
    Platform::HBITMAP CachedFrameBitmap() const;
    const std::vector<uint8_t>& Frame() const;
    // The picture drawn over a transparent w x h bitmap from the source
    // rectangle; false without a picture.
    bool Redraw(const Platform::RECT& from, int iWidth, int iHeight);
    void NextFrame();
    void StopAnimation();

    Platform::UINT m_uiResourceId = 0;
    std::string m_sResourceType;
    TColorMatrix m_matrix;
    Platform::COLORREF m_background = 0xFFFFFF;
    std::shared_ptr<const TPicture> m_pPicture;
    int m_iFrame = 0;
    bool m_bPaused = false;
    Platform::HWND m_hAnimationWnd = Platform::kNoWindow;
    Platform::POINT m_animationAt;
    std::unique_ptr<CGdiImageAnimation> m_pAnimation;

    struct TFrameCache
    {
        TFrameCache() = default;
        // A copy converts anew.
        TFrameCache(const TFrameCache&) { }
        TFrameCache& operator=(const TFrameCache&) = delete;
        // Names the picture without keeping it alive (the share count).
        std::weak_ptr<const TPicture> pPicture;
        size_t uiFrame = 0;
        TColorMatrix matrix {};
        Platform::CBitmap bitmap;
    };
    mutable TFrameCache m_frameCache;
};

// A sheet of equal cells (the flag sheet, indexed by letters).
class CGdiImageGrid
{
public:
    // False when the sheet holds no picture.
    bool Init(const CGdiImage& sheet, int iCellWidth, int iCellHeight, Platform::POINT origin = {});
    // The cell's picture; false for a cell reaching past the sheet's right
    // or bottom edge.
    bool GetCell(int iColumn, int iRow, CGdiImage& cell) const;

private:
    CGdiImage m_sheet;
    Platform::POINT m_origin;
    int m_iCellWidth = 0;
    int m_iCellHeight = 0;
};

} // namespace Zeq::Ng
