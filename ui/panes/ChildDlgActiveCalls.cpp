/*
 * Keeps one list row per call id and fills the rows from the kernel. The id stored with a row is
 * what ties it to its call, so the pane turns rows or the selection back into ids before it asks
 * the kernel anything. OnInitDialog has to run first, since it makes the list, the meters, the
 * slider and the timer that polls the levels. Hold, end and conference commands go straight to the
 * kernel, while answering, volume, links and shortcut keys go to the host, which may be absent.
 */
#include "ui/panes/ChildDlgActiveCalls.h"

#include <algorithm>
#include <cmath>

#include "client/kernel/TranslatedStrings.h"
#include "client/stores/DisplayPicture.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Menu.h"
#include "ui/app/base/AppTexts.h"
#include "ui/skin/SkinControlKinds.h"
#include "ui/skin/SkinProgressCtrl.h"
#include "ui/skin/SkinSliderCtrl.h"
#include "ui/panes/CallStatusText.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_CANNOT_RESUME_WHILE_SETTING_UP = 424;
// Kinds handed to CreateSkinControl. Each must match the class its result is cast to in
// OnInitDialog, or the control's pointer stays null.
constexpr int32_t kKindProgress = 13;
constexpr int32_t kKindSlider = 14;
// The directions IsCallRinging reports through its second argument. An incoming call can be
// answered, an outgoing one cannot.
constexpr int32_t kDirectionIncoming = 1;
constexpr int32_t kDirectionOutgoing = 2;

// A stored picture file's bytes into an image.
class CPictureFileTarget : public IDisplayPictureImage
{
public:
    explicit CPictureFileTarget(CGdiImage& image)
        : m_image(image)
    {
    }
    bool LoadFromMemory(const uint8_t* pBytes, size_t uiSize) override { return m_image.LoadFromMemory(pBytes, uiSize); }

private:
    // Not owned: the image must live longer than this target, so ShowPicture declares the image
    // first.
    CGdiImage& m_image;
};

// A meter's whole dB, cut toward zero and kept on its scale.
int MeterPosition(float fLevel)
{
    // A NaN would pass through clamp unchanged, and casting it to int is undefined. Either
    // infinity ends at the floor as well.
    if (!std::isfinite(fLevel))
        return CChildDlgActiveCalls::kLevelFloor;
    // Clamping comes before the cast so that a huge value cannot overflow int. -12.7 gives -12,
    // -90 gives -70 and 3 gives 0.
    return static_cast<int>(std::clamp(std::trunc(fLevel), float(CChildDlgActiveCalls::kLevelFloor), 0.0F));
}

} // namespace

BEGIN_MESSAGE_MAP(CChildDlgActiveCalls, CSkinDialog)
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_MESSAGE(WM_CONTEXTMENU, OnContextMenu)
    ON_MESSAGE(WM_HSCROLL, OnScroll)
    ON_MESSAGE(WM_VSCROLL, OnScroll)
    ON_MESSAGE(WM_SHOWWINDOW, OnShowWindow)
    ON_COMMAND(kAnswerCommand, OnAnswerCommand)
    ON_COMMAND(kEndCommand, OnEndCommand)
    ON_COMMAND(kHoldCommand, OnHoldCommand)
    ON_COMMAND(kAddToConferenceCommand, OnAddToConferenceCommand)
    ON_COMMAND(kRemoveFromConferenceCommand, OnRemoveFromConferenceCommand)
END_MESSAGE_MAP()

CChildDlgActiveCalls::CChildDlgActiveCalls(IActiveCallKernel& kernel, CWnd* pParent)
    : CSkinDialog(kTemplateId, false, pParent)
    , m_kernel(kernel)
{
}

CChildDlgActiveCalls::~CChildDlgActiveCalls()
{
    // The window goes while the whole pane still exists. m_onSelection and m_pictureUsers are
    // declared after m_list, so they would otherwise be destroyed before it.
    m_list.DestroyWindow();
}

