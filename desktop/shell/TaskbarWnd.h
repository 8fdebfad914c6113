#pragma once
// The announcement pop-up above the taskbar: two rich texts, up to three
// image buttons that tell a window which was pressed, an optional right-
// click menu. Pop-ups that are not fixed stack above one another by the
// lowest free slot. The main window keeps four for its whole life; the
// others are made by ShowButtonPopup and delete themselves when they close,
// so callers never touch them after that. User-interface thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/shell/TaskbarPopup.h"
#include "platform/winmsg/WindowMessages.h"
#include "ui/controls/HtmlDraw.h"
#include "ui/skin/SkinButton2.h"

namespace Zeq::Ng {

class IHistoryAccess;
class IKernelAccess;
class IMainWindow;

// A button of a pop-up; the notification's lParam points at the pop-up's
// copy, readable during the call.
struct TTaskbarButton
{
    int32_t iCommand = -1; // the notification's wParam
    std::string sCaption; // window text of the button, at most 9 bytes
    int32_t iValue = 0; // a call id
    std::string sText; // a user name or number
    Platform::HBITMAP hBitmap = nullptr; // not owned
};

class CTaskbarWnd : public CTaskbarPopup
{
public:
    static constexpr int32_t kMaxButtons = 3;
    static constexpr Platform::UINT kFirstButtonId = 1001;
    static constexpr int32_t kButtonSize = 30;
    static constexpr int32_t kButtonGap = 10;
    static constexpr Platform::UINT kChatWithCallerId = 33202;
    static constexpr size_t kMaxCaptionBytes = 9;

    CTaskbarWnd();
    ~CTaskbarWnd() override;

    // Shared by every CTaskbarWnd; the main window sets it from its skin.
    static void SetBackground(const TBackground& background);
    static const TBackground& GetBackground();
    // What clicks and the menu command reach; each may be null (that part
    // does nothing). The main window installs them once.
    static void SetServices(IMainWindow* pMainWindow, IKernelAccess* pKernel, IHistoryAccess* pHistory);

    // Hidden until shown. False when the window cannot be made or more than
    // three buttons were asked for.
    bool Create(Platform::CWnd* pOwner);
    void Show(std::string_view sText);
    // bOwnSecondText: the second text is the program's own, so a click on
    // the body opens its first link; outside texts open only the link
    // clicked.
    void Show(std::string_view sText1, std::string_view sText2, bool bOwnSecondText = true);
    // True only when it deleted a self-deleting pop-up.
    bool Close();

    // A new self-deleting pop-up, not fixed, already sliding in; nullptr
    // when it could not be made.
    static CTaskbarWnd* ShowButtonPopup(Platform::HWND hNotify, Platform::UINT uiNotifyMessage, int32_t iButtonCount,
        const TTaskbarButton* pButtons, std::string_view sText, bool bAutoClose);

    void SetFixedPosition(bool bFixed) { m_bFixedPosition = bFixed; }
    void SetContextMenu(Platform::UINT uiMenuId, int32_t iSubMenu);
    void SetCentredTitle(bool bCentred);

    // The stacking slot held while shown; -1 when none.
    int32_t GetSlot() const { return m_iSlot; }
    // Self-deleting pop-ups alive now, for finding leaks.
    static int32_t LiveSelfDeletingCount();

protected:
    const TBackground& Background() const override { return GetBackground(); }
    bool OnSlidOut() override;

    void OnPaint();
    void OnLButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    void OnLButtonUp(Platform::UINT uiFlags, Platform::POINT point);
    void OnRButtonDown(Platform::UINT uiFlags, Platform::POINT point);
    bool OnSetCursor(Platform::CWnd* pWnd, Platform::UINT uiHitTest, Platform::UINT uiMessage);
    void OnButton(Platform::UINT uiId);
    void OnChatWithCaller();
    DECLARE_MESSAGE_MAP()

private:
    void AcquireSlot();
    void ReleaseSlot();
    // Close, and when the pop-up stays, what a click on a kept one does;
    // true when the object is gone.
    bool CloseAfterClick();
    void OnKeptPopupClicked();
    // Deletes a self-deleting pop-up after its window went.
    bool DeleteIfSelfDeleting();

    std::string m_strText1;
    CHtmlDraw m_html1;
    std::string m_strText2;
    CHtmlDraw m_html2;
    std::array<TTaskbarButton, kMaxButtons> m_records;
    bool m_bContextMenu = false;
    Platform::UINT m_uiMenuId = 0;
    int32_t m_iSubMenu = 0;
    int32_t m_iSlot = -1;
    bool m_bSelfDeleting = false;
    bool m_bCentredTitle = false;
    std::array<CSkinButton2, kMaxButtons> m_buttons;
    int32_t m_iButtonCount = 0;
    Platform::HWND m_hNotify = Platform::kNoWindow;
    Platform::UINT m_uiNotifyMessage = 0;
    bool m_bFixedPosition = false;
    bool m_bSecondTextOwn = true;
    bool m_bSecondLinkClicked = false;
};

// A pop-up text from a format with one "%s" and an outside text (a display
// or user name), which shows as written, never as markup.
std::string FormatPopupText(std::string_view sFormat, std::string_view sOutside);

} // namespace Zeq::Ng
