#pragma once
// The program's resource script: a small subset of the resource compiler's
// language, in UTF-8. STRINGTABLE, MENU (POPUP, MENUITEM, SEPARATOR),
// DIALOGEX (STYLE, EXSTYLE, CAPTION, FONT, MENU, CLASS and CONTROL lines)
// and file resources (ICON, BITMAP, PNG, ANIMATED_GIF, WAVE, SKIN). Ids and
// styles are numbers or the system's names, joined with "|". Free of any
// toolkit, for the build-time generator and its tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Platform {

struct TRcControl
{
    std::string sText;
    uint32_t uiId = 0;
    std::string sClass;
    uint32_t dwStyle = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    uint32_t dwExStyle = 0;
};

struct TRcDialog
{
    uint32_t uiId = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t cx = 0;
    int32_t cy = 0;
    uint32_t dwStyle = 0;
    uint32_t dwExStyle = 0;
    std::string sCaption;
    std::string sClass;
    std::string sFont;
    int32_t iPointSize = 0;
    uint32_t uiMenu = 0;
    std::vector<TRcControl> controls;
};

// Menu flags of the items.
inline constexpr uint32_t kRcMenuGrayed = 0x0001;
inline constexpr uint32_t kRcMenuChecked = 0x0008;
inline constexpr uint32_t kRcMenuPopup = 0x0010;
inline constexpr uint32_t kRcMenuSeparator = 0x0800;

// Items in order; a popup's items follow it one level deeper.
struct TRcMenuItem
{
    int32_t iLevel = 0;
    uint32_t uiFlags = 0;
    uint32_t uiId = 0;
    std::string sText;
};

struct TRcMenu
{
    uint32_t uiId = 0;
    std::vector<TRcMenuItem> items;
};

struct TRcFile
{
    uint32_t uiId = 0;
    std::string sType; // ICON, BITMAP, PNG, ANIMATED_GIF, WAVE or SKIN
    std::string sPath; // as written, relative to the script's folder
    int32_t iLine = 0;
};

struct TRcString
{
    uint32_t uiId = 0;
    std::string sText;
};

struct TRcScript
{
    std::vector<TRcString> strings;
    std::vector<TRcDialog> dialogs;
    std::vector<TRcMenu> menus;
    std::vector<TRcFile> files;
};

// False with "<file>:<line>: <what>" in *psError for a script it cannot
// read: an unknown keyword or name, a malformed line, a duplicate id.
bool ParseRcScript(std::string_view sText, std::string_view sFileName, TRcScript* pScript, std::string* psError);

// The value of a style, id or flag name the scripts may use; false for
// another name.
bool LookUpRcName(std::string_view sName, uint32_t* pValue);

} // namespace Zeq::Platform
