#include "platform/ui/SysColors.h"

#include <array>
#include <mutex>

#include "platform/ui/GdiData.h"
#include "platform/ui/Screen.h"

namespace Zeq::Platform {
namespace {

// The classic desktop scheme; the button face is the style's window grey.
constexpr std::array<COLORREF, 31> kColours = {
    RGB(212, 208, 200), // scroll bar
    RGB(58, 110, 165), // desktop
    RGB(10, 36, 106), // active caption
    RGB(128, 128, 128), // inactive caption
    RGB(239, 239, 239), // menu
    RGB(255, 255, 255), // window
    RGB(0, 0, 0), // window frame
    RGB(0, 0, 0), // menu text
    RGB(0, 0, 0), // window text
    RGB(255, 255, 255), // caption text
    RGB(212, 208, 200), // active border
    RGB(212, 208, 200), // inactive border
    RGB(128, 128, 128), // application workspace
    RGB(48, 140, 198), // highlight
    RGB(255, 255, 255), // highlight text
    RGB(239, 239, 239), // button face
    RGB(160, 160, 160), // button shadow
    RGB(109, 109, 109), // grey text
    RGB(0, 0, 0), // button text
    RGB(212, 208, 200), // inactive caption text
    RGB(255, 255, 255), // button highlight
    RGB(105, 105, 105), // 3-D dark shadow
    RGB(227, 227, 227), // 3-D light
    RGB(0, 0, 0), // tooltip text
    RGB(255, 255, 225), // tooltip background
    RGB(0, 0, 0), // (unused)
    RGB(0, 102, 204), // hot-tracked item
    RGB(166, 202, 240), // active caption gradient
    RGB(192, 192, 192), // inactive caption gradient
    RGB(48, 140, 198), // menu highlight
    RGB(239, 239, 239), // menu bar
};

struct TMetric
{
    int iIndex;
    int iValue;
};
constexpr TMetric kMetrics[] = {
    {SM_CXVSCROLL, 17},
    {SM_CYHSCROLL, 17},
    {SM_CYCAPTION, 22},
    {SM_CXBORDER, 1},
    {SM_CYBORDER, 1},
    {SM_CXDLGFRAME, 3},
    {SM_CYDLGFRAME, 3},
    {SM_CXICON, 32},
    {SM_CYICON, 32},
    {SM_CYMENU, 19},
    {SM_CXHSCROLL, 17},
    {SM_CXSIZEFRAME, 4},
    {SM_CYSIZEFRAME, 4},
    {SM_CXDOUBLECLK, 4},
    {SM_CYDOUBLECLK, 4},
    {SM_CXEDGE, 2},
    {SM_CYEDGE, 2},
    {SM_CXSMICON, 16},
    {SM_CYSMICON, 16},
    {SM_CYSMCAPTION, 17},
    {SM_CXDRAG, 4},
    {SM_CYDRAG, 4},
};

} // namespace

COLORREF GetSysColor(int iIndex)
{
    if (iIndex < 0 || iIndex >= static_cast<int>(kColours.size()))
        return 0;
    return kColours[static_cast<size_t>(iIndex)];
}

HBRUSH GetSysColorBrush(int iIndex)
{
    if (iIndex < 0 || iIndex >= static_cast<int>(kColours.size()))
        return nullptr;
    static std::mutex mutex;
    static std::array<HBRUSH, kColours.size()> brushes {};
    const std::lock_guard lock(mutex);
    HBRUSH& hBrush = brushes[static_cast<size_t>(iIndex)];
    if (hBrush == nullptr) {
        auto pData = std::make_shared<TBrushData>();
        pData->colour = GetSysColor(iIndex);
        hBrush = AddStockObject(std::move(pData));
    }
    return hBrush;
}

int GetSystemMetrics(int iIndex)
{
    if (iIndex == SM_CXSCREEN)
        return GetScreen().GetScreenRect().Width();
    if (iIndex == SM_CYSCREEN)
        return GetScreen().GetScreenRect().Height();
    for (const TMetric& metric : kMetrics) {
        if (metric.iIndex == iIndex)
            return metric.iValue;
    }
    return 0;
}

} // namespace Zeq::Platform
