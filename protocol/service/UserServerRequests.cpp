/*
 * Builds user-server requests, sends them through the connection server and reports their outcome.
 * Each request fills a static message under the framework lock and gives it to Send, which wraps
 * it in a relay message and creates a CUserServer adapter. The adapter decodes the relayed answer
 * and calls its owner, which calls the handler if there is one. After the final call, owner and
 * adapter each delete themselves. Cancel goes the other way, from the outer request down to the
 * relay.
 */
#include "protocol/service/UserServerRequests.h"

#include "framework/core/FrameworkLock.h"

#include <algorithm>
#include <numeric>

namespace Session::Outbound::ConnectionServer::UserServer {
namespace {

using Zeq::Ng::Synchronization::CFrameworkLock;
using EMessageType = CUserServerMessageNG::IEMessageType::EMessageType;

// The client's platform in its requests: "WindowsDesktop".
constexpr CVoipCommonTypes::EPlatform kPlatform = CVoipCommonTypes::pfWindowsDesktop;

// Clears first because callers reuse static messages; otherwise fields of the previous request
// would go out with this one.
void Start(CUserServerMessageNG& message, EMessageType eType, const std::string& sUserName)
{
    message.Clear();
    message.m_cMessageType.SetPresent(true);
    message.m_cMessageType.Type.Set(eType);
    message.m_cUserName.SetPresent(true);
    message.m_cUserName.UserName.Set(sUserName);
}

// Used by the WAN test and phone number requests; client information goes out without a platform.
void SetPlatform(CUserServerMessageNG& message)
{
    message.m_cPlatform.SetPresent(true);
    message.m_cPlatform.Platform.Set(kPlatform);
}

} // namespace

namespace _Private {

CUserServer::CUserServer(IUserServer* pOwner)
    : m_pOwner(pOwner)
{
}

// Deleting the adapter while it is pending also drops the relay's request. The final callbacks set
// the pointer to nullptr beforehand, which makes this delete do nothing.
CUserServer::~CUserServer()
{
    delete m_pPending;
}

void CUserServer::OnFailure(
    ConnectionServer::_Private::CConnectionServer*, int32_t iContext, const std::string& sText)
{
    // The relay destroys its request after this call.
    m_pPending = nullptr;
    if (m_pOwner != nullptr) {
        m_pOwner->OnFailure(this, iContext, sText);
    }
    // The owner must not cancel this request from within its callback, as the adapter would then
    // be deleted twice.
    delete this;
}

// The request stays pending here, so neither m_pPending nor the adapter is touched. An interim
// answer without a payload, or with one that cannot be decoded, is dropped silently and the final
// answer still decides the outcome.
void CUserServer::OnInterimAnswer(
    ConnectionServer::_Private::CConnectionServer*, int32_t iContext, const CConnectionServerMessage& message)
{
    // The next interim answer overwrites this message, so an owner must copy whatever it needs
    // beyond the callback.
    static CUserServerMessageNG interim;
    const auto& payload = message.m_cPayload.Payload;
    if (m_pOwner != nullptr && message.m_cPayload.IsPresent()
        && interim.Decode(payload.GetData(), payload.GetLength())) {
        m_pOwner->OnInterimAnswer(this, iContext, interim);
    }
}

// Turns the relayed answer into exactly one owner call. The checks run from the outside in:
// payload present, payload decoded, result present, result successful. The first that fails sets
// the text, and an empty text means success.
void CUserServer::OnAnswer(
    ConnectionServer::_Private::CConnectionServer*, int32_t iContext, const CConnectionServerMessage& message)
{
    // Reset first, as in OnFailure, so that the destructor does not delete the relay's request as
    // well.
    m_pPending = nullptr;
    static CUserServerMessageNG answer;
    const auto& payload = message.m_cPayload.Payload;
    std::string sFailure;
    if (!message.m_cPayload.IsPresent()) {
        sFailure = "The PayLoad is missing from the ConnectionServerMessage";
    } else if (!answer.Decode(payload.GetData(), payload.GetLength())) {
        sFailure = "Unable to decode the UserServerMessageNG";
    } else if (!answer.m_cResult.IsPresent()) {
        sFailure = "No result present in UserServerMessageNG";
    } else if (!answer.m_cResult.Success.Get()) {
        sFailure = answer.m_cResult.Description.Get();
        // A failed result may come without a description. Its empty text would pass for success
        // below, so a fixed text replaces it.
        if (sFailure.empty()) {
            sFailure = "The result is not success";
        }
    }
    if (m_pOwner != nullptr) {
        if (sFailure.empty()) {
            m_pOwner->OnAnswer(this, iContext, answer);
        } else {
            m_pOwner->OnFailure(this, iContext, sFailure);
        }
    }
    delete this;
}

} // namespace _Private

// If it returns false, pRequest is unchanged, the adapter is gone and pOwner still belongs to the
// caller, who has to delete it if it was made for this request.
bool Send(
    IUserServer* pOwner, int32_t iContext, _Private::CUserServer*& pRequest, CUserServerMessageNG& message)
{
    // The functions that build requests already hold this lock when they call Send, so it must
    // allow the same thread to take it again. It also guards the static relay message.
    const CFrameworkLock lock;
    static CConnectionServerMessage relay;
    relay.Clear();
    relay.m_cMessageType.SetPresent(true);
    relay.m_cMessageType.Value.Set(CConnectionServerMessage::IEMessageType::EMessageType::RelayToUserServer);
    relay.m_cPayload.SetPresent(true);
    relay.m_cPayload.Payload.SetMessage(message);

    auto* pAdapter = new _Private::CUserServer(pOwner);
    // The relay gets a reference to the adapter's own m_pPending, through which the adapter's
    // destructor can later drop the request.
    if (!ConnectionServer::Send(pAdapter, iContext, pAdapter->PendingSlot(), relay)) {
        delete pAdapter;
        return false;
    }
    pRequest = pAdapter;
    return true;
}

// The owner is neither called nor deleted. A nullptr does nothing.
void Cancel(_Private::CUserServer* pRequest)
{
    const CFrameworkLock lock;
    delete pRequest;
}

void SendClientInformation(const std::string& sUserName)
{
    const CFrameworkLock lock;
    // Without a kernel port there is no session id or caller id to send, so the call ends quietly.
    IKernelPort* pPort = GetKernelPort();
    if (pPort == nullptr) {
        return;
    }
    static CUserServerMessageNG message;
    Start(message, EMessageType::ClientInformation, sUserName);
    message.m_cSessionInfo.SetPresent(true);
    message.m_cSessionInfo.ServerID.Set(0);
    message.m_cSessionInfo.SessionID.Set(pPort->GetSessionId());
    message.m_cCallerId.SetPresent(true);
    message.m_cCallerId.CallerId.Set(pPort->GetCallerIdForCalls());
    _Private::CUserServer* pRequest = nullptr;
    // Nobody waits for the answer.
    if (Send(nullptr, 0, pRequest, message)) {
        // Only a successful Send sets pRequest; after a failed one the adapter is already deleted
        // and there is nothing to cancel.
        Cancel(pRequest);
    }
}

namespace StoreWanTestResults {
namespace _Private {

// Owns nothing; only ends itself when the answer or the failure comes.
class CStoreWanTestResults final : public IUserServer
{
public:
    void OnFailure(UserServer::_Private::CUserServer*, int32_t, const std::string&) override { delete this; }
    void OnInterimAnswer(UserServer::_Private::CUserServer*, int32_t, const CUserServerMessageNG&) override {
    }
    void OnAnswer(UserServer::_Private::CUserServer*, int32_t, const CUserServerMessageNG&) override
    {
        delete this;
    }
};

} // namespace _Private

// Sends the client's version, its address and one statistics record for each tested server. The
// caller learns neither the outcome nor whether anything was sent.
void Start(const std::string& sUserName, const std::string& sAddress, const TWanTest& wanTest)
{
    const CFrameworkLock lock;
    IKernelPort* pPort = GetKernelPort();
    if (pPort == nullptr) {
        return;
    }
    static CUserServerMessageNG message;
    // Needs its qualifier, because a plain Start would find the function being defined here.
    UserServer::Start(message, EMessageType::StoreWanTestResults, sUserName);
    uint32_t uiMajor = 0;
    uint32_t uiMinor = 0;
    uint32_t uiBuild = 0;
    pPort->GetOwnVersion(uiMajor, uiMinor, uiBuild);
    message.m_cProcessVersion.SetPresent(true);
    message.m_cProcessVersion.Process.Set(CVoipSignalingMessageV2::ptClient);
    message.m_cProcessVersion.MajorVersion.Set(uiMajor);
    message.m_cProcessVersion.MinorVersion.Set(uiMinor);
    message.m_cProcessVersion.BuildNumber.Set(uiBuild);
    message.m_cIpAddressV2.SetPresent(true);
    message.m_cIpAddressV2.IpAddress.SetText(sAddress);

    CUserServerMessageNG::IEBandwidthStats stats;
    // Records follow the WAN numbers in ascending order, as the map is sorted. A WAN without
    // servers adds none.
    for (const auto& [iWan, servers] : wanTest) {
        for (const auto& server : servers) {
            const auto answers = static_cast<int32_t>(server.delays.size());
            // The 64-bit start value makes the whole sum 64-bit, so many large delays cannot
            // overflow it.
            const int64_t sum = std::accumulate(server.delays.begin(), server.delays.end(), int64_t {0});
            // For an empty list both iterators are the end and must not be read, hence the checks
            // on answers below.
            const auto [minIt, maxIt] = std::minmax_element(server.delays.begin(), server.delays.end());
            stats.WanNr.Set(iWan);
            // The delays are halved in whole numbers. For 30, 41 and 50 the minimum is 15 and the
            // maximum 25; the average is 121 / 3 = 40, halved to 20.
            stats.MinDelay.Set(answers > 0 ? *minIt / 2 : 0);
            stats.MaxDelay.Set(answers > 0 ? *maxIt / 2 : 0);
            stats.AvgDelay.Set(answers > 0 ? static_cast<int32_t>(sum / answers) / 2 : 0);
            // Holds as long as a server has at most kProbes delays; more would make the loss
            // negative.
            stats.Lost.Set(kProbes - answers);
            // Multiplies before dividing: 3 lost probes give 300 / 50 = 6 percent, while 3 / 50
            // would already be 0.
            stats.LostPercentage.Set((kProbes - answers) * 100 / kProbes);
            stats.ServerAddress.Set(server.sAddress);
            message.m_aBandwidthStats.Add(stats);
        }
    }
    SetPlatform(message);

    // The owner deletes itself on the answer or failure. The request pointer is not kept, so this
    // request cannot be cancelled later.
    auto* pOwner = new _Private::CStoreWanTestResults;
    UserServer::_Private::CUserServer* pRequest = nullptr;
    if (!Send(pOwner, 0, pRequest, message)) {
        delete pOwner;
    }
}

} // namespace StoreWanTestResults

namespace AddPhoneNumber::_Private {

// Passes the outcome to the handler and then deletes itself. The handler is called without a
// check, so it must not be nullptr and must outlive the pending request.
class CAddPhoneNumber final : public IUserServer
{
public:
    explicit CAddPhoneNumber(IAddPhoneNumber* pHandler)
        : m_pHandler(pHandler)
    {
    }

