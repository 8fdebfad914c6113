/*
 * Sends one DNS question through a libresolv state of its own and turns the wire answer into
 * records or a Windows-style status. Query builds and sends the question, ReadDnsAnswer tells a
 * usable answer from a failure code or an empty one, and ParseDnsAnswer beneath it decodes the
 * sections record by record. Calls share just the installed library pointer and the system
 * library's settings. Addresses stay in network byte order throughout, so the text helpers read
 * their bytes in memory order.
 */
#include "framework/net/DnsQueryLibrary.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <resolv.h>

#include "platform/WinError.h"

namespace Zeq::Ng::DnsApi {

namespace {

// Null stands for the system library. The pointer owns nothing; it is atomic because one thread
// may install a library while another looks it up.
std::atomic<IDnsQueryLibrary*> g_pLibrary {nullptr};

// Room for any answer over TCP.
constexpr size_t kAnswerBytes = 65535;

// Expects a failure code: ns_r_noerror would fall to the default and read as refused, so
// ReadDnsAnswer handles it first. Code 2 gives 9002; a code without its own case, such as 9, gives
// 9005.
uint32_t StatusFromRcode(uint32_t uiRcode)
{
    switch (uiRcode) {
    case ns_r_formerr:
        return DNS_ERROR_RCODE_FORMAT_ERROR;
    case ns_r_servfail:
        return DNS_ERROR_RCODE_SERVER_FAILURE;
    case ns_r_nxdomain:
        return DNS_ERROR_RCODE_NAME_ERROR;
    case ns_r_notimpl:
        return DNS_ERROR_RCODE_NOT_IMPLEMENTED;
    default:
        return DNS_ERROR_RCODE_REFUSED;
    }
}

// Closes the resolver state on every return path of Query. bOpen is set only after res_ninit
// succeeds, so a state that was never opened is not closed.
struct TResolverState
{
    struct __res_state state
    {
    };
    bool bOpen = false;
    ~TResolverState()
    {
        if (bOpen)
            res_nclose(&state);
    }
};

// A name in record data: its own bytes (up to a pointer) must lie inside the
// record, not run on into the next.
bool ReadRecordName(ns_msg& message, const uint8_t* pName, size_t uiLength, char* pszName, size_t uiSize)
{
    // The limits are those of the whole message because a compression pointer may lead to an
    // earlier name. The result counts the bytes used at pName, not the expanded length: 1 'x' 0
    // uses 3, too many for a record of 2.
    const int iUsed = ns_name_uncompress(ns_msg_base(message), ns_msg_end(message), pName, pszName, uiSize);
    return iUsed >= 0 && static_cast<size_t>(iUsed) <= uiLength;
}

bool ReadRecord(ns_msg& message, ns_sect eSection, int iIndex, TDnsRecord& record)
{
    ns_rr rr;
    if (ns_parserr(&message, eSection, iIndex, &rr) != 0)
        return false;
    record.eSection = eSection == ns_s_qd ? EDnsSection::Question
        : eSection == ns_s_an             ? EDnsSection::Answer
        : eSection == ns_s_ns             ? EDnsSection::Authority
                                          : EDnsSection::Additional;
    record.uiType = ns_rr_type(rr);
    record.sOwner = ns_rr_name(rr);
    // A question carries no TTL or data, so only its type and owner are filled.
    if (eSection == ns_s_qd)
        return true;
    const uint8_t* pData = ns_rr_rdata(rr);
    const size_t uiLength = ns_rr_rdlen(rr);
    char szName[NS_MAXDNAME];
    switch (record.uiType) {
    case DNS_TYPE_A:
        if (uiLength != 4)
            return false;
        memcpy(&record.uiAddress, pData, 4);
        return true;
    case DNS_TYPE_CNAME:
    case DNS_TYPE_PTR:
        if (!ReadRecordName(message, pData, uiLength, szName, sizeof szName))
            return false;
        record.sTarget = szName;
        return true;
    case DNS_TYPE_MX:
        // Two preference bytes and at least one byte of name; this also keeps uiLength - 2 below
        // from wrapping.
        if (uiLength < 3)
            return false;
        record.uiPreference = static_cast<uint16_t>(pData[0] << 8 | pData[1]);
        if (!ReadRecordName(message, pData + 2, uiLength - 2, szName, sizeof szName))
            return false;
        record.sTarget = szName;
        return true;
    case DNS_TYPE_TXT:
        // Each string is a length byte and that many bytes. With 3 "one" 3 "two" the data length
        // is 8: the first string ends at 4, the second at 8, and the loop stops. A string reaching
        // past the record rejects the message.
        for (size_t uiAt = 0; uiAt < uiLength;) {
            const size_t uiText = pData[uiAt];
            if (uiAt + 1 + uiText > uiLength)
                return false;
            record.texts.emplace_back(reinterpret_cast<const char*>(pData + uiAt + 1), uiText);
            uiAt += 1 + uiText;
        }
        return true;
    // Other types keep their type and owner without data, so an unfamiliar record does not spoil
    // the answer.
    default:
        return true;
    }
}

} // namespace

bool ParseDnsAnswer(const uint8_t* pAnswer, size_t uiLength, CDnsRecordList& records, uint32_t& uiRcode)
{
    records.clear();
    uiRcode = 0;
    ns_msg message;
    // The length is checked before the cast to int. A message too short for its header or its
    // promised records fails here, with uiRcode still 0.
    if (uiLength > kAnswerBytes || ns_initparse(pAnswer, static_cast<int>(uiLength), &message) != 0)
        return false;
    uiRcode = ns_msg_getflag(message, ns_f_rcode);
    for (const ns_sect eSection : {ns_s_qd, ns_s_an, ns_s_ns, ns_s_ar}) {
        for (int i = 0; i < ns_msg_count(message, eSection); ++i) {
            TDnsRecord record;
            // One bad record rejects the whole message, so a caller never sees part of an answer.
            if (!ReadRecord(message, eSection, i, record)) {
                records.clear();
                return false;
            }
            records.push_back(std::move(record));
        }
    }
    return true;
}

uint32_t ReadDnsAnswer(const uint8_t* pAnswer, size_t uiLength, CDnsRecordList& records)
{
    uint32_t uiRcode = 0;
    if (!ParseDnsAnswer(pAnswer, uiLength, records, uiRcode))
        return DNS_ERROR_BAD_PACKET;
    // The response code comes before the search for answers: a failure may still carry question or
    // authority records, which are dropped.
    if (uiRcode != ns_r_noerror) {
        records.clear();
        return StatusFromRcode(uiRcode);
    }
    // The question is in the list too, so a list that is not empty proves nothing; one record of
    // the answer section, whatever its type, makes success.
    for (const TDnsRecord& record : records)
        if (record.eSection == EDnsSection::Answer)
            return 0;
    records.clear();
    return DNS_INFO_NO_RECORDS;
}

uint32_t CSystemDnsQueryLibrary::Query(const std::string& sName, uint16_t uiType, uint32_t uiOptions,
    const std::vector<uint32_t>* pServers, CDnsRecordList& records)
{
    records.clear();
    TResolverState resolver;
    if (res_ninit(&resolver.state) != 0)
        return Platform::WSASYSNOTREADY;
    resolver.bOpen = true;
    // A given list replaces m_servers even when it is empty; the configured servers are then used.
    const std::vector<uint32_t>& servers = pServers ? *pServers : m_servers;
    // With no servers named and port 53, the list loaded by res_ninit stays untouched.
    if (!servers.empty() || m_uiPort != 53) {
        std::vector<uint32_t> configured;
        // Copied out first, since the loop below overwrites nsaddr_list. Only IPv4 entries are
        // taken over.
        for (int i = 0; i < resolver.state.nscount; ++i)
            if (resolver.state.nsaddr_list[i].sin_family == AF_INET)
                configured.push_back(resolver.state.nsaddr_list[i].sin_addr.s_addr);
        const std::vector<uint32_t>& use = servers.empty() ? configured : servers;
        resolver.state.nscount = 0;
        for (const uint32_t uiServer : use) {
            // nsaddr_list has MAXNS places; further servers are ignored.
            if (resolver.state.nscount == MAXNS)
                break;
            sockaddr_in& address = resolver.state.nsaddr_list[resolver.state.nscount++];
            address = {};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_uiPort);
            address.sin_addr.s_addr = uiServer;
        }
    }
    if (resolver.state.nscount == 0)
        return Platform::WSASYSNOTREADY;
    resolver.state.retrans = m_iTimeoutSeconds;
    resolver.state.retry = m_iAttempts;
    if (uiOptions & DNS_QUERY_USE_TCP_ONLY)
        resolver.state.options |= RES_USEVC;
    // Without a print code libresolv hides a server's failure answer (server
    // failure, refused) behind a time-out; with one it hands it back.
    resolver.state.pfcode = RES_PRF_REPLY;

