#include "ui/panes/ChildDlgActiveCalls.h"

#include <algorithm>

#include "platform/ui/CommonControls.h"
#include "ui/skin/SkinControlKinds.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CChildDlgActiveCalls, CSkinDialog)
    ON_WM_CLOSE()
END_MESSAGE_MAP()

CChildDlgActiveCalls::CChildDlgActiveCalls(IActiveCallKernel& kernel, CWnd* pParent)
    : CSkinDialog(kTemplateId, false, pParent)
    , m_kernel(kernel)
{
}

CChildDlgActiveCalls::~CChildDlgActiveCalls()
{
    m_list.DestroyWindow();
}

bool CChildDlgActiveCalls::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    RECT client;
    GetClientRect(&client);
    m_list.Create(CActiveCallListCtrl::kClassName, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, client, this, kListId);
    AttachSkinControl(kSkinKindCallList, "activecalllist", &m_list);
    return true;
}

void CChildDlgActiveCalls::AddCall(int32_t iCallId)
{
    m_list.AddItem(iCallId);
    UpdateCall(iCallId);
}

void CChildDlgActiveCalls::RemoveCall(int32_t iCallId)
{
    m_list.RemoveItemByData(iCallId);
}

void CChildDlgActiveCalls::UpdateCall(int32_t iCallId)
{
    const int iRow = m_list.FindItemByData(iCallId);
    if (iRow < 0)
        return;
    const TCallRowUpdate update = ReadCallRow(m_kernel, iCallId);
    m_list.SetItemText(iRow, ECallRowText::Name, update.sName);
    m_list.SetItemText(iRow, ECallRowText::StatusLine1, update.sStatusLine1);
    m_list.SetItemText(iRow, ECallRowText::StatusLine2, update.sStatusLine2);
    if (update.link)
        m_list.SetItemText(iRow, ECallRowText::LinkLine, *update.link);
    if (update.bAccountLink)
        m_list.SetItemAccountLink(iRow, true);
    m_list.SetItemText(iRow, ECallRowText::RateLine1, update.sRateLine1);
    if (update.rateLine2)
        m_list.SetItemText(iRow, ECallRowText::RateLine2, *update.rateLine2);
    m_list.SetItemText(iRow, ECallRowText::StartTime, update.sStartTime);
    m_list.SetItemText(iRow, ECallRowText::Duration, update.sDuration);
    m_list.SetItemOnHold(iRow, update.bOnHold);
}

void CChildDlgActiveCalls::SetCalls(const std::vector<int32_t>& callIds)
{
    for (int i = m_list.GetItemCount() - 1; i >= 0; --i) {
        const int32_t iId = m_list.GetItemData(i);
        if (std::find(callIds.begin(), callIds.end(), iId) == callIds.end())
            m_list.RemoveItemByData(iId);
    }
    for (const int32_t iId : callIds)
        if (!ContainsCall(iId))
            AddCall(iId);
}

void CChildDlgActiveCalls::UpdateCallerNames(int32_t iCountry)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        ids.push_back(m_list.GetItemData(i));
    Ng::UpdateCallerNames(m_kernel, ids, iCountry);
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
    if (wParam == kListId && lParam != 0) {
        const auto* pHeader = reinterpret_cast<const NMHDR*>(lParam);
        if (pHeader->code == LVN_ITEMCHANGED) {
            if (m_onSelection)
                m_onSelection();
            *pResult = 0;
            return true;
        }
    }
    return CSkinDialog::OnNotify(wParam, lParam, pResult);
}

} // namespace Zeq::Ng
