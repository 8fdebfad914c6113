/*
 * Holds a decoded picture of one or more BGRA frames and draws, scales, crops, recolours and
 * animates it. The loaders end in Take, which sets a shared picture that is not changed
 * afterwards; edits build a new one, so copies sharing the old one keep their pixels. Drawing goes
 * through DrawCore, which turns the flags into source and target rectangles and copies the current
 * frame to a DC or a new bitmap. The colour matrix acts only on drawing, and its last result is
 * cached. An animation is a hidden window whose timer calls NextFrame.
 */
#include "ui/controls/GdiImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/ui/ImageCodec.h"
#include "ui/skin/base/BitmapFunctions.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

// Images that were copied from each other share one of these through a pointer to const, so an
// edit must replace the picture and not write into it.
struct CGdiImage::TPicture
{
    int iWidth = 0;
    int iHeight = 0;
    std::vector<std::vector<uint8_t>> frames; // BGRA, straight alpha
    // One entry a frame, in hundredths of a second. Only LoadFromMemory fills it from a source;
    // single pictures leave it empty, which works because it is read only while an animation runs.
    std::vector<uint32_t> delaysCs;
};

namespace {

int g_iLiveCount = 0;

// The index in this table is the format number that GetEncoderClsid returns and Save takes, so
// reordering it changes what a number kept by a caller means.
constexpr std::string_view kEncoders[] = {"image/bmp", "image/gif", "image/jpeg", "image/png", "image/tiff"};

// Rows are the inputs red, green, blue, alpha and a constant 1, columns the outputs. Ones on the
// diagonal leave a pixel as it is.
CGdiImage::TColorMatrix Identity()
{
    CGdiImage::TColorMatrix matrix {};
    for (size_t i = 0; i < 5; ++i)
        matrix[i][i] = 1.0f;
    return matrix;
}

uint8_t Channel(float fValue)
{
    // The clamp is needed because brightness can leave the range: white plus 50 percent is 1.5, or
    // 383 after rounding, which would wrap in a byte.
    return static_cast<uint8_t>(std::clamp(std::lround(fValue * 255.0f), 0L, 255L));
}

// The row vector (red, green, blue, alpha, 1) times the matrix, per pixel.
std::vector<uint8_t> Transformed(const std::vector<uint8_t>& bgra, const CGdiImage::TColorMatrix& m)
{
    std::vector<uint8_t> out(bgra.size());
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        // The bytes lie as blue, green, red, alpha while the matrix counts red first, so indexes 0
        // and 2 swap here and swap back when the result is stored.
        const float in[4] = {bgra[i + 2] / 255.0f, bgra[i + 1] / 255.0f, bgra[i] / 255.0f, bgra[i + 3] / 255.0f};
        float result[4];
        // The fifth input is the constant 1, so row 4 is added as it stands: 0.2 there adds 51 of
        // 255.
        for (size_t c = 0; c < 4; ++c)
            result[c] = in[0] * m[0][c] + in[1] * m[1][c] + in[2] * m[2][c] + in[3] * m[3][c] + m[4][c];
        out[i] = Channel(result[2]);
        out[i + 1] = Channel(result[1]);
        out[i + 2] = Channel(result[0]);
        out[i + 3] = Channel(result[3]);
    }
    return out;
}

// Bitmaps as CBitmap objects for a memory DC.
struct TMemoryBitmap
{
    CDC dc;
    CBitmap bitmap;
    CBitmap* pOld = nullptr;
    // A borrowed bitmap stays with its owner.
    bool bBorrowed = false;
    explicit TMemoryBitmap(HBITMAP hBitmap, bool bBorrow = false)
        : bBorrowed(bBorrow)
    {
        bitmap.Attach(hBitmap);
        if (dc.CreateCompatibleDC(nullptr))
            pOld = dc.SelectObject(&bitmap);
    }
    ~TMemoryBitmap()
    {
        // A bitmap should not be deleted while a DC has it selected, so the old one goes back
        // first. Code that takes the bitmap out earlier sets pOld to null to skip this.
        if (pOld != nullptr)
            dc.SelectObject(pOld);
        if (bBorrowed)
            bitmap.Detach();
    }
};

HBITMAP FilledBitmap(int iWidth, int iHeight, uint32_t uiBgra)
{
    // Each word reads 0xAARRGGBB, which lies in memory as blue, green, red, alpha on a
    // little-endian machine.
    std::vector<uint32_t> pixels(static_cast<size_t>(iWidth) * static_cast<size_t>(iHeight), uiBgra);
    return CreateBitmapFromBgra(iWidth, iHeight, pixels.data());
}

} // namespace

