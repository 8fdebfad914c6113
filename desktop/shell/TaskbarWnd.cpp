/*
 * Shows announcements with two texts and optional buttons, stacked by slot. Show takes the lowest
 * free slot, which sets how far up the window slides; Close and the end of the slide-out give it
 * back and then delete a self-deleting pop-up. Any caller told that the object is gone has to
 * return without touching a member. Clicks go to the close box, a link or the body, and button
 * presses go to the notified window. Background, services and slots are shared by the pop-ups, and
 * the background has to be set before Create, which sizes the window from it.
 */
#include "desktop/shell/TaskbarWnd.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "client/kernel/TextFormat.h"
#include "desktop/shell/ShellServices.h"
#include "desktop/translation/Translator.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PaintDc.h"
#include "platform/ui/TextLayout.h"
#include "ui/controls/MemDCOld.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

// The stacking slots in use by shown pop-ups.
std::mutex g_slotLock;
// Guarded by g_slotLock; no number appears twice.
std::vector<int32_t> g_slots;

CTaskbarPopup::TBackground g_background;
// Raised in ShowButtonPopup and lowered in the destructor.
int32_t g_iLiveSelfDeleting = 0;

// Not owned; each pointer is checked for null before use.
struct TServices
{
    IMainWindow* pMainWindow = nullptr;
    IKernelAccess* pKernel = nullptr;
    IHistoryAccess* pHistory = nullptr;
};
TServices g_services;

} // namespace

BEGIN_MESSAGE_MAP(CTaskbarWnd, CTaskbarPopup)
ON_WM_PAINT()
ON_WM_LBUTTONUP()
ON_COMMAND_RANGE(CTaskbarWnd::kFirstButtonId, CTaskbarWnd::kFirstButtonId + CTaskbarWnd::kMaxButtons, OnButton)
ON_WM_SETCURSOR()
ON_WM_LBUTTONDOWN()
ON_WM_RBUTTONDOWN()
ON_COMMAND(CTaskbarWnd::kChatWithCallerId, OnChatWithCaller)
END_MESSAGE_MAP()

CTaskbarWnd::CTaskbarWnd() = default;

CTaskbarWnd::~CTaskbarWnd()
{
    // A pop-up destroyed while shown gives its slot back.
    ReleaseSlot();
    // The flag and the count are set together, so they also match when Create fails and the new
    // object is deleted at once.
    if (m_bSelfDeleting)
        --g_iLiveSelfDeleting;
}

void CTaskbarWnd::SetBackground(const TBackground& background)
{
    g_background = background;
}

const CTaskbarPopup::TBackground& CTaskbarWnd::GetBackground()
{
    return g_background;
}

void CTaskbarWnd::SetServices(IMainWindow* pMainWindow, IKernelAccess* pKernel, IHistoryAccess* pHistory)
{
    g_services = TServices {pMainWindow, pKernel, pHistory};
}

int32_t CTaskbarWnd::LiveSelfDeletingCount()
{
    return g_iLiveSelfDeleting;
}

bool CTaskbarWnd::Create(CWnd* pOwner)
{
    // Checked before anything is made, because m_records and m_buttons hold three entries.
    if (m_iButtonCount < 0 || m_iButtonCount > kMaxButtons)
        return false;
    if (!CreatePopup(pOwner, GetBackground()))
        return false;
    const RECT& client = m_rcSize;
    // Centres the row: three buttons take 3 * 30 + 2 * 10 = 110, so in a width of 200 they start
    // at 100 - 55 = 45, then 85 and 125. With no buttons the total is -10, but the loop does not
    // run.
    const int32_t iTotal = m_iButtonCount * kButtonSize + (m_iButtonCount - 1) * kButtonGap;
    int32_t iLeft = client.Width() / 2 - iTotal / 2;
    for (int32_t i = 0; i < m_iButtonCount; ++i) {
        const TTaskbarButton& record = m_records[static_cast<size_t>(i)];
        CSkinButton2& button = m_buttons[static_cast<size_t>(i)];
        const RECT place {iLeft, client.bottom - 40, iLeft + kButtonSize, client.bottom - 10};
        // Owner-drawn as the skinned button makes itself when it subclasses.
        button.Create("Button", record.sCaption.substr(0, kMaxCaptionBytes),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, place, this, kFirstButtonId + static_cast<UINT>(i));
        if (record.hBitmap != nullptr)
            button.SetBitmap(record.hBitmap);
        iLeft += kButtonSize + kButtonGap;
    }
    return true;
}

void CTaskbarWnd::Show(std::string_view sText)
{
    Show(sText, {});
}

void CTaskbarWnd::Show(std::string_view sText1, std::string_view sText2, bool bOwnSecondText)
{
    if (GetSafeHwnd() == kNoWindow)
        return;
    m_strText1 = sText1;
    m_strText2 = sText2;
    m_bSecondTextOwn = bOwnSecondText;
    // A pop-up already on screen gets the new texts in place and keeps its slot, position and
    // running timers.
    if (!IsWindowVisible()) {
        AcquireSlot();
        // A fixed pop-up slides to the corner but holds a slot as well, so one that is not fixed
        // and finds slot 0 taken lands above it.
        SlideIn(m_bFixedPosition ? 0 : m_iSlot);
    }
    Invalidate();
}

