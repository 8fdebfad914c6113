/*
 * Connects pairs of sessions in memory, with Pump carrying the bytes where a network would. The
 * fixture issues certificates from two authorities, of which the clients trust only the first. The
 * tests take sessions through handshake, data, split records and an orderly close, then through
 * refusals: bad certificates, a missing client certificate, damaged and oversized records. The
 * last one opens no session and checks how a context is created with a certificate fingerprint.
 */
#include "platform/tls/TlsSession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"

namespace Zeq::Platform::Tls {
namespace {

// GoogleTest builds a new fixture for each test, so no test sees certificates or files left by
// another.
class TlsSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_authority.Issue("server", "localhost");
        m_authority.Issue("address", "127.0.0.1");
        // This one, "revoked" and "stranger" all carry localhost, the name the client asks for, so
        // a refusal cannot come from the host name check.
        m_authority.Issue("expired", "localhost", -7200, -3600);
        m_authority.Issue("revoked", "localhost", -3600, 86400, true);
        m_authority.Issue("client", "client");
        m_stranger.Issue("stranger", "localhost");
        m_sCa = m_authority.CaFile();
        m_sCrl = m_authority.CrlFile();
    }

    // The name picks both the files and the authority: only "stranger" comes from m_stranger. With
    // bAskClient the server gets a CA file, which makes it demand a client certificate.
    std::unique_ptr<CTlsContext> Server(const std::string& sName, bool bAskClient = false)
    {
        TTlsSettings settings;
        settings.bServer = true;
        settings.sCertificateFile = (sName == "stranger" ? m_stranger : m_authority).Path(sName + ".crt");
        settings.sKeyFile = (sName == "stranger" ? m_stranger : m_authority).Path(sName + ".key");
        if (bAskClient)
            settings.sCaFile = m_sCa;
        std::string sError;
        auto pContext = CTlsContext::Create(settings, sError);
        EXPECT_TRUE(pContext) << sError;
        return pContext;
    }
    std::unique_ptr<CTlsContext> Client(bool bWithCertificate = false)
    {
        TTlsSettings settings;
        // The CA file makes "stranger" fail and the revocation list makes "revoked" fail.
        settings.sCaFile = m_sCa;
        settings.sCrlFile = m_sCrl;
        if (bWithCertificate) {
            settings.sCertificateFile = m_authority.Path("client.crt");
            settings.sKeyFile = m_authority.Path("client.key");
        }
        std::string sError;
        auto pContext = CTlsContext::Create(settings, sError);
        EXPECT_TRUE(pContext) << sError;
        return pContext;
    }

    // Passes bytes between the two until neither has anything to say.
    static void Pump(CTlsSession& a, CTlsSession& b, std::string* pPlainAtB = nullptr)
    {
        // The limit of 20 rounds keeps two sessions that go on answering each other from hanging
        // the test; a finished exchange leaves earlier, through the return.
        for (int i = 0; i < 20; ++i) {
            // Both outputs are taken before either side is fed, so an answer to these bytes
            // travels in the next round.
            std::vector<uint8_t> fromA, fromB;
            a.TakeOutput(fromA);
            b.TakeOutput(fromB);
            if (fromA.empty() && fromB.empty())
                return;
            b.Feed(fromA.data(), fromA.size(), [&](const uint8_t* p, size_t n) {
                if (pPlainAtB)
                    pPlainAtB->append(reinterpret_cast<const char*>(p), n);
            });
            // Plaintext arriving at a is dropped, but its records are still read, so a close or an
            // alert from b takes effect.
            a.Feed(fromB.data(), fromB.size(), nullptr);
        }
    }

    // Order matters: each authority takes its path from the folder declared before it, and is
    // destroyed before that folder.
    CTestFolder m_folder;
    Tls::Test::CTestAuthority m_authority {m_folder.Path()};
    CTestFolder m_otherFolder;
    Tls::Test::CTestAuthority m_stranger {m_otherFolder.Path(), "Stranger CA"};
    std::string m_sCa;
    std::string m_sCrl;
};

