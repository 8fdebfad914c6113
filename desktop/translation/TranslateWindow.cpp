// The translator's walk over window trees and menus, and the English texts
// it remembers for a later change of language.
#include <strings.h>

#include <vector>

#include "desktop/translation/Translator.h"
#include "platform/TextCodec.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Menu.h"
#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// List headers are read and written through a buffer of 4096 bytes.
constexpr size_t kMaxHeaderText = 4095;
// Window handles lie below 2^32 and menu handles from there up, so one map can be keyed by both
// kinds and ForgetDestroyed can tell from the value which check applies. A submenu's handle used
// as an item index cannot equal a command id either, since ids have 32 bits.
constexpr uint64_t kFirstMenuHandle = uint64_t {1} << 32;

// Window class names ignore case, so "EDIT" and "Edit" are the same class.
bool IsClass(const std::string& sClassName, const char* pszName)
{
    return strcasecmp(sClassName.c_str(), pszName) == 0;
}

// The limit leaves one byte of the buffer for the closing NUL. Text read from a header is cut in
// the same way as text written to it.
std::string HeaderText(std::string_view sText)
{
    return std::string(Utf8Prefix(sText, kMaxHeaderText));
}

// A menu item keeps its state (grey, checked, pop-up) when its text changes.
void SetMenuItemText(CMenu& menu, UINT uiItem, UINT uiBy, UINT uiNewId, const std::string& sText)
{
    // The state is read first because ModifyMenu replaces the flags together with the text.
    const UINT uiState = menu.GetMenuState(uiItem, uiBy);
    menu.ModifyMenu(uiItem, uiBy | uiState, uiNewId, sText);
}

} // namespace

// Entries of dead windows and menus are dropped here, outside the recursion. With bRemember, a
// text found in m_remembered is put back before the lookup: a French table has English keys and
// would not find "Schliessen", but it finds the remembered "Close".
void CTranslator::TranslateWindow(CWnd* pWindow, bool bRemember)
{
    ForgetDestroyed();
    TranslateWindowTree(pWindow, bRemember);
}

void CTranslator::TranslateWindowTree(CWnd* pWindow, bool bRemember)
{
    if (pWindow == nullptr || !IsWindow(pWindow->m_hWnd))
        return;
    // The handle outlives the CWnd pointer as a means of reference: after the menu and the
    // children are done, the window is looked up afresh from it.
    const HWND hWnd = pWindow->m_hWnd;
    if (CMenu* pMenu = pWindow->GetMenu())
        TranslateMenu(pMenu, pWindow, bRemember);
    // Children first, so a caption comes last.
    std::vector<HWND> children;
    // The children are collected before any of them is translated, so the walk along the siblings
    // does not depend on what the translation does to them.
    for (CWnd* pChild = pWindow->GetWindow(GW_CHILD); pChild != nullptr; pChild = pChild->GetWindow(GW_HWNDNEXT))
        children.push_back(pChild->m_hWnd);
    for (const HWND hChild : children)
        TranslateWindowTree(CWnd::FromHandle(hChild), bRemember);
    CWnd* pSelf = CWnd::FromHandle(hWnd);
    if (pSelf == nullptr)
        return;
    // The text of an edit field is the user's own and must stay, even when it equals an English
    // key. By this point the window's menu and children are already done, so returning here spares
    // only its own text.
    const std::string sClassName = GetClassName(hWnd);
    if (IsClass(sClassName, "Edit") || IsClass(sClassName, "GraphCtrl"))
        return;
    if (IsClass(sClassName, "ComboBox"))
        TranslateComboBox(*pSelf, bRemember);
    else if (IsClass(sClassName, "SysListView32"))
        TranslateHeader(*pSelf, bRemember);
    else if (IsClass(sClassName, "msctls_statusbar32"))
        TranslateStatusBar(*pSelf, bRemember);
    else
        TranslateText(*pSelf, bRemember);
}

