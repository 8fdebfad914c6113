#pragma once
// A completion port in place of the Windows one: operations started on the
// sockets and timers of a port finish on the port's own named worker threads,
// each as one completion record (context, bytes, error) handed to the port's
// sink. Error numbers are the Windows/Winsock codes of platform/WinError.h;
// an operation ended by Abort or Close reports ERROR_OPERATION_ABORTED.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Platform::Net {

class ICompletionSink
{
public:
    virtual ~ICompletionSink() = default;
    // Called on a worker thread of the port, with no lock of the port held.
    virtual void OnCompletion(void* pContext, uint32_t uiBytes, uint32_t uiError) = 0;
};

// The result of a name lookup: IPv4 addresses in network byte order.
using ResolveHandler = std::function<void(uint32_t uiError, const std::vector<uint32_t>& addresses)>;

class CCompletionPort
{
public:
    CCompletionPort();
    ~CCompletionPort();
    CCompletionPort(const CCompletionPort&) = delete;
    CCompletionPort& operator=(const CCompletionPort&) = delete;

    // The workers of a port whose owner asks for none in particular: one.
    // Workers of one port share its queue, so a completion handed to another
    // worker costs a wake-up and a context switch, more than the work it
    // carries; completion ports' two per processor does not carry over.
    static constexpr uint32_t kDefaultWorkers = 1;

    // Starts uiWorkers threads named sThreadName. False, with nothing left
    // running, when a thread cannot be created (uiError = the system's code)
    // or the port runs already. Called by the owner.
    bool Start(uint32_t uiWorkers, std::string_view sThreadName, ICompletionSink& sink, uint32_t& uiError);

    // Ends the workers and waits for them; operations still outstanding are
    // dropped without completion. Never called on a worker of this port.
    void Stop();

    bool IsRunning() const;
    uint32_t GetWorkerCount() const;

    // Queues a completion record as if an operation had finished. Any thread.
    void Post(void* pContext, uint32_t uiBytes, uint32_t uiError);

    // Looks a host name up (IPv4) on the system resolver; the handler runs on
    // a worker. Any thread.
    void Resolve(const std::string& sHost, ResolveHandler handler);

    struct TImpl;
    TImpl& Impl() { return *m_pImpl; }

private:
    std::unique_ptr<TImpl> m_pImpl;
};

} // namespace Zeq::Platform::Net
