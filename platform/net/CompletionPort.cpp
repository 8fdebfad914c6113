/*
 * Runs one Asio io_context on named worker threads and turns what finishes there into completion
 * records with Windows error numbers. Start sets the sink before the first worker runs, because
 * completions use it unchecked. Stop reverses Start and is also the clean-up path when a thread
 * cannot be created.
 */
#include "platform/net/CompletionPort.h"

#include <arpa/inet.h>

#include "platform/WinError.h"
#include "platform/net/AsioPort.h"

namespace Zeq::Platform::Net {

uint32_t CCompletionPort::TImpl::ToWinError(const asio::error_code& error)
{
    if (!error || error == asio::error::eof)
        return NO_ERROR; // a peer's orderly close is a read of 0 bytes, as on Windows
    if (error == asio::error::operation_aborted)
        return ERROR_OPERATION_ABORTED;
    // Resolver errors come in categories of their own, whose values are not errno numbers, so they
    // must not reach the errno mapping below.
    if (error.category() == asio::error::get_netdb_category()) {
        if (error == asio::error::host_not_found)
            return WSAHOST_NOT_FOUND;
        if (error == asio::error::host_not_found_try_again)
            return WSATRY_AGAIN;
        if (error == asio::error::no_data)
            return WSANO_DATA;
        return WSANO_RECOVERY;
    }
    if (error.category() == asio::error::get_addrinfo_category())
        return WSAHOST_NOT_FOUND;
    if (error.category() == asio::system_category())
        return WinErrorFromErrno(error.value());
    return ERROR_FUNCTION_FAILED;
}

CCompletionPort::CCompletionPort()
    : m_pImpl(std::make_unique<TImpl>())
{
}

CCompletionPort::~CCompletionPort()
{
    Stop();
}

bool CCompletionPort::Start(
    uint32_t uiWorkers, std::string_view sThreadName, ICompletionSink& sink, uint32_t& uiError)
{
    uiError = NO_ERROR;
    TImpl& impl = *m_pImpl;
    // Already running: false with uiError still NO_ERROR, which tells this case from a failed
    // thread.
    if (impl.bRunning.load())
        return false;
    impl.pSink = &sink;
    // Stop leaves the context stopped; without the restart, run() would return at once and the new
    // workers would end.
    impl.io.restart();
    // Keeps run() from returning while no operation is outstanding.
    impl.work.emplace(impl.io.get_executor());
    for (uint32_t i = 0; i < uiWorkers; ++i) {
        auto pThread = std::make_unique<CThread>();
        std::string sError;
        if (!pThread->Start(
                sThreadName, [&impl] { impl.io.run(); }, sError)) {
            uiError = GetLastError() != NO_ERROR ? GetLastError() : ERROR_NOT_ENOUGH_MEMORY;
            // Stop does nothing unless this is set, and the workers started so far have to be
            // joined.
            impl.bRunning = true;
            Stop();
            return false;
        }
        impl.workers.push_back(std::move(pThread));
    }
    impl.bRunning = true;
    return true;
}

void CCompletionPort::Stop()
{
    TImpl& impl = *m_pImpl;
    // The exchange lets one caller do the teardown; a repeated Stop, such as the destructor's,
    // returns here.
    if (!impl.bRunning.exchange(false))
        return;
    impl.work.reset();
    impl.io.stop();
    for (auto& pThread : impl.workers)
        pThread->Join();
    impl.workers.clear();
}

bool CCompletionPort::IsRunning() const
{
    return m_pImpl->bRunning.load();
}

uint32_t CCompletionPort::GetWorkerCount() const
{
    return static_cast<uint32_t>(m_pImpl->workers.size());
}

void CCompletionPort::Post(void* pContext, uint32_t uiBytes, uint32_t uiError)
{
    // The record is queued even when a worker posts it, so the sink is never entered from inside
    // Post.
    TImpl* pImpl = m_pImpl.get();
    asio::post(pImpl->io,
        [pImpl, pContext, uiBytes, uiError] { pImpl->pSink->OnCompletion(pContext, uiBytes, uiError); });
}

void CCompletionPort::Resolve(const std::string& sHost, ResolveHandler handler)
{
    // The handler holds the resolver, since destroying it at the end of this function would cancel
    // the lookup.
    auto pResolver = std::make_shared<asio::ip::tcp::resolver>(m_pImpl->io);
    pResolver->async_resolve(asio::ip::tcp::v4(), sHost, "",
        [pResolver, handler = std::move(handler)](
            const asio::error_code& error, const asio::ip::tcp::resolver::results_type& results) {
            // Stays empty on failure, and the handler still runs, with the error code.
            std::vector<uint32_t> addresses;
            if (!error) {
                for (const auto& entry : results) {
                    const auto address = entry.endpoint().address();
                    if (address.is_v4())
                        addresses.push_back(htonl(address.to_v4().to_uint()));
                }
            }
            handler(TImpl::ToWinError(error), addresses);
        });
}

} // namespace Zeq::Platform::Net
