// Bulk throughput of a session through the transport: 1 MiB written on a
// session to a server behind the proxy stand-in on loopback, echoed by it,
// and read back (client protocol, TLS, the stand-in's framing and back),
// beside the same round trip over a plain OpenSSL connection on loopback
// with a thread that echoes every byte.
#include "framework/core/FrameworkLock.h"
#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"
#include "testing/service/FakeUdpEcho.h"
#include "testing/service/FakeVtpProxy.h"
#include "vtp/Configuration.h"
#include "vtp/TestConfiguration.h"
#include "vtp/Vtp.h"
#include "vtp/VtpTcpServerSession.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Two benchmarks push 1 MiB per iteration out and back over loopback, one through the CVtp session
// layer and a proxy, the other through bare OpenSSL. In the first, blocks are written under the
// framework mutex and the echo comes back through CClient, which counts bytes and wakes the
// waiting benchmark thread. In the second, RoundTrip drives one non-blocking SSL object from a
// single thread while a server thread echoes. Both use the same block size and total, so their
// reported rates can be compared.
constexpr size_t kBlock = 16384;
// Must stay a multiple of kBlock, because both senders write whole blocks: 1048576 / 16384 = 64
// writes per round trip.
constexpr size_t kTotal = 1024 * 1024;
constexpr const char* kServiceName = "proxy.zeridarevo.test";

// One object fills every callback role of the client side, so it is passed to Init twice and again
// when the session is opened. m_lock guards the flag and the byte count; both change under it and
// the waits test them under it.
class CClient : public Zav::IVtp,
                public Zav::Testing::CMemoryStorage,
                public Zav::VtpTcpServerSession::IVtpTcpServerSession
{
public:
    void VtpUp(int) override { Signal(m_bUp); }
    void VtpDown() override { }
    void VtpDown(const std::string&) override { }
    void ProxyWantsToStop() override { }
    void PreferredWan(int) override { }
    // Only the length is used. The data may arrive in pieces of any size, since the waiter looks
    // at the running sum.
    void OnData(Zav::VtpTcpServerSession::TServerSessionSlot*, void*, const uint8_t*, unsigned uiLength) override
    {
        std::lock_guard lock(m_lock);
        m_uiReceived += uiLength;
        m_changed.notify_all();
    }
    void OnClosed(Zav::VtpTcpServerSession::TServerSessionSlot*, void*, int, const std::string&) override { }
    void OnOpenFailed(Zav::VtpTcpServerSession::TServerSessionSlot*, void*, int, const std::string&) override { }
    void OnServerGoingDown(Zav::VtpTcpServerSession::TServerSessionSlot*, void*) override { }

    bool WaitUp()
    {
        std::unique_lock lock(m_lock);
        // Returns the flag's value when the wait ends, so a timeout gives false. If VtpUp came
        // earlier, the flag is already set and the call returns at once.
        return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_bUp; });
    }
    void WaitReceived(size_t uiTotal)
    {
        std::unique_lock lock(m_lock);
        // The condition is tested before sleeping, so bytes that were echoed while the caller was
        // still writing are not missed.
        m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_uiReceived >= uiTotal; });
        m_uiReceived -= uiTotal;
    }

private:
    void Signal(bool& bFlag)
    {
        // Setting the flag under the lock keeps the notification from slipping in between a
        // waiter's test and its sleep.
        std::lock_guard lock(m_lock);
        bFlag = true;
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bUp = false;
    size_t m_uiReceived = 0;
};