bool CChildDlgActiveCalls::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    RECT client;
    GetClientRect(&client);
    m_list.Create(CActiveCallListCtrl::kClassName, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, client, this, kListId);
    AttachSkinControl(kSkinKindCallList, "activecalllist", &m_list);
    // The row number is dropped, as OnLink needs just the address and its kind. Capturing this is
    // fine because the list is a member of the pane.
    m_list.SetLinkHandler(
        [this](int32_t, const std::string& sUrl, bool bAccountLink) { OnLink(sUrl, bAccountLink); });
    // A control that could not be created has no record. The cast of nullptr then gives nullptr,
    // which the users of these pointers have to check for.
    auto controlOf = [](TSkinControl* pRecord) { return pRecord != nullptr ? pRecord->pControl : nullptr; };
    m_pSpeakerMeter
        = dynamic_cast<CSkinProgressCtrl*>(controlOf(CreateSkinControl(kKindProgress, "SpeakerLevel", kSpeakerMeterId)));
    m_pMicMeter = dynamic_cast<CSkinProgressCtrl*>(controlOf(CreateSkinControl(kKindProgress, "MicLevel", kMicMeterId)));
    m_pVolume = dynamic_cast<CSkinSliderCtrl*>(controlOf(CreateSkinControl(kKindSlider, "ActiveCalls.Volume", kVolumeId)));
    for (CSkinProgressCtrl* pMeter : {m_pSpeakerMeter, m_pMicMeter})
        if (pMeter != nullptr)
            pMeter->SetRange(kLevelFloor, 0, kLevelThreshold);
    SetTimer(kLevelTimer, kLevelIntervalMs);
    return true;
}

// The row has to exist before UpdateCall, which looks it up by id and does nothing without it. A
// row already there is not looked for here; SetCalls does that before calling.
void CChildDlgActiveCalls::AddCall(int32_t iCallId)
{
    m_list.AddItem(iCallId);
    UpdateCall(iCallId);
}

void CChildDlgActiveCalls::RemoveCall(int32_t iCallId)
{
    // Forgets the account too, so that a later row with the same id loads its picture again.
    m_pictureUsers.erase(iCallId);
    m_list.RemoveItemByData(iCallId);
}

void CChildDlgActiveCalls::UpdateCall(int32_t iCallId)
{
    const int iRow = m_list.FindItemByData(iCallId);
    if (iRow < 0)
        return;
    // One reading of the call supplies the whole row. Fields that come as optionals are written
    // when present, so a missing link or second rate line leaves the row's earlier text in place.
    const TCallRowUpdate update = ReadCallRow(m_kernel, iCallId);
    m_list.SetItemText(iRow, ECallRowText::Name, update.sName);
    m_list.SetItemText(iRow, ECallRowText::StatusLine1, update.sStatusLine1);
    m_list.SetItemText(iRow, ECallRowText::StatusLine2, update.sStatusLine2);
    if (update.link)
        m_list.SetItemText(iRow, ECallRowText::LinkLine, *update.link);
    // The mark is set here but not taken back: a row once marked stays an account link through
    // later refreshes.
    if (update.bAccountLink)
        m_list.SetItemAccountLink(iRow, true);
    m_list.SetItemText(iRow, ECallRowText::RateLine1, update.sRateLine1);
    if (update.rateLine2)
        m_list.SetItemText(iRow, ECallRowText::RateLine2, *update.rateLine2);
    m_list.SetItemText(iRow, ECallRowText::StartTime, update.sStartTime);
    m_list.SetItemText(iRow, ECallRowText::Duration, update.sDuration);
    m_list.SetItemOnHold(iRow, update.bOnHold);
    if (!update.sPictureUser.empty())
        ShowPicture(iRow, iCallId, update.sPictureUser);
}

void CChildDlgActiveCalls::ShowPicture(int iRow, int32_t iCallId, const std::string& sUserName)
{
    // Read once per call and account, not with every refresh.
    auto [it, bNew] = m_pictureUsers.try_emplace(iCallId);
    // A changed account falls through and loads again, for instance when the call's other party
    // becomes known later.
    if (!bNew && it->second == sUserName)
        return;
    // Noted before loading, so a picture that fails to load is not tried again with each refresh,
    // but only after the account changes or the row is removed.
    it->second = sUserName;
    CGdiImage picture;
    CPictureFileTarget target(picture);
    if (LoadContactDisplayPicture(sUserName, target))
        m_list.SetItemPicture(iRow, picture);
}

