#pragma once
// The transports of the framework's own DNS client. Each runs on a pool
// thread of its own: over UDP it asks the servers one after another, an
// interval apart, from a kernel-chosen port and takes only an answer from a
// server it asked with the query's id; over TCP it connects to one server
// after another and reads the length-prefixed answer. The outcome goes to
// the owner under the framework lock, unless the owner cancelled first.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Zeq::Ng::Dns::_Private {

class CDnsTransport;

// The owner of a transport; called under the framework lock.
class IDnsTransport
{
public:
    virtual void OnTransportAnswer(CDnsTransport& transport, const uint8_t* pData, size_t uiLength) = 0;
    virtual void OnTransportError(CDnsTransport& transport, const std::string& sErrorText) = 0;

protected:
    ~IDnsTransport() = default;
};

struct TDnsTransportSettings
{
    uint16_t uiPort = 53;
    // UDP: time between servers; TCP: time for the answer after the query.
    uint32_t uiUdpIntervalMs = 3000;
    uint32_t uiTcpTimeoutMs = 3000;
};

class CDnsTransport : public std::enable_shared_from_this<CDnsTransport>
{
public:
    enum class EKind { Udp, Tcp, Localhost };

    // Starts the thread; false when no thread could be started (nothing
    // will be reported then).
    static std::shared_ptr<CDnsTransport> Start(EKind eKind, IDnsTransport& owner,
        std::vector<std::string> servers, std::vector<uint8_t> query, const TDnsTransportSettings& settings);

    ~CDnsTransport();
    CDnsTransport(const CDnsTransport&) = delete;
    CDnsTransport& operator=(const CDnsTransport&) = delete;

    // Under the framework lock: no report follows. Returns once the thread
    // is done with its sockets and clocks, so nothing it uses may go away
    // under it; a thread already reporting only waits for the framework
    // lock and then ends.
    void Close();

    EKind GetKind() const { return m_eKind; }

private:
    struct TOutcome
    {
        bool bAnswer = false;
        std::vector<uint8_t> answer;
        std::string sErrorText;
    };

    CDnsTransport(EKind eKind, IDnsTransport& owner, std::vector<std::string> servers,
        std::vector<uint8_t> query, const TDnsTransportSettings& settings);

    static void ThreadProcedure(void* pArgument);
    // Each returns false when closed meanwhile.
    bool RunUdp(TOutcome& outcome);
    bool RunTcp(TOutcome& outcome);
    bool RunLocalhost(TOutcome& outcome);
    // Waits for the socket (or only the time-out with iSocket -1); 1 ready,
    // 0 timed out, -1 closed.
    int WaitFor(int iSocket, short iEvents, uint64_t uiDeadlineMs);
    enum class ETcpResult { Answer, NextServer, Timeout, Closed };
    ETcpResult AskOverTcp(uint32_t uiAddress, std::vector<uint8_t>& answer);

    const EKind m_eKind;
    IDnsTransport* m_pOwner; // cleared by Close, under the framework lock
    std::vector<std::string> m_servers;
    std::vector<uint8_t> m_query;
    TDnsTransportSettings m_settings;
    std::atomic<bool> m_bClosed {false};
    int m_iWakeFd = -1;

    // Where the thread is: asking the servers, reporting (it needs nothing
    // but the framework lock and this object), or ended.
    enum class EPhase { Asking, Reporting, Done };
    std::mutex m_phaseLock;
    std::condition_variable m_phaseChanged;
    EPhase m_ePhase = EPhase::Asking;
};

} // namespace Zeq::Ng::Dns::_Private
