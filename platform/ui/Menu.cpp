/*
 * Keeps menus as trees of items, where a pop-up item owns its sub-menu, and turns them into Qt
 * menus on demand. A menu must be created or loaded before it takes items. Its handle is entered
 * in a table of the thread on construction and leaves it on destruction, so code that holds a
 * handle across a message can ask whether the menu still exists. Tracking a pop-up first lets the
 * owner window mark items, then hands the tree to a runner, and last posts or returns the chosen
 * id.
 */
#include "platform/ui/Menu.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <unordered_map>

#include <QAction>
#include <QMenu>

#include "platform/ui/MenuBar.h"
#include "platform/ui/WindowRecord.h"

namespace Zeq::Platform {
namespace {

// This is -1 as an unsigned number. It has every bit set, so a result must be compared with it
// before single flags are tested.
constexpr UINT kNoItem = 0xFFFFFFFFu;

class CQMenuRunner : public IPopupMenuRunner
{
public:
    UINT Run(const CMenu& menu, POINT at, CWnd* pOwner) override
    {
        // An owner without a record leaves the QMenu without a parent.
        const CWindowRecord* pRecord = pOwner != nullptr ? CWindowRecord::Find(pOwner->m_hWnd) : nullptr;
        QMenu qmenu(pRecord != nullptr ? pRecord->m_pWidget : nullptr);
        FillQMenu(qmenu, menu);
        // exec blocks until the pop-up closes. Closing it without a choice gives a null action,
        // which becomes id 0.
        const QAction* pChosen = qmenu.exec(QPoint(at.x, at.y));
        return pChosen != nullptr ? pChosen->data().toUInt() : 0;
    }
};

IPopupMenuRunner*& Runner()
{
    // Each thread has its own runner, so one installed in a test does not act on menus of another
    // thread.
    thread_local IPopupMenuRunner* t_pRunner = nullptr;
    return t_pRunner;
}

// Builds the tree from a template's flat list of levels.
void Build(CMenu& menu, const TMenuItemTemplate* pItems, size_t uiCount, size_t& i, int32_t iLevel)
{
    // The index is shared with the recursive calls. With levels 0, 1, 1, 0 the first item opens a
    // sub-menu, the inner call takes the next two and stops at the fourth, and the outer loop goes
    // on there.
    while (i < uiCount && pItems[i].iLevel == iLevel) {
        const TMenuItemTemplate& item = pItems[i++];
        if ((item.uiFlags & MF_POPUP) != 0) {
            auto pSub = std::make_unique<CMenu>();
            // The sub-menu must be created before Build fills it, because AppendMenu refuses a
            // menu that is not.
            pSub->CreatePopupMenu();
            Build(*pSub, pItems, uiCount, i, iLevel + 1);
            menu.AppendMenu(item.uiFlags, std::move(pSub), item.pszText != nullptr ? item.pszText : "");
        } else {
            menu.AppendMenu(item.uiFlags, item.uiId, item.pszText != nullptr ? item.pszText : "");
        }
    }
}

void SendInitMenuPopup(const CMenu& menu, int iPosition, CWnd& owner)
{
    // The window may change the menu, even drop it; its handle tells.
    const HMENU hMenu = menu.GetSafeHmenu();
    owner.SendMessage(WM_INITMENUPOPUP, static_cast<WPARAM>(hMenu), MAKELPARAM(iPosition, 0));
    const CMenu* pMenu = CMenu::FromHandle(hMenu);
    // The count is read anew at each step and is -1 for a destroyed menu, so the loop ends if the
    // window empties or destroys it meanwhile.
    for (int i = 0; pMenu != nullptr && i < pMenu->GetMenuItemCount(); ++i) {
        if (const CMenu* pSub = pMenu->GetSubMenu(i))
            SendInitMenuPopup(*pSub, i, owner);
        pMenu = CMenu::FromHandle(hMenu);
    }
}

std::unordered_map<HMENU, CMenu*>& LiveMenus()
{
    // The table belongs to the thread, so a handle made on another thread is not found here.
    thread_local std::unordered_map<HMENU, CMenu*> t_menus;
    return t_menus;
}

} // namespace

CMenu::CMenu()
{
    // The counter is raised before use, so the first handle is 4294967297. Being atomic, it gives
    // two threads different numbers.
    static std::atomic<HMENU> s_hLast {HMENU {1} << 32};
    m_hMenu = ++s_hLast;
    LiveMenus()[m_hMenu] = this;
}

CMenu::~CMenu()
{
    // Only the destructor takes the handle out. After DestroyMenu the object is still found by it
    // and may be created again.
    LiveMenus().erase(m_hMenu);
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    const auto it = LiveMenus().find(hMenu);
    return it != LiveMenus().end() ? it->second : nullptr;
}

void FillQMenu(QWidget& target, const CMenu& menu, const TSubMenuFill& fillSub)
{
    int iPosition = 0;
    for (const CMenu::TItem& item : menu.Items()) {
        // Positions count separators too, so they match the index that GetSubMenu takes.
        const int iItem = iPosition++;
        const QString sText = QString::fromStdString(item.sText).replace('\t', "    ");
        QAction* pAction = nullptr;
        if (item.pSubMenu != nullptr) {
            auto* pSub = new QMenu(sText, &target);
            // This action belongs to the sub-menu's QMenu, not to the target, and it carries no
            // id.
            pAction = pSub->menuAction();
            if (fillSub)
                fillSub(*pSub, *item.pSubMenu, iItem);
            else
                FillQMenu(*pSub, *item.pSubMenu);
        } else {
            pAction = new QAction(sText, &target);
            // A separator gets no data, so code that reads an id from an action can tell it from a
            // command.
            pAction->setSeparator((item.uiFlags & MF_SEPARATOR) != 0);
            if ((item.uiFlags & MF_SEPARATOR) == 0)
                pAction->setData(item.uiId);
            if ((item.uiFlags & MF_CHECKED) != 0) {
                // Qt ignores setChecked on an action that is not checkable, so this order matters.
                pAction->setCheckable(true);
                pAction->setChecked(true);
            }
        }
        pAction->setEnabled((item.uiFlags & (MF_GRAYED | MF_DISABLED)) == 0);
        target.addAction(pAction);
        // Only a QMenu has a default action; on a menu bar the flag has no effect.
        if (auto* pMenu = qobject_cast<QMenu*>(&target); pMenu != nullptr && (item.uiFlags & MFS_DEFAULT) != 0)
            pMenu->setDefaultAction(pAction);
    }
}

void SetPopupMenuRunner(IPopupMenuRunner* pRunner)
{
    Runner() = pRunner;
}

bool CMenu::LoadMenu(UINT uiId)
{
    const TMenuTemplate* pTemplate = FindMenuTemplate(uiId);
    if (pTemplate == nullptr || m_bCreated)
        return false;
    // Set before Build, whose AppendMenu calls would otherwise all fail.
    m_bCreated = true;
    size_t i = 0;
    Build(*this, pTemplate->pItems, pTemplate->uiItems, i, 0);
    return true;
}

bool CMenu::CreateMenu()
{
    if (m_bCreated)
        return false;
    m_bCreated = true;
    return true;
}

bool CMenu::CreatePopupMenu()
{
    return CreateMenu();
}

bool CMenu::DestroyMenu()
{
    if (!m_bCreated)
        return false;
    // This destroys the sub-menus with their items, so their handles stop resolving and pointers
    // from GetSubMenu dangle.
    m_items.clear();
    m_bCreated = false;
    return true;
}

bool CMenu::AppendMenu(UINT uiFlags, UINT uiId, std::string_view sText)
{
    if (!m_bCreated || (uiFlags & MF_POPUP) != 0)
        return false;
    TItem item;
    item.uiFlags = uiFlags;
    item.uiId = uiId;
    item.sText = std::string(sText);
    m_items.push_back(std::move(item));
    return true;
}

bool CMenu::AppendMenu(UINT uiFlags, std::unique_ptr<CMenu> pSubMenu, std::string_view sText)
{
    // The sub-menu is taken by value, so it is destroyed when the call fails.
    if (!m_bCreated || pSubMenu == nullptr)
        return false;
    TItem item;
    item.uiFlags = uiFlags | MF_POPUP;
    item.sText = std::string(sText);
    item.pSubMenu = std::move(pSubMenu);
    m_items.push_back(std::move(item));
    return true;
}

CMenu::TItem* CMenu::Find(UINT uiItem, UINT uiFlags)
{
    return const_cast<TItem*>(static_cast<const CMenu*>(this)->Find(uiItem, uiFlags));
}

const CMenu::TItem* CMenu::Find(UINT uiItem, UINT uiFlags) const
{
    // A position counts in this menu only. An id is searched depth first in item order, so the
    // first match wins, and neither separators nor items that open a sub-menu match. The pointer
    // holds until the item list changes.
    if ((uiFlags & MF_BYPOSITION) != 0)
        return uiItem < m_items.size() ? &m_items[uiItem] : nullptr;
    for (const TItem& item : m_items) {
        if (item.pSubMenu != nullptr) {
            if (const TItem* pFound = item.pSubMenu->Find(uiItem, uiFlags))
                return pFound;
        } else if ((item.uiFlags & MF_SEPARATOR) == 0 && item.uiId == uiItem) {
            return &item;
        }
    }
    return nullptr;
}

bool CMenu::InsertMenu(UINT uiPosition, UINT uiFlags, UINT uiId, std::string_view sText)
{
    if (!m_bCreated || (uiFlags & MF_POPUP) != 0)
        return false;
    TItem item;
    // MF_BYPOSITION says how an item is addressed and is no state of it, so it is not stored.
    item.uiFlags = uiFlags & ~MF_BYPOSITION;
    item.uiId = uiId;
    item.sText = std::string(sText);
    // The position is cut to the item count: 9 in a menu of two items inserts at index 2, the end.
    m_items.insert(m_items.begin() + std::min<size_t>(uiPosition, m_items.size()), std::move(item));
    return true;
}

bool CMenu::DeleteMenu(UINT uiItem, UINT uiFlags)
{
    if ((uiFlags & MF_BYPOSITION) != 0) {
        if (uiItem >= m_items.size())
            return false;
        // By position an item with a sub-menu can go too, and its whole subtree goes with it; by
        // id only plain items are deleted.
        m_items.erase(m_items.begin() + uiItem);
        return true;
    }
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->pSubMenu == nullptr && (it->uiFlags & MF_SEPARATOR) == 0 && it->uiId == uiItem) {
            // Erasing invalidates the iterator, so the search ends here with the first match.
            m_items.erase(it);
            return true;
        }
        if (it->pSubMenu != nullptr && it->pSubMenu->DeleteMenu(uiItem, uiFlags))
            return true;
    }
    return false;
}

