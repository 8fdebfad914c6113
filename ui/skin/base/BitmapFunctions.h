#pragma once
// Bitmap helpers the skin engine and the owner-drawn controls share:
// loaders from files, bytes and skin-archive items; window regions cut out
// of a bitmap by a key colour; blits with one colour transparent; files,
// archive items and resources read whole; a control's font re-created with
// another face or height. GUI thread; no state of their own but the skin's
// archive folder.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Wnd.h"
#include "ui/skin/base/ZipArchive.h"
#include "util/ResourceEnumeration.h"

namespace Zeq::Ng {

// The folder inside the skin archive that holds the layout file; archive
// item names are this folder followed by the item's name.
std::string& SkinArchiveFolder();

// Each bitmap carries its pixel size as its dimension. The caller owns it.
Platform::HBITMAP LoadBitmapFromFile(const std::string& sPath);
Platform::HBITMAP LoadBitmapFromMemory(const void* pBytes, size_t uiSize);
Platform::HBITMAP LoadBitmapFromZip(CZipArchive& archive, std::string_view sName);

bool LoadFileBytes(const std::string& sPath, std::vector<uint8_t>& bytes);
bool LoadZipItemBytes(CZipArchive& archive, std::string_view sName, std::vector<uint8_t>& bytes);
bool LoadResourceBytes(uint16_t uiId, const TResourceId& type, std::vector<uint8_t>& bytes);
// The first picture of an icon resource; nullptr when there is none. The
// caller owns it.
Platform::HICON LoadIconResource(uint16_t uiId);

// The area of the pixels whose colour lies outside key .. key + tolerance.
// The key's red byte is compared with the pixel's blue and its blue with
// the pixel's red, as skin files made for it expect. The caller owns it.
Platform::HRGN CreateRegionFromBitmap(Platform::HBITMAP hBitmap, Platform::COLORREF key,
    Platform::COLORREF tolerance);

// Natural size, or stretched when both iWidth and iHeight are given (one
// alone draws nothing); pixels of the key colour show what lies beneath.
void DrawTransparentBitmap(Platform::CDC* pDC, Platform::CBitmap* pBitmap, std::optional<Platform::COLORREF> key,
    int x, int y, int iWidth = 0, int iHeight = 0);
void DrawTransparentBitmapHandle(Platform::CDC* pDC, Platform::HBITMAP hBitmap, Platform::COLORREF key, int x, int y);
void DrawTransparentBitmapHandleStretched(Platform::CDC* pDC, Platform::HBITMAP hBitmap, Platform::COLORREF key,
    int x, int y, int iWidth, int iHeight);
void DrawBitmapHandleStretched(Platform::CDC* pDC, Platform::HBITMAP hBitmap, int x, int y, int iWidth, int iHeight);

// The parent's client area painted into the child's DC (WM_PRINTCLIENT),
// moved so that the part under the child lands on the DC's clip box: the
// child looks transparent over its parent.
void PrintParentBackground(Platform::CWnd* pChild, Platform::CDC* pDC, Platform::CWnd* pParent);

// Re-creates the font with DEFAULT_CHARSET, the face (when not empty, cut
// to 31 characters) and the height (when not -1) and gives it to the
// window; false, and nothing changed, when no such font can be made.
bool ApplySkinFont(Platform::CWnd* pWnd, Platform::CFont& font, std::string_view sFace, int iHeight);

} // namespace Zeq::Ng