    uint8_t query[NS_PACKETSZ];
    // The name is asked as it stands, with no search domain added. A name that cannot be encoded,
    // such as one with a label over 63 bytes, gives a negative result.
    const int iQuery = res_nmkquery(&resolver.state, ns_o_query, sName.c_str(), ns_c_in, uiType, nullptr, 0,
        nullptr, query, sizeof query);
    if (iQuery < 0)
        return Platform::ERROR_INVALID_NAME;
    auto answer = std::make_unique<uint8_t[]>(kAnswerBytes);
    // Cleared so that an ECONNREFUSED left by an earlier call is not taken for this query's.
    errno = 0;
    const int iAnswer = res_nsend(&resolver.state, query, iQuery, answer.get(), kAnswerBytes);
    if (iAnswer < 0) {
        if (errno == ECONNREFUSED)
            return Platform::WSAECONNREFUSED;
        return Platform::ERROR_TIMEOUT;
    }
    return ReadDnsAnswer(answer.get(), static_cast<size_t>(iAnswer), records);
}

// Unlike Query, this follows the system's name lookup settings, so the hosts file can answer. The
// AF_INET hint is what makes the cast to sockaddr_in valid. On failure uiAddress is left as it
// was.
bool CSystemDnsQueryLibrary::LookupAddress(const std::string& sName, uint32_t& uiAddress)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pResult = nullptr;
    if (getaddrinfo(sName.c_str(), nullptr, &hints, &pResult) != 0 || !pResult)
        return false;
    uiAddress = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(pResult);
    return true;
}

