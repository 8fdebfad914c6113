#pragma once
// The system's DNS library in place of DnsQuery_A: asks the configured name
// servers, or given ones, for the records of one name over the wire (never
// the hosts file or a cache) and hands back the records of every section.
// The process-wide library is libresolv; tests install a fake with
// SetDnsQueryLibrary. Any thread may call.
#include <cstdint>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace Zeq::Ng::DnsApi {

// Record types.
inline constexpr uint16_t DNS_TYPE_A = 1;
inline constexpr uint16_t DNS_TYPE_CNAME = 5;
inline constexpr uint16_t DNS_TYPE_PTR = 12;
inline constexpr uint16_t DNS_TYPE_MX = 15;
inline constexpr uint16_t DNS_TYPE_TXT = 16;

// Options; libresolv always asks on the wire, so only TCP-only changes
// what it does.
inline constexpr uint32_t DNS_QUERY_STANDARD = 0x0;
inline constexpr uint32_t DNS_QUERY_USE_TCP_ONLY = 0x2;
inline constexpr uint32_t DNS_QUERY_BYPASS_CACHE = 0x8;
inline constexpr uint32_t DNS_QUERY_NO_LOCAL_NAME = 0x20;
inline constexpr uint32_t DNS_QUERY_NO_HOSTS_FILE = 0x40;
inline constexpr uint32_t DNS_QUERY_WIRE_ONLY = 0x100;
inline constexpr uint32_t DNS_QUERY_RETURN_MESSAGE = 0x200;

// Statuses besides 0 (success), ERROR_TIMEOUT and the Winsock codes.
inline constexpr uint32_t DNS_ERROR_RCODE_FORMAT_ERROR = 9001;
inline constexpr uint32_t DNS_ERROR_RCODE_SERVER_FAILURE = 9002;
inline constexpr uint32_t DNS_ERROR_RCODE_NAME_ERROR = 9003;
inline constexpr uint32_t DNS_ERROR_RCODE_NOT_IMPLEMENTED = 9004;
inline constexpr uint32_t DNS_ERROR_RCODE_REFUSED = 9005;
inline constexpr uint32_t DNS_INFO_NO_RECORDS = 9501;
inline constexpr uint32_t DNS_ERROR_BAD_PACKET = 9502;

enum class EDnsSection { Question, Answer, Authority, Additional };

struct TDnsRecord
{
    EDnsSection eSection = EDnsSection::Answer;
    uint16_t uiType = 0;
    std::string sOwner;
    // A: the address in network order.
    uint32_t uiAddress = 0;
    // CNAME, PTR and MX: the target host name without the final dot.
    std::string sTarget;
    uint16_t uiPreference = 0;
    // TXT: the character-strings in order.
    std::vector<std::string> texts;
};
using CDnsRecordList = std::vector<TDnsRecord>;

class IDnsQueryLibrary
{
public:
    virtual ~IDnsQueryLibrary() = default;
    // Records of the name's type; pServers (IPv4 addresses in network order)
    // replaces the system's servers. 0, or a DNS_*, ERROR_TIMEOUT or
    // Winsock status.
    virtual uint32_t Query(const std::string& sName, uint16_t uiType, uint32_t uiOptions,
        const std::vector<uint32_t>* pServers, CDnsRecordList& records)
        = 0;
    // The system's address lookup (getaddrinfo): the first IPv4 address of
    // the name, in network order.
    virtual bool LookupAddress(const std::string& sName, uint32_t& uiAddress) = 0;
};

// libresolv. The servers, their port and the time-out are settings, so a
// test can point it at a loopback server; they are set before queries run.
class CSystemDnsQueryLibrary : public IDnsQueryLibrary
{
public:
    uint32_t Query(const std::string& sName, uint16_t uiType, uint32_t uiOptions,
        const std::vector<uint32_t>* pServers, CDnsRecordList& records) override;
    bool LookupAddress(const std::string& sName, uint32_t& uiAddress) override;

    // Empty: the servers of the system's resolver configuration.
    void SetServers(std::vector<uint32_t> servers) { m_servers = std::move(servers); }
    void SetPort(uint16_t uiPort) { m_uiPort = uiPort; }
    // Seconds per try, and tries per server.
    void SetTimeout(int iSeconds, int iAttempts)
    {
        m_iTimeoutSeconds = iSeconds;
        m_iAttempts = iAttempts;
    }

private:
    std::vector<uint32_t> m_servers;
    uint16_t m_uiPort = 53;
    int m_iTimeoutSeconds = 2;
    int m_iAttempts = 2;
};

// The library in use: the system's unless a test installed another.
IDnsQueryLibrary& GetDnsQueryLibrary();
CSystemDnsQueryLibrary& GetSystemDnsQueryLibrary();
// nullptr restores the system's; the library must outlive its installation.
void SetDnsQueryLibrary(IDnsQueryLibrary* pLibrary);

// Decodes a whole DNS answer into records of every section; false for a
// malformed message.
bool ParseDnsAnswer(const uint8_t* pAnswer, size_t uiLength, CDnsRecordList& records, uint32_t& uiRcode);
// A server's answer as Query hands it back: 0 with its records when it
// answers, else the status (a bad packet, the response code, no records).
uint32_t ReadDnsAnswer(const uint8_t* pAnswer, size_t uiLength, CDnsRecordList& records);

// A text for a status: the DNS and Windows texts, or the number.
std::string FormatDnsStatus(uint32_t uiStatus);

// True with the address in network order when the text is exactly four
// decimal numbers 0-255 joined by dots.
bool ParseDottedIPv4(const std::string& sText, uint32_t& uiAddress);
// "%u.%u.%u.%u.in-addr.arpa" of the address's bytes in reverse order.
std::string ReverseLookupName(uint32_t uiAddress);
// "%u.%u.%u.%u" of an address in network order.
std::string FormatIPv4(uint32_t uiAddress);

} // namespace Zeq::Ng::DnsApi
