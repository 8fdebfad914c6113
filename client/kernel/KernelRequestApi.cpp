// What the windows ask of the kernel: contacts, groups, profile, status,
// password, search, mail, registration, direct calls and verification
// requests, with the bookkeeping of their answers.
#include "client/kernel/ApplicationVersion.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "client/kernel/WipeString.h"
#include "framework/core/FrameworkLock.h"
#include "platform/TickSource.h"
#include "protocol/service/VerificationRequests.h"
#include "protocol/service/UserServerMessageNG.h"
#include "protocol/service/V2BinaryData.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {

namespace {

using Synchronization::CFrameworkLock;

// Handed to the pending table with the add and search requests; StartDirectCall passes the value
// from its caller's request instead.
constexpr int32_t kQueryValueMs = 30000;
constexpr uint32_t kUserServerRequestType = 40;

} // namespace

// Enters a message in the pending table for the window that wants the answer. While logged off it
// returns before touching the table, and uiQueryId keeps its old value.
bool CKernel::RegisterQuery(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
    CVoipSignalingMessageV2& message, int32_t iValue, int32_t iAnswers)
{
    if (!IsLoggedOn())
        return false;
    const uint64_t uiNow = Platform::GetMonotonicMilliseconds();
    // Old entries go first, and one clock reading serves both steps, so expiry and the new entry
    // are measured from the same moment.
    m_pending.Expire(uiNow);
    return m_pending.RegisterQuery(message, hWnd, uiMsg, iValue, iAnswers, uiNow, uiQueryId);
}

// The message is registered before it is sent, so an answer finds its entry waiting. If
// registration fails, nothing goes out.
bool CKernel::RegisterAndSend(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
    CVoipSignalingMessageV2& message, int32_t iValue, int32_t iAnswers)
{
    return RegisterQuery(hWnd, uiMsg, uiQueryId, message, iValue, iAnswers) && Send(message);
}

// Gives a message built by the caller the same register-then-send path that the searches and
// direct calls use.
bool CKernel::SendRequest(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
    CVoipSignalingMessageV2& message, int32_t iValue, int32_t iAnswers)
{
    return RegisterAndSend(hWnd, uiMsg, uiQueryId, message, iValue, iAnswers);
}

bool CKernel::AddContact(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContact& contact)
{
    CFrameworkLock lock;
    // The query id goes into the request the builder makes.
    CVoipSignalingMessageV2 placeholder;
    // The placeholder is never sent; it only lets the table hand out an id. The left side of &&
    // runs first, so uiQueryId is filled by the time SendAddContact reads it.
    return RegisterQuery(hWnd, uiMsg, uiQueryId, placeholder, kQueryValueMs, 1) && SendAddContact(contact, uiQueryId);
}

// Sends the contact as the store holds it, so an edit has to be in m_contacts before this call. If
// the name and kind are not found there, nothing is sent.
void CKernel::ModifyContact(const std::string& sUserName, uint32_t uiKind)
{
    CFrameworkLock lock;
    TContact contact;
    if (IsLoggedOn() && m_contacts.Find(sUserName, uiKind, contact))
        SendModifyContact(contact);
}

void CKernel::AcceptContactRequest(const std::string& sUserName, uint32_t uiKind)
{
    CFrameworkLock lock;
    // The login check stands first so that the stored status stays untouched while logged off.
    if (!IsLoggedOn() || !m_contacts.SetStatus(sUserName, uiKind, TContact::kStatusOffline))
        return;
    // Read back after SetStatus, so the message is built from the contact with its new status.
    TContact contact;
    if (m_contacts.Find(sUserName, uiKind, contact))
        SendModifyContact(contact);
}

// The stored contact is only set to offline here, not removed. The result of SetStatus is not
// looked at, so the request goes out in either case, and it names the contact by user name alone,
// without the kind.
void CKernel::DeleteContact(const TContact& contact)
{
    CFrameworkLock lock;
    if (!IsLoggedOn())
        return;
    uint32_t uiKind = contact.kind;
    m_contacts.SetStatus(contact.userName, uiKind, TContact::kStatusOffline);
    SendDeleteContact(contact.userName);
}

void CKernel::UpdateContactDetails(const std::string& sUserName, const TContact& contact)
{
    CFrameworkLock lock;
    if (IsLoggedOn())
        SendContactDetails(sUserName, contact);
}

void CKernel::ChangeContactGroup(const TContact& contact)
{
    CFrameworkLock lock;
    if (IsLoggedOn())
        SendChangeContactGroup(contact);
}

// Works like AddContact: a placeholder is registered for the id, and the builder then makes the
// real request with it.
bool CKernel::AddContactGroup(
    Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContactGroup& group)
{
    CFrameworkLock lock;
    CVoipSignalingMessageV2 placeholder;
    return RegisterQuery(hWnd, uiMsg, uiQueryId, placeholder, kQueryValueMs, 1)
        && SendAddContactGroup(group, uiQueryId);
}

