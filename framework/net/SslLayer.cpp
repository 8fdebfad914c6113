#include "framework/net/SslLayer.h"

#include "framework/core/TimersV2.h"
#include "framework/net/SslLayerInstance.h"

namespace Zeq::Ng::Connections::_Private::Ssl {
SslLayerHandles::SslLayerHandles() = default;
SslLayerHandles::~SslLayerHandles() = default;

uint32_t SslLayerHandles::Register(std::unique_ptr<SslLayerInstance> pInstance)
{
    // One counter for both sides.
    static uint32_t s_uiNext = 0;
    do {
        ++s_uiNext;
    } while (s_uiNext == 0 || m_instances.count(s_uiNext) != 0);
    pInstance->SetHandle(s_uiNext);
    m_instances[s_uiNext] = std::move(pInstance);
    return s_uiNext;
}

void SslLayerHandles::DestroyInstance(uint32_t uiHandle)
{
    m_instances.erase(uiHandle);
}

bool SslLayerHandles::TxData(
    uint32_t uiHandle, CAsyncTcp64Error* pError, const uint8_t* pData, uint32_t uiLength, std::string& sError)
{
    auto it = m_instances.find(uiHandle);
    return it != m_instances.end() && it->second->Transmit(pError, pData, uiLength, sError);
}

void SslLayerHandles::RxData(uint32_t uiHandle, const uint8_t* pData, uint32_t uiLength)
{
    auto it = m_instances.find(uiHandle);
    if (it != m_instances.end())
        it->second->RxData(pData, uiLength);
}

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
    // A layer started again uses the framework's timers unless told otherwise;
    // timers set for the last run may be gone.
    m_pTimers = &TimersV2::_Private::TimersImplementation::GetInstance();
    m_uiTimeoutMs = kHandshakeTimeoutMs;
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
    uiHandle = Register(std::move(pInstance));
    return true;
}

SslClientLayer& SslClientLayer::GetInstance()
{
    static SslClientLayer instance;
    return instance;
}

bool SslClientLayer::Configure(const Platform::Tls::TTlsSettings& settings, std::string& sError)
{
    auto pContext = Platform::Tls::CTlsContext::CreateClient(settings, sError);
    if (!pContext)
        return false;
    m_pContext = std::move(pContext);
    m_bHasClientCertificate = !settings.sCertificateFile.empty();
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
    SslClientLayerInstance& instance = *pInstance;
    uiHandle = Register(std::move(pInstance));
    instance.Start();
    return true;
}

} // namespace Zeq::Ng::Connections::_Private::Ssl
