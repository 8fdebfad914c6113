/*
 * Runs one lookup as a small state machine: m_uiState names the attempt in progress, 0 to 3 for
 * DNS and 4 for the web request. An error moves it to the next attempt, and the first result or
 * the last error goes to the listener. The object deletes itself after that report or on Release,
 * so a caller's pointer is good until then and no longer.
 */
#include "framework/net/DnsWrapper.h"

#include <mutex>

#include "framework/core/FrameworkLock.h"
#include "framework/net/WebDns.h"
#include "util/LabelSettings.h"

namespace Dns {

namespace {

using Zeq::Ng::Dns::GetDnsService;

// Guards the address below, which is handed out as a copy. It is read when an attempt starts, so a
// change also reaches lookups already under way.
std::mutex g_settingsMutex;
std::string g_sPublicDnsServer = "9.9.9.9";

} // namespace

void SetPublicDnsServer(const std::string& sAddress)
{
    std::lock_guard lock(g_settingsMutex);
    g_sPublicDnsServer = sAddress;
}

std::string GetPublicDnsServer()
{
    std::lock_guard lock(g_settingsMutex);
    return g_sPublicDnsServer;
}

void CreateDnsWrapper(const std::string& sName, uint32_t uiType, IDnsWrapper* pListener, void* pUser,
    _Private::CDnsWrapper*& pWrapper)
{
    // DNS reports come with this lock held, so none can arrive from another thread before pWrapper
    // is set and Start is done.
    Zeq::Ng::Synchronization::CFrameworkLock lock;
    pWrapper = new _Private::CDnsWrapper(sName, uiType, pListener, pUser);
    pWrapper->Start();
}

void ReleaseDnsWrapper(_Private::CDnsWrapper* pWrapper)
{
    if (pWrapper)
        pWrapper->Release();
}

namespace _Private {

CDnsWrapper::CDnsWrapper(const std::string& sName, uint32_t uiType, IDnsWrapper* pListener, void* pUser)
    : m_pListener(pListener)
    , m_uiType(uiType)
    , m_sName(sName)
    , m_pUser(pUser)
{
}

void CDnsWrapper::Start()
{
    const bool bText = m_uiType == Zeq::Ng::Dns::kQueryText;
    // Text records need TCP, so the UDP attempts are skipped.
    m_uiState = bText ? 2 : 0;
    GetDnsService().StartQuery(bText, m_uiType, m_sName, this, m_pUser, m_uiRequest);
}

// The state tells who issued m_uiRequest: the web session in state 4, the DNS service before that.
// The object is gone on return.
void CDnsWrapper::Release()
{
    if (m_uiState == 4) {
        if (Zeq::Ng::IWebRequestSession* pSession = Zeq::Ng::GetWebRequestSession())
            pSession->ReleaseRequest(m_uiRequest);
    } else {
        GetDnsService().CancelQuery(m_uiRequest);
    }
    m_uiRequest = 0;
    delete this;
}

// The listener must not release the wrapper from inside its report, as it is deleted right after.
void CDnsWrapper::OnDnsResult(uint32_t /*uiQuery*/, void* /*pUser*/, const std::vector<std::string>& results)
{
    m_pListener->OnResolved(this, m_pUser, results);
    delete this;
}

// The state moves on before the next query starts, and m_uiRequest is overwritten so that Release
// cancels the current attempt. A mail exchanger lookup goes 0, 1, 2, 3 and fails; a text lookup
// starts at 2. The listener sees the last error, not the earlier ones.
void CDnsWrapper::OnDnsError(
    uint32_t /*uiQuery*/, void* /*pUser*/, const std::string& sErrorText, int /*iCode*/)
{
    switch (m_uiState) {
    case 0:
        m_uiState = 1;
        GetDnsService().StartQueryAtServer(
            false, m_uiType, m_sName, GetPublicDnsServer(), this, m_pUser, m_uiRequest);
        return;
    case 1:
        m_uiState = 2;
        GetDnsService().StartQuery(true, m_uiType, m_sName, this, m_pUser, m_uiRequest);
        return;
    case 2:
        m_uiState = 3;
        GetDnsService().StartQueryAtServer(
            true, m_uiType, m_sName, GetPublicDnsServer(), this, m_pUser, m_uiRequest);
        return;
    case 3:
        if (m_uiType == Zeq::Ng::Dns::kQueryAddress || m_uiType == Zeq::Ng::Dns::kQueryReverse) {
            StartWebRequest();
            return;
        }
        break;
    default:
        break;
    }
    Fail(sErrorText);
}

std::string CDnsWrapper::BuildWebUrl() const
{
    return Zeq::Ng::WebDns::BuildWebDnsUrl(
        Zeq::Ng::WebDns::GetWebDnsBase(Zeq::Ng::GetProductDomain()), m_sName);
}

void CDnsWrapper::StartWebRequest()
{
    // Set before the request starts, because OnRequestFailed ignores failures in any other state
    // and the report may come on another thread.
    m_uiState = 4;
    m_uiRequest = 0;
    Zeq::Ng::IWebRequestSession* pSession = Zeq::Ng::GetWebRequestSession();
    if (!pSession || !pSession->StartRequest(BuildWebUrl(), this, m_pUser, m_uiRequest)) {
        // Nothing will call back, so the listener hears it here.
        Fail("The web dns request could not be started");
    }
}

void CDnsWrapper::OnReplyLine(void* /*pUser*/, uint32_t /*uiRequest*/, const std::string& sLine)
{
    using Zeq::Ng::WebDns::EWebDnsLine;
    if (m_uiType != Zeq::Ng::Dns::kQueryAddress && m_uiType != Zeq::Ng::Dns::kQueryReverse) {
        if (Zeq::Ng::IWebRequestSession* pSession = Zeq::Ng::GetWebRequestSession())
            pSession->ReleaseRequest(m_uiRequest);
        m_uiRequest = 0;
        Fail("Unsupported web dns querytype");
        return;
    }
    const Zeq::Ng::WebDns::TWebDnsAnswer answer = Zeq::Ng::WebDns::ReadWebDnsAnswer(sLine);
    const EWebDnsLine eWanted
        = m_uiType == Zeq::Ng::Dns::kQueryAddress ? EWebDnsLine::Address : EWebDnsLine::Name;
    for (const Zeq::Ng::WebDns::TWebDnsEntry& entry : answer.entries)
        if (entry.eLine == eWanted)
            m_results.push_back(entry.sValue);
}

void CDnsWrapper::OnRequestComplete(void* /*pUser*/, uint32_t /*uiRequest*/)
{
    // A reply without a wanted line counts as a failure, with an empty error text.
    if (m_results.empty()) {
        Fail("");
        return;
    }
    m_pListener->OnResolved(this, m_pUser, m_results);
    delete this;
}

void CDnsWrapper::OnRequestFailed(void* /*pUser*/, uint32_t /*uiRequest*/, const std::string& sMessage)
{
    if (m_uiState == 4)
        Fail(sMessage);
}

// Deletes the object, so callers return at once and touch no member afterwards.
void CDnsWrapper::Fail(const std::string& sErrorText)
{
    m_pListener->OnFailed(this, m_pUser, sErrorText);
    delete this;
}

} // namespace _Private

} // namespace Dns
