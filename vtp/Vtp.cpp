/*
 * Brings the transport up and down in a fixed order and passes the owner's calls on. Init starts
 * the timers, the TLS connector and the UTC time adapter in turn, links them to the configuration
 * and both UDP tests, and starts the front last; a step that fails goes through Undo. Shutdown
 * begins with the front and ends with the timers. The shared parts are function-local statics, so
 * each exists once per process. Voice calls go to the front or to its control's protocol, and
 * notifications come back through CPrivate.
 */
#include "vtp/Vtp.h"

#include "vtp/ApplicationTimers.h"
#include "vtp/BrowserProxyControl.h"
#include "vtp/Configuration.h"
#include "vtp/SslConnectionControl.h"
#include "vtp/SslConnector.h"
#include "vtp/UdpConnector.h"
#include "vtp/UdpRateTestContext.h"
#include "vtp/UtcTime.h"
#include "vtp/VtpSslTransport.h"
#include "vtp/VtpTcpServerSession.h"

namespace Zav {

// Passes the front's notifications on to the owner's listener.
class CVtp::CPrivate : public IVtpSslTransport
{
public:
    void VtpUp(int iDelay) override { m_pListener->VtpUp(iDelay); }
    void VtpDown() override { m_pListener->VtpDown(); }
    void VtpDown(const std::string& sReason) override { m_pListener->VtpDown(sReason); }
    void PreferredWan(int iWan) override { m_pListener->PreferredWan(iWan); }
    void ProxyWantsToStop() override { m_pListener->ProxyWantsToStop(); }
    void VtpReport(const std::string& sText) override { m_pListener->VtpReport(sText); }

