/*
 * Passes connection requests on to one CZeqAsyncTLSSocket and turns the events that come back
 * through OnTlsEvent into ISslConnector calls, made with the framework mutex held. Init has to
 * come first, since it stores the mutex that the event path dereferences. One listener pointer
 * serves every handle, so the latest Connect decides who hears the events of all connections.
 */
#include "vtp/SslConnector.h"

#include "platform/RecursiveMutex.h"

namespace Zav::Os {

bool CSslConnector::Init(Zeq::Platform::CRecursiveMutex& frameworkMutex,
    const Zeq::Platform::Tls::TTlsSettings& settings, std::string& sError)
{
    // Stored before the socket starts, because OnTlsEvent uses the pointer without a null check.
    m_pMutex.store(&frameworkMutex);
    m_bInitialized.store(m_socket.Init(*this, settings, sError));
    return m_bInitialized.load();
}

void CSslConnector::Shutdown()
{
    // The exchange lets one caller through; a repeated Shutdown, or one after a failed Init,
    // returns before it touches m_pMutex.
    if (!m_bInitialized.exchange(false)) {
        return;
    }
    // The engine's last events take the framework mutex.
    Zeq::Platform::CReleaseAllHolds released(*m_pMutex.load());
    m_socket.Shutdown();
}

bool CSslConnector::Connect(const std::string& sHost, int iPort, const std::string& sServiceName, int iUserValue,
    int* piHandle, std::string* psErrorText, ISslConnector* pListener)
{
    // Set before StartConnection, so that even an immediate event finds its listener.
    m_pListener.store(pListener);
    std::string sError;
    int iHandle = 0;
    if (!m_bInitialized.load()) {
        sError = "Can not connect because I'm not initialized";
    } else if (m_socket.StartConnection(sHost, iPort, iUserValue, sServiceName, iHandle, sError)) {
        *piHandle = iHandle;
        return true;
    }
    if (psErrorText != nullptr) {
        *psErrorText = sError;
    }
    return false;
}

bool CSslConnector::Write(int iHandle, const void* pData, int iLength, std::string* psErrorText)
{
    std::string sError;
    // The sign is checked before the cast, which would turn -1 into the largest size_t.
    if (iLength >= 0 && m_socket.Write(iHandle, pData, static_cast<size_t>(iLength), sError)) {
        return true;
    }
    if (psErrorText != nullptr) {
        *psErrorText = iLength < 0 ? "Negative length" : sError;
    }
    return false;
}

size_t CSslConnector::GetUnsentBytes(int iHandle)
{
    return m_socket.GetUnsentBytes(iHandle);
}

bool CSslConnector::Disconnect(int iHandle, std::string* psText)
{
    std::string sError;
    if (m_socket.Close(iHandle, sError)) {
        return true;
    }
    if (psText != nullptr) {
        *psText = sError;
    }
    return false;
}

void CSslConnector::OnTlsEvent(
    uint32_t uiEvent, int iHandle, int* pUserValue, const uint8_t* pData, uint32_t uiLength, const std::string& sText)
{
    Zeq::Platform::CRecursiveMutex* pMutex = m_pMutex.load();
    const Zeq::Platform::CRecursiveMutexGuard guard(*pMutex);
    ISslConnector* pListener = m_pListener.load();
    if (pListener == nullptr) {
        return;
    }
    switch (uiEvent) {
    case CZeqAsyncTLSSocket::eConnected:
        pListener->Connected(iHandle, pUserValue);
        break;
    case CZeqAsyncTLSSocket::eConnectError:
        // The code comes out of the text; one without a number, such as "Closed by remote host",
        // gives -1.
        pListener->ConnectError(iHandle, pUserValue, CZeqAsyncTLSSocket::ParseErrorCode(sText), sText);
        break;
    case CZeqAsyncTLSSocket::eClosed:
        pListener->Disconnected(iHandle, pUserValue, CZeqAsyncTLSSocket::ParseErrorCode(sText), sText);
        break;
    case CZeqAsyncTLSSocket::eData:
        pListener->DataReceived(iHandle, pUserValue, pData, uiLength);
        break;
    default:
        break;
    }
}

CSslConnector& GetSslConnector()
{
    static CSslConnector connector;
    return connector;
}

} // namespace Zav::Os
