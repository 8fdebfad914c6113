// Bulk throughput through the TLS layers of configured links (framed and
// not), beside a plain OpenSSL pair on memory buffers in the same run.
#include <benchmark/benchmark.h>
#include <deque>
#include <openssl/ssl.h>
#include <vector>

#include "framework/core/FrameworkLock.h"
#include "framework/net/SslLayer.h"
#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"

namespace {

using namespace Zeq::Ng::Connections::_Private::Ssl;

// Both ends of a link in memory: what one side transmits waits until the
// pump hands it to the other.
class CPair : public ISsl
{
public:
    // Configures both layers, then opens the server end as connection 1 and the client end as
    // connection 2. The certificate is issued for "localhost", the same name the client is given.
    explicit CPair(bool bFramed)
    {
        m_authority.Issue("server", "localhost");
        Zeq::Platform::Tls::TTlsSettings server;
        server.sCertificateFile = m_authority.Path("server.crt");
        server.sKeyFile = m_authority.Path("server.key");
        SslServerLayer::GetInstance().Init(server, false);
        Zeq::Platform::Tls::TTlsSettings client;
        client.sCaFile = m_authority.CaFile();
        std::string sError;
        SslClientLayer::GetInstance().Configure(client, sError);
        SslServerLayer::GetInstance().CreateInstance(1, this, m_uiServer, bFramed);
        SslClientLayer::GetInstance().CreateInstance(
            2, this, false, "localhost", 2, true, m_uiClient, bFramed);
        // Exchanges whatever creating the two instances queued, and the answers to it, before the
        // first Send.
        Pump();
    }
    // The layers are reached through GetInstance and outlive the pair, whose address they were
    // given for callbacks, so their use of it ends here.
    ~CPair()
    {
        SslClientLayer::GetInstance().DestroyInstance(m_uiClient);
        SslServerLayer::GetInstance().Exit();
    }
    // The whole transfer runs on the calling thread: TxData hands its output to OnTransmit, which
    // queues it, and Pump delivers it to the server layer. The queue is empty again on return.
    void Send(const std::vector<uint8_t>& block)
    {
        std::string sError;
        SslClientLayer::GetInstance().TxData(
            m_uiClient, nullptr, block.data(), static_cast<uint32_t>(block.size()), sError);
        Pump();
    }
    uint64_t m_uiReceived = 0;

private:
    void OnData(uint32_t, uint32_t, const uint8_t*, uint32_t uiLength) override { m_uiReceived += uiLength; }
    bool OnTransmit(uint32_t, uint32_t uiConnection, Zeq::Ng::Connections::CAsyncTcp64Error*,
        const uint8_t* pData, uint32_t uiLength) override
    {
        // Buffers are reused, as a socket engine reuses its send contexts.
        std::vector<uint8_t> bytes;
        // A spare vector keeps its capacity, so the assign below allocates only when the new data
        // is larger than that.
        if (!m_spare.empty()) {
            bytes = std::move(m_spare.back());
            m_spare.pop_back();
        }
        bytes.assign(pData, pData + uiLength);
        // Queued instead of delivered at once, so one layer's RxData is not entered from inside
        // the other layer's transmit callback. The bytes are copied because delivery happens after
        // this call has returned.
        m_pending.push_back({uiConnection, std::move(bytes)});
        return true;
    }
    void OnFailed(uint32_t, uint32_t) override { }
    void OnEstablished(uint32_t, uint32_t) override { }
    void Pump()
    {
        // RxData may call OnTransmit and append more, so the loop runs until neither side has
        // anything left to say.
        while (!m_pending.empty()) {
            // Taken off the queue before RxData, which may itself add to m_pending.
            auto [uiFrom, bytes] = std::move(m_pending.front());
            m_pending.pop_front();
            // Connection 2 is the client, so its bytes go to the server; anything else goes the
            // opposite way.
            if (uiFrom == 2)
                SslServerLayer::GetInstance().RxData(
                    m_uiServer, bytes.data(), static_cast<uint32_t>(bytes.size()));
            else
                SslClientLayer::GetInstance().RxData(
                    m_uiClient, bytes.data(), static_cast<uint32_t>(bytes.size()));
            m_spare.push_back(std::move(bytes));
        }
    }

