/*
 * Keeps one notification icon in step with the own status and the call overlay, and runs the menus
 * behind it. Status and overlay changes go through Compose, which swaps the icon and hands it to
 * the shell by Add(true); failures start a timer that comes back through OnTimer. ShowMenu builds
 * its menu anew at each opening and notes the listed calls in m_endCallIds, which OnEndCallCommand
 * reads when a command arrives.
 */
#include "ui/app/MainWindowTray.h"

#include <QGuiApplication>
#include <QStyleHints>

#include "client/kernel/TranslatedStrings.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/TrayIcon.h"
#include "ui/app/CallControl.h"
#include "ui/app/TrayIconImage.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/skin/base/BitmapFunctions.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr UINT kPopupMenus = 138;
constexpr int kTrayPopup = 1;
constexpr int kStatusBarPopup = 5;
constexpr UINT kShowCommand = 32775;
// Taken out of the tray menu before it opens; then the separator after
// "Show", and the account items.
constexpr UINT kSkinAndRestartItems[] = {32771, 32773, 32776};
constexpr UINT kSeparatorAfterShow = 5;
constexpr UINT kAccountItems[] = {32790, 33226, 32789, 33225};
constexpr uint32_t IDS_END_CALL_WITH = 446;
constexpr uint32_t IDS_END_ALL_CALLS = 447;
constexpr uint32_t IDS_SHOW_PRODUCT = 819;
// The status bar's icons of the own statuses 2 to 7.
constexpr uint16_t kStatusBarIcons[] = {729, 730, 736, 735, 737, 738};
constexpr int kFirstStatus = 2;

class CDesktopTrayShell final : public ITrayShell
{
public:
    bool AddIcon(HWND hWnd, UINT uiId, HICON hIcon, const std::string& sTip, UINT uiCallbackMsg) override
    {
        return AddTrayIcon(hWnd, uiId, hIcon, sTip, uiCallbackMsg);
    }
    bool RemoveIcon(HWND hWnd, UINT uiId) override { return RemoveTrayIcon(hWnd, uiId); }
};

ITrayShell& DesktopTrayShell()
{
    // Lives until the program ends, so the reference a tray keeps in m_shell stays valid.
    static CDesktopTrayShell shell;
    return shell;
}

HICON MakeIcon(const QImage& image)
{
    // ARGB32 lies in memory as blue, green, red, alpha on little-endian machines, the order the
    // icon call takes. The copy must live until that call has read its bits.
    const QImage bgra = image.convertToFormat(QImage::Format_ARGB32);
    return CreateIconFromBgra(bgra.width(), bgra.height(), bgra.constBits(), POINT {0, 0}, false);
}

} // namespace

CMainWindowTray::CMainWindowTray(CZeriDarevoDlg& window, ITrayShell* pShell)
    : m_window(window)
    , m_shell(pShell != nullptr ? *pShell : DesktopTrayShell())
{
    LoadTrayPictures(m_base, m_strip);
    m_image = ComposeTrayImage(m_base, m_strip, -1, -1);
    m_hIcon = MakeIcon(m_image);
    // -1 marks a slot without a call; the array's default of 0 could pass for a call id.
    m_endCallIds.fill(-1);
}

CMainWindowTray::~CMainWindowTray()
{
    // The shell lets go of the icon before its handle is destroyed.
    Remove();
    if (m_hIcon != nullptr)
        DestroyIcon(m_hIcon);
    for (HICON hIcon : m_statusBarIcons)
        if (hIcon != nullptr)
            DestroyIcon(hIcon);
}

HICON CMainWindowTray::GetStatusBarIcon(int iStatus)
{
    // A status below 2 wraps to a huge index, so the one comparison rejects both ends: 1 gives -1
    // and wraps, 8 gives 6, the array's size.
    const size_t uiIndex = size_t(iStatus - kFirstStatus);
    if (uiIndex >= m_statusBarIcons.size())
        return nullptr;
    // Loaded when first shown: the window is made before its resources
    // may be read.
    if (m_statusBarIcons[uiIndex] == nullptr)
        m_statusBarIcons[uiIndex] = LoadIconResource(kStatusBarIcons[uiIndex]);
    return m_statusBarIcons[uiIndex];
}