    // Dereferenced without a null check by every forward above, so Init has to set it before it
    // starts the front.
    IVtp* m_pListener = nullptr;
    IVtpStorage* m_pStorage = nullptr;
    IVtpTrace* m_pTrace = nullptr;
};

namespace {

// The front is given this object's address as its upward interface; being static, it stays in
// place after Init returns.
CVtp::CPrivate& Private()
{
    static CVtp::CPrivate privatePart;
    return privatePart;
}

CUdpTestContext& PortTest()
{
    static CUdpTestContext test;
    return test;
}

CUdpRateTestContext& RateTest()
{
    static CUdpRateTestContext test;
    return test;
}

} // namespace

TVtpSettings TVtpSettings::Defaults()
{
    // Only the two lists are filled here; the other fields keep their initialisers, such as proxy
    // port 443 and no browser setting.
    TVtpSettings settings;
    settings.ntpServers = Os::GetDefaultNtpServers();
    settings.emergencyProxies = Os::GetBuiltInEmergencyProxies();
    return settings;
}

CVtp& CVtp::GetInstance()
{
    static CVtp vtp;
    return vtp;
}

bool CVtp::Init(Zeq::Platform::CRecursiveMutex& frameworkMutex, int iMajorVersion, int iMinorVersion, int iBuild,
    const std::string& sProductName, IVtp* pListener, IVtpStorage* pStorage, IVtpTrace* pTrace,
    const TVtpSettings& settings)
{
    // Set before anything can fail, because Undo dereferences it on every failure path, including
    // the first.
    m_pMutex = &frameworkMutex;
    CPrivate& privatePart = Private();
    privatePart.m_pTrace = pTrace;
    privatePart.m_pListener = pListener;
    privatePart.m_pStorage = pStorage;

    Os::CApplicationTimers& timers = Os::GetApplicationTimers();
    if (!timers.Start(frameworkMutex)) {
        // Neither flag is set, because at this point at most the timers are running.
        return Undo(false, false);
    }
    std::string sError;
    if (!Os::GetSslConnector().Init(frameworkMutex, settings.tls, sError)) {
        return Undo(false, false);
    }
    Os::CUdpConnector& udpConnector = Os::GetUdpConnector();
    udpConnector.SetMutex(frameworkMutex);
    Os::CUtcTime& utcTime = Os::GetUtcTimeAdapter();
    utcTime.SetServers(settings.ntpServers);
    if (!utcTime.Start(sError)) {
        // The connector is up by now but the time adapter is not, hence true and false.
        return Undo(true, false);
    }
    Os::CConfiguration& configuration = Os::GetConfiguration();
    configuration.SetStorage(pStorage);
    configuration.SetTrace(pTrace);
    configuration.SetEmergencyProxyCache(settings.emergencyProxies);
    configuration.ClearEnforcedProxy();
    CVtpSslTransport& front = GetVtpSslTransport();
    VtpTcpServerSession::Private::GetManager().SetLinks(&front, &configuration);
    InternetExplorerProxy::GetBrowserProxyControl().Init(frameworkMutex, settings.pBrowserProxySetting, nullptr, &timers);

    PortTest().Configure(&configuration, &timers, &udpConnector);
    PortTest().SetPorts(settings.udpTestPorts);
    RateTest().Configure(&configuration, &timers, &udpConnector);
    CSslConnectionControl& control = GetSslConnectionControl();
    control.SetProxyPort(settings.iProxyPort);
    // These are plain pointers, so what they point to must stay usable while the front runs;
    // Shutdown therefore stops the front before any of them.
    CSslConnectionControl::TLinks links;
    links.pConfiguration = &configuration;
    links.pUtcTime = &utcTime;
    links.pTimers = &timers;
    links.pConnector = &Os::GetSslConnector();
    links.pPortTest = &PortTest();
    links.pRateTest = &RateTest();
    // Started last, since it may use every linked adapter from here on.
    if (!front.Start(control, links, &privatePart, {iMajorVersion, iMinorVersion, iBuild, sProductName})) {
        // Undo knows nothing of the session manager's links or the browser proxy control, so both
        // are taken back here first.
        VtpTcpServerSession::Private::GetManager().SetLinks(nullptr, nullptr);
        InternetExplorerProxy::GetBrowserProxyControl().Shutdown();
        return Undo(true, true);
    }
    m_bInitialized = true;
    return true;
}

// Takes back the adapters Init had started, in reverse order: time, connector, timers. The flags
// say how far Init got; the timers are stopped in every case. The result is always false, so Init
// can return it directly.
bool CVtp::Undo(bool bConnector, bool bTime)
{
    // The adapters' threads may need the framework mutex to end.
    Zeq::Platform::CReleaseAllHolds released(*m_pMutex);
    if (bTime) {
        Os::GetUtcTimeAdapter().Stop();
    }
    if (bConnector) {
        Os::GetSslConnector().Shutdown();
    }
    Os::GetApplicationTimers().Stop();
    return false;
}

void CVtp::Shutdown()
{
    if (!m_bInitialized) {
        return;
    }
    // Cleared before the lock is given up below: a second Shutdown arriving in that gap returns at
    // once, and AddEmergencyProxy no longer reaches the configuration.
    m_bInitialized = false;
    GetVtpSslTransport().Shutdown();
    InternetExplorerProxy::GetBrowserProxyControl().Shutdown();
    // The tests were configured with the timers and the UDP connector, so they stop while the
    // timers still run.
    PortTest().Stop();
    RateTest().Stop();
    VtpTcpServerSession::Private::GetManager().SetLinks(nullptr, nullptr);
    {
        // The inner block limits the release to this one stop; the steps around it run outside
        // that scope.
        Zeq::Platform::CReleaseAllHolds released(*m_pMutex);
        Os::GetUtcTimeAdapter().Stop();
    }
    Os::GetSslConnector().Shutdown();
    {
        Zeq::Platform::CReleaseAllHolds released(*m_pMutex);
        Os::GetApplicationTimers().Stop();
    }
    Private().m_pTrace = nullptr;
    Os::GetConfiguration().SetTrace(nullptr);
}

void CVtp::Start()
{
    GetVtpSslTransport().StartRequest();
}

void CVtp::Stop()
{
    GetVtpSslTransport().StopRequest();
}

void CVtp::Cancel()
{
    GetVtpSslTransport().CancelRequest();
}

void CVtp::AddEmergencyProxy(const std::string& sAddress, const std::string& sServiceName)
{
    // Dropped unless Init has succeeded; proxies known earlier belong in
    // settings.emergencyProxies.
    if (m_bInitialized) {
        Os::GetConfiguration().AddEmergencyProxy(sAddress, sServiceName);
    }
}

bool CVtp::StartRtpSession(void* pContext, const std::string& sAddress, int iPort, uint8_t btPayloadType,
    int iFrameSize, int iPayloadSize, IVtpClientProtocolRxRtp* pReceiver, void** ppChannel, std::string& sError)
{
    // A typed local is needed because a void** cannot be passed as a TVtpChannel**. The caller's
    // *ppChannel is written only on success and keeps its old value otherwise.
    TVtpChannel* pChannel = nullptr;
    if (!GetVtpSslTransport().StartRtpSession(
            pContext, sAddress, iPort, btPayloadType, iFrameSize, iPayloadSize, pReceiver, &pChannel, sError)) {
        return false;
    }
    *ppChannel = pChannel;
    return true;
}

void CVtp::SendRtpData(void* pChannel, const uint8_t* pPayload)
{
    CVtpSslTransport& front = GetVtpSslTransport();
    // The operational check comes before GetControl() is dereferenced. The cast below undoes the
    // conversion to void* in StartRtpSession, so only handles from there may be passed in.
    if (pChannel != nullptr && front.IsProxyOperational()) {
        front.GetControl()->GetProtocol().Tx_UdpRtpSendData(static_cast<TVtpChannel*>(pChannel), pPayload);
    }
}

void CVtp::StopRtpSession(void* pChannel)
{
    CVtpSslTransport& front = GetVtpSslTransport();
    // Asks a different question from SendRtpData: whether sessions can be stopped, not whether a
    // proxy is operational.
    if (pChannel != nullptr && front.CanStopSessions()) {
        front.GetControl()->GetProtocol().Tx_StopSession(static_cast<TVtpChannel*>(pChannel), true);
    }
}

} // namespace Zav