// Like ModifyContact, this sends the stored group, so the change must be in m_groups first.
void CKernel::ModifyContactGroup(int32_t iNumber)
{
    CFrameworkLock lock;
    TContactGroup group;
    if (IsLoggedOn() && m_groups.Find(iNumber, group))
        SendModifyContactGroup(group);
}

void CKernel::DeleteContactGroup(const TContactGroup& group)
{
    CFrameworkLock lock;
    if (IsLoggedOn())
        SendDeleteContactGroup(group);
}

void CKernel::UpdateProfile(const TContact& profile)
{
    CFrameworkLock lock;
    if (!IsLoggedOn())
        return;
    // A copy, because the caller's profile is const and the first forward flag goes out as true
    // whatever the caller had set.
    TContact own(profile);
    own.forwardEnabled[0] = true;
    CVoipSignalingMessageV2 message;
    FillProfileMessage(own, message);
    Send(message);
}

void CKernel::SetUserStatus(uint16_t uiStatus)
{
    CFrameworkLock lock;
    if (IsLoggedOn())
        SendUserStatus(uiStatus);
}

// Shares message type 8 with SearchUsersV3; the two differ in which search element is present.
// Both pass -1 as the answer count, where the add requests pass 1.
bool CKernel::SearchUsers(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
    const CVoipSignalingMessageV2::IESearchInfoV2& search)
{
    CFrameworkLock lock;
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 8;
    message.HasSearchInfoV2 = true;
    message.SearchInfoV2 = search;
    return RegisterAndSend(hWnd, uiMsg, uiQueryId, message, kQueryValueMs, -1);
}

bool CKernel::SearchUsersV3(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
    const CVoipSignalingMessageV2::IESearchInfoV3& search)
{
    CFrameworkLock lock;
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 8;
    message.HasSearchInfoV3 = true;
    message.SearchInfoV3 = search;
    return RegisterAndSend(hWnd, uiMsg, uiQueryId, message, kQueryValueMs, -1);
}

// There is one result window, shared by the password, type 21, mail and registration requests, so
// a later request replaces the window set by an earlier one. Those callers already hold the
// framework lock.
void CKernel::SetPendingWindow(Platform::HWND hWnd, Platform::UINT uiMsg)
{
    Kernel::TResultWindow& window = m_pending.GetResultWindow();
    window.hWindow = hWnd;
    window.uiMessage = uiMsg;
}

// The passwords come in as modifiable references so that they can be wiped. When logged off this
// happens here, since SendChangePassword is not reached, and the caller must not expect to use the
// strings again.
bool CKernel::ChangePassword(
    Platform::HWND hWnd, Platform::UINT uiMsg, std::string& sNewPassword, std::string& sOldPassword)
{
    CFrameworkLock lock;
    if (!IsLoggedOn()) {
        WipeString(sNewPassword);
        WipeString(sOldPassword);
        return false;
    }
    Kernel::TResultWindow& window = m_pending.GetResultWindow();
    // The pending flag, the start time and the window are set before sending, so that they are in
    // place when the answer comes.
    window.bPasswordChangePending = true;
    window.ui64PasswordChangeMs = Platform::GetMonotonicMilliseconds();
    SetPendingWindow(hWnd, uiMsg);
    return SendChangePassword(sNewPassword, sOldPassword);
}

bool CKernel::SendType21Request(Platform::HWND hWnd, Platform::UINT uiMsg, const std::string& sEmail)
{
    CFrameworkLock lock;
    if (!IsLoggedOn())
        return false;
    // This flag is a member of the kernel itself, while the mail and password flags live in the
    // result window record.
    m_bEmailRequestPending = true;
    SetPendingWindow(hWnd, uiMsg);
    return SendType21(sEmail);
}

void CKernel::SendMailRequest(
    Platform::HWND hWnd, Platform::UINT uiMsg, const CVoipSignalingMessageV2::IEMailRequestV1& mail)
{
    CFrameworkLock lock;
    if (!IsLoggedOn())
        return;
    m_pending.GetResultWindow().bMailRequestPending = true;
    SetPendingWindow(hWnd, uiMsg);
    SendMailRequestMessage(mail);
}

// Clears only the flag: no message goes to the server, and the window and message number stay as
// they were. It also works while logged off.
void CKernel::CancelMailRequest()
{
    CFrameworkLock lock;
    m_pending.GetResultWindow().bMailRequestPending = false;
}

// Needs no login, unlike the requests above, since it goes through the state machine instead of
// sending directly. With kNoWindow, the result window set earlier stays in force.
void CKernel::RegisterAccount(Platform::HWND hWnd, Platform::UINT uiMsg, const TRegistrationData& data)
{
    CFrameworkLock lock;
    if (hWnd != Platform::kNoWindow)
        SetPendingWindow(hWnd, uiMsg);
    m_bRegistrationRequested = true;
    m_registration = data;
    // Comes last so that the handling of evREGISTER finds the flag and the copied data already in
    // place.
    HandleEvent(evREGISTER, nullptr, nullptr);
}