CSystemDnsQueryLibrary& GetSystemDnsQueryLibrary()
{
    static CSystemDnsQueryLibrary s_library;
    return s_library;
}

IDnsQueryLibrary& GetDnsQueryLibrary()
{
    // Loaded once, so the pointer tested is the pointer used even if another thread installs a
    // library in between.
    IDnsQueryLibrary* pLibrary = g_pLibrary.load();
    return pLibrary ? *pLibrary : GetSystemDnsQueryLibrary();
}

// A caller that already fetched the previous library goes on using it.
void SetDnsQueryLibrary(IDnsQueryLibrary* pLibrary)
{
    g_pLibrary.store(pLibrary);
}

std::string FormatDnsStatus(uint32_t uiStatus)
{
    switch (uiStatus) {
    case DNS_ERROR_RCODE_FORMAT_ERROR:
        return "DNS server unable to interpret format.";
    case DNS_ERROR_RCODE_SERVER_FAILURE:
        return "DNS server failure.";
    case DNS_ERROR_RCODE_NAME_ERROR:
        return "DNS name does not exist.";
    case DNS_ERROR_RCODE_NOT_IMPLEMENTED:
        return "DNS request not supported by name server.";
    case DNS_ERROR_RCODE_REFUSED:
        return "DNS operation refused.";
    case DNS_INFO_NO_RECORDS:
        return "No records found for given DNS query.";
    case DNS_ERROR_BAD_PACKET:
        return "Bad DNS packet.";
    default:
        break;
    }
    if (Platform::GetWinErrorName(uiStatus))
        return Platform::GetWinErrorText(uiStatus);
    return std::to_string(uiStatus);
}

bool ParseDottedIPv4(const std::string& sText, uint32_t& uiAddress)
{
    // Parsed into a local, so uiAddress changes only on success.
    in_addr address {};
    if (inet_pton(AF_INET, sText.c_str(), &address) != 1)
        return false;
    uiAddress = address.s_addr;
    return true;
}

std::string ReverseLookupName(uint32_t uiAddress)
{
    const auto* pBytes = reinterpret_cast<const uint8_t*>(&uiAddress);
    // The longest name is 15 characters of address and 13 of suffix, 29 bytes with the terminator.
    char szName[40];
    snprintf(szName, sizeof szName, "%u.%u.%u.%u.in-addr.arpa", pBytes[3], pBytes[2], pBytes[1], pBytes[0]);
    return szName;
}

std::string FormatIPv4(uint32_t uiAddress)
{
    const auto* pBytes = reinterpret_cast<const uint8_t*>(&uiAddress);
    char szText[16];
    snprintf(szText, sizeof szText, "%u.%u.%u.%u", pBytes[0], pBytes[1], pBytes[2], pBytes[3]);
    return szText;
}

} // namespace Zeq::Ng::DnsApi
