// The main window's SMS hand-over: one stored SMS record per recipient,
// sent through the kernel and kept in the user's history; and the SMS pane
// it fills and hosts.
#include <algorithm>

#include "client/kernel/AccountStore.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/web/WebConfig.h"
#include "client/stores/ContactStore.h"
#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/FrameworkLock.h"
#include "ui/app/ContactImportDialogs.h"
#include "ui/app/MainWindowLinks.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/app/base/AppTexts.h"
#include "ui/panes/ChildDlgSms.h"
#include "ui/panes/KernelUi.h"
#include "ui/panes/SmsRecipients.h"
#include "ui/panes/VerifyWizardDlg.h"
#include "util/LabelSettings.h"
#include "util/StringHelpers.h"

namespace Zeq::Ng {

namespace {

// Strips spaces and tabs from both ends and leaves inner ones alone. Text that is empty or blank
// throughout gives an empty string, which callers use as "no number" or "no name".
std::string Trimmed(const std::string& sText)
{
    const size_t uiStart = sText.find_first_not_of(" \t");
    if (uiStart == std::string::npos)
        return {};
    // The last search cannot fail, since a non-blank character was just found. For " Bob " the
    // start is 1 and the last is 3, so 3 characters are taken.
    return sText.substr(uiStart, sText.find_last_not_of(" \t") - uiStart + 1);
}

constexpr int kSmsPaneButton = 1054;
constexpr const char* kPrivateNumber = "private number";

// Passes the SMS pane's requests on to the main window and the kernel. It also implements the
// caller ID services itself, but inherits them privately, so outside code gets them only through
// GetCallerIdServices().
class CSmsPaneHost final : public ISmsPaneHost, private ISmsCallerIdServices
{
public:
    explicit CSmsPaneHost(CZeriDarevoDlg& window)
        : m_window(window)
    {
    }
    // Recipients are counted only after the window reports full success. If one of three is
    // refused, none of the three is counted, although the other two went out.
    bool SendSms(const std::vector<TSmsRecipient>& recipients, const std::string& sCallerId,
        const std::u16string& sText, const TDateTime* pWhen) override
    {
        if (!m_window.SendSms(recipients, sCallerId, sText, pWhen, nullptr))
            return false;
        m_window.CountSmsRecipients(recipients);
        return true;
    }
    void ShowPane(int iPaneButton) override { m_window.ShowPane(iPaneButton); }
    bool AllowsFreeTrialSms() override
    {
        const CWebConfig* pConfig = GetWebConfig();
        return pConfig != nullptr && pConfig->GetAllowFreeTrialSms();
    }
    void RegisterStateListener(Platform::HWND hWnd, Platform::UINT uiMsg) override
    {
        m_window.GetKernelUi().RegisterStateListener(hWnd, uiMsg);
    }
    ISmsCallerIdServices& GetCallerIdServices() override { return *this; }
    // The lock is released only after the returned string has been built, so the settings are read
    // entirely under it.
    std::string GetSmsCallerId() override
    {
        Synchronization::CFrameworkLock lock;
        return GetSettingsZeriDarevo().GetCallerIdForSMS();
    }
    // Saves only when the setter returns true, and under the same lock, so no other holder of the
    // lock can come between the change and the save.
    void SetSmsCallerId(const std::string& sCallerId) override
    {
        Synchronization::CFrameworkLock lock;
        CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
        if (settings.SetCallerIdForSMS(sCallerId))
            settings.Save();
    }
    // The picker is built on first use and kept for later openings. The window and message to
    // answer are passed on each time, so they may differ between calls.
    void ShowContactsChooser(Platform::HWND hWnd, Platform::UINT uiMsg) override
    {
        if (!m_pChooser)
            m_pChooser = MakeNumberPicker(m_window, EImportContactsMode::SmsContacts);
        m_pChooser->Show(hWnd, uiMsg);
    }
    bool TranslateShortcutKey(Platform::MSG* pMsg) override { return m_window.TranslateShortcutKey(pMsg); }
    // Offers the add-contact dialog for a number nobody is known to have. It stays silent when the
    // automatic phone book is off, when the number is empty or withheld, when a contact matches,
    // or when it is one of the user's own mobiles.
    void OfferToAddRecipient(const std::string& sNumber) override
    {
        if (m_window.GetOptions().iAutoPhonebook == 0 || sNumber.empty() || sNumber == kPrivateNumber)
            return;
        std::string sName;
        uint32_t uiKind = 0;
        bool bAmbiguous = false;
        // An ambiguous match also counts as known: a number that fits several contacts needs no
        // new one.
        if (m_window.GetKernelUi().GetContactStore().FindByNumber(
                sNumber, m_window.GetOwnCountry(), sName, uiKind, bAmbiguous, false)
            || bAmbiguous)
            return;
        std::vector<std::string> mobiles;
        m_window.GetOwnContact().GetMobileNumbers(mobiles);
        // Own numbers are compared as plain text, so they match only when written the same way.
        if (std::find(mobiles.begin(), mobiles.end(), sNumber) != mobiles.end())
            return;
        m_window.ShowAddContactDialog(sNumber, "", 1, IAddContactOwner::EContext::SmsRecipient);
    }

private:
    std::string GetUserName() override { return GetAccountStore().GetUserName(); }
    TContact GetOwnContact() override { return m_window.GetOwnContact(); }
    bool StartGetVerifiedNumbers(const std::string& sUserName, Task::Verification::IGetVerifiedNumbers* pResult,
        ICancelable*& pTask) override
    {
        return Task::Verification::StartGetVerifiedNumbers(sUserName, GetQevProductNumber(), pResult, pTask);
    }
    bool StartAddPhoneNumber(IAddPhoneNumber* pHandler, CAddPhoneNumberRequest*& pRequest,
        const std::string& sUserName, const std::string& sNumber) override
    {
        return Session::Outbound::ConnectionServer::UserServer::AddPhoneNumber::Start(
            pHandler, 0, pRequest, sUserName, CVoipSignalingMessageV2::pntMobile, sNumber);
    }
    void CancelAddPhoneNumber(CAddPhoneNumberRequest* pRequest) override
    {
        Session::Outbound::ConnectionServer::UserServer::AddPhoneNumber::Cancel(pRequest);
    }
    bool RunVerifyNumberWizard(const std::string& sUserName, const std::string& sNumber) override
    {
        return RunVerifyNumberWizardDlg(sUserName, GetQevProductNumber(), sNumber,
            static_cast<CVoipCommonTypes::ECountry>(m_window.GetOwnContact().country));
    }

