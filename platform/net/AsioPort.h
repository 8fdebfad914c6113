#pragma once
// Private to platform/net: the Asio objects behind CCompletionPort.
#include <asio.hpp>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>

#include "platform/Thread.h"
#include "platform/net/CompletionPort.h"
#include "platform/net/TcpStream.h"

namespace Zeq::Platform::Net {

struct CCompletionPort::TImpl
{
    asio::io_context io {16};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::unique_ptr<CThread>> workers;
    ICompletionSink* pSink = nullptr;
    std::atomic<bool> bRunning {false};

    void Complete(void* pContext, size_t uiBytes, const asio::error_code& error)
    {
        pSink->OnCompletion(pContext, static_cast<uint32_t>(uiBytes), ToWinError(error));
    }
    static uint32_t ToWinError(const asio::error_code& error);
};

struct CTcpStream::TImpl
{
    explicit TImpl(CCompletionPort::TImpl& port)
        : port(port)
        , socket(port.io)
    {
    }
    CCompletionPort::TImpl& port;
    asio::ip::tcp::socket socket;

    // Sends go out one after the other, whole, in the order given; a second
    // outstanding write on the socket would interleave with the first.
    struct TSend
    {
        const void* pBuffer;
        uint32_t uiLength;
        void* pContext;
    };
    std::mutex sendLock;
    std::deque<TSend> sends;
    // Set by a failed send or Abort: no further send is started on the socket
    // (a write there may wait for an event that never comes); queued and later
    // sends complete with this error. After Abort, reads and connects too.
    asio::error_code stopped;
    bool bAborted = false;
    // A graceful close asked for while sends were queued: the last of them
    // sends the FIN.
    bool bShutdownAfterSends = false;
    void StartSend(const TSend& send);
    // Completes the operation with the stop error on a worker. Under sendLock.
    void CompleteStopped(void* pContext);
};

} // namespace Zeq::Platform::Net