// The animation's clock: a hidden window whose timer moves the frames.
class CGdiImageAnimation : public CWnd
{
public:
    explicit CGdiImageAnimation(CGdiImage& image)
        : m_image(image)
    {
    }

protected:
    void OnTimer(UINT_PTR) { m_image.NextFrame(); }
    DECLARE_MESSAGE_MAP()

private:
    CGdiImage& m_image;
};

BEGIN_MESSAGE_MAP(CGdiImageAnimation, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

constexpr UINT_PTR kFrameTimer = 1;

// A frame without a delay would make the timer spin; it shows for 10 ms.
uint32_t DelayMs(uint32_t uiDelayCs)
{
    return std::max<uint32_t>(uiDelayCs, 1) * 10;
}

} // namespace

CGdiImage::CGdiImage()
    : m_matrix(Identity())
{
    ++g_iLiveCount;
}

CGdiImage::CGdiImage(const CGdiImage& other)
    : CGdiImage()
{
    // Only the picture comes across. The colour matrix stays at identity, the resource id at 0,
    // and no animation runs, even if the other image has them.
    Copy(other);
}

CGdiImage::CGdiImage(HBITMAP hBitmap)
    : CGdiImage()
{
    LoadFromBitmap(hBitmap);
}

CGdiImage& CGdiImage::operator=(const CGdiImage& other)
{
    if (this != &other)
        Copy(other);
    return *this;
}

CGdiImage::~CGdiImage()
{
    // The animation window holds a reference to this image, so it has to be gone before the
    // members are.
    Release();
    --g_iLiveCount;
}

int CGdiImage::GetLiveCount()
{
    return g_iLiveCount;
}

// Also resets the colour matrix, so grayscale, transparency and brightness must be set again after
// each load or copy. The background colour is kept.
void CGdiImage::Release()
{
    m_frameCache.bitmap.DeleteObject();
    m_uiResourceId = 0;
    m_sResourceType.clear();
    StopAnimation();
    m_matrix = Identity();
    m_pPicture.reset();
    m_iFrame = 0;
}

// A null picture empties the image and gives false. A running animation must be stopped before
// this is called, since the new picture may have fewer frames and no delays.
bool CGdiImage::Take(std::shared_ptr<const TPicture> pPicture)
{
    m_pPicture = std::move(pPicture);
    m_iFrame = 0;
    return m_pPicture != nullptr;
}

bool CGdiImage::LoadFromResource(UINT uiId, std::string_view sType)
{
    // False here means that nothing new was loaded: the resource is already held, and its picture,
    // matrix and animation go on untouched.
    if (m_pPicture != nullptr && uiId == m_uiResourceId && sType == m_sResourceType)
        return false;
    Release();
    std::vector<uint8_t> bytes;
    TResourceId type;
    type.sName = std::string(sType);
    if (!LoadResourceBytes(static_cast<uint16_t>(uiId), type, bytes) || bytes.empty()
        || !LoadFromMemory(bytes.data(), bytes.size()))
        return false;
    // Set only now because LoadFromMemory calls Release, which clears both. Set earlier, they
    // would be lost and the check at the top could not match.
    m_uiResourceId = uiId;
    m_sResourceType = std::string(sType);
    return true;
}

bool CGdiImage::LoadFromFile(const std::string& sPath, bool)
{
    // Released before reading, so a file that cannot be read or decoded leaves the image empty and
    // not with its former picture.
    Release();
    std::vector<uint8_t> bytes;
    return LoadFileBytes(sPath, bytes) && LoadFromMemory(bytes.data(), bytes.size());
}

bool CGdiImage::LoadFromMemory(const void* pBytes, size_t uiSize)
{
    Release();
    TDecodedFrames decoded;
    if (!DecodeImageFrames(pBytes, uiSize, decoded))
        return false;
    auto pPicture = std::make_shared<TPicture>();
    pPicture->iWidth = decoded.iWidth;
    pPicture->iHeight = decoded.iHeight;
    pPicture->frames = std::move(decoded.frames);
    pPicture->delaysCs = std::move(decoded.delaysCs);
    return Take(std::move(pPicture));
}