    void OnFailure(UserServer::_Private::CUserServer*, int32_t iContext, const std::string& sText) override
    {
        m_pHandler->OnFailed(this, iContext, sText);
        delete this;
    }
    void OnInterimAnswer(UserServer::_Private::CUserServer*, int32_t, const CUserServerMessageNG&) override {
    }
    void OnAnswer(UserServer::_Private::CUserServer*, int32_t iContext, const CUserServerMessageNG&) override
    {
        m_pHandler->OnAdded(this, iContext);
        delete this;
    }

    IAddPhoneNumber* m_pHandler;
    // Filled by Send and used only by Cancel. It is not deleted with this object, because the
    // adapter that delivers the outcome deletes itself right afterwards.
    UserServer::_Private::CUserServer* m_pRelay = nullptr;
};

} // namespace AddPhoneNumber::_Private

// On false the handler is not called and pRequest keeps its old value. On true the handler gets
// exactly one call unless the request is cancelled.
bool AddPhoneNumber::Start(IAddPhoneNumber* pHandler, int32_t iContext, _Private::CAddPhoneNumber*& pRequest,
    const std::string& sUserName, CVoipSignalingMessageV2::EPhoneNrType eType,
    const std::string& sPhoneNumber)
{
    const CFrameworkLock lock;
    static CUserServerMessageNG message;
    UserServer::Start(message, EMessageType::AddPhoneNumber, sUserName);
    message.m_cPhoneNumberType.SetPresent(true);
    message.m_cPhoneNumberType.Type.Set(eType);
    message.m_cPhoneNumber.SetPresent(true);
    message.m_cPhoneNumber.PhoneNumber.Set(sPhoneNumber);
    SetPlatform(message);

    auto* pNew = new _Private::CAddPhoneNumber(pHandler);
    if (!UserServer::Send(pNew, iContext, pNew->m_pRelay, message)) {
        delete pNew;
        return false;
    }
    pRequest = pNew;
    return true;
}

// Needs a pending request, not nullptr, since its relay pointer is read. The adapter goes first
// because it still points to this object; the handler hears nothing.
void AddPhoneNumber::Cancel(_Private::CAddPhoneNumber* pRequest)
{
    const CFrameworkLock lock;
    UserServer::Cancel(pRequest->m_pRelay);
    delete pRequest;
}

namespace DeletePhoneNumber::_Private {

// Works like CAddPhoneNumber, but needs something from the answer: the number that the handler is
// told was deleted.
class CDeletePhoneNumber final : public IUserServer
{
public:
    explicit CDeletePhoneNumber(IDeletePhoneNumber* pHandler)
        : m_pHandler(pHandler)
    {
    }