// Builds a type 34 message from the request and registers it for one answer. The login check comes
// only with the registration at the end, so while logged off the message is built and then
// dropped.
bool CKernel::StartDirectCall(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
    const TDirectCallRequest& request)
{
    CFrameworkLock lock;
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 34;
    AddProductVersion(message, nullptr);
    AddAdapterAddress(message);
    message.HasSessionTypeV1 = true;
    message.SessionTypeV1.uiSessionType = static_cast<uint16_t>(request.iSessionType);
    message.HasSourceV3 = true;
    message.SourceV3.uiKind = 1;
    message.SourceV3.sNumber = request.sSource;
    message.SourceV3.bFirstFlag = false;
    message.SourceV3.bSecondFlag = false;
    message.SourceV3.uiValue = static_cast<uint16_t>(request.iSourceValue);
    message.HasDestinationV1 = true;
    message.DestinationV1.uiKind = 2;
    message.DestinationV1.sNumber = request.sDestination;
    message.HasDestinationIsContactV1 = request.bDestinationIsContact;
    // Only session type 4 adds the click-to-call element; for other types it stays absent.
    if (request.iSessionType == 4) {
        message.HasClickToCallTypeV1 = true;
        message.ClickToCallTypeV1.uiType = 2;
    }
    return RegisterAndSend(hWnd, uiMsg, uiQueryId, message, request.iValue, 1);
}

bool CKernel::IsRequestPending(uint16_t uiQueryId)
{
    CFrameworkLock lock;
    return m_pending.IsRequestPending(uiQueryId);
}

bool CKernel::CancelRequest(uint16_t uiQueryId)
{
    // Asked before the cancel, because afterwards the table could no longer tell whether the
    // request had been waiting.
    const bool bPending = m_pending.IsRequestPending(uiQueryId);
    m_pending.CancelRequest(uiQueryId);
    return bPending;
}

// The kernel passes itself along as the sender. While logged off the helper is not called at all,
// so nothing is registered.
bool CKernel::SendVerificationServerRequest(
    CVerificationServerV2Message& request, uint16_t& uiId, Kernel::IVerificationServer* pCallback)
{
    return IsLoggedOn() && Kernel::SendVerificationServerRequest(m_pending, *this, request, pCallback, uiId);
}

// Packs the request as binary data into a type 40 message, registers the callback and sends.
bool CKernel::SendVerificationServerRequest2(
    CUserServerMessageNG& request, uint16_t& uiId, Kernel::IVerificationServer* pCallback)
{
    if (!IsLoggedOn())
        return false;
    CVoipSignalingMessageV2 message;
    message.HasHeader = true;
    message.Header.uiMessageType = kUserServerRequestType;
    if (!Messaging::Catalogue::SetBinaryData(message, request))
        return false;
    // A local id, so the caller's uiId changes only when the whole request has succeeded.
    uint16_t uiNew = 0;
    if (!m_pending.RegisterVerification(message, pCallback, Platform::GetMonotonicMilliseconds(), uiNew))
        return false;
    if (!Send(message)) {
        // A request that did not go out gets no answer, so its entry is withdrawn.
        m_pending.CancelVerification(uiNew);
        return false;
    }
    uiId = uiNew;
    return true;
}

// Returns true for any id, so unlike CancelRequest it does not tell whether something was pending.
bool CKernel::CancelVerificationRequest(uint16_t uiId)
{
    m_pending.CancelVerification(uiId);
    return true;
}

// The relay's and verification requests' way to the server.
bool CKernel::SendServerMessage(CVoipSignalingMessageV2& message)
{
    return IsLoggedOn() && Send(message);
}

uint64_t CKernel::GetTickCountMs()
{
    return Platform::GetMonotonicMilliseconds();
}

uint32_t CKernel::GetSessionId()
{
    return m_uiSessionId;
}

std::string CKernel::GetCallerIdForCalls()
{
    return GetSettingsZeriDarevo().GetCallerIdForCalls();
}

void CKernel::GetOwnVersion(uint32_t& uiMajor, uint32_t& uiMinor, uint32_t& uiBuild)
{
    const CApplicationVersion& version = CApplicationVersion::GetInstance();
    uiMajor = static_cast<uint32_t>(version.iMajor);
    uiMinor = static_cast<uint32_t>(version.iMinor);
    uiBuild = static_cast<uint32_t>(version.iBuild);
}

bool CKernel::IsWindow(uint32_t hWindow)
{
    return Platform::IsWindow(hWindow);
}

bool CKernel::IsWindowVisible(uint32_t hWindow)
{
    // Window handles here have no visibility of their own.
    return Platform::IsWindow(hWindow);
}

// The message moves into the payload and the payload into the call, so the caller has given it up
// even when the result is false.
bool CKernel::SendNotify(
    uint32_t hWindow, uint32_t uiMessage, uint32_t uiWParam, std::unique_ptr<CVoipSignalingMessageV2> pMessage)
{
    auto pPayload = std::make_unique<TKernelMessagePayload>();
    pPayload->pMessage = std::move(pMessage);
    return Platform::SendNotifyMessage(hWindow, uiMessage, uiWParam, 0, std::move(pPayload));
}

} // namespace Zeq::Ng
