#pragma once
// "Support chat" (template 1076): the operator types a user name and the
// read-only line below shows that user's status as the server tells it,
// looked up as the name is typed (CSupportChatLookup). A plain modal
// dialog; GUI thread.
#include "platform/ui/Dialog.h"
#include "ui/contacts/SupportChatLookup.h"

namespace Zeq::Ng {

class ISearchKernel;

class CSupportChatDlg : public Platform::CDialog
{
public:
    static constexpr Platform::UINT IDD = 1076;
    static constexpr Platform::UINT kNameId = 1019;
    static constexpr Platform::UINT kResultId = 1726;
    // The lookups' answers; the payload holds the answer.
    static constexpr Platform::UINT kAnswerMsg = Platform::WM_APP;
    static constexpr Platform::UINT_PTR kShowTimer = 1;
    static constexpr uint32_t kShowPeriodMs = 100;

    CSupportChatDlg(ISearchKernel& kernel, Platform::CWnd* pParent);

    const CSupportChatLookup& GetLookup() const { return m_lookup; }

protected:
    bool OnInitDialog() override;
    void OnNameChanged();
    void OnTimer(Platform::UINT_PTR uiId);
    Platform::LRESULT OnAnswer(Platform::WPARAM wParam, Platform::LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    ISearchKernel& m_kernel;
    CSupportChatLookup m_lookup;
};

} // namespace Zeq::Ng
