// The phone-to-phone pane's way into the main window: the own record and
// the kept caller number, the price of a call, and the click-to-call
// itself.
#include "client/kernel/Kernel.h"
#include "client/kernel/web/WebConfig.h"
#include "client/stores/ContactStore.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/CallControl.h"
#include "ui/app/ContactImportDialogs.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/contacts/ChargeText.h"
#include "ui/panes/ChildDlgDirectCall.h"
#include "ui/panes/KernelUi.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

namespace {

// The price is asked while the pointer rests on Call: a short time-out.
constexpr int32_t kChargeRequestMs = 5000;
constexpr int32_t kPhoneToPhoneSessionType = 4;
constexpr int32_t kNumberCall = 2;
constexpr int kDirectCallHelpLink = 1;

// Connects the pane to the window, the kernel and the web configuration, so that the pane depends
// only on the interface. It refers to the window without owning it and must not outlive it.
class CDirectCallPaneHost final : public IDirectCallPaneHost
{
public:
    explicit CDirectCallPaneHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }
    const TContact& GetOwnContact() override { return m_window.GetOwnContact(); }
    std::string GetStoredCallerNumber() override { return m_window.GetClick2CallValue(); }
    void StoreCallerNumber(const std::string& sNumber) override { m_window.SetClick2CallValue(sNumber); }
    std::string GetCallerIdForCalls() override { return m_window.GetKernelUi().GetCallerIdForCalls(); }
    // An empty result stands both for a missing configuration and for a country without an access
    // number.
    std::string GetAccessNumber(CVoipCommonTypes::ECountry eCountry) override
    {
        std::string sNumber;
        const CWebConfig* pConfig = GetWebConfig();
        if (pConfig == nullptr || !pConfig->GetGeoAccessNumber(eCountry, sNumber))
            return {};
        return sNumber;
    }
    // Without a web configuration no price is asked.
    bool WantsChargeInfo() override
    {
        const CWebConfig* pConfig = GetWebConfig();
        return pConfig != nullptr && pConfig->GetRequestChargeInfo();
    }
    // Asks for the price without starting a call. The kernel gets the window and message for the
    // answer and, by reference, the query id, which CancelRequest later takes to drop the request.
    // False means the kernel did not start it.
    bool RequestCharge(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const std::string& sCaller,
        const std::string& sDestination) override
    {
        // The own country serves twice: as the request's source value and for matching the
        // destination with the contacts' numbers.
        const int32_t iCountry = m_window.GetOwnContact().country;
        TDirectCallRequest request;
        request.iSessionType = kPhoneToPhoneSessionType;
        request.iSourceValue = iCountry;
        request.sSource = sCaller;
        request.sDestination = sDestination;
        std::string sName;
        uint32_t uiKind = 0;
        bool bAmbiguous = false;
        // Only whether a contact was found goes into the request; the name, kind and ambiguity are
        // filled in because the look-up demands them.
        request.bDestinationIsContact = m_window.GetKernelUi().GetContactStore().FindByNumber(
            sDestination, iCountry, sName, uiKind, bAmbiguous, false);
        // For this request the value field carries the time-out, 5000 ms or five seconds.
        request.iValue = kChargeRequestMs;
        return GetKernel().StartDirectCall(hWnd, uiMsg, uiQueryId, request);
    }
    void CancelRequest(uint16_t uiQueryId) override
    {
        // The framework lock is held until the kernel has handled the cancellation.
        Synchronization::CFrameworkLock lock;
        GetKernel().CancelRequest(uiQueryId);
    }
    std::string ChargeTextOf(const CVoipSignalingMessageV2& answer) override { return PhoneToPhoneChargeText(answer); }
    void CallPhoneToPhone(const std::string& sDestination) override
    {
        CCallControl::TCallRequest request;
        request.iKind = kNumberCall;
        request.sDestination = sDestination;
        // This flag sets the call apart from an ordinary number call. The request names only the
        // destination, not the caller's number.
        request.bClick2Call = true;
        m_window.GetCallControl().StartCall(request);
    }
    void OpenHelpPage() override { OpenProviderWebLink(kDirectCallHelpLink); }
    bool TranslateShortcutKey(Platform::MSG* pMsg) override { return m_window.TranslateShortcutKey(pMsg); }
    void RegisterStateListener(Platform::HWND hWnd, Platform::UINT uiMsg) override
    {
        m_window.GetKernelUi().RegisterStateListener(hWnd, uiMsg);
    }
    void ShowPhoneBook(Platform::HWND hWnd, Platform::UINT uiMsg) override
    {
        // The picker is made on first use and kept, so later openings show the same one, each time
        // with the window and message given then.
        if (!m_pPhoneBook)
            m_pPhoneBook = MakeNumberPicker(m_window, EImportContactsMode::DirectCallContacts);
        m_pPhoneBook->Show(hWnd, uiMsg);
    }

private:
    CZeriDarevoDlg& m_window;
    std::unique_ptr<INumberPicker> m_pPhoneBook;
};

} // namespace

// The host is stored in the window before the pane is made, because the pane keeps working through
// it after this returns. Calling this again destroys the earlier host, so the earlier pane must be
// gone by then.
std::unique_ptr<CSkinDialog> CZeriDarevoDlg::MakeDirectCallPane()
{
    m_pDirectCallHost = std::make_unique<CDirectCallPaneHost>(*this);
    return std::make_unique<CChildDlgDirectCall>(*m_pDirectCallHost, this);
}

// The cast is unchecked: the pane must already exist, and the one at this index must come from
// MakeDirectCallPane.
CChildDlgDirectCall& CZeriDarevoDlg::GetDirectCallPane()
{
    return static_cast<CChildDlgDirectCall&>(*m_panes[kDirectCallPaneIndex]);
}

// The user name is part of the section, so each account keeps its own number: for alice it is
// entry "Cli" in section "Click2Call\alice".
void CZeriDarevoDlg::SetClick2CallValue(const std::string& sNumber)
{
    m_profile.WriteProfileString("Click2Call\\" + m_links.GetStoredUserName(), "Cli", sNumber);
}

} // namespace Zeq::Ng
