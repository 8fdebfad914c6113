// The proxy handshakes of the socket engine against a hostile proxy on a real
// loopback connection. The first byte picks the proxy kind (its value % 3:
// SOCKS4, SOCKS5, HTTPS CONNECT) and how the proxy ends (bit 2: a reset, else
// a graceful close); the second the size of the proxy's writes; the rest is
// all the proxy answers. Every connection must end with an event to the
// user within a bound: a connection that never reports its end is a finding.
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/net/ZeqAsyncSocks.h"

namespace {

using HConnection = CZeqAsyncSocket::HConnection;
constexpr auto kEndBound = std::chrono::seconds(10);

[[noreturn]] void Finding(const char* pszWhat)
{
    std::fprintf(stderr, "proxy_answer_fuzz: %s\n", pszWhat);
    std::abort();
}

// The user side: the first end-of-attempt event of each connection.
class CUser
{
public:
    static void Callback(void* pContext, CZeqAsyncSocket*, uint32_t uiEvent, uint32_t, HConnection hConnection,
        void*, uint32_t, void*, uint32_t, const void*, uint32_t, uint32_t, uint32_t, uint32_t)
    {
        auto* pSelf = static_cast<CUser*>(pContext);
        if (uiEvent != CZeqAsyncSocket::eConnected && uiEvent != CZeqAsyncSocket::eConnectError
            && uiEvent != CZeqAsyncSocket::eClosed)
            return;
        std::lock_guard guard(pSelf->m_mutex);
        pSelf->m_last[hConnection] = uiEvent;
        pSelf->m_changed.notify_all();
    }

    // Waits for an event of the connection other than uiPrevious; 0 when none came.
    uint32_t Wait(HConnection hConnection, uint32_t uiPrevious)
    {
        std::unique_lock lock(m_mutex);
        uint32_t uiEvent = 0;
        m_changed.wait_for(lock, kEndBound, [&] {
            const auto it = m_last.find(hConnection);
            if (it == m_last.end() || it->second == uiPrevious)
                return false;
            uiEvent = it->second;
            return true;
        });
        if (uiEvent == CZeqAsyncSocket::eConnectError || uiEvent == CZeqAsyncSocket::eClosed)
            m_last.erase(hConnection);
        return uiEvent;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<HConnection, uint32_t> m_last;
};

struct TProxy
{
    CUser user;
    int fdListen = -1;
    sockaddr_in address {};
    std::unique_ptr<CZeqAsyncSocks> engines[3];

    TProxy()
    {
        fdListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t uiLength = sizeof(address);
        if (bind(fdListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
            || listen(fdListen, 8) != 0
            || getsockname(fdListen, reinterpret_cast<sockaddr*>(&address), &uiLength) != 0)
            Finding("no loopback listener");
        for (uint32_t uiKind = 0; uiKind < 3; ++uiKind) {
            engines[uiKind] = std::make_unique<CZeqAsyncSocks>();
            if (!engines[uiKind]->Init(uiKind, address, "user", "pass", &CUser::Callback, &user))
                Finding("engine does not start");
        }
    }
    ~TProxy()
    {
        for (auto& pEngine : engines)
            pEngine.reset();
        close(fdListen);
    }
};

int AcceptBounded(int fdListen)
{
    pollfd poller {fdListen, POLLIN, 0};
    if (poll(&poller, 1, 10000) != 1)
        return -1;
    return accept4(fdListen, nullptr, nullptr, SOCK_CLOEXEC);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TProxy proxy;
    if (size < 2)
        return 0;
    const uint32_t uiKind = data[0] % 3;
    const bool bReset = (data[0] & 4) != 0;
    const size_t uiChunk = 1 + data[1] % 64;
    data += 2;
    size -= 2;

    CZeqAsyncSocks& engine = *proxy.engines[uiKind];
    HConnection h {};
    if (!engine.Connect("127.0.0.1", 5060, nullptr, 0, h))
        Finding("connect refused");
    const int fd = AcceptBounded(proxy.fdListen);
    if (fd < 0)
        Finding("the engine never reached the proxy");
    for (size_t i = 0; i < size; i += uiChunk) {
        const size_t uiLength = size - i < uiChunk ? size - i : uiChunk;
        if (send(fd, data + i, uiLength, MSG_NOSIGNAL) < 0)
            break; // the engine refused and ended the connection already
    }
    if (bReset) {
        const linger reset {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        close(fd);
    } else {
        shutdown(fd, SHUT_WR);
    }
    uint32_t uiEvent = proxy.user.Wait(h, 0);
    if (uiEvent == CZeqAsyncSocket::eConnected) {
        engine.EndConnection(h);
        uiEvent = proxy.user.Wait(h, CZeqAsyncSocket::eConnected);
    }
    if (!bReset)
        close(fd);
    if (uiEvent == 0)
        Finding("a connection never reported its end");
    return 0;
}