void CChildDlgActiveCalls::SetCalls(const std::vector<int32_t>& callIds)
{
    // Runs backwards so that a removal does not shift the rows still to be checked. With rows 1,
    // 66, 3 and the wanted ids 66, 4, it drops 3, keeps 66 and drops 1; the loop below then adds
    // 4.
    for (int i = m_list.GetItemCount() - 1; i >= 0; --i) {
        const int32_t iId = m_list.GetItemData(i);
        if (std::find(callIds.begin(), callIds.end(), iId) == callIds.end())
            RemoveCall(iId);
    }
    // Rows that stay are not read again here. An id given twice gets one row, because the second
    // time ContainsCall finds it.
    for (const int32_t iId : callIds)
        if (!ContainsCall(iId))
            AddCall(iId);
}

void CChildDlgActiveCalls::UpdateCallerNames(int32_t iCountry)
{
    // The Ng:: is needed: inside the class the plain name means this method, which hides the free
    // function.
    Ng::UpdateCallerNames(m_kernel, ListedCallIds(), iCountry);
}

// Gives a copy in row order, so a caller's loop does not depend on the list staying the same while
// it calls the kernel.
std::vector<int32_t> CChildDlgActiveCalls::ListedCallIds() const
{
    std::vector<int32_t> ids;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        ids.push_back(m_list.GetItemData(i));
    return ids;
}

std::vector<int32_t> CChildDlgActiveCalls::GetSelectedCallIds() const
{
    std::vector<int32_t> ids;
    for (int i = m_list.GetFirstSelectedItem(); i >= 0; i = m_list.GetNextSelectedItem(i))
        ids.push_back(m_list.GetItemData(i));
    return ids;
}

bool CChildDlgActiveCalls::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // lParam is tested before it is read as a header. Other controls and other codes fall through
    // to the base class.
    if (wParam == kListId && lParam != 0) {
        const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
        if (pHeader->code == LVN_ITEMCHANGED) {
            if (m_onSelection)
                m_onSelection();
            *pResult = 0;
            return true;
        }
        if (pHeader->code == NM_DBLCLK) {
            // With nothing selected the id is -1, which ToggleHold ignores.
            ToggleHold(GetFirstSelectedCallId());
            *pResult = 0;
            return true;
        }
    }
    return CSkinDialog::OnNotify(wParam, lParam, pResult);
}

std::string CChildDlgActiveCalls::GetCallDisplayNameAt(int iIndex)
{
    return m_kernel.GetCallDisplayName(GetCallIdAt(iIndex));
}

bool CChildDlgActiveCalls::IsCallActiveAt(int iIndex)
{
    return m_kernel.IsCallActive(GetCallIdAt(iIndex));
}

int CChildDlgActiveCalls::CountActiveCalls()
{
    // Without a window there are no rows to ask about, so the count is zero before the list is
    // created and after it is destroyed.
    if (m_list.GetSafeHwnd() == kNoWindow)
        return 0;
    const std::vector<int32_t> ids = ListedCallIds();
    return int(std::count_if(ids.begin(), ids.end(), [this](int32_t iId) { return m_kernel.IsCallActive(iId); }));
}

bool CChildDlgActiveCalls::IsAnySelectedCallActive()
{
    const std::vector<int32_t> ids = GetSelectedCallIds();
    return std::any_of(ids.begin(), ids.end(), [this](int32_t iId) { return m_kernel.IsCallActive(iId); });
}

bool CChildDlgActiveCalls::IsRingingIn(int32_t iCallId)
{
    // Zero is neither direction, so a direction the kernel leaves unset does not count as
    // incoming.
    int32_t iDirection = 0;
    return m_kernel.IsCallRinging(iCallId, iDirection) && iDirection == kDirectionIncoming;
}