std::string CMainWindowTray::MakeTip(const std::string& sName)
{
    if (sName.size() <= kMaxTipBytes)
        return sName;
    // The byte at uiEnd is the first one cut off. With 126 letters, then C3 A9 and "b", byte 127
    // is A9, a continuation byte; the loop steps back to C3 at 126 and 126 bytes remain.
    size_t uiEnd = kMaxTipBytes;
    // Not inside a UTF-8 sequence: back to its first byte.
    while (uiEnd > 0 && (static_cast<unsigned char>(sName[uiEnd]) & 0xC0) == 0x80)
        --uiEnd;
    return sName.substr(0, uiEnd);
}

bool CMainWindowTray::Add(bool bModify)
{
    // Adding and changing are one call of the shell; a change before the
    // first add does nothing.
    if (bModify && m_hShownWnd == kNoWindow)
        return true;
    const HWND hWnd = m_window.GetSafeHwnd();
    if (m_shell.AddIcon(hWnd, kIconId, m_hIcon, MakeTip(GetProductName()), kNotifyMsg)) {
        // Noted only on success: Remove and later changes go by this handle, so a failed first add
        // leaves nothing to remove or change.
        m_hShownWnd = hWnd;
        return true;
    }
    m_window.StartTimer(kAddRetryTimer, kRetryMs);
    return false;
}

void CMainWindowTray::Remove()
{
    if (m_hShownWnd != kNoWindow)
        m_shell.RemoveIcon(m_hShownWnd, kIconId);
    m_hShownWnd = kNoWindow;
}

void CMainWindowTray::SetStatus(int iStatus)
{
    m_iStatus = iStatus;
    // A status call also takes the overlay off; it stays off until SetOverlay(true).
    m_bOverlay = false;
    if (!Compose())
        m_window.StartTimer(kComposeRetryTimer, kRetryMs);
}

void CMainWindowTray::SetOverlay(bool bOverlay)
{
    m_bOverlay = bOverlay;
    if (!Compose())
        m_window.StartTimer(kComposeRetryTimer, kRetryMs);
}

bool CMainWindowTray::Compose()
{
    const QImage image
        = ComposeTrayImage(m_base, m_strip, TrayStatusImage(m_iStatus), m_bOverlay ? kTrayOverlayImage : -1);
    // An unchanged picture costs no shell call, so repeating a status is cheap.
    if (image == m_image)
        return true;
    // Made before the old icon goes, so a failure here leaves the present icon and m_image as they
    // were and the next attempt still sees a difference.
    const HICON hIcon = MakeIcon(image);
    if (hIcon == nullptr)
        return false;
    if (m_hIcon != nullptr)
        DestroyIcon(m_hIcon);
    m_hIcon = hIcon;
    m_image = image;
    // m_hIcon is already the new one, so if the shell refuses, timer 29 adds the current picture.
    return Add(true);
}

void CMainWindowTray::OnNotify(LPARAM lParam)
{
    switch (static_cast<UINT>(lParam & 0xFFFF)) {
    case WM_LBUTTONDOWN: {
        Synchronization::CFrameworkLock lock;
        m_clickPoint = CWnd::GetCursorPos();
        // The menu must not open on the first half of a double click. With a double-click time of
        // 400 ms the timer runs 500 ms, and WM_LBUTTONDBLCLK stops it before that.
        m_window.StartTimer(kClickTimer, UINT(QGuiApplication::styleHints()->mouseDoubleClickInterval()) + 100);
        break;
    }
    case WM_LBUTTONDBLCLK: {
        Synchronization::CFrameworkLock lock;
        m_window.StopTimer(kClickTimer);
        m_window.BringToFront();
        break;
    }
    case WM_RBUTTONUP:
        {
            Synchronization::CFrameworkLock lock;
            m_clickPoint = CWnd::GetCursorPos();
        }
        // Outside the block above, so this lock is not held while the menu is open.
        ShowMenu();
        break;
    default:
        break;
    }
}

void CMainWindowTray::OnTimer(UINT_PTR uiId)
{
    // Window timers repeat, so this makes them fire once. It has to come first: a retry that fails
    // below starts the same timer again, and a later stop would kill it.
    m_window.StopTimer(uiId);
    if (uiId == kClickTimer) {
        if (m_window.IsWindowVisible())
            m_window.BringToFront();
        ShowMenu();
    } else if (uiId == kAddRetryTimer) {
        Add(false);
    } else if (uiId == kComposeRetryTimer) {
        SetStatus(m_iStatus);
    }
}

