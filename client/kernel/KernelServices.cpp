/*
 * Connects the kernel to the real engine, resolver, timers, key container, web requests and
 * transport, mostly by passing each call on to a process-wide instance. The resolver, the timer
 * queue, the web links and the connection services belong to the object itself. Engine, resolver
 * and timer queue call back into CKernel with the kernel's address as context, so the kernel has
 * to outlive them until the matching stop. Start functions report failure as false, some with an
 * error number written only in that case. The transport's settings are kept apart from the object
 * and read when InitTransport runs.
 */
#include "client/kernel/KernelServices.h"

#include <arpa/inet.h>

#include <mutex>
#include <optional>

#include "client/calls/p2p/P2PEngine.h"
#include "client/kernel/web/WebRequestSession.h"
#include "client/kernel/ConnectionServices.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelWebLinks.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/TimerQueue.h"
#include "framework/core/TimerService.h"
#include "framework/net/DnsResolver.h"
#include "platform/WinError.h"
#include "platform/net/AdapterList.h"
#include "util/AdapterAddress.h"
#include "util/CryptoSession.h"
#include "util/FileVersion.h"
#include "util/KeyContainer.h"
#include "util/LabelSettings.h"
#include "util/TraceSink.h"
#include "vtp/Vtp.h"

namespace Zeq::Ng {

namespace {

std::mutex g_transportSettingsLock;
// Empty until SetTransportSettings is called, which tells settings never given from settings that
// happen to equal the defaults.
std::optional<Zav::TVtpSettings> g_transportSettings;

Zav::TVtpSettings GetTransportSettings()
{
    // The settings are copied out under the lock, so the caller works on its own copy and a later
    // change does not reach it.
    std::lock_guard lock(g_transportSettingsLock);
    return g_transportSettings ? *g_transportSettings : Zav::TVtpSettings::Defaults();
}

class CKernelServices : public IKernelServices
{
public:
    std::string GetProductName() override { return Zeq::Ng::GetProductName(); }
    std::string GetProductDomain() override { return Zeq::Ng::GetProductDomain(); }

    void InitWebRequests() override
    {
        // Web requests, the timer service and the transport are all given the same framework
        // mutex, so they share one lock with the rest of the framework.
        Zeq::GetWebRequestSession().Init(Synchronization::CSynchronization::GetMutex(), &GetTraceInterface());
    }
    void StopWebRequests(uint32_t uiWaitMs) override { Zeq::GetWebRequestSession().Stop(uiWaitMs); }

    bool StartEngine(const std::string& sHost, CKernel& kernel) override
    {
        Synchronization::CFrameworkLock lock;
        // The kernel goes along as the context for its callbacks, and the engine keeps that
        // address until it is stopped.
        return P2PEngine::GetInstance().Start(sHost, &CKernel::OnCallEvent, &CKernel::OnUserNotification,
            &CKernel::OnCallData, &CKernel::OnNetworkState, &CKernel::OnHeartbeatIntervalChanged, &kernel, 0, true);
    }
    void StopEngine() override
    {
        Synchronization::CFrameworkLock lock;
        P2PEngine::GetInstance().Stop();
    }

    bool StartResolver(const std::string& sDomain, CKernel& kernel, uint32_t& uiError) override
    {
        if (m_resolver.Start(sDomain, &CKernel::OnServerAddress, &kernel))
            return true;
        // Read directly after the failed start, because another system call in between could
        // replace the thread's last error. On success uiError is left as it was.
        uiError = Platform::GetLastError();
        return false;
    }
    void StopResolver() override { m_resolver.Stop(); }

    bool StartTimerQueue(CKernel& kernel) override
    {
        // The context of a timer callback is an integer, so the kernel's address is cast to one
        // that is wide enough to hold a pointer.
        return m_timerQueue.Start(&CKernel::OnTimer, reinterpret_cast<uintptr_t>(&kernel));
    }
    void KillAllTimers() override { m_timerQueue.KillAllTimers(); }
    void StopTimerQueue() override { m_timerQueue.Stop(); }

    bool AcquireKeyContainer(CCryptoSession& session, const std::string& sName, uint32_t& uiError) override
    {
        if (session.AcquireContext(sName, kProvRsaFull))
            return true;
        // Here the error comes from the session, which keeps its own code, and not from the
        // platform's last error as with the resolver.
        uiError = session.GetLastErrorCode();
        return false;
    }
    void SetAsideKeyContainer(const std::string& sName) override { CKeyContainer::SetAside(sName); }

