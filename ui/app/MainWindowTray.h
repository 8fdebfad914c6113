#pragma once
// The main window's icon in the notification area: its picture from the
// own status and the in-call overlay, its clicks and its menu with the
// end-call items. A failed add is retried by a timer, and so is a failed
// picture change. UI thread.
#include <array>
#include <cstdint>
#include <string>

#include <QImage>

#include "platform/ui/Gdi.h"
#include "platform/ui/Menu.h"

namespace Zeq::Ng {

class CZeriDarevoDlg;

// The shell's side, which tests record.
class ITrayShell
{
public:
    virtual ~ITrayShell() = default;
    virtual bool AddIcon(Platform::HWND hWnd, Platform::UINT uiId, Platform::HICON hIcon, const std::string& sTip,
        Platform::UINT uiCallbackMsg)
        = 0;
    virtual bool RemoveIcon(Platform::HWND hWnd, Platform::UINT uiId) = 0;
};

class CMainWindowTray
{
public:
    static constexpr Platform::UINT kIconId = 100;
    static constexpr Platform::UINT kNotifyMsg = Platform::WM_APP;
    // A single click waits this long past the double-click time.
    static constexpr Platform::UINT_PTR kClickTimer = 3;
    static constexpr Platform::UINT_PTR kAddRetryTimer = 29;
    static constexpr Platform::UINT_PTR kComposeRetryTimer = 30;
    static constexpr Platform::UINT kRetryMs = 5000;
    // End-call items and "End all calls".
    static constexpr Platform::UINT kFirstEndCallCommand = 32910;
    static constexpr size_t kMaxEndCallItems = 10;
    static constexpr Platform::UINT kEndAllCallsCommand = 32920;
    // The tip's longest length in bytes.
    static constexpr size_t kMaxTipBytes = 127;

    // pShell nullptr: the desktop's notification area.
    explicit CMainWindowTray(CZeriDarevoDlg& window, ITrayShell* pShell = nullptr);
    ~CMainWindowTray();
    CMainWindowTray(const CMainWindowTray&) = delete;
    CMainWindowTray& operator=(const CMainWindowTray&) = delete;

    // Adds the icon or changes the shown one; on failure timer 29 adds it
    // again.
    bool Add(bool bModify);
    void Remove();
    // The picture with the status's image, with or without the overlay.
    void SetStatus(int iStatus);
    void SetOverlay(bool bOverlay);
    // The callback message's mouse message.
    void OnNotify(Platform::LPARAM lParam);
    // Timers 3, 29 and 30.
    void OnTimer(Platform::UINT_PTR uiId);
    void ShowMenu();
    // The own-status menu at the pointer.
    void ShowStatusMenu();
    // The end-call items at the top of a menu; their calls are remembered
    // for the commands.
    void AddEndCallItems(Platform::CMenu& menu);
    void OnEndCallCommand(Platform::UINT uiCommand);

    Platform::HICON GetIcon() const { return m_hIcon; }
    int GetStatus() const { return m_iStatus; }
    // The status bar's icon of an own status (2 to 7); nullptr for others.
    Platform::HICON GetStatusBarIcon(int iStatus);
    const QImage& GetImage() const { return m_image; }
    // The tip: the product name, cut to kMaxTipBytes on a character.
    static std::string MakeTip(const std::string& sName);

private:
    // A pop-up of the window's menus, translated; nullptr when missing.
    Platform::CMenu* LoadPopup(Platform::CMenu& menu, int iPopup);
    // False when the new picture could not be shown; timer 30 retries.
    bool Compose();

    CZeriDarevoDlg& m_window;
    ITrayShell& m_shell;
    QImage m_base;
    QImage m_strip;
    QImage m_image;
    Platform::HICON m_hIcon = nullptr;
    // The window the shown icon belongs to; none before the first add.
    Platform::HWND m_hShownWnd = Platform::kNoWindow;
    int m_iStatus = 2;
    bool m_bOverlay = false;
    Platform::POINT m_clickPoint {};
    std::array<int32_t, kMaxEndCallItems> m_endCallIds {};
    // By own status, from offline (2) to appear offline (7).
    std::array<Platform::HICON, 6> m_statusBarIcons {};
};

} // namespace Zeq::Ng
