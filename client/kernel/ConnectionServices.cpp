/*
 * Connects the kernel's connection machine to the running program by forwarding each request to
 * the engine, the web configuration, the transport or the resolver. Answers from the internet test
 * and the server session come back through two privately inherited callback interfaces and are
 * passed on to the kernel. That kernel pointer is set by StartInternetTest and
 * OpenConnectionServerSession, so one of them must run before a callback can arrive. The P2P
 * connection layer is installed separately in an atomic pointer, and operations on it do nothing
 * while none is set.
 */
#include "client/kernel/ConnectionServices.h"

#include <arpa/inet.h>

#include <atomic>

#include "client/calls/p2p/P2PConnection.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PTypes.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/web/WebConfig.h"
#include "framework/core/ZeqBase.h"
#include "framework/net/AsyncUdp.h"
#include "framework/net/DnsResolver.h"
#include "framework/net/InternetTest.h"
#include "util/AdapterAddress.h"
#include "vtp/Vtp.h"

namespace Zeq::Ng {

namespace {

constexpr int32_t kServerLink = 64;

// Not owned: whoever installs the layer has to keep it alive until another pointer, or nullptr,
// has replaced it and running operations are done.
std::atomic<CP2PConnection*> g_pConnection {nullptr};

// Runs the operation on the engine's connection layer when there is one.
template <typename TOperation>
void OnConnection(TOperation operation)
{
    // One load serves both the test and the call, so the pointer cannot turn null in between.
    // Callers are not told when the operation is skipped.
    if (CP2PConnection* pConnection = g_pConnection.load())
        operation(*pConnection);
}

// The callback bases are private, so only code inside this class can hand the object out as a
// listener. It gives out its own address, so it must outlive a running test and an open session.
class CConnectionServices final : public IConnectionServices,
                                  private IInternetTest,
                                  private Zav::ConnectionServerSession::IConnectionServerSession
{
public:
    explicit CConnectionServices(CDnsResolver& resolver)
        : m_resolver(resolver)
    {
    }

    bool StartInternetTest(CKernel& kernel) override
    {
        // Stored before the start, because the test's callbacks use m_pKernel without a null
        // check.
        m_pKernel = &kernel;
        return GetInternetTest().Start(this, nullptr, m_pTest);
    }
    void CancelInternetTest() override
    {
        // Both result callbacks clear m_pTest, so a test that has already reported is not
        // cancelled again; repeated calls do nothing.
        if (m_pTest != nullptr)
            GetInternetTest().Cancel(m_pTest);
        m_pTest = nullptr;
    }

    bool RequestWebConfig(const std::string& sUserName) override { return GetWebConfig()->Request(sUserName); }
    bool GetForceVtp() override { return GetWebConfig()->GetForceVtp(); }
    int GetWebHeartbeatInterval() override { return GetWebConfig()->GetHeartbeatInterval(); }
    bool GetMailHeartbeatFail() override { return GetWebConfig()->GetMailHeartbeatFail(); }
    bool IsVtpCountry(uint16_t uiCountry) override
    {
        // The kernel passes the country as a plain number; the cast gives it the enum type that
        // the web configuration expects, without a range check.
        return GetWebConfig()->IsVtpCountry(static_cast<CVoipCommonTypes::ECountry>(uiCountry));
    }

    uint32_t GetConnectionMethod() override { return P2PEngine::GetInstance().GetConnectionMethod(); }
    void SetConnectionMethod(uint32_t uiMethod) override
    {
        OnConnection([&](CP2PConnection& connection) { connection.SetConnectionMethod(uiMethod); });
    }
    bool ConnectToServer(const sockaddr_in& address, const std::string& sUser, const std::string& sProxyUser,
        const std::string& sProxyPassword) override
    {
        std::string sError;
        // The IP address is passed on in network byte order as sockaddr_in holds it, whereas the
        // port is converted to host order.
        const TP2PAddress server = MakeP2PAddress(address.sin_addr.s_addr, ntohs(address.sin_port));
        if (P2PEngine::GetInstance().ConnectToServer(server, sError, sUser, sProxyUser, sProxyPassword))
            return true;
        // The engine's reason for refusing goes no further than this trace; the caller learns just
        // that the connect failed.
        CZeqBase::GetInstance().Trace("Kernel: the engine refused the server: %s", sError.c_str());
        return false;
    }
    void SetServerCipher(CCryptoSession& session) override { P2PEngine::GetInstance().SetCipher(&session); }
    void ClearServerCipher() override { P2PEngine::GetInstance().SetCipher(nullptr); }
    void SwitchToProbeSocket() override { P2PEngine::GetInstance().SwitchToProbeSocket(); }
    // The cast turns -1 into 4294967295, which lies outside the range of real ports and so cannot
    // be mistaken for one.
    void ResetUdpPort() override { P2PEngine::GetInstance().SetUdpPort(static_cast<uint32_t>(-1)); }
    uint32_t GetCallIdCount() override { return P2PEngine::GetInstance().GetCallIdCount(); }
    bool IsNatHeartbeatTestRunning() override { return P2PEngine::GetInstance().IsNatHeartbeatTestRunning(); }
    bool HasNatHeartbeatResult() override { return P2PEngine::GetInstance().HasNatHeartbeatResult(); }
    void StartNatHeartbeatTest(uint32_t uiIntervalMs) override
    {
        P2PEngine::GetInstance().StartNatHeartbeatTest(uiIntervalMs);
    }
    void StopNatHeartbeatTest() override { P2PEngine::GetInstance().StopNatHeartbeatTest(); }
    // The server link takes up a call id like a call does, so it is released through the same
    // engine function with its fixed id.
    void ReleaseServerLink() override { P2PEngine::GetInstance().ReleaseCallId(kServerLink, false, false); }
    void ReleaseCallId(int32_t iCallId) override { P2PEngine::GetInstance().ReleaseCallId(iCallId, false, false); }
    void GetNatInfo(std::string& sPublicAddress, uint16_t& uiPort, bool& bViaProxy, std::string& sProxy) override
    {
        P2PEngine& engine = P2PEngine::GetInstance();
        // The outputs are reset on failure, so the caller gets an empty text and port 0 and not
        // whatever its variables held before.
        if (!engine.GetPublicAddress(sPublicAddress, uiPort)) {
            sPublicAddress.clear();
            uiPort = 0;
        }
        sockaddr_in proxy {};
        bViaProxy = engine.GetProxyAddress(proxy);
        char szProxy[INET_ADDRSTRLEN] = {};
        // Stays empty without a proxy and also when the address cannot be written as text, so
        // bViaProxy is the value to test, not the text. The port of the proxy is left out.
        sProxy = bViaProxy && inet_ntop(AF_INET, &proxy.sin_addr, szProxy, sizeof szProxy) != nullptr ? szProxy : "";
    }
    void DisconnectP2P() override
    {
        OnConnection([](CP2PConnection& connection) { connection.Disconnect(); });
    }
    void NextP2PGeneration() override
    {
        OnConnection([](CP2PConnection& connection) { connection.NextGeneration(); });
    }

    void StartVtp() override { Zav::CVtp::GetInstance().Start(); }
    void StopVtp() override { Zav::CVtp::GetInstance().Stop(); }
    void CancelVtp() override { Zav::CVtp::GetInstance().Cancel(); }
    void SetWellKnownServer(const std::string& sAddress, const std::string& sProductName) override
    {
        // The transport keeps its own list of well-known servers; it learns
        // a new one from its proxy, not from the kernel.
        CZeqBase::GetInstance().Trace(
            "Kernel: connection server %s of %s noted", sAddress.c_str(), sProductName.c_str());
    }
    bool OpenConnectionServerSession(CKernel& kernel) override
    {
        // Set before Open, since data and stop reports are passed to this kernel without a null
        // check.
        m_pKernel = &kernel;
        std::string sError;
        auto& session = Zav::CVtp::GetInstance().GetConnectionServerSession();
        // The connection layer gets the session before it is opened. Without a layer this step is
        // skipped and the session is opened all the same.
        OnConnection([&](CP2PConnection& connection) { connection.SetServerSession(&session); });
        // Passing this registers the object for OnData, OnClosed and OnOpenFailed. True means that
        // Open accepted the request; a failure can still be reported later through OnOpenFailed.
        if (session.Open(nullptr, this, sError))
            return true;
        CZeqBase::GetInstance().Trace("Kernel: the connection-server session did not open: %s", sError.c_str());
        return false;
    }
    void CloseConnectionServerSession() override { Zav::CVtp::GetInstance().GetConnectionServerSession().Close(); }

    void ResolveServerName(const std::string& sName, bool bUdp, uint32_t uiPort) override
    {
        sockaddr_in address {};
        // The lookup is queued and its answer reaches the kernel separately, so the local address
        // is there to satisfy the call and is not read. UDP sets bit 0 of the flags, TCP sets the
        // fifth argument.
        m_resolver.Resolve(sName, CDnsResolver::kQueued | (bUdp ? 1u : 0u), uiPort, address, !bUdp, false);
    }
    bool ResolveServerText(const std::string& sText, uint32_t uiPort, sockaddr_in& address) override
    {
        // The port is narrowed to 16 bits, so callers must pass a value up to 65535.
        return CAsyncUdp::ResolveAddress(sText.c_str(), static_cast<uint16_t>(uiPort), address);
    }
    void RefreshAdapterAddress() override
    {
        // The order matters: the cached address is dropped first, then Format is called for its
        // effect on the cache, and its result is ignored.
        CMacAddress::GetInstance().Reset();
        CMacAddress::GetInstance().Format(0);
    }

private:
    void OnInternetOk(CInternetTest::TTest*, void*) override
    {
        // Cleared before the kernel is told, because the kernel may start a new test from inside
        // its handler; clearing afterwards would wipe the new handle.
        m_pTest = nullptr;
        m_pKernel->OnInternetOk();
    }
    void OnInternetNotOk(CInternetTest::TTest*, void*) override
    {
        m_pTest = nullptr;
        m_pKernel->OnInternetNotOk();
    }

    void OnData(void*, const uint8_t* pData, unsigned uiLength) override { m_pKernel->OnMessage(pData, uiLength); }
    // A session that closed and one that never opened look the same to the kernel: both end in
    // OnSessionStopped, and the code and text are dropped.
    void OnClosed(void*, int, const std::string&) override { m_pKernel->OnSessionStopped(); }
    void OnOpenFailed(void*, int, const std::string&) override { m_pKernel->OnSessionStopped(); }
    void OnServerGoingDown(void*) override {}

    // Held by reference, so the resolver must outlive this object.
    CDnsResolver& m_resolver;
    CKernel* m_pKernel = nullptr;
    CInternetTest::TTest* m_pTest = nullptr;
};

} // namespace

void SetP2PConnectionLayer(CP2PConnection* pConnection)
{
    // Replaces the previous layer without touching it; a layer installed later does not receive
    // operations that were skipped earlier.
    g_pConnection.store(pConnection);
}

std::unique_ptr<IConnectionServices> MakeConnectionServices(CDnsResolver& resolver)
{
    return std::make_unique<CConnectionServices>(resolver);
}

} // namespace Zeq::Ng
