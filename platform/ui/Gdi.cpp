/*
 * Keeps pens, brushes, fonts, bitmaps, icons and cursors behind handles, with Qt types holding the
 * contents. A handle is the address of its data object, and one table guarded by a mutex maps it
 * to a shared pointer; creating adds an entry, lookups copy the pointer, and deleting drops the
 * entry. Stock objects are made on first request, marked in the same table and survive deletion.
 * The CGdiObject wrappers own one handle each and delete it at the end of their life unless it is
 * detached. Further functions turn LOGFONT into QFont and convert between images and plain BGRA
 * bytes.
 */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QStyle>

#include "platform/ui/Dc.h"
#include "platform/ui/GdiData.h"

namespace Zeq::Platform {
namespace {

// The shared pointers here keep an object alive while its handle is valid. Handles in stock also
// have an entry in objects; both members are accessed under the mutex.
struct TGdiTable
{
    std::mutex mutex;
    std::unordered_map<HGDIOBJ, std::shared_ptr<TGdiData>> objects;
    std::unordered_set<HGDIOBJ> stock;
};

// Built at the first call, so constructors of globals in other source files can already create
// objects.
TGdiTable& Table()
{
    static TGdiTable table;
    return table;
}

// Makes a fresh object on each call; GetStockObject keeps the first one, so that a number has one
// handle. The three font numbers share the default GUI font's description, and an unknown number
// gives nullptr.
std::shared_ptr<TGdiData> MakeStockObject(int iObject)
{
    auto brush = [](UINT uiStyle, COLORREF colour) {
        auto pData = std::make_shared<TBrushData>();
        pData->uiStyle = uiStyle;
        pData->colour = colour;
        return pData;
    };
    auto pen = [](int iStyle, COLORREF colour) {
        auto pData = std::make_shared<TPenData>();
        pData->iStyle = iStyle;
        pData->colour = colour;
        return pData;
    };
    switch (iObject) {
    case WHITE_BRUSH:
        return brush(BS_SOLID, RGB(255, 255, 255));
    case LTGRAY_BRUSH:
        return brush(BS_SOLID, RGB(192, 192, 192));
    case GRAY_BRUSH:
        return brush(BS_SOLID, RGB(128, 128, 128));
    case DKGRAY_BRUSH:
        return brush(BS_SOLID, RGB(64, 64, 64));
    case BLACK_BRUSH:
        return brush(BS_SOLID, 0);
    case NULL_BRUSH:
        return brush(BS_NULL, 0);
    case WHITE_PEN:
        return pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN:
        return pen(PS_SOLID, 0);
    case NULL_PEN:
        return pen(PS_NULL, 0);
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: {
        auto pData = std::make_shared<TFontData>();
        pData->logFont = DefaultGuiLogFont();
        return pData;
    }
    default:
        return nullptr;
    }
}

// Faces the drawing code asks for, and the DejaVu family that stands in.
struct TFaceMap
{
    const char* pszFace;
    const char* pszFamily;
};
constexpr TFaceMap kFaces[] = {
    {"Courier New", "DejaVu Sans Mono"},
    {"Courier", "DejaVu Sans Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
    {"Consolas", "DejaVu Sans Mono"},
    {"Times New Roman", "DejaVu Serif"},
    {"Times", "DejaVu Serif"},
    {"Georgia", "DejaVu Serif"},
};

// Names of the families added by AddFontMemResource, for FamilyFor to look up.
struct TLoadedFamilies
{
    std::mutex mutex;
    QStringList families;
};

TLoadedFamilies& LoadedFamilies()
{
    static TLoadedFamilies loaded;
    return loaded;
}

// Picks the Qt family for a face, ignoring case. The order decides: kFaces first, then families
// the program loaded, then DejaVu names as given, and DejaVu Sans for the rest. "courier new" thus
// gives DejaVu Sans Mono, and an unknown face gives DejaVu Sans.
QString FamilyFor(const char* pszFace)
{
    // The length is bounded because a face name that fills the array may have no terminator.
    const QString sFace = QString::fromUtf8(pszFace, static_cast<qsizetype>(strnlen(pszFace, LF_FACESIZE)));
    for (const TFaceMap& face : kFaces) {
        if (sFace.compare(QLatin1String(face.pszFace), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(face.pszFamily);
    }
    // A family the program loaded itself (a skin's font) keeps its name.
    {
        const std::lock_guard lock(LoadedFamilies().mutex);
        for (const QString& sFamily : LoadedFamilies().families) {
            if (sFamily.compare(sFace, Qt::CaseInsensitive) == 0)
                return sFamily;
        }
    }
    if (sFace.startsWith(QLatin1String("DejaVu"), Qt::CaseInsensitive))
        return sFace;
    return QStringLiteral("DejaVu Sans");
}

// Cuts a longer name to fit, so that the array ends with a terminator in either case.
void CopyFaceName(char (&szFace)[LF_FACESIZE], std::string_view sFace)
{
    const size_t uiLength = std::min(sFace.size(), static_cast<size_t>(LF_FACESIZE - 1));
    std::memcpy(szFace, sFace.data(), uiLength);
    szFace[uiLength] = '\0';
}

// Registers a default object, stores its handle and returns the data for the caller to fill in.
// The callers check first that their handle is empty; otherwise the old handle would be
// overwritten and its object would stay in the table.
template<class T> std::shared_ptr<T> Add(HGDIOBJ* phObject)
{
    auto pData = std::make_shared<T>();
    *phObject = AddGdiObject(pData);
    return pData;
}

} // namespace

QColor ToQColor(COLORREF colour)
{
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// RECT excludes its right and bottom edges, while QRect::right() is left + width - 1. Passing
// sizes avoids being one off: 10,20,30,50 becomes a QRect at 10,20 of 20 x 30, whose right() is
// 29.
QRect ToQRect(const RECT& rect)
{
    return QRect(rect.left, rect.top, rect.Width(), rect.Height());
}

RECT FromQRect(const QRect& rect)
{
    // Uses width and height, since QRect's right() and bottom() would lose one pixel each.
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

HGDIOBJ AddGdiObject(std::shared_ptr<TGdiData> pData)
{
    TGdiTable& table = Table();
    // Read before the move below, which empties pData.
    const HGDIOBJ hObject = pData.get();
    const std::lock_guard lock(table.mutex);
    table.objects[hObject] = std::move(pData);
    return hObject;
}

// Adds the object and its stock mark under one lock, so no other thread can find it unmarked and
// delete it.
HGDIOBJ AddStockObject(std::shared_ptr<TGdiData> pData)
{
    TGdiTable& table = Table();
    const HGDIOBJ hObject = pData.get();
    const std::lock_guard lock(table.mutex);
    table.objects[hObject] = std::move(pData);
    table.stock.insert(hObject);
    return hObject;
}

// The returned pointer shares ownership: the data stays usable for the caller even if the handle
// is deleted meanwhile. Unknown handles and nullptr give nullptr.
std::shared_ptr<TGdiData> FindGdiData(HGDIOBJ hObject)
{
    TGdiTable& table = Table();
    const std::lock_guard lock(table.mutex);
    const auto it = table.objects.find(hObject);
    return it != table.objects.end() ? it->second : nullptr;
}

// Ends the handle's validity and passes the table's share of the data to the caller. Anyone still
// holding a pointer from FindGdiData keeps the data alive. Stock objects stay, and give nullptr
// like an unknown handle.
std::shared_ptr<TGdiData> TakeGdiObject(HGDIOBJ hObject)
{
    TGdiTable& table = Table();
    const std::lock_guard lock(table.mutex);
    const auto it = table.objects.find(hObject);
    if (it == table.objects.end() || table.stock.count(hObject) != 0)
        return nullptr;
    std::shared_ptr<TGdiData> pData = std::move(it->second);
    table.objects.erase(it);
    return pData;
}

bool IsStockObject(HGDIOBJ hObject)
{
    TGdiTable& table = Table();
    const std::lock_guard lock(table.mutex);
    return table.stock.count(hObject) != 0;
}

// Returns how many families the font data brought, or 0 when it is empty, too large or not
// accepted by Qt. The bytes are copied, so the caller may free them afterwards.
int AddFontMemResource(const void* pData, size_t uiSize)
{
    if (pData == nullptr || uiSize == 0 || uiSize > static_cast<size_t>(INT32_MAX))
        return 0;
    const int iId = QFontDatabase::addApplicationFontFromData(
        QByteArray(static_cast<const char*>(pData), static_cast<qsizetype>(uiSize)));
    if (iId < 0)
        return 0;
    const QStringList families = QFontDatabase::applicationFontFamilies(iId);
    const std::lock_guard lock(LoadedFamilies().mutex);
    LoadedFamilies().families.append(families);
    return static_cast<int>(families.size());
}

// Deleting a stock object succeeds without effect, so code need not know where its handle came
// from. Deleting an ordinary handle a second time gives false, as its entry is gone.
bool DeleteObject(HGDIOBJ hObject)
{
    if (IsStockObject(hObject))
        return true;
    return TakeGdiObject(hObject) != nullptr;
}

HGDIOBJ GetStockObject(int iObject)
{
    static std::mutex mutex;
    static std::unordered_map<int, HGDIOBJ> handles;
    // Held while the object is made, so two threads asking for the same number get the same
    // handle. The table's mutex is taken inside this one; keep that order.
    const std::lock_guard lock(mutex);
    const auto it = handles.find(iObject);
    if (it != handles.end())
        return it->second;
    std::shared_ptr<TGdiData> pData = MakeStockObject(iObject);
    if (pData == nullptr)
        return nullptr;
    const HGDIOBJ hObject = AddStockObject(std::move(pData));
    handles[iObject] = hObject;
    return hObject;
}

// Copies a bitmap's or font's description and returns the bytes written. The result is 0 for a
// null buffer, a buffer that is too small, or a handle of another kind.
int GetObject(HGDIOBJ hObject, int iSize, void* pBuffer)
{
    if (pBuffer == nullptr)
        return 0;
    if (auto pBitmap = FindGdiObject<TBitmapData>(hObject)) {
        if (iSize < static_cast<int>(sizeof(BITMAP)))
            return 0;
        BITMAP bitmap;
        bitmap.bmWidth = pBitmap->image.width();
        bitmap.bmHeight = pBitmap->image.height();
        // Images are held with 4 bytes per pixel whatever depth they were created from, so a width
        // of 10 gives 40.
        bitmap.bmWidthBytes = bitmap.bmWidth * 4;
        std::memcpy(pBuffer, &bitmap, sizeof bitmap);
        return sizeof bitmap;
    }
    if (auto pFont = FindGdiObject<TFontData>(hObject)) {
        if (iSize < static_cast<int>(sizeof(LOGFONT)))
            return 0;
        std::memcpy(pBuffer, &pFont->logFont, sizeof(LOGFONT));
        return sizeof(LOGFONT);
    }
    return 0;
}

LOGFONT DefaultGuiLogFont()
{
    LOGFONT logFont;
    // Negative means character height in pixels: 11 is 8 points at 96 DPI, as CreatePointFont(80,
    // ...) also computes.
    logFont.lfHeight = -11;
    logFont.lfWeight = FW_NORMAL;
    CopyFaceName(logFont.lfFaceName, "DejaVu Sans");
    return logFont;
}

namespace {

constexpr int64_t kMaxFontPixels = 32767;

} // namespace

// Height, weight, face, italic, underline and strikeout reach the QFont; the other LOGFONT fields
// are not used here. Height 0 takes the default GUI font's height.
QFont ToQFont(const LOGFONT& logFont)
{
    QFont font(FamilyFor(logFont.lfFaceName));
    // Widened to 64 bits so that negating the smallest LONG, or multiplying by 100 below, cannot
    // overflow.
    int64_t iHeight = logFont.lfHeight;
    if (iHeight == 0)
        iHeight = DefaultGuiLogFont().lfHeight;
    // Heights come from skins too: any value gives a size the font engine
    // can take.
    const auto pixels = [](int64_t iPixels) { return static_cast<int>(std::clamp<int64_t>(iPixels, 1, kMaxFontPixels)); };
    if (iHeight < 0) {
        font.setPixelSize(pixels(-iHeight));
    } else {
        // A cell height: the em is the cell less the internal leading.
        font.setPixelSize(100);
        const QFontMetrics metrics(font);
        const int iCell = std::max(1, metrics.ascent() + metrics.descent());
        font.setPixelSize(pixels(iHeight * 100 / iCell));
    }
    // Weight 0 means no preference and becomes normal; other values are held to 1 to 1000, the
    // range Qt accepts.
    const LONG lWeight = logFont.lfWeight == 0 ? FW_NORMAL : logFont.lfWeight;
    font.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(lWeight), 1, 1000)));
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

CGdiObject::~CGdiObject()
{
    DeleteObject();
}

// Takes ownership only when the wrapper is empty and the handle is in the table. On failure the
// wrapper keeps what it had.
bool CGdiObject::Attach(HGDIOBJ hObject)
{
    if (m_hObject != nullptr || FindGdiData(hObject) == nullptr)
        return false;
    m_hObject = hObject;
    return true;
}

// Gives up ownership without deleting; the caller must now delete the object.
HGDIOBJ CGdiObject::Detach()
{
    return std::exchange(m_hObject, nullptr);
}

bool CGdiObject::DeleteObject()
{
    if (m_hObject == nullptr)
        return false;
    // The wrapper is emptied first, so a later call or the destructor does not delete again. The
    // qualifier is needed because the member of the same name hides the free function.
    return Platform::DeleteObject(std::exchange(m_hObject, nullptr));
}

bool CGdiObject::CreateStockObject(int iObject)
{
    if (m_hObject != nullptr)
        return false;
    // The handle is shared with other users of this stock object; deleting it through the wrapper
    // only empties the wrapper.
    m_hObject = GetStockObject(iObject);
    return m_hObject != nullptr;
}

bool CPen::CreatePen(int iStyle, int iWidth, COLORREF colour)
{
    if (m_hObject != nullptr)
        return false;
    auto pData = Add<TPenData>(&m_hObject);
    pData->iStyle = iStyle;
    // Widths of 0 and below become 1 pixel.
    pData->iWidth = std::max(iWidth, 1);
    pData->colour = colour;
    return true;
}

bool CBrush::CreateSolidBrush(COLORREF colour)
{
    if (m_hObject != nullptr)
        return false;
    Add<TBrushData>(&m_hObject)->colour = colour;
    return true;
}

bool CFont::CreateFontIndirect(const LOGFONT* pLogFont)
{
    if (m_hObject != nullptr || pLogFont == nullptr)
        return false;
    auto pData = Add<TFontData>(&m_hObject);
    pData->logFont = *pLogFont;
    // The caller's array may be full, so the copy is terminated here.
    pData->logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
    return true;
}

bool CFont::CreatePointFont(int iPointSize, std::string_view sFaceName)
{
    LOGFONT logFont;
    // Tenths of a point to pixels at 96 DPI, as a character height.
    logFont.lfHeight = -((iPointSize * 96 + 360) / 720);
    logFont.lfWeight = FW_NORMAL;
    CopyFaceName(logFont.lfFaceName, sFaceName);
    return CreateFontIndirect(&logFont);
}

// Stores each argument in the LOGFONT, where GetLogFont can read it back, though ToQFont uses only
// some of them.
bool CFont::CreateFont(int iHeight, int iWidth, int iEscapement, int iOrientation, int iWeight, BYTE bItalic,
    BYTE bUnderline, BYTE bStrikeOut, BYTE bCharSet, BYTE bOutPrecision, BYTE bClipPrecision, BYTE bQuality,
    BYTE bPitchAndFamily, std::string_view sFaceName)
{
    LOGFONT logFont;
    logFont.lfHeight = iHeight;
    logFont.lfWidth = iWidth;
    logFont.lfEscapement = iEscapement;
    logFont.lfOrientation = iOrientation;
    logFont.lfWeight = iWeight;
    logFont.lfItalic = bItalic;
    logFont.lfUnderline = bUnderline;
    logFont.lfStrikeOut = bStrikeOut;
    logFont.lfCharSet = bCharSet;
    logFont.lfOutPrecision = bOutPrecision;
    logFont.lfClipPrecision = bClipPrecision;
    logFont.lfQuality = bQuality;
    logFont.lfPitchAndFamily = bPitchAndFamily;
    CopyFaceName(logFont.lfFaceName, sFaceName);
    return CreateFontIndirect(&logFont);
}

bool CFont::GetLogFont(LOGFONT* pLogFont) const
{
    // False for an empty wrapper, a handle that is no font, or a null pLogFont, since GetObject
    // returns 0 for these.
    return GetObject(m_hObject, sizeof(LOGFONT), pLogFont) == sizeof(LOGFONT);
}

// Accepts one plane of 32, 24 or 1 bit per pixel, top row first, and converts to 32-bit. Without
// pBits the bitmap is black. The object is registered only once the image is complete, so a
// failure leaves the wrapper empty.
bool CBitmap::CreateBitmap(int iWidth, int iHeight, UINT uiPlanes, UINT uiBitsPixel, const void* pBits)
{
    if (m_hObject != nullptr || iWidth <= 0 || iHeight <= 0 || uiPlanes != 1
        || (uiBitsPixel != 32 && uiBitsPixel != 24 && uiBitsPixel != 1))
        return false;
    QImage image(iWidth, iHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return false;
    image.fill(Qt::black);
    if (pBits != nullptr) {
        const auto* pBytes = static_cast<const uint8_t*>(pBits);
        // Bytes per source row: 24-bit rows are padded to 4 bytes and 1-bit rows to 2. A width of
        // 5 at 24 bits takes 16 bytes, a width of 17 at 1 bit takes 4.
        const int iStride = uiBitsPixel == 32 ? iWidth * 4
            : uiBitsPixel == 24               ? (iWidth * 3 + 3) / 4 * 4
                                              : (iWidth + 15) / 16 * 2;
        for (int y = 0; y < iHeight; ++y) {
            const uint8_t* pRow = pBytes + static_cast<size_t>(y) * static_cast<size_t>(iStride);
            auto* pOut = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < iWidth; ++x) {
                if (uiBitsPixel == 1) {
                    // The highest bit is the leftmost pixel: x = 10 reads byte 1 with mask 0x20.
                    // Set bits are white, clear ones black.
                    const bool bSet = (pRow[x / 8] & (0x80 >> (x % 8))) != 0;
                    pOut[x] = bSet ? 0xFFFFFFFFu : 0xFF000000u;
                    continue;
                }
                const uint8_t* p = pRow + x * (uiBitsPixel / 8);
                // The source is in blue, green, red order. qRgb makes the pixel opaque, so the
                // fourth byte of 32-bit input is ignored.
                pOut[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    auto pData = Add<TBitmapData>(&m_hObject);
    pData->image = std::move(image);
    return true;
}

// The DC is not consulted, since bitmaps have one format here; the result starts out black.
bool CBitmap::CreateCompatibleBitmap(CDC*, int iWidth, int iHeight)
{
    return CreateBitmap(iWidth, iHeight, 1, 32, nullptr);
}

int CBitmap::GetBitmap(BITMAP* pBitmap) const
{
    return GetObject(m_hObject, sizeof(BITMAP), pBitmap);
}

// Sets a size stored beside the image, without resizing the pixels, and returns the previous one.
// A handle that is no bitmap gives an empty size.
SIZE CBitmap::SetBitmapDimension(int iWidth, int iHeight)
{
    auto pData = FindGdiObject<TBitmapData>(m_hObject);
    if (pData == nullptr)
        return {};
    return std::exchange(pData->dimension, SIZE {iWidth, iHeight});
}

SIZE CBitmap::GetBitmapDimension() const
{
    auto pData = FindGdiObject<TBitmapData>(m_hObject);
    return pData != nullptr ? pData->dimension : SIZE {};
}

// Returns the same handle for repeated requests, and nullptr for an unknown id. The cursor carries
// a Qt shape and no image, so GetIconSize fails for it. As a stock object it survives
// DestroyCursor.
HCURSOR LoadSystemCursor(UINT_PTR uiId)
{
    struct TShape
    {
        UINT_PTR uiId;
        Qt::CursorShape shape;
    };
    static constexpr TShape kShapes[] = {
        {IDC_ARROW, Qt::ArrowCursor},
        {IDC_IBEAM, Qt::IBeamCursor},
        {IDC_WAIT, Qt::WaitCursor},
        {IDC_CROSS, Qt::CrossCursor},
        {IDC_SIZENWSE, Qt::SizeFDiagCursor},
        {IDC_SIZENESW, Qt::SizeBDiagCursor},
        {IDC_SIZEWE, Qt::SizeHorCursor},
        {IDC_SIZENS, Qt::SizeVerCursor},
        {IDC_SIZEALL, Qt::SizeAllCursor},
        {IDC_NO, Qt::ForbiddenCursor},
        {IDC_HAND, Qt::PointingHandCursor},
        {IDC_APPSTARTING, Qt::BusyCursor},
    };
    static std::mutex mutex;
    static std::unordered_map<UINT_PTR, HCURSOR> handles;
    const std::lock_guard lock(mutex);
    const auto it = handles.find(uiId);
    if (it != handles.end())
        return it->second;
    for (const TShape& shape : kShapes) {
        if (shape.uiId != uiId)
            continue;
        auto pData = std::make_shared<TIconData>();
        pData->bCursor = true;
        pData->iShape = shape.shape;
        const HCURSOR hCursor = AddStockObject(std::move(pData));
        handles[uiId] = hCursor;
        return hCursor;
    }
    return nullptr;
}

// Draws on the application's style and on pixmaps, so it belongs on the GUI thread.
HICON LoadSystemIcon(UINT_PTR uiId)
{
    struct TStandard
    {
        UINT_PTR uiId;
        QStyle::StandardPixmap pixmap;
    };
    static constexpr TStandard kIcons[] = {
        {IDI_ERROR, QStyle::SP_MessageBoxCritical},
        {IDI_QUESTION, QStyle::SP_MessageBoxQuestion},
        {IDI_WARNING, QStyle::SP_MessageBoxWarning},
        {IDI_INFORMATION, QStyle::SP_MessageBoxInformation},
    };
    static std::unordered_map<UINT_PTR, HICON> handles;
    const auto it = handles.find(uiId);
    if (it != handles.end())
        return it->second;
    // There is no style before the application object exists. This failure is not remembered, so a
    // later call can succeed.
    if (qApp == nullptr)
        return nullptr;
    for (const TStandard& icon : kIcons) {
        if (icon.uiId != uiId)
            continue;
        auto pData = std::make_shared<TIconData>();
        pData->image = QApplication::style()->standardIcon(icon.pixmap).pixmap(32, 32).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        const HICON hIcon = AddStockObject(std::move(pData));
        handles[uiId] = hIcon;
        return hIcon;
    }
    return nullptr;
}

// On failure, which includes system cursors with only a shape, *pSize is left as it was.
bool GetIconSize(HICON hIcon, SIZE* pSize)
{
    const auto pData = FindGdiObject<TIconData>(hIcon);
    if (pData == nullptr || pData->image.isNull())
        return false;
    *pSize = SIZE {pData->image.width(), pData->image.height()};
    return true;
}

// Takes rows of iWidth * 4 bytes with straight alpha, top row first.
HBITMAP CreateBitmapFromBgra(int iWidth, int iHeight, const void* pBgra)
{
    if (iWidth <= 0 || iHeight <= 0 || pBgra == nullptr)
        return nullptr;
    auto pData = std::make_shared<TBitmapData>();
    // The first QImage only refers to the caller's bytes; converting to another format makes a
    // copy of its own, so the buffer may be freed after the call.
    pData->image = QImage(static_cast<const uchar*>(pBgra), iWidth, iHeight, iWidth * 4, QImage::Format_ARGB32)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pData->image.isNull())
        return nullptr;
    pData->dimension = {iWidth, iHeight};
    return AddGdiObject(std::move(pData));
}

// Returns tightly packed rows with straight alpha; 10 x 4 pixels fill 160 bytes. Premultiplied
// storage holds no colour where alpha is 0, so such pixels come back as zeros. On failure the
// outputs are untouched.
bool GetBitmapBgra(HBITMAP hBitmap, int* piWidth, int* piHeight, std::vector<uint8_t>& bgra)
{
    const auto pData = FindGdiObject<TBitmapData>(hBitmap);
    if (pData == nullptr)
        return false;
    const QImage straight = pData->image.convertToFormat(QImage::Format_ARGB32);
    *piWidth = straight.width();
    *piHeight = straight.height();
    const size_t uiRow = static_cast<size_t>(straight.width()) * 4;
    bgra.resize(uiRow * static_cast<size_t>(straight.height()));
    for (int y = 0; y < straight.height(); ++y)
        std::memcpy(bgra.data() + uiRow * static_cast<size_t>(y), straight.constScanLine(y), uiRow);
    return true;
}

HICON CreateIconFromBgra(int iWidth, int iHeight, const void* pBgra, POINT hotSpot, bool bCursor)
{
    if (iWidth <= 0 || iHeight <= 0 || pBgra == nullptr)
        return nullptr;
    auto pData = std::make_shared<TIconData>();
    pData->image = QImage(static_cast<const uchar*>(pBgra), iWidth, iHeight, iWidth * 4, QImage::Format_ARGB32)
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    pData->hotSpot = hotSpot;
    pData->bCursor = bCursor;
    return AddGdiObject(std::move(pData));
}

// Combines copies of the two bitmaps, which must be of equal size, into one image. The caller's
// bitmaps remain its own to delete.
HICON CreateIconIndirect(const ICONINFO* pInfo)
{
    int iWidth = 0;
    int iHeight = 0;
    int iMaskWidth = 0;
    int iMaskHeight = 0;
    std::vector<uint8_t> colour;
    std::vector<uint8_t> mask;
    if (pInfo == nullptr || !GetBitmapBgra(pInfo->hbmColor, &iWidth, &iHeight, colour)
        || !GetBitmapBgra(pInfo->hbmMask, &iMaskWidth, &iMaskHeight, mask) || iMaskWidth != iWidth
        || iMaskHeight != iHeight)
        return nullptr;
    // Opaque where the mask is black; transparent (alpha 0) elsewhere.
    for (size_t i = 0; i < colour.size(); i += 4) {
        // Any channel that is not 0 makes the pixel transparent, so grey in the mask counts like
        // white. The mask alone sets the alpha, replacing what the colour bitmap had.
        const bool bTransparent = (mask[i] | mask[i + 1] | mask[i + 2]) != 0;
        colour[i + 3] = bTransparent ? 0 : 0xFF;
        if (bTransparent)
            colour[i] = colour[i + 1] = colour[i + 2] = 0;
    }
    return CreateIconFromBgra(iWidth, iHeight, colour.data(),
        POINT {static_cast<LONG>(pInfo->xHotspot), static_cast<LONG>(pInfo->yHotspot)}, !pInfo->fIcon);
}

bool DestroyIcon(HICON hIcon)
{
    // Checks the kind first, so that a pen or font handle passed by mistake is refused and not
    // deleted.
    if (FindGdiObject<TIconData>(hIcon) == nullptr)
        return false;
    return DeleteObject(hIcon);
}

bool DestroyCursor(HCURSOR hCursor)
{
    return DestroyIcon(hCursor);
}

} // namespace Zeq::Platform