void CTranslator::TranslateComboBox(CWnd& window, bool bRemember)
{
    const int iCount = static_cast<int>(window.SendMessage(CB_GETCOUNT));
    // Deleting items disturbs the selection, so it is saved here and set again after the last
    // item. With nothing selected it is -1, and setting -1 selects nothing.
    const LRESULT lSelected = window.SendMessage(CB_GETCURSEL);
    // An item changes by deleting it and inserting the new text at its
    // index with its item data.
    const auto replace = [&window](int i, const std::string& sText) {
        // The item data goes with the deleted item, so it must be read before the deletion.
        const LRESULT lData = window.SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(i));
        window.SendMessage(CB_DELETESTRING, static_cast<WPARAM>(i));
        window.SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(sText.c_str()));
        window.SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(i), lData);
    };
    for (int i = 0; i < iCount; ++i) {
        std::string sText;
        // CB_GETLBTEXT fills a std::string here, while CB_INSERTSTRING takes a C string; mixing up
        // the two would corrupt memory.
        window.SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sText));
        if (bRemember) {
            // When nothing is remembered for this index, sText keeps the current text and the item
            // is merely replaced by itself.
            RestoreItemText(&window, static_cast<uint64_t>(i), sText);
            replace(i, sText);
        }
        std::string sTranslation;
        // A translation equal to the original is still remembered by TranslateItem; only the
        // needless replacement is left out.
        if (TranslateItem(window.m_hWnd, static_cast<uint64_t>(i), sText, bRemember, sTranslation)
            && sTranslation != sText)
            replace(i, sTranslation);
    }
    window.SendMessage(CB_SETCURSEL, static_cast<WPARAM>(lSelected));
}

void CTranslator::TranslateHeader(CWnd& window, bool bRemember)
{
    // The header is the list's child with id 0. Its texts are remembered under the handle of the
    // list, with the column as index.
    CWnd* pHeader = window.GetDlgItem(0);
    if (pHeader == nullptr)
        return;
    const int iCount = static_cast<int>(pHeader->SendMessage(HDM_GETITEMCOUNT));
    for (int i = 0; i < iCount; ++i) {
        const auto write = [pHeader, i](const std::string& sText) {
            pHeader->SendMessage(HDM_SETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(HeaderText(sText).c_str()));
        };
        std::string sText;
        pHeader->SendMessage(HDM_GETITEM, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sText));
        sText = HeaderText(sText);
        // The original is written back before the lookup, so a column that the new language lacks
        // shows English and not the previous language.
        if (bRemember && RestoreItemText(&window, static_cast<uint64_t>(i), sText))
            write(sText);
        std::string sTranslation;
        if (TranslateItem(window.m_hWnd, static_cast<uint64_t>(i), sText, bRemember, sTranslation))
            write(sTranslation);
    }
}

// Works like TranslateHeader, with the part number as index under the status bar's own handle.
void CTranslator::TranslateStatusBar(CWnd& window, bool bRemember)
{
    const int iParts = static_cast<int>(window.SendMessage(SB_GETPARTS));
    for (int i = 0; i < iParts; ++i) {
        const auto write = [&window, i](const std::string& sText) {
            window.SendMessage(SB_SETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(sText.c_str()));
        };
        std::string sText;
        window.SendMessage(SB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&sText));
        if (bRemember && RestoreItemText(&window, static_cast<uint64_t>(i), sText))
            write(sText);
        std::string sTranslation;
        if (TranslateItem(window.m_hWnd, static_cast<uint64_t>(i), sText, bRemember, sTranslation))
            write(sTranslation);
    }
}

// A caption uses index 0. This cannot clash with item 0 of a combo box, list or status bar,
// because the walk sends a window to one of these methods only. The text must be read after the
// restore, or the lookup would see the old translation.
void CTranslator::TranslateText(CWnd& window, bool bRemember)
{
    if (bRemember)
        RestoreWindowText(&window);
    std::string sTranslation;
    if (TranslateItem(window.m_hWnd, 0, window.GetWindowText(), bRemember, sTranslation))
        window.SetWindowText(sTranslation);
}

// Remembers sText only when a usable translation exists, as other texts are not changed. With
// bRemember the caller must have restored the original first; otherwise a translated text would be
// stored as the original.
bool CTranslator::TranslateItem(uint64_t uiHandle, uint64_t uiIndex, const std::string& sText, bool bRemember,
    std::string& sTranslation)
{
    if (!Lookup(sText, sTranslation))
        return false;
    if (bRemember)
        RememberOriginal(uiHandle, uiIndex, sText);
    return true;
}

// Also serves menus that belong to no window: with a null pOwner the texts change and no bar is
// redrawn.
void CTranslator::TranslateMenu(CMenu* pMenu, CWnd* pOwner, bool bRemember)
{
    ForgetDestroyed();
    TranslateMenuTree(pMenu, bRemember);
    // The bar shows the new texts once redrawn; the owner is never hidden
    // and shown again, which the window system needs for nothing here.
    if (pOwner != nullptr && IsWindow(pOwner->m_hWnd))
        pOwner->DrawMenuBar();
}

