#pragma once
// What the kernel starts and stops around itself at start-up and shut-down.
// The process-wide kernel runs on CKernelServices, the program's real
// engine, resolver, timers, key container and transport; tests give fakes.
// Called on the UI thread by Init and the shut-down steps.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/Timers.h"

namespace Zav {
class IVtp;
class IVtpStorage;
struct TVtpSettings;
} // namespace Zav

namespace Zeq::Ng {

class CCryptoSession;
class CKernel;
class CTimerQueue;
class IConnectionServices;
class CP2PReference;

class IKernelServices
{
public:
    virtual ~IKernelServices() = default;

    virtual std::string GetProductName() = 0;
    virtual std::string GetProductDomain() = 0;

    virtual void InitWebRequests() = 0;
    virtual void StopWebRequests(uint32_t uiWaitMs) = 0;
    // The P2P engine with the kernel's five callbacks, method UDP.
    virtual bool StartEngine(const std::string& sHost, CKernel& kernel) = 0;
    virtual void StopEngine() = 0;
    // False with the system's error number.
    virtual bool StartResolver(const std::string& sDomain, CKernel& kernel, uint32_t& uiError) = 0;
    virtual void StopResolver() = 0;
    virtual bool StartTimerQueue(CKernel& kernel) = 0;
    virtual void KillAllTimers() = 0;
    virtual void StopTimerQueue() = 0;

    // False with the CryptoAPI error number.
    virtual bool AcquireKeyContainer(CCryptoSession& session, const std::string& sName, uint32_t& uiError) = 0;
    // Moves a container that does not open out of the way (never deletes it),
    // so the next attempt makes it anew.
    virtual void SetAsideKeyContainer(const std::string& sName) = 0;

    virtual void SetWebConfigListener(CKernel* pKernel) = 0;
    virtual void StopWebConfig() = 0;
    virtual bool StartTimerService() = 0;
    virtual void StopTimerService() = 0;
    virtual bool InitTransport(int iMajor, int iMinor, int iBuild, const std::string& sProductName,
        Zav::IVtp& listener, Zav::IVtpStorage& storage)
        = 0;
    // Cancels at once, then shuts the transport down.
    virtual void CancelAndShutdownTransport() = 0;

    // The engine's record send: the V2 message from byte 18 of the buffer on;
    // uiMode comes back as the mode used.
    virtual bool SendRecord(uint8_t* pBuffer, uint32_t uiLength, bool bEncrypt, uint32_t& uiMode, int32_t iCallId) = 0;

    // The engine's owners of call ids; -1 or nullptr when there is none.
    virtual CP2PReference* GetReference(int32_t iCallId) = 0;
    virtual int32_t GetCallIdForServerLine(uint32_t uiLine) = 0;
    virtual int32_t FindCallId(const uint32_t* puiPeerIdentity, int32_t iPeerCallId) = 0;
    // The timers of the short-lived sessions.
    virtual Timers::CTimers& SessionTimers() = 0;
    // The kernel's own timer queue (its thread calls CKernel::OnTimer).
    virtual CTimerQueue& KernelTimers() = 0;
    // What the connection machine drives.
    virtual IConnectionServices& Connection() = 0;

    // What the log-on and other requests tell the server about this
    // machine; each false when it cannot be found.
    // The product version of the program's version block; on failure the
    // reader's error text and code.
    virtual bool GetProductVersion(int& iMajor, int& iMinor, int& iBuild, std::string& sError, uint32_t& uiCode) = 0;
    virtual bool GetAdapterAddress(std::array<uint8_t, 6>& address) = 0;
    // IPv4 in network byte order.
    virtual bool GetPrivateAddress(uint32_t& uiAddress) = 0;
};

// The program's real services; the P2P engine's layers must be set before
// the first StartEngine.
std::unique_ptr<IKernelServices> MakeKernelServices();

// The transport's settings for the real services' InitTransport (the
// service's defaults until set), as the loopback service needs them; before
// the kernel's Init.
void SetTransportSettings(const Zav::TVtpSettings& settings);

} // namespace Zeq::Ng