int32_t CChildDlgActiveCalls::FindRingingCall()
{
    if (GetSelectedCallCount() == 1 && IsRingingIn(GetFirstSelectedCallId()))
        return GetFirstSelectedCallId();
    for (const int32_t iId : ListedCallIds())
        if (IsRingingIn(iId))
            return iId;
    return -1;
}

// Takes the first incoming call in row order and ignores the selection, unlike FindRingingCall. It
// stops at that call even when there is no host to answer it.
void CChildDlgActiveCalls::AnswerRingingCall()
{
    for (const int32_t iId : ListedCallIds()) {
        if (IsRingingIn(iId)) {
            if (m_pHost != nullptr)
                m_pHost->AnswerIncomingCall(iId);
            return;
        }
    }
}

void CChildDlgActiveCalls::ToggleHold(int32_t iCallId)
{
    if (iCallId == -1)
        return;
    int32_t iDirection = 0;
    if (m_kernel.IsCallLocallyHeld(iCallId)) {
        const std::vector<int32_t> ids = ListedCallIds();
        // One listed call being set up blocks the resume, and the user is told why. Nothing has
        // been held or resumed at this point, so the calls stay as they were.
        if (std::any_of(ids.begin(), ids.end(), [&](int32_t iId) { return m_kernel.IsCallSettingUp(iId, iDirection); })) {
            AppMessageBox(this, LoadTranslatedString(IDS_CANNOT_RESUME_WHILE_SETTING_UP), nullptr, MB_OK);
            return;
        }
        // The others are held before this one resumes, so two calls are not live at once. Resuming
        // 2 beside 1 gives hold 1, then release 2.
        for (const int32_t iId : ids)
            if (iId != iCallId)
                m_kernel.HoldCall(iId, true);
        m_kernel.HoldCall(iCallId, false);
    } else if (!m_kernel.IsCallSettingUp(iCallId, iDirection)) {
        m_kernel.HoldCall(iCallId, true);
    }
}

void CChildDlgActiveCalls::OnTimer(UINT_PTR uiId)
{
    // Default still runs afterwards for any timer, so the base class sees its own ones too.
    if (uiId == kLevelTimer)
        UpdateLevelMeters();
    Default();
}

void CChildDlgActiveCalls::UpdateLevelMeters()
{
    // Skips the kernel while the meters cannot be seen. The speaker meter's visibility stands for
    // both.
    if (m_pSpeakerMeter == nullptr || m_pMicMeter == nullptr || !m_pSpeakerMeter->IsWindowVisible())
        return;
    float afLevels[4] = {};
    const int32_t iCallId = m_kernel.FindConnectedCall();
    if (iCallId != -1 && m_kernel.IsCallActive(iCallId) && m_kernel.GetCallSignalLevels(iCallId, afLevels)) {
        // Of the four levels, index 3 drives the speaker meter and index 1 the microphone meter.
        m_pSpeakerMeter->SetPos(MeterPosition(afLevels[3]));
        m_pMicMeter->SetPos(MeterPosition(afLevels[1]));
    } else {
        // Empties both bars when no call is live or its levels cannot be read; otherwise the last
        // levels would stay on show.
        m_pSpeakerMeter->SetPos(kLevelFloor);
        m_pMicMeter->SetPos(kLevelFloor);
    }
}

