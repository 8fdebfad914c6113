#pragma once
// The one entry point of the transport for the rest of the client: the
// kernel initialises, starts, stops, cancels and shuts it down; the call
// objects open, feed and close voice channels; the connection-server
// session and the sessions to well-known servers are reached through it.
// It reports up to its owner through IVtp. The facade holds no transport
// logic: it wires the adapters (timers, TLS connector, UDP connector, UTC
// time, persisted values) to the transport front and the connection control.
//
// Every operation is called with the framework lock held; Init and
// Shutdown by the kernel only.
#include "platform/RecursiveMutex.h"
#include "platform/tls/TlsContext.h"
#include "vtp/ConnectionServerSession.h"
#include "vtp/OsInterfaces.h"
#include "vtp/UdpTestContext.h"
#include "vtp/VtpClientProtocolInterfaces.h"

#include <array>
#include <string>
#include <vector>

namespace Zav {

class IVtpTrace;

namespace InternetExplorerProxy {
class IBrowserProxySetting;
}

// Implemented by the client kernel.
class IVtp
{
public:
    virtual ~IVtp() = default;
    virtual void VtpUp(int iMeasuredProxyDelayMs) = 0;
    // The connection was lost while up or stopping (also how a Stop ends).
    virtual void VtpDown() = 0;
    // A start failed, or the connection was lost before the transport was up.
    virtual void VtpDown(const std::string& sReason) = 0;
    virtual void ProxyWantsToStop() = 0;
    virtual void PreferredWan(int iPreferredWanToUse) = 0;
    virtual void VtpReport(const std::string&) { }
};

// Settings of an installation; tests put loopback servers in.
struct TVtpSettings
{
    // The service's trusted issuers for the proxies' certificates.
    Zeq::Platform::Tls::TTlsSettings tls;
    std::vector<std::string> ntpServers;
    std::vector<TStringPair> emergencyProxies;
    std::array<int, CUdpTestContext::kSockets> udpTestPorts = CUdpTestContext::kDefaultPorts;
    int iProxyPort = 443;
    // The embedded browser's proxy setting, pointed at the local proxy while
    // the browser exists; null for none.
    InternetExplorerProxy::IBrowserProxySetting* pBrowserProxySetting = nullptr;

    // The public NTP pool and the built-in emergency proxies.
    static TVtpSettings Defaults();
};

class CVtp
{
public:
    // The notification path to the owner; defined with the facade.
    class CPrivate;

    static CVtp& GetInstance();

    // Starts the module; false (everything undone) when the TLS connector,
    // the time thread or the transport front cannot start.
    bool Init(Zeq::Platform::CRecursiveMutex& frameworkMutex, int iMajorVersion, int iMinorVersion, int iBuild,
        const std::string& sProductName, IVtp* pListener, IVtpStorage* pStorage, IVtpTrace* pTrace,
        const TVtpSettings& settings);
    void Shutdown();
    bool IsInitialized() const { return m_bInitialized; }

    void Start();
    void Stop();
    void Cancel();
    void AddEmergencyProxy(const std::string& sAddress, const std::string& sServiceName);

    // "Transport not up", "No proxy operational" or "All sessions are in use".
    bool StartRtpSession(void* pContext, const std::string& sAddress, int iPort, uint8_t btPayloadType,
        int iFrameSize, int iPayloadSize, IVtpClientProtocolRxRtp* pReceiver, void** ppChannel, std::string& sError);
    // Nothing unless a proxy is operational.
    void SendRtpData(void* pChannel, const uint8_t* pPayload);
    // Silently; the receiver hears nothing more.
    void StopRtpSession(void* pChannel);

    ConnectionServerSession::CConnectionServerSession& GetConnectionServerSession() { return m_connectionServer; }

private:
    CVtp() = default;
    bool Undo(bool bConnector, bool bTime);

    ConnectionServerSession::CConnectionServerSession m_connectionServer;
    bool m_bInitialized = false;
    Zeq::Platform::CRecursiveMutex* m_pMutex = nullptr;
};

} // namespace Zav