    // Must be declared before m_authority, whose initialiser uses its path; it is also destroyed
    // after it.
    Zeq::Platform::CTestFolder m_folder;
    Zeq::Platform::Tls::Test::CTestAuthority m_authority {m_folder.Path()};
    uint32_t m_uiServer = 0;
    uint32_t m_uiClient = 0;
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> m_pending;
    std::vector<std::vector<uint8_t>> m_spare;
};

void BM_LayerBulk(benchmark::State& state)
{
    // Declared before the pair, so it is held while the pair is built, used and destroyed.
    Zeq::Ng::Synchronization::CFrameworkLock lock;
    CPair pair(state.range(1) != 0);
    const std::vector<uint8_t> block(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state)
        pair.Send(block);
    // Counts the plaintext handed to Send, without TLS overhead.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// The first argument is the block size, the second switches framing on.
BENCHMARK(BM_LayerBulk)->Args({16384, 0})->Args({65536, 0})->Args({65536, 1});

// The same transfer with OpenSSL alone: two sessions joined by a BIO pair.
void BM_PlainOpenSslBulk(benchmark::State& state)
{
    Zeq::Platform::CTestFolder folder;
    Zeq::Platform::Tls::Test::CTestAuthority authority(folder.Path());
    authority.Issue("server", "localhost");
    SSL_CTX* pServerContext = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_file(pServerContext, authority.Path("server.crt").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_use_PrivateKey_file(pServerContext, authority.Path("server.key").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX* pClientContext = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(pClientContext, authority.CaFile().c_str(), nullptr);
    // Together with SSL_set1_host below, makes the handshake check the certificate chain and the
    // host name.
    SSL_CTX_set_verify(pClientContext, SSL_VERIFY_PEER, nullptr);
    SSL* pServer = SSL_new(pServerContext);
    SSL* pClient = SSL_new(pClientContext);
    BIO* pClientSide = nullptr;
    BIO* pServerSide = nullptr;
    // Each direction holds 1 MiB, so a 64 KiB block and its record overhead fit before the other
    // side reads anything.
    BIO_new_bio_pair(&pClientSide, 1 << 20, &pServerSide, 1 << 20);
    // One BIO serves for reading and writing, and the session takes ownership of it; SSL_free
    // therefore releases it and no BIO_free is needed.
    SSL_set_bio(pClient, pClientSide, pClientSide);
    SSL_set_bio(pServer, pServerSide, pServerSide);
    SSL_set_connect_state(pClient);
    SSL_set_accept_state(pServer);
    SSL_set1_host(pClient, "localhost");
    // Neither call can block on a BIO pair: each side goes as far as the bytes at hand allow, so
    // the two are stepped in turn, for at most 10 rounds.
    for (int i = 0; i < 10 && (!SSL_is_init_finished(pClient) || !SSL_is_init_finished(pServer)); ++i) {
        SSL_do_handshake(pClient);
        SSL_do_handshake(pServer);
    }
    const std::vector<uint8_t> block(static_cast<size_t>(state.range(0)), 0x5A);
    std::vector<uint8_t> sink(65536);
    for (auto _ : state) {
        size_t uiDone = 0;
        while (uiDone < block.size()) {
            size_t uiWritten = 0;
            if (SSL_write_ex(pClient, block.data() + uiDone, block.size() - uiDone, &uiWritten) == 1)
                uiDone += uiWritten;
            size_t uiRead = 0;
            // Drains the server until a read finds no complete record. A record carries at most
            // 16384 bytes of plaintext, so a 65536-byte block needs several reads.
            while (SSL_read_ex(pServer, sink.data(), sink.size(), &uiRead) == 1) { }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
    SSL_free(pClient);
    SSL_free(pServer);
    SSL_CTX_free(pClientContext);
    SSL_CTX_free(pServerContext);
}
BENCHMARK(BM_PlainOpenSslBulk)->Arg(16384)->Arg(65536);

} // namespace
