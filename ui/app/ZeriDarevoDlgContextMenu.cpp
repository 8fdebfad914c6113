// The main window's context menu: the program's own commands, with an
// end-call item for each call on top.
#include "client/kernel/CommandLine.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/Menu.h"
#include "ui/app/MainWindowTray.h"
#include "ui/app/ZeriDarevoDlg.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr UINT kPopupMenus = 138;
constexpr int kMainPopup = 0;
constexpr UINT kRestartCommand = 32776;
constexpr UINT kSkinCommands[] = {32771, 32773};
// The separator before the sign-in items, once the skin items are gone.
constexpr UINT kSkinSeparatorPosition = 3;
// Sign-in and sign-out, and the items for testers.
constexpr UINT kRemovedCommands[] = {32790, 33226, 32789, 33225, 32928, 33181};

} // namespace

CMenu* CZeriDarevoDlg::BuildContextMenu(CMenu& menu)
{
    CMenu* pPopup = menu.LoadMenu(kPopupMenus) ? menu.GetSubMenu(kMainPopup) : nullptr;
    if (pPopup == nullptr)
        return nullptr;
    GetTranslator().TranslateMenu(pPopup, this, false);
    pPopup->DeleteMenu(kRestartCommand, MF_BYCOMMAND);
    if (!HasCommandLineSwitch("editskin") && !HasCommandLineSwitch("skinedit")) {
        for (const UINT uiCommand : kSkinCommands)
            pPopup->DeleteMenu(uiCommand, MF_BYCOMMAND);
        pPopup->DeleteMenu(kSkinSeparatorPosition, MF_BYPOSITION);
    }
    for (const UINT uiCommand : kRemovedCommands)
        pPopup->DeleteMenu(uiCommand, MF_BYCOMMAND);
    m_pTray->AddEndCallItems(*pPopup);
    return pPopup;
}

LRESULT CZeriDarevoDlg::OnContextMenu(WPARAM, LPARAM lParam)
{
    CMenu menu;
    CMenu* pPopup = nullptr;
    {
        Synchronization::CFrameworkLock lock;
        pPopup = BuildContextMenu(menu);
    }
    if (pPopup != nullptr)
        pPopup->TrackPopupMenu(TPM_LEFTALIGN, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), this);
    return 0;
}

} // namespace Zeq::Ng