bool CGdiImage::LoadFromFileAtLeast(const std::string& sPath, int iMinSide)
{
    Release();
    std::vector<uint8_t> bytes;
    TDecodedImage decoded;
    if (!LoadFileBytes(sPath, bytes) || !DecodeImageAtLeast(bytes.data(), bytes.size(), iMinSide, decoded))
        return false;
    auto pPicture = std::make_shared<TPicture>();
    pPicture->iWidth = decoded.iWidth;
    pPicture->iHeight = decoded.iHeight;
    // One frame and no delays, so an image loaded this way does not animate.
    pPicture->frames.push_back(std::move(decoded.bgra));
    return Take(std::move(pPicture));
}

// The pixels are read out and the handle is neither kept nor deleted, so it stays the caller's.
bool CGdiImage::LoadFromBitmap(HBITMAP hBitmap)
{
    Release();
    auto pPicture = std::make_shared<TPicture>();
    std::vector<uint8_t> bgra;
    if (!GetBitmapBgra(hBitmap, &pPicture->iWidth, &pPicture->iHeight, bgra))
        return false;
    pPicture->frames.push_back(std::move(bgra));
    return Take(std::move(pPicture));
}

bool CGdiImage::Copy(const CGdiImage& other)
{
    // Without this, Release would drop the picture before it could be taken.
    if (&other == this)
        return IsAnimated();
    Release();
    // Copies the pointer and no pixels, and starts at frame 0. The result tells whether the
    // picture is animated, not whether there was one to copy.
    Take(other.m_pPicture);
    return IsAnimated();
}

UINT CGdiImage::GetWidth() const
{
    return m_pPicture != nullptr ? static_cast<UINT>(m_pPicture->iWidth) : 0;
}

UINT CGdiImage::GetHeight() const
{
    return m_pPicture != nullptr ? static_cast<UINT>(m_pPicture->iHeight) : 0;
}

const std::vector<uint8_t>& CGdiImage::Frame() const
{
    // Needs a loaded picture with at least one frame. The reference lasts only as long as that
    // picture, so it must not be held across a load or an edit.
    return m_pPicture->frames[static_cast<size_t>(m_iFrame) % m_pPicture->frames.size()];
}

int CGdiImage::GetEncoderClsid(std::string_view sMimeType)
{
    for (size_t i = 0; i < std::size(kEncoders); ++i) {
        // GIF has no writer here.
        if (kEncoders[i] == sMimeType && kEncoders[i] != "image/gif")
            return static_cast<int>(i);
    }
    return -1;
}

bool CGdiImage::Save(const std::string& sPath, int iFormat) const
{
    if (m_pPicture == nullptr || iFormat < 0 || iFormat >= static_cast<int>(std::size(kEncoders)))
        return false;
    const std::string_view sMime = kEncoders[static_cast<size_t>(iFormat)];
    // Index 1, GIF, passes the range check above and is turned down here.
    if (GetEncoderClsid(sMime) < 0)
        return false;
    TDecodedImage image;
    image.iWidth = m_pPicture->iWidth;
    image.iHeight = m_pPicture->iHeight;
    // Saves the current frame only, with its stored colours; the colour matrix is not applied.
    image.bgra = Frame();
    return EncodeImageFile(sPath, sMime, image);
}

HBITMAP CGdiImage::GetHBITMAP() const
{
    if (m_pPicture == nullptr)
        return nullptr;
    std::vector<uint8_t> bgra = Frame();
    // Puts the picture on black: each colour is scaled by its alpha and the pixel is then made
    // opaque. A value of 200 at alpha 128 becomes 200 * 128 / 255 = 100.
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const uint32_t uiAlpha = bgra[i + 3];
        for (size_t c = 0; c < 3; ++c)
            bgra[i + c] = static_cast<uint8_t>(bgra[i + c] * uiAlpha / 255);
        bgra[i + 3] = 255;
    }
    return CreateBitmapFromBgra(m_pPicture->iWidth, m_pPicture->iHeight, bgra.data());
}

HICON CGdiImage::GetHICON() const
{
    if (m_pPicture == nullptr)
        return nullptr;
    return CreateIconFromBgra(m_pPicture->iWidth, m_pPicture->iHeight, Frame().data(), POINT {}, false);
}