void VtpSessionRoundTrip(benchmark::State& state)
{
    Zeq::Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    Zeq::Platform::Tls::Test::CTestAuthority authority(folder.Path());
    authority.Issue("proxy", kServiceName);
    Zeq::Testing::CFakeVtpProxy proxy;
    Zeq::Testing::CFakeVtpProxy::TSettings proxySettings;
    proxySettings.sCertificateFile = authority.Path("proxy.crt");
    proxySettings.sKeyFile = authority.Path("proxy.key");
    std::string sError;
    Zeq::Testing::CFakeUdpEcho echo;
    if (!proxy.Start(proxySettings, sError) || !echo.Start("127.0.0.2", std::vector<uint16_t>(10, 0), sError)) {
        state.SkipWithError(sError.c_str());
        return;
    }
    Zeq::Ng::Connections::Zav::CPASClientMessage response;
    response.SetMessageType(Zeq::Ng::Connections::Zav::CPASClientMessage::CMessageType::PasInfoResponse);
    auto& server = response.dnsResponse.GetElement(0u);
    // Must be the same string that OpenWellKnown is given below.
    server.sName.Set("ConnectionServer");
    server.addresses.GetElement(0u).sIpAddress.Set("127.0.0.10");
    server.addresses.GetElement(0u).iPort.Set(4000);
    proxy.SetPasAnswer(Zeq::Testing::CFakeVtpProxy::EPasAnswer::Response, &response);

    Zav::TVtpSettings settings;
    settings.tls.sCaFile = authority.CaFile();
    const std::vector<uint16_t> ports = echo.GetPorts();
    // The copy does no bounds check of its own, so udpTestPorts needs room for as many entries as
    // GetPorts returns.
    std::copy(ports.begin(), ports.end(), settings.udpTestPorts.begin());
    settings.iProxyPort = proxy.GetPort();
    CClient client;
    Zav::CVtp& vtp = Zav::CVtp::GetInstance();
    // The transport gets this same mutex in Init. It is held around the calls into the transport
    // and released for the waits, since waiting under it could hold up the very callbacks being
    // waited for.
    Zeq::Platform::CRecursiveMutex& mutex = Zeq::Ng::Synchronization::CSynchronization::GetMutex();
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        vtp.Init(mutex, 1, 0, 0, "bench", &client, &client, nullptr, settings);
        Zav::Os::GetConfiguration().SetProxyList({{"127.0.0.2", kServiceName}});
        vtp.Start();
    }
    Zav::VtpTcpServerSession::TServerSessionSlot* pSession = nullptr;
    // The session is opened only once the transport is up; otherwise pSession stays null and the
    // loop below reports it.
    if (client.WaitUp()) {
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        Zav::VtpTcpServerSession::OpenWellKnown(nullptr, "ConnectionServer", &client, &pSession, sError);
    }
    const std::vector<uint8_t> block(kBlock, 0x5A);
    for (auto _ : state) {
        if (pSession == nullptr) {
            state.SkipWithError("the transport did not come up");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        for (size_t uiSent = 0; uiSent < kTotal; uiSent += kBlock) {
            // Taken anew for each block, so other threads can get the mutex between the 64 writes.
            const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
            Zav::VtpTcpServerSession::Write(pSession, block.data(), kBlock, false);
        }
        client.WaitReceived(kTotal);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
    {
        // CVtp is a singleton that outlives this function and holds pointers to the local client,
        // so it is shut down while the client, the echo and the proxy still exist.
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        vtp.Shutdown();
    }
    echo.Stop();
    proxy.Stop();
}
// Wall time is measured because the benchmark thread sleeps while other threads do much of the
// work.
BENCHMARK(VtpSessionRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// kTotal bytes written in blocks and read back on one non-blocking
// connection; false when it fails.
bool RoundTrip(SSL* pSsl, int fd, const std::vector<uint8_t>& block, std::vector<uint8_t>& buffer)
{
    size_t uiSent = 0;
    size_t uiReceived = 0;
    while (uiReceived < kTotal) {
        // Each pass tries one write and one read. These two flags decide whether to go round again
        // or sleep in poll, and for what.
        bool bWantWrite = false;
        bool bWrote = false;
        if (uiSent < kTotal) {
            // After a WANT result OpenSSL expects the retry to use the same buffer and length,
            // which holds because every call passes the whole block.
            const int iWritten = SSL_write(pSsl, block.data(), static_cast<int>(block.size()));
            if (iWritten > 0) {
                uiSent += static_cast<size_t>(iWritten);
                bWrote = true;
            } else {
                const int iError = SSL_get_error(pSsl, iWritten);
                if (iError != SSL_ERROR_WANT_WRITE && iError != SSL_ERROR_WANT_READ) {
                    return false;
                }
                bWantWrite = iError == SSL_ERROR_WANT_WRITE;
            }
        }
        const int iRead = SSL_read(pSsl, buffer.data(), static_cast<int>(buffer.size()));
        if (iRead > 0) {
            uiReceived += static_cast<size_t>(iRead);
            // Goes round without polling, because OpenSSL may still hold decrypted bytes that poll
            // on the socket would not show.
            continue;
        }
        const int iError = SSL_get_error(pSsl, iRead);
        if (iError != SSL_ERROR_WANT_READ && iError != SSL_ERROR_WANT_WRITE) {
            return false;
        }
        if (bWrote) {
            continue;
        }
        // POLLOUT is asked for only when the write was blocked by a full socket. Otherwise the
        // socket is usually writable and poll would return at once, turning the wait into a busy
        // loop.
        pollfd wait {fd, static_cast<short>(POLLIN | (bWantWrite ? POLLOUT : 0)), 0};
        // A timeout (0) counts as failure just like an error (-1).
        if (poll(&wait, 1, 60000) <= 0) {
            return false;
        }
    }
    return true;
}

// The same round trip over one plain OpenSSL connection on loopback.
void OpenSslRoundTrip(benchmark::State& state)
{
    Zeq::Platform::CTestFolder folder;
    Zeq::Platform::Tls::Test::CTestAuthority authority(folder.Path());
    authority.Issue("server", "127.0.0.1");
    SSL_CTX* pServerContext = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(pServerContext, authority.Path("server.crt").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(pServerContext, authority.Path("server.key").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX* pClientContext = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(pClientContext, authority.CaFile().c_str(), nullptr);
    SSL_CTX_set_verify(pClientContext, SSL_VERIFY_PEER, nullptr);

    const int fdListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t uiLength = sizeof(address);
    bind(fdListen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    // Listening starts before the client connects, so the kernel can queue the connection even if
    // the server thread has not reached accept yet.
    listen(fdListen, 1);
    // The port was bound as 0, so the kernel chose one; this writes it into the address that
    // connect uses.
    getsockname(fdListen, reinterpret_cast<sockaddr*>(&address), &uiLength);

    std::thread server([&] {
        const int fd = accept(fdListen, nullptr, nullptr);
        SSL* pSsl = SSL_new(pServerContext);
        SSL_set_fd(pSsl, fd);
        if (SSL_accept(pSsl) == 1) {
            std::vector<uint8_t> buffer(kBlock);
            int iRead = 0;
            // Ends on any result of 0 or less, which covers both an orderly TLS close and a broken
            // connection.
            while ((iRead = SSL_read(pSsl, buffer.data(), static_cast<int>(buffer.size()))) > 0) {
                SSL_write(pSsl, buffer.data(), iRead);
            }
        }
        SSL_free(pSsl);
        close(fd);
    });
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    SSL* pSsl = SSL_new(pClientContext);
    SSL_set_fd(pSsl, fd);
    // Has to come before SSL_connect, since the name is checked during the handshake.
    SSL_set1_host(pSsl, "127.0.0.1");
    if (SSL_connect(pSsl) != 1) {
        state.SkipWithError("no TLS connection");
    }
    // One thread writes and reads over a non-blocking socket, so neither
    // side's buffers fill up: an SSL object must never be used by two
    // threads at once.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::vector<uint8_t> block(kBlock, 0x5A);
    std::vector<uint8_t> buffer(kBlock);
    for (auto _ : state) {
        if (!RoundTrip(pSsl, fd, block, buffer)) {
            state.SkipWithError("the TLS connection failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotal));
    SSL_shutdown(pSsl);
    // Ending the connection makes the server's SSL_read return, without which join would wait
    // forever. The contexts and the listening socket are released only after join because the
    // thread uses them by reference.
    shutdown(fd, SHUT_RDWR);
    server.join();
    SSL_free(pSsl);
    close(fd);
    close(fdListen);
    SSL_CTX_free(pClientContext);
    SSL_CTX_free(pServerContext);
}
BENCHMARK(OpenSslRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
