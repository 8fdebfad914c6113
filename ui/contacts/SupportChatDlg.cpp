/*
 * Connects CSupportChatLookup to a window. Edits of the name go into m_lookup, a 100 ms timer
 * writes its queued texts to the result line, and the kernel's answers come back as window
 * messages through OnAnswer.
 */
#include "ui/contacts/SupportChatDlg.h"

#include "client/kernel/KernelNotifications.h"
#include "desktop/translation/Translator.h"
#include "platform/ui/Controls.h"
#include "ui/contacts/SearchKernel.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

BEGIN_MESSAGE_MAP(CSupportChatDlg, CDialog)
ON_EN_CHANGE(CSupportChatDlg::kNameId, OnNameChanged)
ON_MESSAGE(CSupportChatDlg::kAnswerMsg, OnAnswer)
ON_WM_TIMER()
END_MESSAGE_MAP()

CSupportChatDlg::CSupportChatDlg(ISearchKernel& kernel, CWnd* pParent)
    : CDialog(IDD, pParent)
    , m_kernel(kernel)
    , m_lookup([this](const std::string& sName) {
        // The window handle is read when a lookup is sent, because no window exists yet when this
        // lambda is made.
        return m_kernel.SendSessionRequest(sName, GetSafeHwnd(), kAnswerMsg);
    })
{
}

bool CSupportChatDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetTranslator().TranslateWindow(this, false);
    SetTimer(kShowTimer, kShowPeriodMs);
    return true;
}

void CSupportChatDlg::OnNameChanged()
{
    m_lookup.OnNameChanged(GetDlgItemText(kNameId));
}

void CSupportChatDlg::OnTimer(UINT_PTR uiId)
{
    if (uiId != kShowTimer) {
        Default();
        return;
    }
    for (const std::string& sText : m_lookup.OnTick())
        SetDlgItemText(kResultId, sText);
}

LRESULT CSupportChatDlg::OnAnswer(WPARAM, LPARAM)
{
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto* pRecord = dynamic_cast<const TKernelMessagePayload*>(pPayload.get());
    if (pRecord == nullptr || !pRecord->pMessage || !pRecord->pMessage->HasWindowMsgV1)
        return 0;
    // The answer's window text carries the lookup's id, which m_lookup compares with the one it
    // waits for.
    m_lookup.OnAnswer(pRecord->pMessage->WindowMsgV1.sText, *pRecord->pMessage);
    return 0;
}

} // namespace Zeq::Ng
