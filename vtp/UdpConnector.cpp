/*
 * Adapts the framework's UDP service to handles and user values. Each Open draws a fresh context
 * number that the service hands back with every notification, and a map turns it into the caller's
 * user value. A second map leads from handle to context, because Close is given only the handle.
 * Notifications take the framework mutex first and m_lock only for short map accesses, so no
 * listener is called with m_lock held.
 */
#include "vtp/UdpConnector.h"

#include "framework/core/FrameworkLock.h"

#include <arpa/inet.h>

namespace Zav::Os {

namespace {

constexpr uint32_t kUdpProtocol = 17;

// The framework mutex, or the framework lock's own when none was given.
Zeq::Platform::CRecursiveMutex& MutexOf(Zeq::Platform::CRecursiveMutex* pMutex)
{
    // The pointer is read anew for each notification, so SetMutex takes effect from the next one
    // on.
    return pMutex != nullptr ? *pMutex : Zeq::Ng::Synchronization::CSynchronization::GetMutex();
}

} // namespace

bool CUdpConnector::Open(void* pUserValue, int* piHandle, std::string*, IUdpConnector* pListener,
    uint32_t uiLocalAddress, int iLocalPort)
{
    // Stored before the socket is opened, since the first notification may arrive during the call.
    // It replaces the listener for sockets already open as well.
    m_pListener.store(pListener);
    uint32_t uiContext = 0;
    {
        // The user value must be in the map before the service is called, so that an early
        // notification finds it. The block releases m_lock before that call, because UserValue
        // locks it again and std::mutex is not recursive.
        std::lock_guard lock(m_lock);
        uiContext = m_uiNextContext++;
        m_userValues[uiContext] = pUserValue;
    }
    uint32_t uiHandle = 0;
    Zeq::Ng::Connections::Udp::Open(
        kUdpProtocol, uiContext, this, uiHandle, static_cast<uint16_t>(iLocalPort), uiLocalAddress, 0);
    *piHandle = static_cast<int>(uiHandle);
    std::lock_guard lock(m_lock);
    m_contextOfHandle[uiHandle] = uiContext;
    // The result carries no outcome; a failure is reported through OnClosed.
    return true;
}

bool CUdpConnector::SendTo(
    int iHandle, const std::string& sAddress, int iPort, const void* pData, int iLength, std::string* psError)
{
    // Checked before the casts below, which would otherwise turn port 65536 into 0 and length -1
    // into 4294967295.
    if (iPort < 1 || iPort > 65535 || iLength < 0) {
        if (psError != nullptr) {
            *psError = "Bad port or length";
        }
        return false;
    }
    Zeq::Ng::Connections::Udp::TUdpError error;
    if (Zeq::Ng::Connections::Udp::SendTo(static_cast<uint32_t>(iHandle), sAddress.c_str(),
            static_cast<uint16_t>(iPort), pData, static_cast<uint32_t>(iLength), &error)) {
        return true;
    }
    if (psError != nullptr) {
        *psError = error.sText;
    }
    return false;
}

void CUdpConnector::Close(int iHandle)
{
    Zeq::Ng::Connections::Udp::Close(static_cast<uint32_t>(iHandle));
    std::lock_guard lock(m_lock);
    const auto found = m_contextOfHandle.find(static_cast<uint32_t>(iHandle));
    if (found != m_contextOfHandle.end()) {
        // The context is read from the entry first, as erasing the entry invalidates found. An
        // unknown handle changes neither map.
        m_userValues.erase(found->second);
        m_contextOfHandle.erase(found);
    }
}

// Returns null for a context already forgotten, which a listener cannot tell from a null user
// value.
void* CUdpConnector::UserValue(uint32_t uiContext)
{
    std::lock_guard lock(m_lock);
    const auto found = m_userValues.find(uiContext);
    return found != m_userValues.end() ? found->second : nullptr;
}

void CUdpConnector::IUdpUp(uint32_t uiHandle, uint32_t uiContext, const char*, uint16_t)
{
    const Zeq::Platform::CRecursiveMutexGuard guard(MutexOf(m_pMutex.load()));
    if (IUdpConnector* pListener = m_pListener.load()) {
        pListener->OnOpened(static_cast<int>(uiHandle), UserValue(uiContext));
    }
}

void CUdpConnector::IUdpError(uint32_t uiHandle, uint32_t uiContext, const Zeq::Ng::Connections::Udp::TUdpError* pError)
{
    const Zeq::Platform::CRecursiveMutexGuard guard(MutexOf(m_pMutex.load()));
    // The listener would build a new socket again and again: it is gone for the test.
    Zeq::Ng::Connections::Udp::Close(uiHandle);
    // Fetched before the entry is erased, because OnClosed still has to name the socket's owner.
    void* pUserValue = UserValue(uiContext);
    {
        std::lock_guard lock(m_lock);
        m_userValues.erase(uiContext);
        m_contextOfHandle.erase(uiHandle);
    }
    if (IUdpConnector* pListener = m_pListener.load()) {
        // Without error details the listener gets code -1 and an empty reason.
        pListener->OnClosed(static_cast<int>(uiHandle), pUserValue, pError != nullptr ? pError->iCode : -1,
            pError != nullptr ? pError->sText : std::string());
    }
}

void CUdpConnector::IUdpData(
    uint32_t uiHandle, uint32_t uiContext, const sockaddr_in* pSender, const uint8_t* pData, uint32_t uiLength)
{
    const Zeq::Platform::CRecursiveMutexGuard guard(MutexOf(m_pMutex.load()));
    IUdpConnector* pListener = m_pListener.load();
    if (pListener == nullptr || pSender == nullptr) {
        return;
    }
    char szAddress[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &pSender->sin_addr, szAddress, sizeof(szAddress));
    pListener->OnData(static_cast<int>(uiHandle), UserValue(uiContext), szAddress, ntohs(pSender->sin_port), pData,
        static_cast<int>(uiLength));
}

CUdpConnector& GetUdpConnector()
{
    static CUdpConnector connector;
    return connector;
}

} // namespace Zav::Os
