/*
 * Prepares hint texts for edit fields and changes menus by item text or command id. Both hint
 * setters pass through one helper that adds the leading space and cuts the UTF-8 text to a limit
 * counted in UTF-16 units. The menu functions hold no state and work directly on the menus they
 * are given.
 */
#include "ui/app/base/ControlTexts.h"

#include <string>

#include "platform/ui/LocaleText.h"

namespace Zeq::Ng {
namespace {

// The cue banner's room: 254 UTF-16 units, never a character cut in two.
std::string CueBannerText(std::string_view sText)
{
    constexpr size_t kMaxUnits = 254;
    std::string sBanner = " ";
    // Starts at 1 because the leading space already takes one of the 254 units, which leaves 253
    // for the text.
    size_t uiUnits = 1;
    size_t i = 0;
    while (i < sText.size()) {
        const unsigned char c = static_cast<unsigned char>(sText[i]);
        const size_t uiBytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A character of four UTF-8 bytes lies beyond U+FFFF and needs a surrogate pair in UTF-16.
        const size_t uiCharUnits = uiBytes == 4 ? 2 : 1;
        // The second condition drops a character whose bytes are cut off at the end of the input.
        if (uiUnits + uiCharUnits > kMaxUnits || i + uiBytes > sText.size())
            break;
        sBanner.append(sText.substr(i, uiBytes));
        uiUnits += uiCharUnits;
        i += uiBytes;
    }
    return sBanner;
}

} // namespace

void SetEditCueBanner(Platform::CEdit& edit, std::string_view sText)
{
    edit.SetCueBanner(CueBannerText(sText));
}

void SetEditCueBannerFromResource(Platform::CComboBox& combo, std::string_view sText)
{
    combo.SetCueBanner(CueBannerText(sText));
}

bool RemoveMenuItemByText(Platform::CMenu& menu, std::string_view sText)
{
    // Reading the count once is enough, since the loop returns as soon as it deletes an item.
    const int iCount = menu.GetMenuItemCount();
    for (int i = 0; i < iCount; ++i) {
        std::string sItem;
        menu.GetMenuString(static_cast<Platform::UINT>(i), sItem, Platform::MF_BYPOSITION);
        if (Platform::CompareTextNoCase(sItem, sText) == 0)
            return menu.DeleteMenu(static_cast<Platform::UINT>(i), Platform::MF_BYPOSITION);
    }
    return false;
}

void CopyMenuItem(Platform::CMenu& target, const Platform::CMenu& source, Platform::UINT uiCommandId)
{
    std::string sText;
    // A state of -1 means the source has no such command; the target then stays unchanged.
    if (source.GetMenuState(uiCommandId, Platform::MF_BYCOMMAND) == static_cast<Platform::UINT>(-1))
        return;
    source.GetMenuString(uiCommandId, sText, Platform::MF_BYCOMMAND);
    target.AppendMenu(Platform::MF_STRING, uiCommandId, sText);
}

} // namespace Zeq::Ng
