#include "framework/net/SslLayer.h"

#include "framework/core/TimersV2.h"
#include "framework/net/SslLayerInstance.h"

namespace Zeq::Ng::Connections::_Private::Ssl {
namespace {

// Layer handles of both sides: never 0, never one in use.
uint32_t NextHandle(const std::map<uint32_t, std::unique_ptr<SslLayerInstance>>& instances)
{
    static uint32_t s_uiNext = 0;
    do {
        ++s_uiNext;
    } while (s_uiNext == 0 || instances.count(s_uiNext) != 0);
    return s_uiNext;
}

SslLayerInstance* Lookup(std::map<uint32_t, std::unique_ptr<SslLayerInstance>>& instances, uint32_t uiHandle)
{
    auto it = instances.find(uiHandle);
    return it == instances.end() ? nullptr : it->second.get();
}

} // namespace

SslServerLayer::SslServerLayer()
    : m_pTimers(&TimersV2::_Private::TimersImplementation::GetInstance())
{
}

SslServerLayer& SslServerLayer::GetInstance()
{
    static SslServerLayer instance;
    return instance;
}

bool SslServerLayer::Init(const Platform::Tls::TTlsSettings& settings, bool bEnforceTrusted)
{
    Platform::Tls::TTlsSettings server = settings;
    server.bServer = true;
    std::string sError;
    if (bEnforceTrusted && !Platform::Tls::VerifyCertificateFile(server, sError))
        return false;
    m_pContext = Platform::Tls::CTlsContext::Create(server, sError);
    return m_pContext != nullptr;
}

void SslServerLayer::Exit()
{
    m_instances.clear();
    m_pContext.reset();
}

void SslServerLayer::SetHandshakeTimer(TimersV2::Timers& timers, uint32_t uiTimeoutMs)
{
    m_pTimers = &timers;
    m_uiTimeoutMs = uiTimeoutMs;
}

bool SslServerLayer::CreateInstance(uint32_t uiConnection, ISsl* pCallback, uint32_t& uiHandle, bool bFramed)
{
    if (!m_pContext || !pCallback)
        return false;
    auto pInstance = std::make_unique<SslServerLayerInstance>(
        uiConnection, pCallback, bFramed, *m_pContext, *m_pTimers, m_uiTimeoutMs);
    if (!pInstance->IsValid())
        return false;
    uiHandle = NextHandle(m_instances);
    pInstance->SetHandle(uiHandle);
    m_instances[uiHandle] = std::move(pInstance);
    return true;
}

void SslServerLayer::DestroyInstance(uint32_t uiHandle)
{
    m_instances.erase(uiHandle);
}

bool SslServerLayer::TxData(
    uint32_t uiHandle, CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError)
{
    SslLayerInstance* pInstance = Lookup(m_instances, uiHandle);
    return pInstance && pInstance->Transmit(pError, pData, uiLength, sError);
}

void SslServerLayer::RxData(uint32_t uiHandle, const uint8_t* pData, uint32_t uiLength)
{
    if (SslLayerInstance* pInstance = Lookup(m_instances, uiHandle))
        pInstance->RxData(pData, uiLength);
}

SslClientLayer& SslClientLayer::GetInstance()
{
    static SslClientLayer instance;
    return instance;
}

bool SslClientLayer::Configure(const Platform::Tls::TTlsSettings& settings, std::string& sError)
{
    Platform::Tls::TTlsSettings client = settings;
    client.bServer = false;
    client.bVerifyPeer = true;
    auto pContext = Platform::Tls::CTlsContext::Create(client, sError);
    if (!pContext)
        return false;
    m_pContext = std::move(pContext);
    m_bHasClientCertificate = !client.sCertificateFile.empty();
    return true;
}

bool SslClientLayer::CreateInstance(uint32_t uiConnection, ISsl* pCallback, bool bUseClientCertificate,
    const std::string& sCertificateName, uint32_t, bool, uint32_t& uiHandle, bool bFramed)
{
    if (!m_pContext) {
        std::string sError;
        if (!Configure({}, sError))
            return false;
    }
    if (!pCallback || (bUseClientCertificate && !m_bHasClientCertificate))
        return false;
    auto pInstance = std::make_unique<SslClientLayerInstance>(
        uiConnection, pCallback, bFramed, *m_pContext, sCertificateName);
    if (!pInstance->IsValid())
        return false;
    uiHandle = NextHandle(m_instances);
    pInstance->SetHandle(uiHandle);
    SslClientLayerInstance& instance = *pInstance;
    m_instances[uiHandle] = std::move(pInstance);
    instance.Start();
    return true;
}

void SslClientLayer::DestroyInstance(uint32_t uiHandle)
{
    m_instances.erase(uiHandle);
}

bool SslClientLayer::TxData(
    uint32_t uiHandle, CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError)
{
    SslLayerInstance* pInstance = Lookup(m_instances, uiHandle);
    return pInstance && pInstance->Transmit(pError, pData, uiLength, sError);
}

void SslClientLayer::RxData(uint32_t uiHandle, const uint8_t* pData, uint32_t uiLength)
{
    if (SslLayerInstance* pInstance = Lookup(m_instances, uiHandle))
        pInstance->RxData(pData, uiLength);
}

} // namespace Zeq::Ng::Connections::_Private::Ssl