TEST_F(TlsSessionTest, HandshakeAndDataBothWays)
{
    auto pServerContext = Server("server");
    auto pClientContext = Client();
    CTlsSession server(*pServerContext, "");
    CTlsSession client(*pClientContext, "localhost");
    ASSERT_TRUE(client.Start());
    ASSERT_TRUE(server.Start());
    EXPECT_FALSE(client.Write(reinterpret_cast<const uint8_t*>("early"), 5)); // not before the handshake
    // The refused write must have left the state alone: had it failed the session, this handshake
    // could not complete.
    Pump(client, server);
    ASSERT_TRUE(client.IsEstablished()) << client.GetError();
    ASSERT_TRUE(server.IsEstablished()) << server.GetError();
    EXPECT_TRUE(client.GetProtocol() == "TLSv1.3" || client.GetProtocol() == "TLSv1.2");
    std::string sReceived;
    ASSERT_TRUE(client.Write(reinterpret_cast<const uint8_t*>("hello"), 5));
    Pump(client, server, &sReceived);
    EXPECT_EQ(sReceived, "hello");

    // Output is appended behind what the caller's buffer holds, and a buffer
    // handed back empty takes the next output whole.
    ASSERT_TRUE(client.Write(reinterpret_cast<const uint8_t*>("one"), 3));
    // The marker byte makes the buffer non-empty, so TakeOutput appends instead of swapping; the
    // record then starts at index 1.
    std::vector<uint8_t> output {0xEE};
    client.TakeOutput(output);
    EXPECT_FALSE(client.HasOutput());
    // The marker and the 5 bytes of a record header make 6, so more than 6 means that the record
    // has a body.
    ASSERT_GT(output.size(), 6u);
    EXPECT_EQ(output[0], 0xEE);
    EXPECT_EQ(output[1], 0x17); // an application data record
    ASSERT_TRUE(client.Write(reinterpret_cast<const uint8_t*>("two"), 3));
    EXPECT_TRUE(client.HasOutput());
    std::vector<uint8_t> second;
    client.TakeOutput(second);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second[0], 0x17);
    // The marker is no part of the stream; left in front, it would be read as the start of a
    // record header.
    output.erase(output.begin());
    output.insert(output.end(), second.begin(), second.end());
    sReceived.clear();
    // Two whole records in one feed: Step loops until the input is used up, so the handler gets
    // "one" and then "two".
    ASSERT_TRUE(server.Feed(output.data(), output.size(),
        [&](const uint8_t* p, size_t n) { sReceived.append(reinterpret_cast<const char*>(p), n); }));
    EXPECT_EQ(sReceived, "onetwo");
}

// Received bytes may come in any pieces: what is left of a record waits for
// the next feed, also when a plaintext handler feeds the session again.
TEST_F(TlsSessionTest, RecordsSplitAcrossFeeds)
{
    auto pServerContext = Server("server");
    auto pClientContext = Client();
    CTlsSession server(*pServerContext, "");
    CTlsSession client(*pClientContext, "localhost");
    // The server is not started here: Feed drives the handshake as well, and a server has nothing
    // to send before the client's hello.
    client.Start();
    Pump(client, server);
    ASSERT_TRUE(server.IsEstablished());
    // Returns the record that carries the text. Records are numbered implicitly as they are
    // written, so the server has to be fed them in the order of these calls.
    const auto recordOf = [&client](const char* pszText) {
        EXPECT_TRUE(client.Write(reinterpret_cast<const uint8_t*>(pszText), std::strlen(pszText)));
        std::vector<uint8_t> record;
        client.TakeOutput(record);
        return record;
    };
    std::string sReceived;
    const auto append
        = [&sReceived](const uint8_t* p, size_t n) { sReceived.append(reinterpret_cast<const char*>(p), n); };
    const std::vector<uint8_t> first = recordOf("abc");
    // Each feed but the last leaves the record incomplete and must still return true. The byte is
    // a copy that dies with its iteration, so the session may not hold on to the pointer.
    for (const uint8_t byte : first) {
        ASSERT_TRUE(server.Feed(&byte, 1, append));
    }
    EXPECT_EQ(sReceived, "abc");

    // One feed holds a record and half the next; the handler of the first
    // feeds the other half.
    std::vector<uint8_t> bytes = recordOf("def");
    const std::vector<uint8_t> next = recordOf("ghi");
    // An odd size puts the extra byte in the second part: 25 bytes split into 12 and 13.
    const size_t uiHalf = next.size() / 2;
    bytes.insert(bytes.end(), next.begin(), next.begin() + static_cast<ptrdiff_t>(uiHalf));
    bool bFedAgain = false;
    ASSERT_TRUE(server.Feed(bytes.data(), bytes.size(), [&](const uint8_t* p, size_t n) {
        append(p, n);
        if (!bFedAgain) {
            bFedAgain = true;
            // The first half of "ghi" has not been decrypted yet; this call puts the second half
            // behind it and appends the text before the outer handler returns.
            EXPECT_TRUE(server.Feed(next.data() + uiHalf, next.size() - uiHalf, append));
        }
    }));
    EXPECT_EQ(sReceived, "abcdefghi");
}