LRESULT CChildDlgActiveCalls::OnContextMenu(WPARAM, LPARAM lParam)
{
    // With no or several rows the main window's menu opens instead.
    if (GetSelectedCallCount() != 1)
        return Default();
    // The macros keep the sign, which matters for a point on a screen left of or above the main
    // one.
    ShowContextMenu(GetFirstSelectedCallId(), POINT {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    return 0;
}

void CChildDlgActiveCalls::ShowContextMenu(int32_t iCallId, POINT at)
{
    CMenu menu;
    if (!menu.LoadMenu(kPopupMenus))
        return;
    CMenu* pPopup = menu.GetSubMenu(kMenuPosition);
    if (pPopup == nullptr)
        return;
    GetTranslator().TranslateMenu(pPopup, this, false);
    int32_t iDirection = 0;
    // Answering stays for a call that rings in; one that does not ring or rings out loses the
    // item.
    if (!m_kernel.IsCallRinging(iCallId, iDirection) || iDirection == kDirectionOutgoing)
        pPopup->DeleteMenu(kAnswerCommand, MF_BYCOMMAND);
    if (!m_kernel.IsCallConnectedOrHeld(iCallId))
        pPopup->DeleteMenu(kHoldCommand, MF_BYCOMMAND);
    else if (m_kernel.IsCallLocallyHeld(iCallId))
        pPopup->CheckMenuItem(kHoldCommand, MF_BYCOMMAND | MF_CHECKED);
    // Exactly one of the two conference commands is removed, so the menu offers joining or leaving
    // but not both.
    pPopup->DeleteMenu(
        m_kernel.IsCallInConference(iCallId) ? kAddToConferenceCommand : kRemoveFromConferenceCommand, MF_BYCOMMAND);
    pPopup->TrackPopupMenu(TPM_LEFTALIGN, at.x, at.y, this);
}

void CChildDlgActiveCalls::OnLink(const std::string& sUrl, bool bAccountLink)
{
    // The account page with its automatic log-on needs the service's token,
    // which this list does not ask for: such a link opens nothing.
    if (bAccountLink || m_pHost == nullptr)
        return;
    // Read at each click, so the addresses in force at that moment decide. A link to another host
    // is dropped without a message.
    const std::vector<std::string> hosts = {UrlHost(GetWwwUrl()), UrlHost(GetClientUrl()), UrlHost(GetAutoLogonUrl())};
    if (IsServiceLink(sUrl, hosts))
        m_pHost->OpenUrl(sUrl);
}

LRESULT CChildDlgActiveCalls::OnScroll(WPARAM wParam, LPARAM lParam)
{
    // The slider reports where the user moved it before its value follows.
    if (m_pVolume != nullptr && static_cast<HWND>(lParam) == m_pVolume->GetSafeHwnd() && m_pHost != nullptr)
        m_pHost->ApplyVolumeSlider(static_cast<int16_t>(HIWORD(static_cast<uint32_t>(wParam))));
    return Default();
}

bool CChildDlgActiveCalls::PreTranslateMessage(MSG* pMsg)
{
    // The host comes before the dialog's own key handling, and a key it takes goes no further.
    if (pMsg->message == WM_KEYDOWN && m_pHost != nullptr && m_pHost->TranslateShortcutKey(pMsg))
        return true;
    return CSkinDialog::PreTranslateMessage(pMsg);
}

LRESULT CChildDlgActiveCalls::OnShowWindow(WPARAM wParam, LPARAM)
{
    const LRESULT lResult = Default();
    // Shown while the user works elsewhere: the calls take the keys.
    if (wParam != 0 && m_pHost != nullptr && m_pHost->IsOtherWindowInForeground()
        && m_list.GetSafeHwnd() != kNoWindow)
        m_list.SetFocus();
    return lResult;
}

void CChildDlgActiveCalls::OnAnswerCommand()
{
    if (m_pHost != nullptr && GetFirstSelectedCallId() != -1)
        m_pHost->AnswerIncomingCall(GetFirstSelectedCallId());
}

void CChildDlgActiveCalls::OnEndCommand()
{
    // Works on a copy of the ids, so rows that go away while calls end do not disturb the loop.
    for (const int32_t iId : GetSelectedCallIds())
        m_kernel.EndCall(iId, kEndText, kEndReason, kEndCleanupMs);
}

void CChildDlgActiveCalls::OnAddToConferenceCommand()
{
    // The connected call joins first, selected or not, and the loop skips it so it is not added
    // twice. With 1 connected and 66 selected, the kernel gets 1, then 66.
    const int32_t iConnected = m_kernel.FindConnectedCall();
    if (iConnected != -1)
        m_kernel.AddCallToConference(iConnected);
    for (const int32_t iId : GetSelectedCallIds())
        if (iId != iConnected)
            m_kernel.AddCallToConference(iId);
}

void CChildDlgActiveCalls::OnRemoveFromConferenceCommand()
{
    for (const int32_t iId : GetSelectedCallIds())
        m_kernel.RemoveCallFromConference(iId);
}

} // namespace Zeq::Ng