CMenu* CMenu::GetSubMenu(int iPosition) const
{
    if (iPosition < 0 || static_cast<size_t>(iPosition) >= m_items.size())
        return nullptr;
    return m_items[static_cast<size_t>(iPosition)].pSubMenu.get();
}

int CMenu::GetMenuItemCount() const
{
    // -1 marks a menu that was not created, as opposed to 0 for an empty one.
    return m_bCreated ? static_cast<int>(m_items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int iPosition) const
{
    if (iPosition < 0 || static_cast<size_t>(iPosition) >= m_items.size())
        return kNoItem;
    const TItem& item = m_items[static_cast<size_t>(iPosition)];
    return item.pSubMenu != nullptr ? kNoItem : item.uiId;
}

UINT CMenu::EnableMenuItem(UINT uiItem, UINT uiEnable)
{
    TItem* pItem = Find(uiItem, uiEnable);
    if (pItem == nullptr)
        return kNoItem;
    const UINT uiPrevious = pItem->uiFlags & (MF_GRAYED | MF_DISABLED);
    // Both bits are replaced by those in uiEnable, so MF_ENABLED, which is 0, clears them. The
    // other flags stay.
    pItem->uiFlags = (pItem->uiFlags & ~(MF_GRAYED | MF_DISABLED)) | (uiEnable & (MF_GRAYED | MF_DISABLED));
    return uiPrevious;
}

UINT CMenu::CheckMenuItem(UINT uiItem, UINT uiCheck)
{
    TItem* pItem = Find(uiItem, uiCheck);
    if (pItem == nullptr)
        return kNoItem;
    const UINT uiPrevious = pItem->uiFlags & MF_CHECKED;
    pItem->uiFlags = (pItem->uiFlags & ~MF_CHECKED) | (uiCheck & MF_CHECKED);
    return uiPrevious;
}

bool CMenu::SetDefaultItem(UINT uiItem, bool bByPosition)
{
    // Unlike Find, this looks at this menu's own items only, since each sub-menu has a default of
    // its own.
    const auto it = bByPosition ? (uiItem < m_items.size() ? m_items.begin() + uiItem : m_items.end())
                                : std::find_if(m_items.begin(), m_items.end(), [uiItem](const TItem& item) {
                                      return item.pSubMenu == nullptr && item.uiId == uiItem;
                                  });
    if (it == m_items.end())
        return false;
    // The old default is cleared only after the new item is found, so a failed call leaves it in
    // place.
    for (TItem& item : m_items)
        item.uiFlags &= ~MFS_DEFAULT;
    it->uiFlags |= MFS_DEFAULT;
    return true;
}

UINT CMenu::GetDefaultItem(bool bByPosition) const
{
    const auto it = std::find_if(
        m_items.begin(), m_items.end(), [](const TItem& item) { return (item.uiFlags & MFS_DEFAULT) != 0; });
    if (it == m_items.end())
        return kNoItem;
    return bByPosition ? UINT(it - m_items.begin()) : it->uiId;
}

UINT CMenu::GetMenuState(UINT uiItem, UINT uiFlags) const
{
    const TItem* pItem = Find(uiItem, uiFlags);
    return pItem != nullptr ? pItem->uiFlags : kNoItem;
}

int CMenu::GetMenuString(UINT uiItem, std::string& sText, UINT uiFlags) const
{
    const TItem* pItem = Find(uiItem, uiFlags);
    // A missing item gives an empty text and length 0, the same as an item without text.
    sText = pItem != nullptr ? pItem->sText : std::string();
    return static_cast<int>(sText.size());
}

bool CMenu::ModifyMenu(UINT uiItem, UINT uiFlags, UINT uiNewId, std::string_view sText)
{
    TItem* pItem = Find(uiItem, uiFlags);
    if (pItem == nullptr || ((uiFlags & MF_POPUP) != 0) != (pItem->pSubMenu != nullptr))
        return false;
    // All flags are replaced, so check, grey and default marks are lost unless uiFlags repeats
    // them.
    pItem->uiFlags = uiFlags & ~MF_BYPOSITION;
    // A pop-up item keeps its sub-menu; the new id is the -1 it is given.
    if (pItem->pSubMenu == nullptr)
        pItem->uiId = uiNewId;
    pItem->sText = std::string(sText);
    return true;
}

UINT CMenu::TrackPopupMenu(UINT uiFlags, int x, int y, CWnd* pWnd)
{
    if (!m_bCreated)
        return 0;
    if (pWnd != nullptr)
        SendInitMenuPopup(*this, 0, *pWnd);
    // The owner may have destroyed the menu while handling WM_INITMENUPOPUP, so this is asked
    // again.
    if (!m_bCreated)
        return 0;
    static CQMenuRunner qmenuRunner;
    IPopupMenuRunner* pRunner = Runner() != nullptr ? Runner() : &qmenuRunner;
    const UINT uiChosen = pRunner->Run(*this, {x, y}, pWnd);
    // The command is posted, so the owner handles it after this call has returned.
    if (uiChosen != 0 && pWnd != nullptr && (uiFlags & (TPM_RETURNCMD | TPM_NONOTIFY)) == 0)
        pWnd->PostMessage(WM_COMMAND, MAKEWPARAM(uiChosen, 0), 0);
    // Only TPM_RETURNCMD yields the id; otherwise the result is 1 for a choice and 0 for none.
    return (uiFlags & TPM_RETURNCMD) != 0 ? uiChosen : (uiChosen != 0 ? 1 : 0);
}

} // namespace Zeq::Platform
