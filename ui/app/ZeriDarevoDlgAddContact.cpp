// The add-contact dialog's opening, the add-contact request and the
// service's answer. Only the answer to the request still waited for is
// shown: an older one (a request the user replaced, or one that arrives
// after log-off) shows nothing.
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "platform/ui/DesktopDialogs.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/MainWindowSearch.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/import/ImportTextIds.h"
#include "ui/panes/ChildDlgHistory.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;

namespace {

constexpr uint32_t IDS_CLIENT_NOT_LOGGED_ON = 211;
constexpr uint32_t IDS_SERVER_ERROR = 557;
constexpr uint32_t IDS_ADD_UNKNOWN_REASON = 559;
constexpr uint32_t IDS_CONTACT_ADDED = 570;
constexpr uint32_t IDS_INVALID_USER_NAME = 571;
constexpr uint32_t IDS_ALREADY_CONTACT = 572;
constexpr uint32_t IDS_USER_NOT_FOUND = 573;
constexpr uint32_t IDS_UNABLE_TO_ADD = 574;

} // namespace

// Returns true when the kernel took the request, and from then on OnAddContactResult accepts only
// this request's answer. A refused request leaves m_addContactQuery as it was, so an earlier
// request can still get its box. An empty user name is refused before the kernel is asked.
bool CZeriDarevoDlg::SendContactRequest(const TContact& contact)
{
    uint16_t uiQueryId = 0;
    if (contact.userName.empty()
        || !GetKernelUi().AddContact(GetSafeHwnd(), kAddContactAnswerMsg, uiQueryId, contact))
        return false;
    // Replaces the id of a request still pending: after bob and then carol, bob's answer no longer
    // matches and is dropped.
    m_addContactQuery = uiQueryId;
    return true;
}

void CZeriDarevoDlg::ShowAddContactDialog(
    const std::string& sNumber, const std::string& sName, uint64_t uiGroupMask, IAddContactOwner::EContext context)
{
    if (!GetKernelUi().IsLoggedOn()) {
        m_links.ShowMessageBox(this, LoadTranslatedString(IDS_CLIENT_NOT_LOGGED_ON), GetProductName(), MB_OK);
        return;
    }
    m_pCalls->GetSearch().ShowAddContact(sNumber, sName, uiGroupMask, context);
}

// The high 16 bits of wParam hold the query id and the low 16 the transport status, so 0x00070002
// is query 7 with status 2.
LRESULT CZeriDarevoDlg::OnAddContactResult(WPARAM wParam, LPARAM)
{
    // Held in a local until the return, because ShowAddContactOutcome reads the message through a
    // raw pointer obtained from it.
    const TPayloadPtr pPayload = std::move(GetPayload());
    const auto uiQueryId = static_cast<uint16_t>(wParam >> 16);
    if (!m_addContactQuery || *m_addContactQuery != uiQueryId)
        return 0;
    // Cleared before the box shows, so a second answer with the same id is dropped, and a request
    // sent while the box is open keeps its own id.
    m_addContactQuery.reset();
    ShowAddContactOutcome(wParam, KernelMessageOf(pPayload.get()));
    return 0;
}

void CZeriDarevoDlg::ShowAddContactOutcome(WPARAM wParam, const CVoipSignalingMessageV2* pAnswer)
{
    std::string sText;
    // The transport status is tested before the service's code, so status 2 with code 1 still
    // reports a failure and refreshes nothing.
    if (LOWORD(wParam) != 0 || pAnswer == nullptr || !pAnswer->HasResultV1) {
        sText = LoadTranslatedString(IDS_UNABLE_TO_ADD);
    } else {
        const uint32_t uiCode = pAnswer->ResultV1.uiResultCode;
        switch (uiCode) {
        case 1: {
            GetHistoryPane().ScheduleRefresh();
            m_pCalls->UpdateCallerNames();
            std::string sName;
            // UsernameV1 wins when both names are present. With neither, sName stays empty and the
            // success text is shown without a name.
            if (pAnswer->HasUsernameV1)
                sName = pAnswer->UsernameV1.sUsername;
            else if (pAnswer->HasUserInfoV2)
                sName = pAnswer->UserInfoV2.sUsername;
            sText = FormatTranslatedString(IDS_CONTACT_ADDED, sName.c_str());
            break;
        }
        case 2:
            sText = LoadTranslatedString(IDS_ALREADY_CONTACT);
            break;
        case 3:
            sText = LoadTranslatedString(IDS_USER_NOT_FOUND);
            break;
        case 4:
            sText = LoadTranslatedString(IDS_SERVER_ERROR);
            break;
        case 7:
            sText = LoadTranslatedString(IDS_NOT_LOGGED_ON_IMPORT);
            break;
        case 8:
            sText = LoadTranslatedString(IDS_INVALID_USER_NAME);
            break;
        // Reached by 0, 5, 6 and everything from 9 up; the number goes into the text, as in
        // "[code:5]".
        default:
            sText = FormatTranslatedString(IDS_ADD_UNKNOWN_REASON, int(uiCode));
            break;
        }
    }
    m_links.ShowMessageBox(this, sText, GetProductName(), MB_OK);
}

} // namespace Zeq::Ng