// Makes the given part of the current frame, at the new size, the whole picture. An animated image
// becomes a still one. The colour matrix is not worked into the pixels and still applies when the
// result is drawn.
bool CGdiImage::Redraw(const RECT& from, int iWidth, int iHeight)
{
    if (m_pPicture == nullptr || iWidth <= 0 || iHeight <= 0)
        return false;
    // Unscaled, only the part taken is copied out of the picture: each cell
    // of a sheet (a flag of the country lists) would otherwise copy it whole.
    RECT part = from;
    HBITMAP hSource = nullptr;
    // The row copy needs the part to lie wholly inside the picture. A part that sticks out goes
    // through the full bitmap below.
    if (iWidth == from.Width() && iHeight == from.Height() && from.left >= 0 && from.top >= 0
        && from.right <= m_pPicture->iWidth && from.bottom <= m_pPicture->iHeight) {
        const std::vector<uint8_t>& frame = Frame();
        const size_t uiImageRow = static_cast<size_t>(m_pPicture->iWidth) * 4;
        const size_t uiRow = static_cast<size_t>(iWidth) * 4;
        std::vector<uint8_t> bgra(uiRow * static_cast<size_t>(iHeight));
        for (int y = 0; y < iHeight; ++y) {
            // For a picture 100 wide and a part at left 16, top 2, row y = 1 starts at byte 400 *
            // 3 + 64 = 1264.
            const size_t uiAt = uiImageRow * static_cast<size_t>(from.top + y) + static_cast<size_t>(from.left) * 4;
            std::memcpy(bgra.data() + uiRow * static_cast<size_t>(y), frame.data() + uiAt, uiRow);
        }
        hSource = CreateBitmapFromBgra(iWidth, iHeight, bgra.data());
        // The small bitmap begins at the part's own corner, so the source rectangle moves to 0, 0.
        part = RECT {0, 0, iWidth, iHeight};
    } else
        hSource = CreateBitmapFromBgra(m_pPicture->iWidth, m_pPicture->iHeight, Frame().data());
    TMemoryBitmap source(hSource);
    // Starts fully transparent, so what the source does not cover stays clear.
    TMemoryBitmap target(FilledBitmap(iWidth, iHeight, 0));
    target.dc.AlphaBlend(
        0, 0, iWidth, iHeight, &source.dc, part.left, part.top, part.Width(), part.Height(), BLENDFUNCTION {});
    // The bitmap leaves the DC before its pixels are read, and the cleared pOld keeps the
    // destructor from doing it again.
    target.dc.SelectObject(target.pOld);
    target.pOld = nullptr;
    auto pPicture = std::make_shared<TPicture>();
    std::vector<uint8_t> bgra;
    if (!GetBitmapBgra(target.bitmap.m_hObject, &pPicture->iWidth, &pPicture->iHeight, bgra))
        return false;
    pPicture->frames.push_back(std::move(bgra));
    // Only after the pixels are there, so a failure above leaves the old picture running. It must
    // come before Take, as the new picture has no delays for a timer to read.
    StopAnimation();
    return Take(std::move(pPicture));
}

bool CGdiImage::CropSquareAndScale(int iWidth, int iHeight)
{
    if (m_pPicture == nullptr)
        return false;
    const int iImageWidth = m_pPicture->iWidth;
    const int iImageHeight = m_pPicture->iHeight;
    // The square takes the shorter side and sits in the middle of the longer one: 300 by 200 gives
    // side 200 and x = 50, so columns 50 to 250 are kept.
    int iSide = iImageWidth;
    int x = 0;
    int y = 0;
    if (iImageWidth < iImageHeight)
        y = (iImageHeight - iImageWidth) / 2;
    else if (iImageHeight < iImageWidth) {
        iSide = iImageHeight;
        x = (iImageWidth - iImageHeight) / 2;
    }
    return Redraw(RECT {x, y, x + iSide, y + iSide}, iWidth, iHeight);
}

bool CGdiImage::Scale(int iWidth, int iHeight)
{
    if (m_pPicture == nullptr)
        return false;
    return Redraw(RECT {0, 0, m_pPicture->iWidth, m_pPicture->iHeight}, iWidth, iHeight);
}

bool CGdiImage::Crop(const RECT& rect)
{
    // Equal sizes mean no scaling, so a rectangle inside the picture takes the row copy in Redraw.
    // An empty or reversed one is refused there.
    return Redraw(rect, rect.Width(), rect.Height());
}

bool CGdiImage::MakeColorTransparent(COLORREF key)
{
    if (m_pPicture == nullptr)
        return false;
    // A full copy, since other images may share the old picture. It keeps the frame count and
    // delays, so a running animation can go on.
    auto pPicture = std::make_shared<TPicture>(*m_pPicture);
    for (std::vector<uint8_t>& frame : pPicture->frames) {
        for (size_t i = 0; i + 3 < frame.size(); i += 4) {
            // The colour must match exactly, whatever the pixel's alpha; a shade one off stays
            // visible.
            if (frame[i] == GetBValue(key) && frame[i + 1] == GetGValue(key) && frame[i + 2] == GetRValue(key))
                frame[i] = frame[i + 1] = frame[i + 2] = frame[i + 3] = 0;
        }
    }
    // The new pointer also outdates the cached bitmap, which is tied to the picture it was made
    // from.
    m_pPicture = std::move(pPicture);
    return true;
}