    // Held by reference, so the host must not be used after the window is gone.
    CZeriDarevoDlg& m_window;
    // Empty until the contacts chooser is first opened.
    std::unique_ptr<INumberPicker> m_pChooser;
};

} // namespace

// The host has to exist first, because the pane is constructed with a reference to it. The window
// keeps the host while the caller receives the pane; a second call would replace the host an
// earlier pane still refers to.
std::unique_ptr<CSkinDialog> CZeriDarevoDlg::MakeSmsPane()
{
    m_pSmsHost = std::make_unique<CSmsPaneHost>(*this);
    return std::make_unique<CChildDlgSms>(*m_pSmsHost, this);
}

// The cast is unchecked: the slot at kSmsPaneIndex must already hold the pane built by
// MakeSmsPane().
CChildDlgSms& CZeriDarevoDlg::GetSmsPane()
{
    return static_cast<CChildDlgSms&>(*m_panes[kSmsPaneIndex]);
}

// Numbers and names arrive separated by semicolons and are paired by position. With ", " as
// separator, "0612345678;;0687654321" and ";Bob;Carl" become "0612345678, Carl <0687654321>": the
// blank number takes Bob with it.
void CZeriDarevoDlg::SetSmsRecipients(const std::string& sNumbers, const std::string& sNames)
{
    // The button's visibility decides whether the pane may be used at all; while it is hidden,
    // neither the recipients nor the text change.
    const CWnd* pButton = GetDlgItem(kSmsPaneButton);
    if (pButton == nullptr || !pButton->IsWindowVisible())
        return;
    CStringArray numbers;
    CStringArray names;
    SplitString(sNumbers, ";", numbers);
    SplitString(sNames, ";", names);
    // One entry per number, named when the names reach that far; the "To:"
    // box is one line, so entries follow each other with the separator.
    const std::string sSeparator = GetLocaleListSeparator() + " ";
    std::string sRecipients;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const std::string sName = i < names.size() ? Trimmed(names[i]) : std::string();
        const std::string sNumber = Trimmed(numbers[i]);
        if (sNumber.empty())
            continue;
        // Tests the result rather than the index, so a skipped first number leaves no leading
        // separator.
        if (!sRecipients.empty())
            sRecipients += sSeparator;
        sRecipients += sName.empty() ? sNumber : sName + " <" + sNumber + ">";
    }
    CChildDlgSms& pane = GetSmsPane();
    pane.SetRecipientText(sRecipients);
    pane.SetText(u"");
    ShowPane(kSmsPaneButton);
}

