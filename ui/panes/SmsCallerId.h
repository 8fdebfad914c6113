#pragma once
// The caller id an SMS shows: the user name, or one of the user's mobile
// numbers that the service has verified. A number not yet verified is first
// looked up among the service's verified numbers; failing that the user is
// offered the verify-number wizard, and a number verified there joins the
// user's profile before the SMS goes. Every path ends with nothing sent or
// with one call of the pane's SendNow.
//
// The flow lives on the user interface's thread. Answers of the service
// come on kernel threads with the framework lock held; they only clear
// their pending pointer and post a message to the flow's window, so every
// box runs on the user interface's thread outside the lock. A cancelled
// request never reaches the flow, and an answer posted before the cancel is
// dropped when it arrives.
#include <cstdint>
#include <string>
#include <vector>

#include "client/kernel/verification/VerificationTasks.h"
#include "client/stores/Contact.h"
#include "platform/winmsg/WindowMessages.h"
#include "protocol/service/UserServerRequests.h"

namespace Zeq::Ng {

namespace SmsCallerIdStrings {
inline constexpr uint32_t kNotVerified = 707;
inline constexpr uint32_t kNoFreeNumber = 710;
inline constexpr uint32_t kSendNow = 711;
inline constexpr uint32_t kUserNameUsed = 713;
inline constexpr uint32_t kNoMobileNumber = 714;
} // namespace SmsCallerIdStrings

using CAddPhoneNumberRequest
    = Session::Outbound::ConnectionServer::UserServer::AddPhoneNumber::_Private::CAddPhoneNumber;
using IAddPhoneNumber = Session::Outbound::ConnectionServer::UserServer::AddPhoneNumber::IAddPhoneNumber;

// What the caller id typed or chosen asks for.
enum class ESmsCallerId {
    // The user name, or a number the own record lists as verified.
    Send,
    // Neither the user name nor a valid number: the user name is offered.
    NotANumber,
    // A valid number the own record does not list as verified.
    AskService,
};
ESmsCallerId ChooseSmsCallerId(const std::string& sCallerId, const std::string& sUserName, const TContact& own);

// Whether the service's list holds the caller id, written with or without
// its leading "+" and zeros; the listed numbers are taken as they come.
bool IsListedAsVerified(const std::string& sCallerId, const std::vector<std::string>& listed);

// The caller-id box: the own mobile numbers, the last one added on top and
// selected; then the saved caller id selects the first entry it begins
// (letter case aside), or, with nothing saved, sText names what the box
// shows (empty: leave it).
struct TSmsCallerIdList
{
    std::vector<std::string> mobiles;
    std::string sSaved;
    std::string sText;
};
TSmsCallerIdList MakeSmsCallerIdList(const TContact& own, const std::string& sSaved);

// What the flow asks of the pane, on the user interface's thread.
class ISmsCallerIdPane
{
public:
    // A box with the text of string uiStringId (already formatted); the
    // answer is IDOK, IDCANCEL, IDYES or IDNO.
    virtual int ShowBox(uint32_t uiStringId, const std::string& sText, Platform::UINT uiType) = 0;
    // The SMS goes with this caller id (empty: the service shows the user
    // name); bVerified once a number was verified here.
    virtual void SendNow(const std::string& sCallerId, bool bVerified) = 0;

protected:
    ~ISmsCallerIdPane() = default;
};

// The account, its own record, the service's requests and the wizard.
class ISmsCallerIdServices
{
public:
    virtual std::string GetUserName() = 0;
    virtual TContact GetOwnContact() = 0;
    // As Task::Verification::StartGetVerifiedNumbers; the lock is held.
    virtual bool StartGetVerifiedNumbers(const std::string& sUserName, Task::Verification::IGetVerifiedNumbers* pResult,
        ICancelable*& pTask)
        = 0;
    // The number as a mobile number of the profile; the lock is held.
    virtual bool StartAddPhoneNumber(IAddPhoneNumber* pHandler, CAddPhoneNumberRequest*& pRequest,
        const std::string& sUserName, const std::string& sNumber)
        = 0;
    virtual void CancelAddPhoneNumber(CAddPhoneNumberRequest* pRequest) = 0;
    // True when the user finished the verify-number wizard for the number.
    virtual bool RunVerifyNumberWizard(const std::string& sUserName, const std::string& sNumber) = 0;

protected:
    ~ISmsCallerIdServices() = default;
};

class CSmsCallerIdFlow final : private Task::Verification::IGetVerifiedNumbers,
                               private IAddPhoneNumber,
                               private Platform::IWindowProc
{
public:
    // Posted to the flow's window: run the verification dialogue, send now.
    static constexpr Platform::UINT kVerifyMsg = Platform::WM_APP + 33;
    static constexpr Platform::UINT kSendMsg = Platform::WM_APP + 34;

    // On the user interface's thread; both outlive the flow.
    CSmsCallerIdFlow(ISmsCallerIdPane& pane, ISmsCallerIdServices& services);
    ~CSmsCallerIdFlow() override;
    CSmsCallerIdFlow(const CSmsCallerIdFlow&) = delete;
    CSmsCallerIdFlow& operator=(const CSmsCallerIdFlow&) = delete;

    // Send was pressed with this caller id; earlier pending work is dropped.
    void Start(const std::string& sCallerId);
    // Escape: pending requests are cancelled, posted answers dropped.
    void Cancel();
    // A request waits for the service.
    bool IsWaiting() const;
    bool IsVerified() const { return m_bVerified; }

private:
    struct TStep;
    void OnVerifiedNumbers(const std::vector<std::string>& numbers) override;
    void OnNoVerifiedNumbers() override;
    void OnGetVerifiedNumbersFailed(const std::string& sText) override;
    void OnAdded(CAddPhoneNumberRequest* pRequest, int32_t iContext) override;
    void OnFailed(CAddPhoneNumberRequest* pRequest, int32_t iContext, const std::string& sText) override;
    void WindowProc(Platform::HWND hWnd, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
        Platform::TPayloadPtr& pPayload) override;

    // With the lock held: the task's answer goes to the flow's thread.
    void Post(Platform::UINT uiMsg, bool bVerified, bool bUserName);
    void SendNow();
    // The SMS goes with the user name as its caller id.
    void SendWithUserName();
    void StartNumberVerification(uint64_t uiSerial);
    // False when the flow was cancelled or restarted since uiSerial.
    bool IsCurrent(uint64_t uiSerial) const;
    // The box's answer, or IDCANCEL when the flow moved on meanwhile.
    int Ask(uint64_t uiSerial, uint32_t uiStringId, const std::string& sText, Platform::UINT uiType);

    ISmsCallerIdPane& m_pane;
    ISmsCallerIdServices& m_services;
    const Platform::HWND m_hWnd;
    // Set on the user interface's thread under the lock; read by answers.
    std::string m_sInUse;
    bool m_bVerified = false;
    // Under the framework lock.
    uint64_t m_uiSerial = 0;
    ICancelable* m_pTask = nullptr;
    CAddPhoneNumberRequest* m_pAddRequest = nullptr;
};

} // namespace Zeq::Ng