// False covers both a pop-up that was not shown and one that is now hidden but kept. After true
// the object no longer exists.
bool CTaskbarWnd::Close()
{
    if (!FadeAway())
        return false;
    ReleaseSlot();
    return DeleteIfSelfDeleting();
}

bool CTaskbarWnd::DeleteIfSelfDeleting()
{
    if (!m_bSelfDeleting)
        return false;
    // Destroyed while the object is still whole, so messages sent on the way still reach this
    // class rather than a half-destructed one.
    DestroyWindow();
    delete this;
    return true;
}

bool CTaskbarWnd::OnSlidOut()
{
    ReleaseSlot();
    return DeleteIfSelfDeleting();
}

CTaskbarWnd* CTaskbarWnd::ShowButtonPopup(HWND hNotify, UINT uiNotifyMessage, int32_t iButtonCount,
    const TTaskbarButton* pButtons, std::string_view sText, bool bAutoClose)
{
    auto* pPopup = new CTaskbarWnd;
    pPopup->m_bSelfDeleting = true;
    ++g_iLiveSelfDeleting;
    // Without an array there are no buttons, whatever the count says. The records are copied, so
    // the caller's array may go after this call, but the bitmaps in them have to outlive the
    // pop-up's use of them.
    pPopup->m_iButtonCount = pButtons != nullptr ? iButtonCount : 0;
    pPopup->m_hNotify = hNotify;
    pPopup->m_uiNotifyMessage = uiNotifyMessage;
    pPopup->m_bAutoClose = bAutoClose;
    // Too many buttons: nothing is copied, and Create refuses.
    if (pPopup->m_iButtonCount > 0 && pPopup->m_iButtonCount <= kMaxButtons)
        std::copy_n(pButtons, pPopup->m_iButtonCount, pPopup->m_records.begin());
    if (!pPopup->Create(nullptr)) {
        // The destructor lowers the live count again.
        delete pPopup;
        return nullptr;
    }
    pPopup->Show(sText);
    return pPopup;
}

void CTaskbarWnd::SetContextMenu(UINT uiMenuId, int32_t iSubMenu)
{
    m_bContextMenu = true;
    m_uiMenuId = uiMenuId;
    m_iSubMenu = iSubMenu;
}

void CTaskbarWnd::SetCentredTitle(bool bCentred)
{
    if (bCentred == m_bCentredTitle)
        return;
    m_bCentredTitle = bCentred;
    if (GetSafeHwnd() != kNoWindow)
        Invalidate();
}

// Takes the lowest number not in use: with 0 and 2 held it gives 1. Call it only while no slot is
// held, as m_iSlot is overwritten and the old number would stay taken.
void CTaskbarWnd::AcquireSlot()
{
    const std::lock_guard lock(g_slotLock);
    int32_t iSlot = 0;
    while (std::find(g_slots.begin(), g_slots.end(), iSlot) != g_slots.end())
        ++iSlot;
    g_slots.push_back(iSlot);
    m_iSlot = iSlot;
}

// May be called repeatedly: -1 is not in the list, so a second release, such as the destructor's
// after Close, does nothing.
void CTaskbarWnd::ReleaseSlot()
{
    const std::lock_guard lock(g_slotLock);
    if (const auto it = std::find(g_slots.begin(), g_slots.end(), m_iSlot); it != g_slots.end())
        g_slots.erase(it);
    m_iSlot = -1;
}

void CTaskbarWnd::OnPaint()
{
    CPaintDC paint(this);
    RECT client;
    GetClientRect(&client);
    // Key-colour pictures need a surface that can be read back.
    CMemDCOld dc(&paint, &client);
    PaintBackground(dc, client);
    const RECT text {client.left + kTextMargin, client.top + kTextMargin, client.right - kTextMargin,
        client.bottom - kTextMargin};
    // Both texts share one area, the first at its top or centred, the second at its bottom. Each
    // gets its own copy of the rectangle, which DrawHtml takes by pointer.
    RECT first = text;
    m_html1.DrawHtml(dc, m_strText1, &first, m_bCentredTitle ? DT_VCENTER : 0);
    RECT second = text;
    m_html2.DrawHtml(dc, m_strText2, &second, DT_BOTTOM);
    // The window has no WS_CLIPCHILDREN style, so the background is painted over the buttons and
    // they have to draw themselves again.
    for (int32_t i = 0; i < m_iButtonCount; ++i) {
        CSkinButton2& button = m_buttons[static_cast<size_t>(i)];
        if (button.GetSafeHwnd() != kNoWindow && button.IsWindowVisible())
            button.Invalidate();
    }
    PaintCloseBox(dc, client);
}

