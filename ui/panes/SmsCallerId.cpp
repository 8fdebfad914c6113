/*
 * Decides which sender an SMS carries and runs the look-up, boxes and wizard that the decision may
 * need. Start classifies the caller id and sends, asks or begins a look-up; the answer is posted
 * to the flow's window, where WindowProc sends or opens the verification dialogue. The request
 * that adds a verified number returns by the same route. The pending pointers, the caller id in
 * use and the serial are shared with the answering threads under the framework lock, while boxes
 * and the pane's SendNow run without it. Cancel raises the serial, which makes earlier steps
 * stale.
 */
#include "ui/panes/SmsCallerId.h"

#include <strings.h>

#include "client/kernel/TranslatedStrings.h"
#include "countries/NumberPrefix.h"
#include "countries/PhoneNumber.h"
#include "framework/core/FrameworkLock.h"
#include "platform/ui/DesktopDialogs.h"
#include "platform/ui/Dialog.h"

namespace Zeq::Ng {

using namespace Zeq::Platform;
using Synchronization::CFrameworkLock;

namespace {

bool IsSameText(const std::string& sA, const std::string& sB)
{
    return strcasecmp(sA.c_str(), sB.c_str()) == 0;
}

} // namespace

// The user name is compared first, letter case aside, so a name that looks like a number is not
// parsed as one.
ESmsCallerId ChooseSmsCallerId(const std::string& sCallerId, const std::string& sUserName, const TContact& own)
{
    if (IsSameText(sCallerId, sUserName))
        return ESmsCallerId::Send;
    // The number's own international prefix names its country.
    std::string sDigits;
    CleanPhoneNumber(sCallerId, &sDigits, nullptr, false);
    CVoipCommonTypes::ECountry eCountry = CVoipCommonTypes::NoCountry;
    // The order of the tests counts: the country look-up needs digits, and it fills eCountry for
    // the validity check after it.
    if (sDigits.empty() || !GetCountryFromInternationalNumber(sDigits, eCountry)
        || !IsValidPhoneNumber(sCallerId, eCountry, false))
        return ESmsCallerId::NotANumber;
    return own.HasFlaggedNumber(sCallerId) ? ESmsCallerId::Send : ESmsCallerId::AskService;
}

// Strips leading plus signs, then leading zeros, from the caller id only: "+00491701" is compared
// as "491701". An id made of nothing else becomes the empty string.
bool IsListedAsVerified(const std::string& sCallerId, const std::vector<std::string>& listed)
{
    size_t uiStart = sCallerId.find_first_not_of('+');
    uiStart = uiStart == std::string::npos ? sCallerId.size() : sCallerId.find_first_not_of('0', uiStart);
    const std::string sCandidate = uiStart == std::string::npos ? std::string() : sCallerId.substr(uiStart);
    for (const std::string& sListed : listed)
        if (IsSameText(sCandidate, sListed))
            return true;
    return false;
}

// A saved caller id wins and leaves sText empty. Otherwise sText is the first flagged mobile
// number, else the first mobile number, else empty.
TSmsCallerIdList MakeSmsCallerIdList(const TContact& own, const std::string& sSaved)
{
    TSmsCallerIdList list;
    own.GetMobileNumbers(list.mobiles);
    list.sSaved = sSaved;
    if (!sSaved.empty())
        return list;
    if (!own.GetFirstFlaggedMobileNumber(list.sText) && !list.mobiles.empty())
        list.sText = list.mobiles.front();
    return list;
}

struct CSmsCallerIdFlow::TStep : TPayload
{
    // The flow's serial when the step was posted; WindowProc compares it with the present one.
    uint64_t uiSerial = 0;
    bool bVerified = false;
    bool bUserName = false;
};

CSmsCallerIdFlow::CSmsCallerIdFlow(ISmsCallerIdPane& pane, ISmsCallerIdServices& services)
    : m_pane(pane)
    , m_services(services)
    , m_hWnd(CreateWindowHandle(*this))
{
}

// Cancelling first withdraws pending requests before the window their answers are posted to is
// gone.
CSmsCallerIdFlow::~CSmsCallerIdFlow()
{
    Cancel();
    // Answers still queued are freed unread.
    DestroyWindowHandle(m_hWnd);
}

void CSmsCallerIdFlow::Start(const std::string& sCallerId)
{
    Cancel();
    uint64_t uiSerial = 0;
    {
        CFrameworkLock lock;
        m_sInUse = sCallerId;
        // Read after Cancel has raised it, so this is the new run's own serial, and a later Start
        // or Cancel makes it stale.
        uiSerial = m_uiSerial;
    }
    const std::string sUserName = m_services.GetUserName();
    const TContact own = m_services.GetOwnContact();
    switch (ChooseSmsCallerId(sCallerId, sUserName, own)) {
    case ESmsCallerId::Send:
        SendNow();
        return;
    case ESmsCallerId::NotANumber:
        if (Ask(uiSerial, SmsCallerIdStrings::kNoMobileNumber,
                LoadTranslatedString(SmsCallerIdStrings::kNoMobileNumber), MB_OKCANCEL)
            == IDOK)
            SendWithUserName();
        return;
    case ESmsCallerId::AskService:
        break;
    }
    bool bStarted = false;
    {
        // Answers arrive with this lock held, so none can look at m_pTask before the call has set
        // it.
        CFrameworkLock lock;
        bStarted = m_services.StartGetVerifiedNumbers(sUserName, this, m_pTask);
        if (!bStarted)
            m_pTask = nullptr;
    }
    if (!bStarted)
        SendNow();
}

void CSmsCallerIdFlow::Cancel()
{
    CFrameworkLock lock;
    // Raised even with nothing pending, because an answer may already be posted: a step carrying
    // serial 4 is dropped once the serial is 5.
    ++m_uiSerial;
    if (m_pTask != nullptr) {
        m_pTask->Cancel();
        m_pTask = nullptr;
    }
    if (m_pAddRequest != nullptr) {
        m_services.CancelAddPhoneNumber(m_pAddRequest);
        m_pAddRequest = nullptr;
    }
}

// Also false between an answer and the handling of its posted step, and while a box is open, since
// the pointers are cleared before posting.
bool CSmsCallerIdFlow::IsWaiting() const
{
    CFrameworkLock lock;
    return m_pTask != nullptr || m_pAddRequest != nullptr;
}

bool CSmsCallerIdFlow::IsCurrent(uint64_t uiSerial) const
{
    CFrameworkLock lock;
    return uiSerial == m_uiSerial;
}

void CSmsCallerIdFlow::Post(UINT uiMsg, bool bVerified, bool bUserName)
{
    auto pStep = std::make_unique<TStep>();
    // Read without locking here; the caller's lock keeps it in step with the pending pointer just
    // cleared.
    pStep->uiSerial = m_uiSerial;
    pStep->bVerified = bVerified;
    pStep->bUserName = bUserName;
    PostMessage(m_hWnd, uiMsg, 0, 0, std::move(pStep));
}

void CSmsCallerIdFlow::OnVerifiedNumbers(const std::vector<std::string>& numbers)
{
    // A null pointer means the look-up was cancelled or has already been answered, so this answer
    // is ignored.
    if (m_pTask == nullptr)
        return;
    m_pTask = nullptr;
    if (IsListedAsVerified(m_sInUse, numbers))
        Post(kSendMsg, true, false);
    else
        Post(kVerifyMsg, false, false);
}

// An empty list leads to the same dialogue as a list without the number.
void CSmsCallerIdFlow::OnNoVerifiedNumbers()
{
    if (m_pTask == nullptr)
        return;
    m_pTask = nullptr;
    Post(kVerifyMsg, false, false);
}

void CSmsCallerIdFlow::OnGetVerifiedNumbersFailed(const std::string&)
{
    if (m_pTask == nullptr)
        return;
    m_pTask = nullptr;
    // An unverified number never goes out as sender.
    Post(kSendMsg, false, true);
}

void CSmsCallerIdFlow::OnAdded(CAddPhoneNumberRequest* pRequest, int32_t)
{
    // The null test is needed because a null request would otherwise equal an m_pAddRequest with
    // nothing pending.
    if (pRequest == nullptr || pRequest != m_pAddRequest)
        return;
    m_pAddRequest = nullptr;
    Post(kSendMsg, true, false);
}

void CSmsCallerIdFlow::OnFailed(CAddPhoneNumberRequest* pRequest, int32_t, const std::string&)
{
    // The number is verified all the same; only the profile lacks it.
    OnAdded(pRequest, 0);
}

void CSmsCallerIdFlow::WindowProc(HWND, UINT uiMsg, WPARAM, LPARAM, TPayloadPtr& pPayload)
{
    // Messages without a TStep payload are ignored, as are steps from a run since cancelled or
    // restarted.
    const auto* pStep = dynamic_cast<const TStep*>(pPayload.get());
    if (pStep == nullptr || !IsCurrent(pStep->uiSerial))
        return;
    if (uiMsg == kVerifyMsg) {
        StartNumberVerification(pStep->uiSerial);
    } else if (uiMsg == kSendMsg) {
        // Once true it stays true; a later step with bVerified false does not take it back.
        m_bVerified = m_bVerified || pStep->bVerified;
        if (pStep->bUserName)
            SendWithUserName();
        else
            SendNow();
    }
}

// Copies the caller id under the lock and calls the pane after releasing it, so the pane's code
// does not run with the lock held.
void CSmsCallerIdFlow::SendNow()
{
    std::string sCallerId;
    {
        CFrameworkLock lock;
        sCallerId = m_sInUse;
    }
    m_pane.SendNow(sCallerId, m_bVerified);
}

// Emptying the stored id is what selects the user name; the number typed is no longer kept in the
// flow.
void CSmsCallerIdFlow::SendWithUserName()
{
    {
        CFrameworkLock lock;
        m_sInUse.clear();
    }
    SendNow();
}

// The serial is checked on both sides of the box because the flow can be cancelled while it is
// open; an OK given after that counts as IDCANCEL.
int CSmsCallerIdFlow::Ask(uint64_t uiSerial, uint32_t uiStringId, const std::string& sText, UINT uiType)
{
    if (!IsCurrent(uiSerial))
        return IDCANCEL;
    const int iAnswer = m_pane.ShowBox(uiStringId, sText, uiType);
    return IsCurrent(uiSerial) ? iAnswer : IDCANCEL;
}

void CSmsCallerIdFlow::StartNumberVerification(uint64_t uiSerial)
{
    std::string sNumber;
    {
        CFrameworkLock lock;
        sNumber = m_sInUse;
    }
    const int iVerify = Ask(uiSerial, SmsCallerIdStrings::kNotVerified,
        FormatTranslatedString(SmsCallerIdStrings::kNotVerified, sNumber.c_str()), MB_YESNO | MB_ICONINFORMATION);
    // Ask also returns IDCANCEL for a stale run, which would otherwise be taken for a No below.
    if (!IsCurrent(uiSerial))
        return;
    if (iVerify != IDYES) {
        if (Ask(uiSerial, SmsCallerIdStrings::kUserNameUsed, LoadTranslatedString(SmsCallerIdStrings::kUserNameUsed),
                MB_OKCANCEL)
            == IDOK)
            SendWithUserName();
        return;
    }
    const TContact own = m_services.GetOwnContact();
    int32_t iType = 0;
    bool bFull = true;
    for (const std::string& sOwn : own.numbers)
        bFull = bFull && !sOwn.empty();
    // Stops only if the number is not in the profile and no slot is empty. With all slots taken, a
    // number already among them still goes on to the wizard.
    if (own.FindNumberSlot(sNumber, iType) == -1 && bFull) {
        Ask(uiSerial, SmsCallerIdStrings::kNoFreeNumber, LoadTranslatedString(SmsCallerIdStrings::kNoFreeNumber),
            MB_OK);
        return;
    }
    const std::string sUserName = m_services.GetUserName();
    const bool bFinished = m_services.RunVerifyNumberWizard(sUserName, sNumber);
    // Asked whether or not the wizard was finished; the outcome only decides which sender goes.
    // Ask also ends a run cancelled during the wizard.
    if (Ask(uiSerial, SmsCallerIdStrings::kSendNow, LoadTranslatedString(SmsCallerIdStrings::kSendNow), MB_OKCANCEL)
        != IDOK)
        return;
    if (!bFinished) {
        SendWithUserName();
        return;
    }
    // Set before the add request, since the wizard has verified the number whatever becomes of the
    // profile entry.
    m_bVerified = true;
    bool bSent = false;
    {
        CFrameworkLock lock;
        bSent = m_services.StartAddPhoneNumber(this, m_pAddRequest, sUserName, sNumber);
        if (!bSent)
            m_pAddRequest = nullptr;
    }
    // When the request does not start, no answer will come to trigger the sending, so it happens
    // here.
    if (!bSent)
        SendNow();
}

} // namespace Zeq::Ng