void CGdiImage::ResetColorMatrix()
{
    m_matrix = Identity();
}

void CGdiImage::SetGrayscale(bool bGray)
{
    // The weights add up to 1, so white stays white. Pure green becomes 0.59 * 255, or 150, in all
    // three channels.
    static constexpr float kWeights[3] = {0.3f, 0.59f, 0.11f};
    for (size_t row = 0; row < 3; ++row) {
        // All three output columns get the same weights, which is what makes the result gray.
        // Switching off writes the identity back to this block only, so transparency and
        // brightness survive.
        for (size_t column = 0; column < 3; ++column)
            m_matrix[row][column] = bGray ? kWeights[row] : (row == column ? 1.0f : 0.0f);
    }
}

void CGdiImage::SetTransparency(int iPercent)
{
    // Scales the alpha a pixel already has: 25 percent turns 200 into 150, and 100 percent hides
    // the picture.
    m_matrix[3][3] = 1.0f - static_cast<float>(iPercent) / 100.0f;
}

void CGdiImage::SetBrightness(int iPercent)
{
    // Row 4 is an offset, so this shifts the colours and leaves alpha alone. A negative percentage
    // darkens, and a second call replaces the first.
    for (size_t column = 0; column < 3; ++column)
        m_matrix[4][column] = static_cast<float>(iPercent) / 100.0f;
}

HBITMAP CGdiImage::FrameBitmap() const
{
    // Exact comparison works because switching an effect off or setting it to 0 writes exact zeros
    // and ones. It saves the pass over each pixel.
    if (m_matrix == Identity())
        return CreateBitmapFromBgra(m_pPicture->iWidth, m_pPicture->iHeight, Frame().data());
    const std::vector<uint8_t> bgra = Transformed(Frame(), m_matrix);
    return CreateBitmapFromBgra(m_pPicture->iWidth, m_pPicture->iHeight, bgra.data());
}

HBITMAP CGdiImage::CachedFrameBitmap() const
{
    TFrameCache& cache = m_frameCache;
    const size_t uiFrame = static_cast<size_t>(m_iFrame) % m_pPicture->frames.size();
    // The cache holds only a weak pointer, so it does not keep a replaced picture alive. Neither
    // owner sorting before the other means both refer to the same picture, a test that a new
    // picture cannot pass by chance of address.
    const bool bSamePicture = !cache.pPicture.expired() && !cache.pPicture.owner_before(m_pPicture)
        && !m_pPicture.owner_before(cache.pPicture);
    if (cache.bitmap.m_hObject == nullptr || !bSamePicture || cache.uiFrame != uiFrame || cache.matrix != m_matrix) {
        cache.bitmap.DeleteObject();
        cache.bitmap.Attach(FrameBitmap());
        cache.pPicture = m_pPicture;
        cache.uiFrame = uiFrame;
        cache.matrix = m_matrix;
    }
    // The cache keeps ownership: callers must not delete this handle, and it holds only until the
    // next rebuild or Release.
    return cache.bitmap.m_hObject;
}