bool CTaskbarWnd::OnSetCursor(CWnd*, UINT, UINT)
{
    if (m_html1.HitTestCursor(*this, nullptr) || m_html2.HitTestCursor(*this, nullptr) || IsCursorInCloseBox()) {
        SetCursor(LoadSystemCursor(IDC_HAND));
        return true;
    }
    return Default() != 0;
}

// The close box is only armed here and acts on release. A click on a link leaves the pop-up open;
// any other click closes it. That comes last, after Default, because closing may delete the
// object.
void CTaskbarWnd::OnLButtonDown(UINT, POINT point)
{
    if (InCloseBox(point)) {
        m_bClosePressed = true;
        RedrawCloseBox();
        return;
    }
    if (m_html1.ClickLink(point, true))
        return;
    if (m_html2.ClickLink(point, true)) {
        // Keeps a later click on the body from opening the second text's first link again.
        m_bSecondLinkClicked = true;
        return;
    }
    Default();
    CloseAfterClick();
}

void CTaskbarWnd::OnLButtonUp(UINT, POINT)
{
    // Closes only when the press began in the box and the pointer is still over it. A kept pop-up
    // goes on below and drops its pressed state.
    if (m_bClosePressed && m_bCloseHot && Close())
        return;
    if (m_bClosePressed) {
        m_bClosePressed = false;
        RedrawCloseBox();
    }
    Default();
}

void CTaskbarWnd::OnRButtonDown(UINT, POINT)
{
    if (!m_bContextMenu) {
        // Without a menu a right click counts as a click on the body.
        if (CloseAfterClick())
            return;
        Default();
        return;
    }
    CMenu menu;
    CMenu* pPopup = menu.LoadMenu(m_uiMenuId) ? menu.GetSubMenu(m_iSubMenu) : nullptr;
    if (pPopup != nullptr) {
        GetTranslator().TranslateMenu(pPopup, nullptr, false);
        const POINT cursor = GetCursorPos();
        // The pop-up may slide out and delete itself while the menu is open.
        const HWND hSelf = m_hWnd;
        // TPM_RETURNCMD makes the call return the chosen id instead of sending it, with 0 for no
        // choice, so the command is sent by hand below. The handle copied above is what can still
        // be tested if the object has gone.
        const UINT uiCommand = pPopup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RETURNCMD, cursor.x, cursor.y, this);
        if (!IsWindow(hSelf))
            return;
        if (uiCommand != 0)
            SendMessage(WM_COMMAND, uiCommand, 0);
        // The command's handler may have closed the pop-up too.
        if (!IsWindow(hSelf))
            return;
    }
    Default();
}

bool CTaskbarWnd::CloseAfterClick()
{
    if (Close())
        return true;
    OnKeptPopupClicked();
    return false;
}

void CTaskbarWnd::OnKeptPopupClicked()
{
    // Outside texts are left out, so a click beside a link cannot open what someone else wrote.
    if (!m_bSecondLinkClicked && m_bSecondTextOwn)
        m_html2.OpenLink(0);
    IMainWindow* pMainWindow = g_services.pMainWindow;
    if (pMainWindow == nullptr)
        return;
    // Read once, so that the history and the main window deal with the same message.
    const uint32_t uiMessage = pMainWindow->GetCurrentOfflineMessage();
    if (g_services.pHistory != nullptr)
        g_services.pHistory->MarkQueuedMessageRead(uiMessage);
    pMainWindow->RefreshHistoryEntry(uiMessage);
    pMainWindow->ShowMissedCallPopup();
}

void CTaskbarWnd::OnButton(UINT uiId)
{
    // Unsigned, so an id below 1001 wraps to a huge index and is refused. The message map also
    // lets 1004 through; its index 3 fails the test, as there are at most three buttons.
    const UINT uiIndex = uiId - kFirstButtonId;
    if (uiIndex >= static_cast<UINT>(m_iButtonCount) || m_hNotify == kNoWindow)
        return;
    TTaskbarButton& record = m_records[uiIndex];
    // Nothing of this object is used after the call, since the receiver may close the pop-up. The
    // pointer leads into m_records and is valid only as long as the pop-up lives.
    Platform::SendNotifyMessage(m_hNotify, m_uiNotifyMessage, static_cast<WPARAM>(record.iCommand),
        reinterpret_cast<LPARAM>(&record));
}

void CTaskbarWnd::OnChatWithCaller()
{
    std::string sDisplayName;
    bool bFound = false;
    if (g_services.pKernel != nullptr) {
        // Held just for the lookup, which copies the name out; the chat window is opened after the
        // lock is released.
        const Synchronization::CFrameworkLock lock;
        // The call id comes from the first button's record, or is 0 when there are no buttons.
        bFound = g_services.pKernel->GetCall(m_records[0].iValue, sDisplayName);
    }
    if (bFound && g_services.pMainWindow != nullptr)
        g_services.pMainWindow->OpenChatWindow(sDisplayName);
}

std::string FormatPopupText(std::string_view sFormat, std::string_view sOutside)
{
    // Only the outside text is escaped; markup in the format still works.
    return FormatTextWith(sFormat, CHtmlDraw::Escape(sOutside));
}

} // namespace Zeq::Ng