CMenu* CMainWindowTray::LoadPopup(CMenu& menu, int iPopup)
{
    CMenu* pPopup = menu.LoadMenu(kPopupMenus) ? menu.GetSubMenu(iPopup) : nullptr;
    if (pPopup != nullptr)
        GetTranslator().TranslateMenu(pPopup, &m_window, false);
    // The pop-up belongs to menu, so the caller keeps menu alive until tracking is over.
    return pPopup;
}

void CMainWindowTray::ShowStatusMenu()
{
    CMenu menu;
    if (CMenu* pPopup = LoadPopup(menu, kStatusBarPopup)) {
        const POINT cursor = CWnd::GetCursorPos();
        pPopup->TrackPopupMenu(TPM_LEFTALIGN, cursor.x, cursor.y, &m_window);
    }
}

void CMainWindowTray::ShowMenu()
{
    CMenu menu;
    CMenu* pPopup = LoadPopup(menu, kTrayPopup);
    if (pPopup == nullptr)
        return;
    for (UINT uiId : kSkinAndRestartItems)
        pPopup->DeleteMenu(uiId, MF_BYCOMMAND);
    // Goes by position, counted with the three items above already gone; another order of the
    // deletions could hit a different entry. The end-call items, which shift all positions, are
    // therefore inserted last.
    pPopup->DeleteMenu(kSeparatorAfterShow, MF_BYPOSITION);
    for (UINT uiId : kAccountItems)
        pPopup->DeleteMenu(uiId, MF_BYCOMMAND);
    pPopup->ModifyMenu(kShowCommand, MF_BYCOMMAND | MF_STRING, kShowCommand,
        FormatTranslatedString(IDS_SHOW_PRODUCT, GetProductName()));
    pPopup->SetDefaultItem(kShowCommand);
    AddEndCallItems(*pPopup);
    m_window.BringToFront();
    // The point saved at the click, as the pointer may have moved while the click timer ran.
    pPopup->TrackPopupMenu(TPM_LEFTALIGN, m_clickPoint.x, m_clickPoint.y, &m_window);
}

void CMainWindowTray::AddEndCallItems(CMenu& menu)
{
    UINT uiPosition = 0;
    for (const auto& [iCallId, sName] : m_window.GetCallControl().GetEndableRows()) {
        if (uiPosition == kMaxEndCallItems)
            break;
        menu.InsertMenu(uiPosition, MF_BYPOSITION | MF_STRING, kFirstEndCallCommand + uiPosition,
            FormatTranslatedString(IDS_END_CALL_WITH, sName));
        // The slot equals the command's offset: the third item has command 32912 and its call in
        // slot 2.
        m_endCallIds[uiPosition++] = iCallId;
    }
    // Offered from two listed calls on. Ten items take 32910 to 32919, so this command, 32920,
    // never collides with them.
    if (uiPosition > 1)
        menu.InsertMenu(uiPosition++, MF_BYPOSITION | MF_STRING, kEndAllCallsCommand,
            LoadTranslatedString(IDS_END_ALL_CALLS));
    if (uiPosition > 0)
        menu.InsertMenu(uiPosition, MF_BYPOSITION | MF_SEPARATOR);
}

void CMainWindowTray::OnEndCallCommand(UINT uiCommand)
{
    Synchronization::CFrameworkLock lock;
    CCallControl& control = m_window.GetCallControl();
    if (uiCommand == kEndAllCallsCommand) {
        // Walks the rows and not m_endCallIds, so calls beyond the ten listed ones end too.
        for (int32_t iRow : control.GetRows())
            control.EndCall(iRow, "All calls ended by traypopup");
        return;
    }
    // Unsigned, so a command below 32910 wraps to a large index and fails the bounds check; 32915
    // gives slot 5.
    const size_t uiIndex = uiCommand - kFirstEndCallCommand;
    if (uiIndex < m_endCallIds.size() && m_endCallIds[uiIndex] != -1)
        control.EndCall(m_endCallIds[uiIndex], "End call from traypopup");
}

} // namespace Zeq::Ng