// The target is pDC, or a new bitmap when phBitmap is given. A width or height of 0 or less means
// the picture's own. uiFlags is changed for the caller: 0 comes back as the default flags.
void CGdiImage::DrawCore(
    CDC* pDC, HBITMAP* phBitmap, int x, int y, int iWidth, int iHeight, RECT* pOut, UINT& uiFlags)
{
    // The variable must hold null or a bitmap the caller gives up, as it is deleted here. It stays
    // null when no picture is loaded or the call only measures.
    if (phBitmap != nullptr && *phBitmap != nullptr) {
        DeleteObject(*phBitmap);
        *phBitmap = nullptr;
    }
    if (m_pPicture == nullptr)
        return;
    const int iImageWidth = m_pPicture->iWidth;
    const int iImageHeight = m_pPicture->iHeight;
    RECT dest {x, y, x + (iWidth > 0 ? iWidth : iImageWidth), y + (iHeight > 0 ? iHeight : iImageHeight)};
    const RECT bounds = dest;
    RECT source {0, 0, iImageWidth, iImageHeight};
    if (uiFlags == 0)
        uiFlags = GDIIMAGE_DEFAULT;
    // This flag chooses how to copy and not where, so placement comes from the default flags.
    if (uiFlags == GDIIMAGE_GDIBLT)
        uiFlags = GDIIMAGE_GDIBLT | GDIIMAGE_DEFAULT;

    if ((uiFlags & GDIIMAGE_KEEPASPECT) != 0) {
        const double dAspect = static_cast<double>(source.Width()) / source.Height();
        const double dScaleX = static_cast<double>(dest.Width()) / source.Width();
        const double dScaleY = static_cast<double>(dest.Height()) / source.Height();
        // The axis with the smaller scale fills the target and the other follows from the aspect.
        // A 200 by 100 picture in a 100 by 100 target gets height 100 / 2 = 50.
        if (dScaleY > dScaleX)
            dest.bottom = dest.top + static_cast<int>(dest.Width() / dAspect);
        else
            dest.right = dest.left + static_cast<int>(dest.Height() * dAspect);
        // Moves the fitted rectangle within the requested one; centring wins when both flags are
        // set. In the example above, vertical centring moves it down by 50 - 25 = 25.
        const int iDx = (uiFlags & GDIIMAGE_HCENTER) != 0 ? (bounds.left + bounds.right) / 2 - (dest.left + dest.right) / 2
            : (uiFlags & GDIIMAGE_RIGHT) != 0             ? bounds.right - dest.right
                                                          : 0;
        const int iDy = (uiFlags & GDIIMAGE_VCENTER) != 0 ? (bounds.top + bounds.bottom) / 2 - (dest.top + dest.bottom) / 2
            : (uiFlags & GDIIMAGE_BOTTOM) != 0            ? bounds.bottom - dest.bottom
                                                          : 0;
        dest = {dest.left + iDx, dest.top + iDy, dest.right + iDx, dest.bottom + iDy};
    } else {
        // One axis: the target's near and far edge, the source's likewise.
        auto place = [](int32_t& d0, int32_t& d1, int32_t& s0, int32_t& s1, bool bCentre, bool bFar) {
            // This axis is not scaled, so the longer side is cut to the shorter. Centred in a
            // target 0 to 100, a source of 40 lands on 30 to 70, while one of 140 shows its part
            // from 20 to 120.
            const int iD = d1 - d0;
            const int iS = s1 - s0;
            if (bCentre) {
                if (iD > iS) {
                    d0 = (d0 + d1) / 2 - iS / 2;
                    d1 = d0 + iS;
                } else {
                    s0 += (iS - iD) / 2;
                    s1 = s0 + iD;
                }
            } else if (bFar) {
                // The far edges stay put: a source of 40 lands on 60 to 100, and one of 140 loses
                // its first 40.
                if (iD > iS)
                    d0 = d1 - iS;
                else if (iS > iD)
                    s0 += iS - iD;
            } else if (iD > iS) {
                d1 = d0 + iS;
            } else {
                s1 = s0 + iD;
            }
        };
        if ((uiFlags & GDIIMAGE_HSTRETCH) == 0)
            place(dest.left, dest.right, source.left, source.right, (uiFlags & GDIIMAGE_HCENTER) != 0,
                (uiFlags & GDIIMAGE_RIGHT) != 0);
        if ((uiFlags & GDIIMAGE_VSTRETCH) == 0)
            place(dest.top, dest.bottom, source.top, source.bottom, (uiFlags & GDIIMAGE_VCENTER) != 0,
                (uiFlags & GDIIMAGE_BOTTOM) != 0);
    }
    // Handed out before the measuring exit, so measuring needs no DC.
    if (pOut != nullptr)
        *pOut = dest;
    if ((uiFlags & GDIIMAGE_MEASURE) != 0)
        return;

    std::unique_ptr<TMemoryBitmap> pTarget;
    CDC* pDraw = pDC;
    if (phBitmap != nullptr) {
        // The colour is taken apart and packed again because a COLORREF has red in its lowest byte
        // and the bitmap word has blue there. The top byte makes it opaque.
        const uint32_t uiBackground = 0xFF000000u | (static_cast<uint32_t>(GetRValue(m_background)) << 16)
            | (static_cast<uint32_t>(GetGValue(m_background)) << 8) | GetBValue(m_background);
        // The bitmap reaches from 0, 0 to the far corner of the request, so an offset becomes
        // background margin: x = 10 and width 50 give 60 columns.
        pTarget = std::make_unique<TMemoryBitmap>(
            FilledBitmap(std::max(1, bounds.right), std::max(1, bounds.bottom), uiBackground));
        pDraw = &pTarget->dc;
    }
    if (pDraw == nullptr)
        return;
    if ((uiFlags & GDIIMAGE_GDIBLT) != 0) {
        // The natural size through a bitmap, then a plain stretched copy.
        HBITMAP hNatural = nullptr;
        // The nested call draws on the background colour and takes the blending branch, so it goes
        // one level deep. Its result is opaque, and the plain copy then overwrites the target.
        UINT uiNatural = GDIIMAGE_DEFAULT;
        DrawCore(nullptr, &hNatural, 0, 0, iImageWidth, iImageHeight, nullptr, uiNatural);
        TMemoryBitmap natural(hNatural);
        pDraw->StretchBlt(dest.left, dest.top, dest.Width(), dest.Height(), &natural.dc, 0, 0, source.Width(),
            source.Height(), SRCCOPY);
    } else {
        // Borrowed, because the handle belongs to the frame cache and is used again by the next
        // draw.
        TMemoryBitmap frame(CachedFrameBitmap(), true);
        pDraw->AlphaBlend(dest.left, dest.top, dest.Width(), dest.Height(), &frame.dc, source.left, source.top,
            source.Width(), source.Height(), BLENDFUNCTION {});
    }
    if (pTarget != nullptr) {
        // Taken out of the DC before it is handed over; Detach then makes the caller its owner.
        pTarget->dc.SelectObject(pTarget->pOld);
        pTarget->pOld = nullptr;
        *phBitmap = pTarget->bitmap.Detach();
    }
}