TEST_F(TlsSessionTest, RefusedServerCertificates)
{
    // Each case departs from a good connection in one point: the certificate in the first three,
    // the host in the last two. The last host parses as an address, so the reason speaks of an IP
    // address and not of a hostname.
    const struct
    {
        const char* pszCertificate;
        const char* pszHost;
        const char* pszReason;
    } cases[] = {
        {"expired", "localhost", "certificate has expired"},
        {"stranger", "localhost", "unable to get local issuer certificate"},
        {"revoked", "localhost", "certificate revoked"},
        {"server", "other.example", "hostname mismatch"},
        {"server", "127.0.0.1", "IP address mismatch"},
    };
    auto pClientContext = Client();
    for (const auto& c : cases) {
        auto pServerContext = Server(c.pszCertificate);
        CTlsSession server(*pServerContext, "");
        CTlsSession client(*pClientContext, c.pszHost);
        client.Start();
        server.Start();
        Pump(client, server);
        EXPECT_EQ(client.GetState(), CTlsSession::EState::Failed) << c.pszCertificate << " " << c.pszHost;
        EXPECT_NE(client.GetError().find(c.pszReason), std::string::npos) << client.GetError();
        // The server needs the client's final handshake message, which a client that refuses the
        // certificate does not send.
        EXPECT_FALSE(server.IsEstablished());
    }
    // A client without a name to check refuses even a valid certificate.
    {
        auto pServerContext = Server("server");
        CTlsSession server(*pServerContext, "");
        CTlsSession client(*pClientContext, "");
        // The constructor has already set Failed, so no hello is written, Pump finds nothing to
        // carry and the server goes on waiting.
        EXPECT_FALSE(client.Start());
        server.Start();
        Pump(client, server);
        EXPECT_EQ(client.GetState(), CTlsSession::EState::Failed);
        EXPECT_NE(client.GetError().find("No host name"), std::string::npos) << client.GetError();
        EXPECT_FALSE(server.IsEstablished());
    }
    // The address form is checked as an address.
    auto pAddressContext = Server("address");
    // Counterpart of the last case in the table: the same host passes when the certificate was
    // issued for that address.
    CTlsSession server(*pAddressContext, "");
    CTlsSession client(*pClientContext, "127.0.0.1");
    client.Start();
    Pump(client, server);
    EXPECT_TRUE(client.IsEstablished()) << client.GetError();
}

// A local close sends close_notify: the peer sees an orderly end.
TEST_F(TlsSessionTest, ShutdownSendsCloseNotify)
{
    auto pServerContext = Server("server");
    auto pClientContext = Client();
    CTlsSession server(*pServerContext, "");
    CTlsSession client(*pClientContext, "localhost");
    client.Start();
    Pump(client, server);
    ASSERT_TRUE(client.IsEstablished()) << client.GetError();
    EXPECT_FALSE(server.IsClosedByPeer());
    ASSERT_TRUE(client.Shutdown());
    // Shutdown has only queued the close_notify; the server learns of it when Pump delivers the
    // bytes.
    Pump(client, server);
    EXPECT_TRUE(server.IsClosedByPeer());
    // The server does not call Shutdown, so the client gets no close_notify back and stays
    // established.
    EXPECT_FALSE(client.IsClosedByPeer());
}

