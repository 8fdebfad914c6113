#pragma once
// The program's typed resources: string table, dialog templates and menus,
// as the resource generator writes them from the resource script. The
// generated code installs its tables at start-up; a missing resource is
// empty or nullptr, never an error. Free of any toolkit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ui/UiTypes.h"

namespace Zeq::Platform {

struct TStringResource
{
    UINT uiId;
    const char* pszText;
};

// A control of a dialog template, in dialog units.
struct TDialogItemTemplate
{
    const char* pszClass;
    const char* pszText;
    UINT uiId;
    DWORD dwStyle;
    DWORD dwExStyle;
    int32_t x;
    int32_t y;
    int32_t cx;
    int32_t cy;
};

struct TDialogTemplate
{
    UINT uiId;
    DWORD dwStyle;
    DWORD dwExStyle;
    int32_t x;
    int32_t y;
    int32_t cx;
    int32_t cy;
    const char* pszCaption;
    const char* pszClass;
    const char* pszFont;
    int32_t iPointSize;
    UINT uiMenu;
    const TDialogItemTemplate* pItems;
    size_t uiItems;
};

// Menu item flags.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;

// The items of a menu in order; a popup's items follow it one level deeper.
struct TMenuItemTemplate
{
    int32_t iLevel;
    UINT uiFlags;
    UINT uiId;
    const char* pszText;
};

struct TMenuTemplate
{
    UINT uiId;
    const TMenuItemTemplate* pItems;
    size_t uiItems;
};

struct TResourceTables
{
    const TStringResource* pStrings;
    size_t uiStrings;
    const TDialogTemplate* pDialogs;
    size_t uiDialogs;
    const TMenuTemplate* pMenus;
    size_t uiMenus;
};

// The tables must live until the program ends; nullptr removes them.
void SetResourceTables(const TResourceTables* pTables);
// The installed tables; nullptr when none are.
const TResourceTables* GetResourceTables();
// Empty when the table has no such string.
std::string_view FindResourceString(UINT uiId);
const TDialogTemplate* FindDialogTemplate(UINT uiId);
const TMenuTemplate* FindMenuTemplate(UINT uiId);

} // namespace Zeq::Platform
