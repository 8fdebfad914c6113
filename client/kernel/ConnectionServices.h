#pragma once
// What the connection machine drives outside the kernel: the internet test,
// the web configuration, the P2P engine's server link, the transport and its
// session to the connection server, and the resolver. The process-wide
// kernel runs on the program's real pieces; tests record the calls.
// Called with the framework lock held.
#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>

class CDnsResolver;

namespace Zeq::Ng {

class CCryptoSession;
class CKernel;

class IConnectionServices
{
public:
    virtual ~IConnectionServices() = default;

    // The internet test reports to the kernel's OnInternetOk/OnInternetNotOk;
    // false when it cannot start.
    virtual bool StartInternetTest(CKernel& kernel) = 0;
    virtual void CancelInternetTest() = 0;

    // The web configuration reports to the kernel's OnWebConfig* entries;
    // false when the request is refused at once.
    virtual bool RequestWebConfig(const std::string& sUserName) = 0;
    virtual bool GetForceVtp() = 0;
    virtual int GetWebHeartbeatInterval() = 0;
    virtual bool GetMailHeartbeatFail() = 0;
    virtual bool IsVtpCountry(uint16_t uiCountry) = 0;

    // The P2P engine: 0 UDP, 1 TCP, 2 VTP.
    virtual uint32_t GetConnectionMethod() = 0;
    virtual void SetConnectionMethod(uint32_t uiMethod) = 0;
    virtual bool ConnectToServer(const sockaddr_in& address, const std::string& sUser,
        const std::string& sProxyUser, const std::string& sProxyPassword)
        = 0;
    // The engine encrypts and decrypts the server's records with the
    // session, or forgets it.
    virtual void SetServerCipher(CCryptoSession& session) = 0;
    virtual void ClearServerCipher() = 0;
    virtual void SwitchToProbeSocket() = 0;
    // Port -1: the next socket takes any port.
    virtual void ResetUdpPort() = 0;
    virtual uint32_t GetCallIdCount() = 0;
    virtual bool IsNatHeartbeatTestRunning() = 0;
    virtual bool HasNatHeartbeatResult() = 0;
    virtual void StartNatHeartbeatTest(uint32_t uiIntervalMs) = 0;
    virtual void StopNatHeartbeatTest() = 0;
    // Releases call id 64, the server link.
    virtual void ReleaseServerLink() = 0;
    // Frees a call id of a call, session or click-to-call.
    virtual void ReleaseCallId(int32_t iCallId) = 0;
    // The engine's public address text and port (empty and 0 before the NAT
    // test), and the TCP proxy in use in dotted form.
    virtual void GetNatInfo(std::string& sPublicAddress, uint16_t& uiPort, bool& bViaProxy, std::string& sProxy) = 0;
    virtual void DisconnectP2P() = 0;
    virtual void NextP2PGeneration() = 0;

    // The transport.
    virtual void StartVtp() = 0;
    virtual void StopVtp() = 0;
    virtual void CancelVtp() = 0;
    virtual void SetWellKnownServer(const std::string& sAddress, const std::string& sProductName) = 0;
    // The session to the connection server reports to the kernel.
    virtual bool OpenConnectionServerSession(CKernel& kernel) = 0;
    virtual void CloseConnectionServerSession() = 0;

    // Resolves the connection server's name completed with the product
    // domain; the answer comes to CKernel::OnServerAddress.
    virtual void ResolveServerName(const std::string& sName, bool bUdp, uint32_t uiPort) = 0;
    // A server text given on the command line, at once.
    virtual bool ResolveServerText(const std::string& sText, uint32_t uiPort, sockaddr_in& address) = 0;

    // The cached adapter address is read again.
    virtual void RefreshAdapterAddress() = 0;
};

class CP2PConnection;

// The program's real pieces; the resolver is the kernel's, started by Init.
// The P2P connection the engine runs on is given when the program sets the
// engine's layers (nullptr: none).
std::unique_ptr<IConnectionServices> MakeConnectionServices(CDnsResolver& resolver);
void SetP2PConnectionLayer(CP2PConnection* pConnection);

} // namespace Zeq::Ng