void CGdiImage::Draw(CDC* pDC)
{
    UINT uiFlags = GDIIMAGE_DEFAULT;
    DrawCore(pDC, nullptr, 0, 0, 0, 0, nullptr, uiFlags);
}

void CGdiImage::DrawAt(CDC* pDC, int x, int y)
{
    UINT uiFlags = GDIIMAGE_DEFAULT;
    DrawCore(pDC, nullptr, x, y, 0, 0, nullptr, uiFlags);
}

void CGdiImage::DrawAtPoint(CDC* pDC, POINT point)
{
    DrawAt(pDC, point.x, point.y);
}

void CGdiImage::DrawStretched(CDC* pDC, int x, int y, int iWidth, int iHeight)
{
    UINT uiFlags = GDIIMAGE_DEFAULT;
    DrawCore(pDC, nullptr, x, y, iWidth, iHeight, nullptr, uiFlags);
}

void CGdiImage::DrawStretched(CDC* pDC, const RECT& rect)
{
    DrawStretched(pDC, rect.left, rect.top, rect.Width(), rect.Height());
}

void CGdiImage::DrawInRect(CDC* pDC, int x, int y, int iWidth, int iHeight, UINT uiFlags)
{
    DrawCore(pDC, nullptr, x, y, iWidth, iHeight, nullptr, uiFlags);
}

void CGdiImage::DrawInRect(CDC* pDC, RECT* pRect, UINT* pFlags)
{
    // With the measure flag, pRect receives the place the picture would take and nothing is drawn;
    // otherwise it stays as it was. Flags of 0 come back as the default ones.
    UINT uiDefault = GDIIMAGE_DEFAULT;
    UINT& uiFlags = pFlags != nullptr ? *pFlags : uiDefault;
    const RECT rect = *pRect;
    DrawCore(pDC, nullptr, rect.left, rect.top, rect.Width(), rect.Height(),
        (uiFlags & GDIIMAGE_MEASURE) != 0 ? pRect : nullptr, uiFlags);
}

void CGdiImage::RenderToBitmap(HBITMAP* phBitmap)
{
    UINT uiFlags = GDIIMAGE_DEFAULT;
    // With no size given, the new bitmap has the picture's natural size.
    DrawCore(nullptr, phBitmap, 0, 0, 0, 0, nullptr, uiFlags);
}

void CGdiImage::RenderToBitmap(HBITMAP* phBitmap, int x, int y, int iWidth, int iHeight, UINT uiFlags)
{
    DrawCore(nullptr, phBitmap, x, y, iWidth, iHeight, nullptr, uiFlags);
}

// Measuring fills pRect but makes no bitmap, and one already in phBitmap is deleted all the same.
void CGdiImage::RenderToBitmap(HBITMAP* phBitmap, RECT* pRect, UINT* pFlags)
{
    UINT uiDefault = GDIIMAGE_DEFAULT;
    UINT& uiFlags = pFlags != nullptr ? *pFlags : uiDefault;
    const RECT rect = *pRect;
    DrawCore(nullptr, phBitmap, rect.left, rect.top, rect.Width(), rect.Height(),
        (uiFlags & GDIIMAGE_MEASURE) != 0 ? pRect : nullptr, uiFlags);
}