void CTranslator::TranslateMenuTree(CMenu* pMenu, bool bRemember)
{
    // Ends the walk at a null or destroyed menu.
    if (pMenu == nullptr || !IsMenu(pMenu->GetSafeHmenu()))
        return;
    const int iCount = pMenu->GetMenuItemCount();
    for (int i = 0; i < iCount; ++i) {
        const UINT uiPosition = static_cast<UINT>(i);
        const UINT uiId = pMenu->GetMenuItemID(i);
        CMenu* pSubMenu = pMenu->GetSubMenu(i);
        // A pop-up item has no command id of its own (GetMenuItemID gives -1), so it is remembered
        // under its submenu's handle, and a plain item under its id.
        if (bRemember) {
            if (pSubMenu != nullptr)
                RestoreSubMenuItem(pMenu, pSubMenu);
            else
                RestoreMenuItem(pMenu, uiId);
        }
        std::string sText;
        // Items without text, such as separators, are passed over.
        if (pMenu->GetMenuString(uiPosition, sText, MF_BYPOSITION) == 0)
            continue;
        const uint64_t uiIndex = pSubMenu != nullptr ? pSubMenu->GetSafeHmenu() : uiId;
        std::string sTranslation;
        if (TranslateItem(pMenu->GetSafeHmenu(), uiIndex, sText, bRemember, sTranslation))
            SetMenuItemText(*pMenu, uiPosition, MF_BYPOSITION, uiId, sTranslation);
    }
    // Submenus follow in a second pass, once the items of this menu have their texts.
    for (int i = 0; i < iCount; ++i) {
        if (CMenu* pSubMenu = pMenu->GetSubMenu(i))
            TranslateMenuTree(pSubMenu, bRemember);
    }
}

void CTranslator::RememberOriginal(uint64_t uiHandle, uint64_t uiIndex, std::string sText)
{
    m_remembered[{uiHandle, uiIndex}] = std::move(sText);
}

bool CTranslator::RestoreWindowText(CWnd* pWindow)
{
    std::string sText;
    if (pWindow == nullptr || !RestoreItemText(pWindow, 0, sText))
        return false;
    pWindow->SetWindowText(sText);
    return true;
}

// Leaves sText untouched when it returns false, which the combo box code relies on.
bool CTranslator::RestoreItemText(CWnd* pWindow, uint64_t uiIndex, std::string& sText) const
{
    if (pWindow == nullptr)
        return false;
    const auto it = m_remembered.find({pWindow->m_hWnd, uiIndex});
    if (it == m_remembered.end())
        return false;
    sText = it->second;
    return true;
}

bool CTranslator::RestoreMenuItem(CMenu* pMenu, uint32_t uiCommandId)
{
    // An id of -1 stands for a pop-up, which RestoreSubMenuItem handles.
    if (pMenu == nullptr || uiCommandId == static_cast<uint32_t>(-1))
        return false;
    const auto it = m_remembered.find({pMenu->GetSafeHmenu(), uiCommandId});
    if (it == m_remembered.end())
        return false;
    SetMenuItemText(*pMenu, uiCommandId, MF_BYCOMMAND, uiCommandId, it->second);
    return true;
}

bool CTranslator::RestoreSubMenuItem(CMenu* pMenu, CMenu* pSubMenu)
{
    if (pMenu == nullptr || pSubMenu == nullptr)
        return false;
    const auto it = m_remembered.find({pMenu->GetSafeHmenu(), pSubMenu->GetSafeHmenu()});
    if (it == m_remembered.end())
        return false;
    // The item is found by its submenu, then changed by position, because the id -1 cannot single
    // it out.
    for (int i = 0; i < pMenu->GetMenuItemCount(); ++i) {
        if (pMenu->GetSubMenu(i) == pSubMenu)
            SetMenuItemText(*pMenu, static_cast<UINT>(i), MF_BYPOSITION, static_cast<UINT>(-1), it->second);
    }
    return true;
}

// Without this, entries would pile up for windows and menus that are gone.
void CTranslator::ForgetDestroyed()
{
    std::erase_if(m_remembered, [](const auto& entry) {
        const uint64_t uiHandle = entry.first.first;
        return uiHandle < kFirstMenuHandle ? !IsWindow(static_cast<HWND>(uiHandle)) : !IsMenu(uiHandle);
    });
}

} // namespace Zeq::Ng
