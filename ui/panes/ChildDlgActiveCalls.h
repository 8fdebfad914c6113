#pragma once
// The main window's pane of the calls in progress (the skin's view
// "ActiveCalls"): the active-calls list with one row per call, call group or
// click-to-call, filled from the kernel's call access. The main window adds,
// removes and refreshes rows as call events arrive and asks which rows are
// there and selected. GUI thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/panes/ActiveCallListCtrl.h"
#include "ui/panes/ActiveCallRows.h"
#include "ui/skin/SkinDialog.h"

namespace Zeq::Ng {

class CChildDlgActiveCalls : public CSkinDialog
{
public:
    static constexpr Platform::UINT kTemplateId = 724;
    static constexpr Platform::UINT kListId = 1477;

    // kernel outlives the pane.
    CChildDlgActiveCalls(IActiveCallKernel& kernel, Platform::CWnd* pParent);
    ~CChildDlgActiveCalls() override;

    CActiveCallListCtrl& GetList() { return m_list; }
    // Called after the user changed the selection.
    void SetSelectionHandler(std::function<void()> handler) { m_onSelection = std::move(handler); }

    void AddCall(int32_t iCallId);
    void RemoveCall(int32_t iCallId);
    // Reads the row's call again; nothing without a row.
    void UpdateCall(int32_t iCallId);
    // Rows in the given order: missing ones are added and filled, others
    // removed.
    void SetCalls(const std::vector<int32_t>& callIds);
    // Unnamed phone calls take the name of the phone contact with their
    // number (in the user's country).
    void UpdateCallerNames(int32_t iCountry);

    int GetCallCount() const { return m_list.GetItemCount(); }
    // -1 outside the list.
    int32_t GetCallIdAt(int iIndex) const { return m_list.GetItemData(iIndex); }
    bool ContainsCall(int32_t iCallId) const { return m_list.FindItemByData(iCallId) >= 0; }
    int GetSelectedCallCount() const { return m_list.GetSelectedCount(); }
    int32_t GetFirstSelectedCallId() const { return m_list.GetItemData(m_list.GetFirstSelectedItem()); }
    bool IsCallSelectedAt(int iIndex) const { return m_list.IsItemSelected(iIndex); }
    std::vector<int32_t> GetSelectedCallIds() const;

protected:
    bool OnInitDialog() override;
    bool OnNotify(Platform::WPARAM wParam, Platform::LPARAM lParam, Platform::LRESULT* pResult) override;
    void OnOK() override { }
    void OnCancel() override { }
    void OnClose() { }
    DECLARE_MESSAGE_MAP()

private:
    IActiveCallKernel& m_kernel;
    CActiveCallListCtrl m_list;
    std::function<void()> m_onSelection;
};

} // namespace Zeq::Ng