bool CGdiImage::IsAnimated() const
{
    return m_pPicture != nullptr && m_pPicture->frames.size() > 1;
}

void CGdiImage::StartAnimation(CWnd* pWnd, int x, int y)
{
    // Updated even when the animation already runs, so a second call moves the repainted area
    // without restarting the frames.
    m_hAnimationWnd = pWnd != nullptr ? pWnd->GetSafeHwnd() : kNoWindow;
    m_animationAt = {x, y};
    if (!IsAnimated() || m_pAnimation != nullptr)
        return;
    m_pAnimation = std::make_unique<CGdiImageAnimation>(*this);
    if (!m_pAnimation->CreateEx(0, "ZdImageAnimation", "", 0, RECT {}, nullptr, 0)) {
        m_pAnimation.reset();
        return;
    }
    m_iFrame = 0;
    // A paused image gets its window but no timer; SetPaused(false) starts it later.
    if (!m_bPaused)
        m_pAnimation->SetTimer(kFrameTimer, DelayMs(m_pPicture->delaysCs[0]));
}

void CGdiImage::NextFrame()
{
    if (m_pAnimation == nullptr || m_pPicture == nullptr)
        return;
    m_iFrame = (m_iFrame + 1) % static_cast<int>(m_pPicture->frames.size());
    if (CWnd* pWnd = CWnd::FromHandle(m_hAnimationWnd)) {
        // Covers the picture's natural size at the given point, so the window should draw it there
        // unscaled. Only a repaint is asked for; the window's own painting brings up the new
        // frame.
        const RECT area {m_animationAt.x, m_animationAt.y, m_animationAt.x + m_pPicture->iWidth,
            m_animationAt.y + m_pPicture->iHeight};
        pWnd->InvalidateRect(&area, false);
    }
    // Setting the same timer id again replaces its interval, which gives each frame its own delay.
    m_pAnimation->SetTimer(kFrameTimer, DelayMs(m_pPicture->delaysCs[static_cast<size_t>(m_iFrame)]));
}

void CGdiImage::SetPaused(bool bPaused)
{
    if (!IsAnimated())
        return;
    // Acts only on a real change, so repeated calls do not restart a frame's delay. On resuming,
    // the current frame gets its full delay again.
    if (m_pAnimation != nullptr && bPaused && !m_bPaused)
        m_pAnimation->KillTimer(kFrameTimer);
    else if (m_pAnimation != nullptr && !bPaused && m_bPaused)
        m_pAnimation->SetTimer(kFrameTimer, DelayMs(m_pPicture->delaysCs[static_cast<size_t>(m_iFrame)]));
    // Kept even when no animation runs, so an animated image can be paused before StartAnimation.
    m_bPaused = bPaused;
}

void CGdiImage::StopAnimation()
{
    if (m_pAnimation == nullptr)
        return;
    m_bPaused = false;
    m_pAnimation->DestroyWindow();
    m_pAnimation.reset();
}

bool CGdiImageGrid::Init(const CGdiImage& sheet, int iCellWidth, int iCellHeight, POINT origin)
{
    if (!sheet.IsLoaded())
        return false;
    // Shares the sheet's picture, so later edits to the caller's image do not reach the grid.
    m_sheet.Copy(sheet);
    m_origin = origin;
    m_iCellWidth = iCellWidth;
    m_iCellHeight = iCellHeight;
    return true;
}

bool CGdiImageGrid::GetCell(int iColumn, int iRow, CGdiImage& cell) const
{
    // With cells of 16 by 11 and origin 1, 1, column 2 of row 0 covers x 33 to 49 and y 1 to 12.
    const RECT rect {iColumn * m_iCellWidth + m_origin.x, iRow * m_iCellHeight + m_origin.y,
        (iColumn + 1) * m_iCellWidth + m_origin.x, (iRow + 1) * m_iCellHeight + m_origin.y};
    // A cell that the sheet's right or bottom edge would cut is refused, and the caller's cell is
    // left as it was.
    if (!m_sheet.IsLoaded() || iColumn < 0 || iRow < 0 || rect.right > static_cast<int>(m_sheet.GetWidth())
        || rect.bottom > static_cast<int>(m_sheet.GetHeight()))
        return false;
    // The cell shares the whole sheet for a moment; Crop then gives it a small picture of its own
    // and leaves the sheet unchanged.
    cell.Copy(m_sheet);
    return cell.Crop(rect);
}

} // namespace Zeq::Ng