    // A null pointer takes the listener away, which is the same step as StopWebConfig.
    void SetWebConfigListener(CKernel* pKernel) override
    {
        if (pKernel != nullptr)
            m_webLinks.Plug(*pKernel);
        else
            m_webLinks.Unplug();
    }
    void StopWebConfig() override { m_webLinks.Unplug(); }
    bool StartTimerService() override
    {
        return CTimerService::GetInstance().Start(Synchronization::CSynchronization::GetMutex());
    }
    void StopTimerService() override { CTimerService::GetInstance().Stop(); }

    bool InitTransport(int iMajor, int iMinor, int iBuild, const std::string& sProductName, Zav::IVtp& listener,
        Zav::IVtpStorage& storage) override
    {
        Synchronization::CFrameworkLock lock;
        // GetTransportSettings is evaluated at this moment, so settings given after this call do
        // not affect the transport it starts.
        return Zav::CVtp::GetInstance().Init(Synchronization::CSynchronization::GetMutex(), iMajor, iMinor, iBuild,
            sProductName, &listener, &storage, &GetTraceInterface(), GetTransportSettings());
    }
    void CancelAndShutdownTransport() override
    {
        // One hold of the lock covers both steps, so no other holder of it can come between the
        // cancel and the shutdown.
        Synchronization::CFrameworkLock lock;
        Zav::CVtp::GetInstance().Cancel();
        Zav::CVtp::GetInstance().Shutdown();
    }

    bool SendRecord(uint8_t* pBuffer, uint32_t uiLength, bool bEncrypt, uint32_t& uiMode, int32_t iCallId) override
    {
        return P2PEngine::GetInstance().SendRecord(pBuffer, uiLength, bEncrypt, uiMode, iCallId);
    }

    CP2PReference* GetReference(int32_t iCallId) override { return P2PEngine::GetInstance().GetReference(iCallId); }
    int32_t GetCallIdForServerLine(uint32_t uiLine) override
    {
        return P2PEngine::GetInstance().GetCallIdForServerLine(uiLine);
    }
    int32_t FindCallId(const uint32_t* puiPeerIdentity, int32_t iPeerCallId) override
    {
        return P2PEngine::GetInstance().FindCallId(puiPeerIdentity, iPeerCallId);
    }

    Timers::CTimers& SessionTimers() override { return Timers::CTimers::GetInstance(); }
    CTimerQueue& KernelTimers() override { return m_timerQueue; }
    IConnectionServices& Connection() override { return *m_pConnection; }

    bool GetProductVersion(int& iMajor, int& iMinor, int& iBuild, std::string& sError, uint32_t& uiCode) override
    {
        CFileVersionST& version = CFileVersionST::GetInstance();
        if (version.GetProductVersion(iMajor, iMinor, iBuild))
            return true;
        // The reader's text and code are fetched only after a failure; on success sError and
        // uiCode keep what the caller put in them.
        version.GetLastErrorInfo(sError, uiCode);
        return false;
    }
    bool GetAdapterAddress(std::array<uint8_t, 6>& address) override
    {
        return CMacAddress::GetInstance().Get(address.data(), address.size());
    }
    bool GetPrivateAddress(uint32_t& uiAddress) override
    {
        std::string sAddress;
        in_addr address {};
        // The engine picks one address from the adapter list as text, and inet_pton turns it into
        // binary. It returns 1 only for a valid address and 0 or -1 otherwise, hence the
        // comparison with 1. On either failure uiAddress is not touched.
        if (!P2PEngine::GetLocalAddress(Platform::Net::CAdapterList::GetInstance().Read(), sAddress)
            || inet_pton(AF_INET, sAddress.c_str(), &address) != 1)
            return false;
        uiAddress = address.s_addr;
        return true;
    }

private:
    CKernelWebLinks m_webLinks;
    CDnsResolver m_resolver;
    // Is built from m_resolver and must therefore stay below it. Members are destroyed in reverse
    // order, so the connection services also go before the resolver they were given.
    std::unique_ptr<IConnectionServices> m_pConnection = MakeConnectionServices(m_resolver);
    CTimerQueue m_timerQueue;
};

} // namespace

// Stores a copy, so the caller's object may go away afterwards. A second call replaces the first,
// and the last one before InitTransport counts.
void SetTransportSettings(const Zav::TVtpSettings& settings)
{
    std::lock_guard lock(g_transportSettingsLock);
    g_transportSettings = settings;
}

std::unique_ptr<IKernelServices> MakeKernelServices()
{
    return std::make_unique<CKernelServices>();
}

} // namespace Zeq::Ng