TEST_F(TlsSessionTest, ClientCertificateOnlyWhenAskedFor)
{
    auto pServerContext = Server("server", true);
    auto pWithout = Client(false);
    CTlsSession server(*pServerContext, "");
    CTlsSession client(*pWithout, "localhost");
    client.Start();
    Pump(client, server);
    // Only the server's state tells here: in TLS 1.3 a client finishes its own handshake before
    // the server has judged its certificate.
    EXPECT_FALSE(server.IsEstablished());

    auto pWith = Client(true);
    CTlsSession server2(*pServerContext, "");
    CTlsSession client2(*pWith, "localhost");
    client2.Start();
    Pump(client2, server2);
    std::string sReceived;
    ASSERT_TRUE(client2.Write(reinterpret_cast<const uint8_t*>("x"), 1));
    Pump(client2, server2, &sReceived);
    EXPECT_TRUE(server2.IsEstablished()) << server2.GetError();
    EXPECT_EQ(sReceived, "x");
}

TEST_F(TlsSessionTest, DamagedOrOversizedRecordIsFatal)
{
    auto pServerContext = Server("server");
    auto pClientContext = Client();
    CTlsSession server(*pServerContext, "");
    CTlsSession client(*pClientContext, "localhost");
    client.Start();
    Pump(client, server);
    ASSERT_TRUE(server.IsEstablished());
    ASSERT_TRUE(client.Write(reinterpret_cast<const uint8_t*>("secret"), 6));
    std::vector<uint8_t> record;
    client.TakeOutput(record);
    // The last byte lies in the protected part, so one flipped bit breaks the integrity check
    // while the header stays valid.
    record.back() ^= 0x01;
    EXPECT_FALSE(server.Feed(record.data(), record.size(), nullptr));
    EXPECT_EQ(server.GetState(), CTlsSession::EState::Failed);
    // A healthy session returns true for an empty feed; here the Failed state refuses it before
    // anything is read.
    EXPECT_FALSE(server.Feed(nullptr, 0, nullptr)); // for good

    // A record header announcing more than a record may hold.
    CTlsSession server2(*pServerContext, "");
    CTlsSession client2(*pClientContext, "localhost");
    client2.Start();
    Pump(client2, server2);
    ASSERT_TRUE(server2.IsEstablished());
    // The last two bytes are the length: 0x4801 is 18433, one more than the 16384 + 2048 that TLS
    // 1.2 allows a protected record.
    std::vector<uint8_t> oversized = {0x17, 0x03, 0x03, 0x48, 0x01};
    // The announced body is there in full, 5 + 18433 = 18438 bytes, so the session cannot merely
    // be waiting for the rest.
    oversized.resize(oversized.size() + 0x4801, 0xAB);
    EXPECT_FALSE(server2.Feed(oversized.data(), oversized.size(), nullptr));
    EXPECT_EQ(server2.GetState(), CTlsSession::EState::Failed);
}

TEST_F(TlsSessionTest, CertificateChosenByFingerprint)
{
    const std::string sFingerprint = GetCertificateSha256(m_authority.Path("server.crt"));
    // A SHA-256 digest has 32 bytes, written as two hex digits each.
    ASSERT_EQ(sFingerprint.size(), 64u);
    TTlsSettings settings;
    settings.bServer = true;
    settings.sCertificateFile = m_authority.Path("server.crt");
    settings.sKeyFile = m_authority.Path("server.key");
    settings.sCertificateSha256 = sFingerprint;
    std::string sError;
    EXPECT_TRUE(CTlsContext::Create(settings, sError)) << sError;
    // A well-formed fingerprint of another certificate, so the mismatch alone must be what refuses
    // it.
    settings.sCertificateSha256 = GetCertificateSha256(m_authority.Path("client.crt"));
    EXPECT_FALSE(CTlsContext::Create(settings, sError));
    EXPECT_EQ(sError, "the certificate does not have the configured SHA-256 fingerprint");
}

} // namespace
} // namespace Zeq::Platform::Tls