// Splits at the locale's list separator, not at the semicolon SetSmsRecipients() expects. A name
// that contains the separator would shift the names after it, so callers with parsed recipients
// use the other overload. Blank numbers stay in the list here and are skipped there.
bool CZeriDarevoDlg::SendSms(const std::string& sNumbers, const std::string& sNames, const std::string& sCallerId,
    const std::u16string& sText, const TDateTime* pWhen, const CVoipSignalingMessageV2::IESmsVcardV1* pCard)
{
    const std::string sSeparator = GetLocaleListSeparator();
    CStringArray numbers;
    CStringArray names;
    SplitString(sNumbers, sSeparator, numbers);
    SplitString(sNames, sSeparator, names);
    // Every number is a recipient; a name the list lacks is empty.
    std::vector<TSmsRecipient> recipients(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        recipients[i].sNumber = Trimmed(numbers[i]);
        if (i < names.size())
            recipients[i].sName = Trimmed(names[i]);
    }
    return SendSms(recipients, sCallerId, sText, pWhen, pCard);
}

// Sends one record per non-blank recipient and stores each in the history. The result is true only
// if at least one recipient was handled and every send succeeded.
bool CZeriDarevoDlg::SendSms(const std::vector<TSmsRecipient>& recipients, const std::string& sCallerId,
    const std::u16string& sText, const TDateTime* pWhen, const CVoipSignalingMessageV2::IESmsVcardV1* pCard)
{
    IKernelUi& kernel = GetKernelUi();
    const CWebConfig* pConfig = GetWebConfig();
    // Without a web config that permits it, the caller ID is left out and the SMS still goes.
    const bool bCustomCallerId = pConfig != nullptr && pConfig->GetAllowCustomCallerId() && !sCallerId.empty();
    bool bHandled = false;
    // Starts true, so a list without usable numbers needs bHandled to yield false. The &= below
    // does not short-circuit: after a failure the remaining recipients are still sent.
    bool bAllSent = true;
    for (const TSmsRecipient& recipient : recipients) {
        if (recipient.sNumber.empty())
            continue;
        auto pSms = std::make_unique<TSmsRecord>();
        std::string sContactName;
        uint32_t uiKind = 0;
        bool bAmbiguous = false;
        const bool bFound = kernel.GetContactStore().FindByNumber(
            recipient.sNumber, m_ownContact.country, sContactName, uiKind, bAmbiguous, false);
        pSms->SetDestinationIsContact(bFound);
        pSms->SetOtherPartyNumber(recipient.sNumber);
        // A name given by the caller wins. The contact's name fills in only when the match is
        // unique; otherwise the name stays empty.
        pSms->SetOtherPartyName(recipient.sName.empty() && bFound && !bAmbiguous ? sContactName : recipient.sName);
        if (bCustomCallerId)
            pSms->SetCallerId(sCallerId);
        pSms->SetSenderCountry(m_ownContact.country);
        if (pWhen != nullptr)
            pSms->SetSchedule(*pWhen);
        // A card takes the place of the text, so sText is ignored when one is passed.
        if (pCard != nullptr)
            pSms->SetVcard(*pCard);
        else
            pSms->SetTextW(sText);
        // A record that failed to go still shows in the history, failed.
        bAllSent &= pSms->Send(kernel.GetSmsContext());
        bHandled = true;
        // Ownership passes to the history here, after Send(), so pSms must not be used past this
        // line.
        RefreshHistoryEntry(m_history.AddSms(std::move(pSms)));
    }
    // One save after the loop covers all records, however many recipients there were.
    if (bHandled)
        m_history.Save();
    return bHandled && bAllSent;
}

// Reads from a section of the stored user's own, such as "Click2Call\alice", and gives an empty
// string when nothing is stored there.
std::string CZeriDarevoDlg::GetClick2CallValue()
{
    return m_profile.GetProfileString("Click2Call\\" + m_links.GetStoredUserName(), "Cli", "");
}

// An empty conversion result leaves sUnicode as it was, so callers cannot use this to clear a
// text.
void CZeriDarevoDlg::ConvertToUnicode(const std::string& sText, std::u16string& sUnicode)
{
    std::u16string sConverted = AnsiToWide(sText);
    if (!sConverted.empty())
        sUnicode = std::move(sConverted);
}

} // namespace Zeq::Ng
