#pragma once
// The client's requests to the user server, relayed by the connection
// server: client information, WAN test results, adding and deleting a phone
// number. A request object reports once and destroys itself; its owner may
// cancel it only while it is pending. Callers hold the framework lock (every
// entry point takes it too).
#include "protocol/service/ConnectionServerRelay.h"
#include "protocol/service/UserServerMessageNG.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Session::Outbound::ConnectionServer::UserServer {

namespace _Private {
class CUserServer;
}

// The owner of a user-server request.
class IUserServer
{
public:
    virtual ~IUserServer() = default;
    virtual void OnFailure(_Private::CUserServer* pRequest, int32_t iContext, const std::string& sText) = 0;
    virtual void OnInterimAnswer(
        _Private::CUserServer* pRequest, int32_t iContext, const CUserServerMessageNG& message)
        = 0;
    virtual void OnAnswer(
        _Private::CUserServer* pRequest, int32_t iContext, const CUserServerMessageNG& message)
        = 0;
};

namespace _Private {

// Turns a relayed request's outcome into a user-server answer or failure for
// its owner, then destroys itself.
class CUserServer final : public IConnectionServer
{
public:
    explicit CUserServer(IUserServer* pOwner);
    ~CUserServer() override;

    void OnFailure(ConnectionServer::_Private::CConnectionServer* pRequest, int32_t iContext,
        const std::string& sText) override;
    void OnInterimAnswer(ConnectionServer::_Private::CConnectionServer* pRequest, int32_t iContext,
        const CConnectionServerMessage& message) override;
    void OnAnswer(ConnectionServer::_Private::CConnectionServer* pRequest, int32_t iContext,
        const CConnectionServerMessage& message) override;

    // Where the relay's pending request is kept until it completes.
    ConnectionServer::_Private::CConnectionServer*& PendingSlot() { return m_pPending; }

private:
    IUserServer* m_pOwner;
    ConnectionServer::_Private::CConnectionServer* m_pPending = nullptr;
};

} // namespace _Private

// Relays the user-server message; on success the pending adapter reports to
// pOwner (which may be nullptr) and is returned.
[[nodiscard]] bool Send(
    IUserServer* pOwner, int32_t iContext, _Private::CUserServer*& pRequest, CUserServerMessageNG& message);
// Forgets a pending request: a late answer finds nothing.
void Cancel(_Private::CUserServer* pRequest);

// Client information after a log-on or a new caller id; its answer is ignored.
void SendClientInformation(const std::string& sUserName);

namespace StoreWanTestResults {

// One server of a WAN test: its address and the delays of the probes it
// answered (each server is probed kProbes times).
struct TServerResult
{
    std::string sAddress;
    std::vector<int32_t> delays;
};
inline constexpr int32_t kProbes = 50;
// The servers of each WAN, by WAN number.
using TWanTest = std::map<int32_t, std::vector<TServerResult>>;

void Start(const std::string& sUserName, const std::string& sAddress, const TWanTest& wanTest);

} // namespace StoreWanTestResults

namespace AddPhoneNumber {

namespace _Private {
class CAddPhoneNumber;
}

class IAddPhoneNumber
{
public:
    virtual ~IAddPhoneNumber() = default;
    virtual void OnAdded(_Private::CAddPhoneNumber* pRequest, int32_t iContext) = 0;
    virtual void OnFailed(_Private::CAddPhoneNumber* pRequest, int32_t iContext, const std::string& sText)
        = 0;
};

[[nodiscard]] bool Start(IAddPhoneNumber* pHandler, int32_t iContext, _Private::CAddPhoneNumber*& pRequest,
    const std::string& sUserName, CVoipSignalingMessageV2::EPhoneNrType eType,
    const std::string& sPhoneNumber);
void Cancel(_Private::CAddPhoneNumber* pRequest);

} // namespace AddPhoneNumber

namespace DeletePhoneNumber {

namespace _Private {
class CDeletePhoneNumber;
}

class IDeletePhoneNumber
{
public:
    virtual ~IDeletePhoneNumber() = default;
    virtual void OnDeleted(
        _Private::CDeletePhoneNumber* pRequest, int32_t iContext, const std::string& sPhoneNumber)
        = 0;
    virtual void OnFailed(_Private::CDeletePhoneNumber* pRequest, int32_t iContext, const std::string& sText)
        = 0;
};

[[nodiscard]] bool Start(IDeletePhoneNumber* pHandler, int32_t iContext,
    _Private::CDeletePhoneNumber*& pRequest, const std::string& sUserName, const std::string& sPhoneNumber);
void Cancel(_Private::CDeletePhoneNumber* pRequest);

} // namespace DeletePhoneNumber

} // namespace Session::Outbound::ConnectionServer::UserServer