    void OnFailure(UserServer::_Private::CUserServer*, int32_t iContext, const std::string& sText) override
    {
        m_pHandler->OnFailed(this, iContext, sText);
        delete this;
    }
    void OnInterimAnswer(UserServer::_Private::CUserServer*, int32_t, const CUserServerMessageNG&) override {
    }
    void OnAnswer(
        UserServer::_Private::CUserServer*, int32_t iContext, const CUserServerMessageNG& answer) override
    {
        // A successful result without the number is reported as a failure, because OnDeleted would
        // have no number to pass on.
        if (answer.m_cPhoneNumber.IsPresent()) {
            m_pHandler->OnDeleted(this, iContext, answer.m_cPhoneNumber.PhoneNumber.Get());
        } else {
            m_pHandler->OnFailed(this, iContext,
                "A mandatory IE (PhoneNumber or PhoneNumberType or PhoneNumberIndex) is missing from the "
                "result");
        }
        delete this;
    }

    IDeletePhoneNumber* m_pHandler;
    UserServer::_Private::CUserServer* m_pRelay = nullptr;
};

} // namespace DeletePhoneNumber::_Private

// The number in the request only tells the server what to delete; the one given to OnDeleted comes
// from the answer.
bool DeletePhoneNumber::Start(IDeletePhoneNumber* pHandler, int32_t iContext,
    _Private::CDeletePhoneNumber*& pRequest, const std::string& sUserName, const std::string& sPhoneNumber)
{
    const CFrameworkLock lock;
    static CUserServerMessageNG message;
    UserServer::Start(message, EMessageType::DeletePhoneNumber, sUserName);
    message.m_cPhoneNumber.SetPresent(true);
    message.m_cPhoneNumber.PhoneNumber.Set(sPhoneNumber);
    SetPlatform(message);

    auto* pNew = new _Private::CDeletePhoneNumber(pHandler);
    // Send does not delete its owner when it fails, so the new object is deleted here.
    if (!UserServer::Send(pNew, iContext, pNew->m_pRelay, message)) {
        delete pNew;
        return false;
    }
    pRequest = pNew;
    return true;
}

// The same rules as for AddPhoneNumber::Cancel: a pending request, and the adapter deleted before
// its owner.
void DeletePhoneNumber::Cancel(_Private::CDeletePhoneNumber* pRequest)
{
    const CFrameworkLock lock;
    UserServer::Cancel(pRequest->m_pRelay);
    delete pRequest;
}

} // namespace Session::Outbound::ConnectionServer::UserServer
