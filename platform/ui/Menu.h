#pragma once
// Menus: a tree of items (command ids, texts, check and grey states, sub-
// menus) built by hand or from a resource template. TrackPopupMenu shows it
// as a QMenu at a screen point and sends the chosen item's WM_COMMAND to
// the owner window (or, with TPM_RETURNCMD, returns the id). Tests install
// a runner that chooses instead of a person. Free of any toolkit.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Resources.h"
#include "platform/ui/Wnd.h"

namespace Zeq::Platform {

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MFS_DEFAULT = 0x1000;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// A menu's handle: a number no other menu of the process ever had, above
// every window handle, so tables may key windows and menus alike.
using HMENU = uint64_t;

class CMenu
{
public:
    struct TItem
    {
        UINT uiFlags = MF_STRING;
        UINT uiId = 0;
        std::string sText;
        std::unique_ptr<CMenu> pSubMenu;
    };

    CMenu();
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // The menu of a resource template; false (and empty) when it is missing.
    bool LoadMenu(UINT uiId);
    bool CreateMenu();
    bool CreatePopupMenu();
    bool DestroyMenu();
    bool AppendMenu(UINT uiFlags, UINT uiId = 0, std::string_view sText = {});
    // A sub-menu taken over (MF_POPUP).
    bool AppendMenu(UINT uiFlags, std::unique_ptr<CMenu> pSubMenu, std::string_view sText);
    // A plain item or separator before position uiPosition (at the end
    // when past it).
    bool InsertMenu(UINT uiPosition, UINT uiFlags, UINT uiId = 0, std::string_view sText = {});
    bool DeleteMenu(UINT uiItem, UINT uiFlags);
    CMenu* GetSubMenu(int iPosition) const;
    int GetMenuItemCount() const;
    // -1 for a sub-menu or a position outside the menu.
    UINT GetMenuItemID(int iPosition) const;
    // The previous state (MF_GRAYED or MF_CHECKED), or -1 (0xFFFFFFFF) when
    // there is no such item.
    UINT EnableMenuItem(UINT uiItem, UINT uiEnable);
    UINT CheckMenuItem(UINT uiItem, UINT uiCheck);
    UINT GetMenuState(UINT uiItem, UINT uiFlags) const;
    // The one item of this menu shown as its default, in bold (MFS_DEFAULT
    // in its state); false when the menu has no such item.
    bool SetDefaultItem(UINT uiItem, bool bByPosition = false);
    // Its id, or its position with bByPosition; -1 (0xFFFFFFFF) for none.
    UINT GetDefaultItem(bool bByPosition = false) const;
    int GetMenuString(UINT uiItem, std::string& sText, UINT uiFlags) const;
    // An item that opens a sub-menu is changed with MF_POPUP and keeps its
    // sub-menu; false when the flag and the item disagree.
    bool ModifyMenu(UINT uiItem, UINT uiFlags, UINT uiNewId, std::string_view sText);

    // The chosen item's id (0 when none); its WM_COMMAND goes to pWnd
    // unless TPM_RETURNCMD or TPM_NONOTIFY. Before it opens, pWnd gets
    // WM_INITMENUPOPUP for the menu and then for each sub-menu (wParam the
    // handle, low word of lParam the position), so it may mark its items.
    UINT TrackPopupMenu(UINT uiFlags, int x, int y, CWnd* pWnd);

    const std::vector<TItem>& Items() const { return m_items; }

    HMENU GetSafeHmenu() const { return m_hMenu; }
    // The menu object of a handle of this thread; nullptr once it is gone.
    static CMenu* FromHandle(HMENU hMenu);

private:
    // The item by id (searching sub-menus) or by position.
    TItem* Find(UINT uiItem, UINT uiFlags);
    const TItem* Find(UINT uiItem, UINT uiFlags) const;

    std::vector<TItem> m_items;
    bool m_bCreated = false;
    HMENU m_hMenu = 0;
};

inline bool IsMenu(HMENU hMenu)
{
    return CMenu::FromHandle(hMenu) != nullptr;
}

// Shows a menu and returns the chosen command id, 0 for none.
class IPopupMenuRunner
{
public:
    virtual ~IPopupMenuRunner() = default;
    virtual UINT Run(const CMenu& menu, POINT at, CWnd* pOwner) = 0;
};

// nullptr restores the QMenu runner; the runner must outlive its installation.
void SetPopupMenuRunner(IPopupMenuRunner* pRunner);

} // namespace Zeq::Platform
