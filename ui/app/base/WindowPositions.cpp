/*
 * Stores window places in the registry and puts windows back, shifted onto the present work area
 * where needed. A place is a left and top value with an optional width and height, under names
 * built from a prefix or given by the caller. Restoring needs both coordinates but can do without
 * the size. RestoreWindowPosition and MoveWindowOnto send WM_WINDOW_PLACED once the window has
 * moved; CentreOnWorkArea does not.
 */
#include "ui/app/base/WindowPositions.h"

#include <algorithm>
#include <cstdint>

#include "platform/ui/Screen.h"
#include "util/RegistryKey.h"

namespace Zeq::Ng {
namespace {

// The registry holds unsigned values, so a left edge of -5 is stored as 4294967291 and the cast
// turns it back into -5. iValue is untouched when the value is absent.
bool ReadInt(const CRegistryKey& key, const std::string& sName, int32_t& iValue)
{
    uint32_t uiValue = 0;
    if (!key.GetDword(sName, uiValue))
        return false;
    iValue = static_cast<int32_t>(uiValue);
    return true;
}

// As much of the window as fits lies on the work area, its top-left corner
// always: a place saved on a screen that is gone never hides it.
Platform::RECT OntoWorkArea(int32_t iX, int32_t iY, int32_t iWidth, int32_t iHeight)
{
    const Platform::RECT area = Platform::GetScreen().GetWorkArea();
    // The inner min pulls the window back until its right edge fits; the outer max comes last so
    // that the left edge wins when the window is too wide. On an area from 0 to 1920, a width of
    // 800 saved at 3000 lands at 1120, and a width of 2500 lands at 0. The 64-bit sums keep
    // extreme stored values from overflowing.
    const int64_t iLeft = std::max<int64_t>(area.left, std::min<int64_t>(iX, int64_t(area.right) - iWidth));
    const int64_t iTop = std::max<int64_t>(area.top, std::min<int64_t>(iY, int64_t(area.bottom) - iHeight));
    return Platform::RECT {static_cast<int32_t>(iLeft), static_cast<int32_t>(iTop),
        static_cast<int32_t>(iLeft + iWidth), static_cast<int32_t>(iTop + iHeight)};
}

} // namespace

// The prefix "Main" gives MainX, MainY, MainDX and MainDY. These names are in users' registries,
// so changing a suffix loses the saved places.
TWindowPositionNames WindowPositionNames(const std::string& sPrefix)
{
    return {sPrefix + "X", sPrefix + "Y", sPrefix + "DX", sPrefix + "DY"};
}

void SaveWindowPosition(Platform::CWnd* pWnd, const std::string& sPrefix, bool bWithSize)
{
    // A minimised window has no place of its own to keep.
    if (pWnd == nullptr || pWnd->GetSafeHwnd() == Platform::kNoWindow || pWnd->IsIconic())
        return;
    Platform::RECT rect;
    pWnd->GetWindowRect(&rect);
    SaveWindowPosition(WindowPositionNames(sPrefix), rect, bWithSize);
}

void SaveWindowPosition(const TWindowPositionNames& names, const Platform::RECT& rect, bool bWithSize)
{
    CRegistryKey key;
    if (!key.OpenAppSubKey(kWindowPositionsSection, true))
        return;
    key.SetDword(names.sX, static_cast<uint32_t>(rect.left));
    key.SetDword(names.sY, static_cast<uint32_t>(rect.top));
    // Without bWithSize, a size stored earlier under these names stays as it was.
    if (bWithSize) {
        key.SetDword(names.sWidth, static_cast<uint32_t>(rect.Width()));
        key.SetDword(names.sHeight, static_cast<uint32_t>(rect.Height()));
    }
}

void CentreOnWorkArea(Platform::CWnd* pWnd)
{
    if (pWnd == nullptr || pWnd->GetSafeHwnd() == Platform::kNoWindow)
        return;
    Platform::RECT current;
    pWnd->GetWindowRect(&current);
    const Platform::RECT area = Platform::GetScreen().GetWorkArea();
    // A window larger than the area gets a negative offset, such as -100 for 1200 on 1000, which
    // OntoWorkArea moves back to the area's edge.
    const Platform::RECT place = OntoWorkArea(area.left + (area.Width() - current.Width()) / 2,
        area.top + (area.Height() - current.Height()) / 2, current.Width(), current.Height());
    pWnd->MoveWindow(place.left, place.top, place.Width(), place.Height());
}

bool RestoreWindowPosition(
    Platform::CWnd* pWnd, const std::string& sPrefix, bool bWithSize, const Platform::SIZE* pMinimum)
{
    return RestoreWindowPosition(pWnd, WindowPositionNames(sPrefix), bWithSize, pMinimum);
}

bool RestoreWindowPosition(
    Platform::CWnd* pWnd, const TWindowPositionNames& names, bool bWithSize, const Platform::SIZE* pMinimum)
{
    if (pWnd == nullptr || pWnd->GetSafeHwnd() == Platform::kNoWindow)
        return false;
    CRegistryKey key;
    int32_t iX = 0;
    int32_t iY = 0;
    // Returning false here leaves the window where it is, so the caller can choose a place for it.
    if (!key.OpenAppSubKey(kWindowPositionsSection) || !ReadInt(key, names.sX, iX) || !ReadInt(key, names.sY, iY))
        return false;
    Platform::RECT current;
    pWnd->GetWindowRect(&current);
    // The present size stands in when no usable size is stored, and the clamping needs one either
    // way.
    int32_t iWidth = current.Width();
    int32_t iHeight = current.Height();
    int32_t iStoredWidth = 0;
    int32_t iStoredHeight = 0;
    // A stored size that is no size counts as none; X11 counts in 16 bits.
    constexpr int32_t kMaxExtent = 32767;
    // Width and height count only as a pair: if one is missing or outside 1 to 32767, both are
    // ignored.
    if (bWithSize && ReadInt(key, names.sWidth, iStoredWidth) && ReadInt(key, names.sHeight, iStoredHeight)
        && iStoredWidth > 0 && iStoredHeight > 0 && iStoredWidth <= kMaxExtent && iStoredHeight <= kMaxExtent) {
        iWidth = iStoredWidth;
        iHeight = iStoredHeight;
        // The minimum raises a stored size only; a window that keeps its present size is not
        // enlarged.
        if (pMinimum != nullptr) {
            iWidth = std::max(iWidth, pMinimum->cx);
            iHeight = std::max(iHeight, pMinimum->cy);
        }
    }
    pWnd->MoveWindow(OntoWorkArea(iX, iY, iWidth, iHeight), false);
    pWnd->SendMessage(WM_WINDOW_PLACED, 0, 0);
    return true;
}

void MoveWindowOnto(Platform::CWnd* pWnd, const Platform::CWnd* pTarget)
{
    if (pWnd == nullptr || pTarget == nullptr || pWnd->GetSafeHwnd() == Platform::kNoWindow
        || pTarget->GetSafeHwnd() == Platform::kNoWindow)
        return;
    Platform::RECT target;
    pTarget->GetWindowRect(&target);
    // The flags make the null window and the two zeros meaningless: order, size and activation
    // stay as they are. The target's corner is taken as it is, without fitting to the work area.
    pWnd->SetWindowPos(nullptr, target.left, target.top, 0, 0,
        Platform::SWP_NOSIZE | Platform::SWP_NOZORDER | Platform::SWP_NOACTIVATE);
    pWnd->SendMessage(WM_WINDOW_PLACED, 0, 0);
}

} // namespace Zeq::Ng
