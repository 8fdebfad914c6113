#include "vtp/Vtp.h"

#include "framework/core/FrameworkLock.h"
#include "platform/TestFolder.h"
#include "platform/tls/TestCertificates.h"
#include "testing/service/FakeUdpEcho.h"
#include "testing/service/FakeVtpProxy.h"
#include "vtp/Configuration.h"
#include "vtp/TcpSession.h"
#include "vtp/TestConfiguration.h"
#include "vtp/VtpClientMessage.h"
#include "vtp/VtpTcpServerSession.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>

namespace Zav {
namespace {

using Zeq::Ng::Connections::Zav::CPASClientMessage;
using Zeq::Platform::CRecursiveMutexGuard;

constexpr const char* kServiceName = "proxy.zeridarevo.test";

// Records lines from any thread and lets the test wait for them.
class CLines
{
public:
    void Add(const std::string& sLine)
    {
        std::lock_guard lock(m_lock);
        m_lines.push_back(sLine);
        m_changed.notify_all();
    }
    bool WaitFor(const std::string& sLine)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
            [&] { return std::find(m_lines.begin(), m_lines.end(), sLine) != m_lines.end(); });
    }
    std::vector<std::string> Get()
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

class CClient : public IVtp,
                public Testing::CMemoryStorage,
                public ConnectionServerSession::IConnectionServerSession,
                public VtpTcpServerSession::IVtpTcpServerSession,
                public IVtpClientProtocolRxRtp,
                public TcpSession::ITcpSession
{
public:
    void VtpUp(int) override { lines.Add("up"); }
    void VtpDown() override { lines.Add("down"); }
    void VtpDown(const std::string& sReason) override { lines.Add("down " + sReason); }
    void ProxyWantsToStop() override { lines.Add("wants to stop"); }
    void PreferredWan(int iWan) override { lines.Add("wan " + std::to_string(iWan)); }

    void OnData(void*, const uint8_t* pData, unsigned uiLength) override
    {
        CVTPClientMessage message;
        EXPECT_TRUE(message.Decode(pData, uiLength));
        lines.Add("server data " + std::to_string(message.sessionNumber.iSessionNumber.Get()));
    }
    void OnClosed(void*, int iCode, const std::string& sReason) override
    {
        lines.Add("server closed " + std::to_string(iCode) + " " + sReason);
    }
    void OnOpenFailed(void*, int iCode, const std::string& sReason) override
    {
        lines.Add("server open failed " + std::to_string(iCode) + " " + sReason);
    }
    void OnServerGoingDown(void*) override { lines.Add("server going down"); }

    void OnData(VtpTcpServerSession::TServerSessionSlot*, void*, const uint8_t*, unsigned) override { }
    void OnClosed(VtpTcpServerSession::TServerSessionSlot*, void*, int iCode, const std::string& sReason) override
    {
        lines.Add("web closed " + std::to_string(iCode) + " " + sReason);
    }
    void OnOpenFailed(VtpTcpServerSession::TServerSessionSlot*, void*, int iCode, const std::string& sReason) override
    {
        lines.Add("web open failed " + std::to_string(iCode) + " " + sReason);
    }
    void OnServerGoingDown(VtpTcpServerSession::TServerSessionSlot*, void*) override { }

    void OnRxRtpClosed(TVtpChannel*, void*, int, const std::string& sReason) override
    {
        lines.Add("voice closed " + sReason);
    }
    void OnRxRtpData(TVtpChannel*, void*, uint16_t, uint32_t, const uint8_t* pPayload, unsigned uiLength) override
    {
        lines.Add("voice " + std::to_string(uiLength) + " " + std::to_string(pPayload[0]));
    }

    void OnConnected(TcpSession::TTcpProxyConnection*, void*) override { lines.Add("tcp connected"); }
    void OnClosed(TcpSession::TTcpProxyConnection*, void*, int iCode, const std::string& sReason) override
    {
        lines.Add("tcp closed " + std::to_string(iCode) + " " + sReason);
    }
    void OnData(TcpSession::TTcpProxyConnection*, void*, const uint8_t* pData, unsigned uiLength) override
    {
        lines.Add("tcp data " + std::string(reinterpret_cast<const char*>(pData), uiLength));
    }

    CLines lines;
};

void AddServer(CPASClientMessage& response, const char* pszName, const std::vector<TAddressPort>& addresses)
{
    auto& server = response.dnsResponse.GetElement(response.dnsResponse.GetCount());
    server.sName.Set(pszName);
    for (uint32_t i = 0; i < addresses.size(); ++i) {
        server.addresses.GetElement(i).sIpAddress.Set(addresses[i].sAddress);
        server.addresses.GetElement(i).iPort.Set(addresses[i].iPort);
    }
}

TEST(Vtp, EndToEndAgainstTheStandIn)
{
    Zeq::Platform::CTestFolder folder;
    Zeq::Platform::Tls::Test::CTestAuthority authority(folder.Path());
    authority.Issue("proxy", kServiceName);
    Zeq::Testing::CFakeVtpProxy proxy;
    Zeq::Testing::CFakeVtpProxy::TSettings proxySettings;
    proxySettings.sCertificateFile = authority.Path("proxy.crt");
    proxySettings.sKeyFile = authority.Path("proxy.key");
    std::string sError;
    ASSERT_TRUE(proxy.Start(proxySettings, sError)) << sError;
    Zeq::Testing::CFakeUdpEcho echo;
    ASSERT_TRUE(echo.Start("127.0.0.2", std::vector<uint16_t>(10, 0), sError)) << sError;

    CPASClientMessage response;
    response.SetMessageType(CPASClientMessage::CMessageType::PasInfoResponse);
    response.proxyConnectInfo.GetElement(0u).sAddress.Set("127.0.0.2");
    response.proxyConnectInfo.GetElement(0u).sServiceName.Set(kServiceName);
    AddServer(response, "ConnectionServer", {{"127.0.0.10", 4000}});
    AddServer(response, "ZovIriDirezuv", {{"127.0.0.30", 80}, {"127.0.0.31", 80}, {"127.0.0.32", 80}});
    AddServer(response, "VtpTcpProxy", {{"127.0.0.12", 9000}});
    proxy.SetTcpProxy("127.0.0.12:9000", {"127.0.0.40:7"});
    proxy.SetPasAnswer(Zeq::Testing::CFakeVtpProxy::EPasAnswer::Response, &response);
    for (const char* pszRefusing : {"127.0.0.30:80", "127.0.0.31:80", "127.0.0.32:80"}) {
        proxy.SetSessionAnswer(pszRefusing, Zeq::Testing::CFakeVtpProxy::ESessionAnswer::Refused);
    }

    TVtpSettings settings;
    settings.tls.sCaFile = authority.CaFile();
    const std::vector<uint16_t> echoPorts = echo.GetPorts();
    std::copy(echoPorts.begin(), echoPorts.end(), settings.udpTestPorts.begin());
    settings.iProxyPort = proxy.GetPort();

    CClient client;
    CVtp& vtp = CVtp::GetInstance();
    Zeq::Platform::CRecursiveMutex& mutex = Zeq::Ng::Synchronization::CSynchronization::GetMutex();
    {
        const CRecursiveMutexGuard guard(mutex);
        std::string sRtpError;
        void* pChannel = nullptr;
        EXPECT_FALSE(vtp.StartRtpSession(nullptr, "127.0.0.12", 5004, 8, 160, 3, &client, &pChannel, sRtpError));
        EXPECT_EQ(sRtpError, "Transport not up");
        ASSERT_TRUE(vtp.Init(mutex, 5, 1, 23, "ZeriDarevo", &client, &client, nullptr, settings));
        Os::GetConfiguration().SetProxyList({{"127.0.0.2", kServiceName}});
        vtp.Start();
    }
    ASSERT_TRUE(client.lines.WaitFor("up")) << testing::PrintToString(client.lines.Get());

    // The connection server, resolved from the PAS answer, echoes what is
    // written, also what was written before its connection was up.
    ConnectionServerSession::CConnectionServerSession& server = vtp.GetConnectionServerSession();
    {
        const CRecursiveMutexGuard guard(mutex);
        ASSERT_TRUE(server.Open(nullptr, &client, sError)) << sError;
        for (int i = 1; i <= 3; ++i) {
            CVTPClientMessage message;
            message.SetMessageType(CVTPClientMessage::ShutdownRequested);
            message.SetSessionNumber(i);
            server.Write(message);
        }
    }
    ASSERT_TRUE(client.lines.WaitFor("server data 3"));
    std::vector<std::string> data;
    for (const std::string& sLine : client.lines.Get()) {
        if (sLine.rfind("server data", 0) == 0) {
            data.push_back(sLine);
        }
    }
    EXPECT_EQ(data, (std::vector<std::string> {"server data 1", "server data 2", "server data 3"}));

    // Three refusing addresses of a name end the session, and the name is forgotten.
    VtpTcpServerSession::TServerSessionSlot* pWeb = nullptr;
    {
        const CRecursiveMutexGuard guard(mutex);
        ASSERT_TRUE(VtpTcpServerSession::OpenWellKnown(nullptr, "ZovIriDirezuv", &client, &pWeb, sError)) << sError;
    }
    ASSERT_TRUE(client.lines.WaitFor("web closed -1 Server refuses connection"));
    {
        const CRecursiveMutexGuard guard(mutex);
        EXPECT_EQ(VtpTcpServerSession::Private::GetManager().GetCache().Find("ZovIriDirezuv"), nullptr);
    }

    // Connections through the TCP proxy.
    TcpSession::TTcpProxyConnection* pTcp = nullptr;
    {
        const CRecursiveMutexGuard guard(mutex);
        ASSERT_TRUE(TcpSession::GetTcpSession().Connect("127.0.0.20", 7, nullptr, &client, &pTcp, sError)) << sError;
        const std::string sHello = "hello";
        TcpSession::GetTcpSession().Write(pTcp, reinterpret_cast<const uint8_t*>(sHello.data()), 5);
    }
    ASSERT_TRUE(client.lines.WaitFor("tcp connected"));
    ASSERT_TRUE(client.lines.WaitFor("tcp data hello"));
    {
        const CRecursiveMutexGuard guard(mutex);
        TcpSession::GetTcpSession().Close(pTcp);
    }
    ASSERT_TRUE(client.lines.WaitFor("tcp closed -1 Unspecified"));
    {
        const CRecursiveMutexGuard guard(mutex);
        ASSERT_TRUE(TcpSession::GetTcpSession().Connect("127.0.0.40", 7, nullptr, &client, &pTcp, sError)) << sError;
    }
    ASSERT_TRUE(client.lines.WaitFor("tcp closed 10061 Closed by remote host"));

    // A voice round trip.
    {
        const CRecursiveMutexGuard guard(mutex);
        void* pChannel = nullptr;
        ASSERT_TRUE(vtp.StartRtpSession(nullptr, "127.0.0.12", 5004, 8, 160, 3, &client, &pChannel, sError)) << sError;
        const uint8_t payload[3] = {42, 43, 44};
        vtp.SendRtpData(pChannel, payload);
    }
    ASSERT_TRUE(client.lines.WaitFor("voice 3 42"));

    {
        const CRecursiveMutexGuard guard(mutex);
        vtp.Shutdown();
    }
    EXPECT_TRUE(client.lines.WaitFor("server closed 0 Lost connection to VtpProxy"));
    EXPECT_TRUE(client.lines.WaitFor("voice closed Lost connection to VtpProxy"));
    EXPECT_FALSE(vtp.IsInitialized());
    echo.Stop();
    proxy.Stop();
}

} // namespace
} // namespace Zav
