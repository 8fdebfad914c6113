#pragma once
// Requests relayed by the connection server: a CConnectionServerMessage
// travels as the binary data of a V2 message of type 1000 under a query id;
// the answer is a V2 message of type 1001 (or 1002 when the relay failed)
// with the same id. Each pending request reports once, through its handler,
// and is gone afterwards. Callers hold the framework lock (every entry point
// takes it too).
#include "protocol/service/ConnectionServerMessage.h"

#include <cstdint>
#include <list>
#include <string>

class CVoipSignalingMessageV2;

namespace Session::Outbound::ConnectionServer {

namespace _Private {
class CConnectionServer;
}

// What the relay needs of the kernel; the kernel installs it.
class IKernelPort
{
public:
    virtual ~IKernelPort() = default;
    // Sends a V2 message to the server as a server record without a call;
    // the kernel fills the header's session fields and encrypts it. False
    // when the kernel refuses it (not logged on).
    virtual bool SendServerMessage(CVoipSignalingMessageV2& message) = 0;
    // Milliseconds of a monotonic clock.
    virtual uint64_t GetTickCountMs() = 0;
    // The session id that the server gave in its log-on answer.
    virtual uint32_t GetSessionId() = 0;
    // The caller id chosen for calls (the setting "CallerIdForCalls").
    virtual std::string GetCallerIdForCalls() = 0;
    // The client's own major, minor and build number.
    virtual void GetOwnVersion(uint32_t& uiMajor, uint32_t& uiMinor, uint32_t& uiBuild) = 0;
};

// Installs the kernel's port (nullptr takes it away: every send then fails).
void SetKernelPort(IKernelPort* pPort);
IKernelPort* GetKernelPort();

// The handler of one relayed request.
class IConnectionServer
{
public:
    virtual ~IConnectionServer() = default;
    virtual void OnFailure(_Private::CConnectionServer* pRequest, int32_t iContext, const std::string& sText)
        = 0;
    // Never delivered by this client.
    virtual void OnInterimAnswer(
        _Private::CConnectionServer* pRequest, int32_t iContext, const CConnectionServerMessage& message)
        = 0;
    virtual void OnAnswer(
        _Private::CConnectionServer* pRequest, int32_t iContext, const CConnectionServerMessage& message)
        = 0;
};

// A request without an answer for this long fails with kTimeoutText.
inline constexpr uint64_t kRelayTimeoutMs = 60000;
inline constexpr char kTimeoutText[] = "No answer from the connection server";

namespace _Private {

class CRelayRegistry;

// One pending request: registered under the next query id while it lives.
class CConnectionServer
{
public:
    CConnectionServer(CRelayRegistry& registry, uint64_t ui64StartMs);
    ~CConnectionServer();
    CConnectionServer(const CConnectionServer&) = delete;
    CConnectionServer& operator=(const CConnectionServer&) = delete;

    int32_t GetQueryId() const { return m_iQueryId; }

private:
    friend class CRelayRegistry;

    CRelayRegistry& m_registry;
    int32_t m_iQueryId;
    IConnectionServer* m_pHandler = nullptr;
    int32_t m_iContext = 0;
    uint64_t m_ui64StartMs;
};

// The pending requests in the order they were made, and the next query id
// (0 first, never reused in a process). Tests may make their own.
class CRelayRegistry
{
public:
    CRelayRegistry() = default;
    CRelayRegistry(const CRelayRegistry&) = delete;
    CRelayRegistry& operator=(const CRelayRegistry&) = delete;

    [[nodiscard]] bool Send(IKernelPort& port, IConnectionServer* pHandler, int32_t iContext,
        CConnectionServer*& pRequest, CConnectionServerMessage& message);
    void HandleAnswer(const CVoipSignalingMessageV2& message);
    // Fails every request older than kRelayTimeoutMs.
    void ExpireRequests(uint64_t ui64NowMs);
    size_t GetPendingCount() const { return m_pending.size(); }

private:
    friend class CConnectionServer;

    void Fail(CConnectionServer* pRequest, const std::string& sText);
    void Complete(CConnectionServer* pRequest, const CConnectionServerMessage& answer);

    std::list<CConnectionServer*> m_pending;
    int32_t m_iNextQueryId = 0;
};

CRelayRegistry& GetRelayRegistry();

} // namespace _Private

// Sends the message through the process-wide registry. On success the new
// pending request is returned and will report to pHandler; on failure nothing
// is pending and no callback follows.
[[nodiscard]] bool Send(IConnectionServer* pHandler, int32_t iContext, _Private::CConnectionServer*& pRequest,
    CConnectionServerMessage& message);
// Completes the pending request named by an answer of type 1001 or 1002.
void HandleAnswer(const CVoipSignalingMessageV2& message);
// Fails the requests that waited too long; the kernel calls it from its timer.
void ExpireRequests();

} // namespace Session::Outbound::ConnectionServer
