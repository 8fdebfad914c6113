/*
 * Runs DNS queries as self-owning request objects. CDnsService takes the framework lock, picks the
 * servers and creates a CDnsRequest, which builds the query and hands it to a transport. The
 * transport calls back with an answer or an error; the request checks it, may repeat the query
 * over TCP, and otherwise deletes itself and then reports through IDns. CancelQuery finds a
 * request by its handle and deletes it without a report.
 */
#include "framework/net/DnsClient.h"

#include <arpa/inet.h>
#include <cstdio>
#include <resolv.h>
#include <strings.h>

#include "framework/core/FrameworkLock.h"
#include "framework/core/SystemReferences.h"
#include "util/SecureRandom.h"

namespace Zeq::Ng::Dns {

namespace {

bool EqualsNoCase(const std::string& sLeft, const std::string& sRight)
{
    // strcasecmp stops at a zero byte, so the sizes are compared first; names that differ only
    // after such a byte do not count as equal.
    return sLeft.size() == sRight.size() && strcasecmp(sLeft.c_str(), sRight.c_str()) == 0;
}

// Makes "example.com." and "example.com" the same name, so that a final dot in the caller's text
// does not fail the question check.
std::string WithoutFinalDots(std::string sName)
{
    while (!sName.empty() && sName.back() == '.')
        sName.pop_back();
    return sName;
}

// Ids come from the secure source, so an off-path sender cannot guess them.
uint16_t NextQueryId()
{
    uint16_t uiId = 0;
    if (!GetSecureRandomBytes(&uiId, sizeof uiId)) {
        static uint16_t s_uiFallback = 0;
        uiId = s_uiFallback++;
    }
    return uiId;
}

} // namespace

CDnsService& GetDnsService()
{
    static CDnsService s_service;
    return s_service;
}

CDnsService::CDnsService() = default;

CDnsService::~CDnsService() = default;

void CDnsService::SetSystemServers(std::optional<std::vector<std::string>> servers)
{
    Synchronization::CFrameworkLock lock;
    m_systemServers = std::move(servers);
}

void CDnsService::SetTransportSettings(const _Private::TDnsTransportSettings& settings)
{
    Synchronization::CFrameworkLock lock;
    m_settings = settings;
}

std::vector<std::string> CDnsService::ReadSystemDnsServers()
{
    // A list that is set but empty also counts: the system is not asked then. Passing std::nullopt
    // to SetSystemServers returns to the system's list.
    if (m_systemServers)
        return *m_systemServers;
    std::vector<std::string> servers;
    struct __res_state state
    {
    };
    if (res_ninit(&state) != 0)
        return servers;
    for (int i = 0; i < state.nscount; ++i) {
        // Entries of another family hold no usable IPv4 address; they are left out and the order
        // of the rest stays.
        if (state.nsaddr_list[i].sin_family != AF_INET)
            continue;
        char szAddress[INET_ADDRSTRLEN];
        if (inet_ntop(AF_INET, &state.nsaddr_list[i].sin_addr, szAddress, sizeof szAddress))
            servers.emplace_back(szAddress);
    }
    res_nclose(&state);
    return servers;
}

void CDnsService::StartQuery(
    bool bUseTcp, uint32_t uiType, const std::string& sName, IDns* pCallback, void* pUser, uint32_t& uiQuery)
{
    Synchronization::CFrameworkLock lock;
    Start(bUseTcp, uiType, sName, ReadSystemDnsServers(), pCallback, pUser, uiQuery);
}

void CDnsService::StartQueryAtServer(bool bUseTcp, uint32_t uiType, const std::string& sName,
    const std::string& sServer, IDns* pCallback, void* pUser, uint32_t& uiQuery)
{
    Synchronization::CFrameworkLock lock;
    Start(bUseTcp, uiType, sName, {sServer}, pCallback, pUser, uiQuery);
}

void CDnsService::Start(bool bUseTcp, uint32_t uiType, const std::string& sName,
    std::vector<std::string> servers, IDns* pCallback, void* pUser, uint32_t& uiQuery)
{
    // No one keeps this pointer: the request deletes itself when it reports, or CancelQuery
    // deletes it through its handle.
    auto* pRequest = new _Private::CDnsRequest(pCallback, pUser);
    uiQuery = pRequest->GetHandle();
    pRequest->Start(bUseTcp, uiType, sName, std::move(servers), m_settings);
}

void CDnsService::CancelQuery(uint32_t uiQuery)
{
    Synchronization::CFrameworkLock lock;
    // Every handle the lookup still finds here is one of ours: a reported
    // request has dropped its handle, and numbers are not reused soon.
    delete static_cast<_Private::CDnsRequest*>(FetchSystemReference(uiQuery));
}

namespace _Private {

CDnsRequest::CDnsRequest(IDns* pCallback, void* pUser)
    : m_uiHandle(CreateSystemReference(this))
    , m_pCallback(pCallback)
    , m_pUser(pUser)
{
}

CDnsRequest::~CDnsRequest()
{
    // The transport is shared and can outlive this object, so it must be closed here or it could
    // call back into a deleted request.
    if (m_pTransport)
        m_pTransport->Close();
    DestroySystemReference(m_uiHandle);
}

void CDnsRequest::Start(bool bUseTcp, uint32_t uiType, const std::string& sName,
    std::vector<std::string> servers, const TDnsTransportSettings& settings)
{
    if (uiType == kQueryText)
        bUseTcp = true;
    m_uiId = NextQueryId();
    // This is the name the answer's question must repeat. For a reverse query that is the
    // converted name and not the address text the caller gave.
    m_sName = WithoutFinalDots(uiType == kQueryReverse ? ReverseQueryName(sName) : sName);
    m_servers = std::move(servers);
    m_settings = settings;
    CDnsTransport::EKind eKind = bUseTcp ? CDnsTransport::EKind::Tcp : CDnsTransport::EKind::Udp;
    std::vector<uint8_t> query;
    // Only an address query for this name is answered locally; the query bytes stay empty, as no
    // server is asked.
    if (uiType == kQueryAddress && EqualsNoCase(sName, "localhost")) {
        eKind = CDnsTransport::EKind::Localhost;
    } else if (BuildQuery(m_uiId, uiType, sName, m_query)) {
        query.assign(m_query.data, m_query.data + m_query.uiLength);
    } else {
        // A name that cannot be written is asked of no server.
        m_servers.clear();
        eKind = CDnsTransport::EKind::Udp;
    }
    m_pTransport = CDnsTransport::Start(eKind, *this, m_servers, std::move(query), m_settings);
}

// Checks in a fixed order: truncation, server error code, question name, then results. The order
// decides which error text the caller gets, as a reply with an error code often has no results
// either.
void CDnsRequest::OnTransportAnswer(CDnsTransport& transport, const uint8_t* pData, size_t uiLength)
{
    const bool bTcp = transport.GetKind() == CDnsTransport::EKind::Tcp;
    if (transport.GetKind() == CDnsTransport::EKind::Localhost) {
        // The members are copied because they are gone after the delete. Reporting comes last, so
        // the callback can start or cancel queries without meeting this request again.
        IDns* pCallback = m_pCallback;
        void* pUser = m_pUser;
        const uint32_t uiHandle = m_uiHandle;
        delete this;
        pCallback->OnDnsResult(uiHandle, pUser, {"127.0.0.1"});
        return;
    }
    TDnsAnswer answer;
    const bool bDecoded = DecodeAnswer(pData, uiLength, answer);
    // Tested before bDecoded, since a cut-off answer may well fail to decode. The TCP attempt
    // sends the same bytes with the same id, and bTcp keeps it from being repeated.
    if (!bTcp && (answer.uiFlags & kFlagTruncated)) {
        // The whole answer only fits a TCP exchange.
        m_pTransport = CDnsTransport::Start(CDnsTransport::EKind::Tcp, *this, m_servers,
            std::vector<uint8_t>(m_query.data, m_query.data + m_query.uiLength), m_settings);
        if (!m_pTransport)
            ReportError("No response received");
        return;
    }
    // A code of 3, for example, is reported as "The dns server returned error code 3".
    if (const uint16_t uiRcode = answer.uiFlags & kRcodeMask) {
        char szText[64];
        snprintf(szText, sizeof szText, "The dns server returned error code %u", uiRcode);
        ReportError(szText);
        return;
    }
    if (!EqualsNoCase(answer.sQuestionName, m_sName)) {
        ReportError(
            bTcp ? "The queries do not match" : "Udp answer received that is not an answer to our question");
        return;
    }
    if (!bDecoded || answer.results.empty()) {
        ReportError("Result could not be decoded");
        return;
    }
    IDns* pCallback = m_pCallback;
    void* pUser = m_pUser;
    const uint32_t uiHandle = m_uiHandle;
    delete this;
    // The results live in the local answer and so survive the delete.
    pCallback->OnDnsResult(uiHandle, pUser, answer.results);
}

void CDnsRequest::OnTransportError(CDnsTransport& /*transport*/, const std::string& sErrorText)
{
    ReportError(sErrorText);
}

void CDnsRequest::ReportError(const std::string& sErrorText)
{
    IDns* pCallback = m_pCallback;
    void* pUser = m_pUser;
    const uint32_t uiHandle = m_uiHandle;
    // The text may belong to the transport, which can go away with the request, so it is copied
    // before the delete.
    const std::string sText = sErrorText;
    delete this;
    pCallback->OnDnsError(uiHandle, pUser, sText, -1);
}

} // namespace _Private

} // namespace Zeq::Ng::Dns
