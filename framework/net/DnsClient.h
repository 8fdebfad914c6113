#pragma once
// The framework's own DNS client: writes the query itself, sends it over UDP
// or TCP to the system's DNS servers or to one given server, and reads the
// answer itself. Every query ends in exactly one report through IDns, made
// with the framework lock held, unless it is cancelled first.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/net/DnsClientMessage.h"
#include "framework/net/DnsClientTransport.h"

namespace Zeq::Ng::Dns {

using _Private::kQueryAddress;
using _Private::kQueryMailExchanger;
using _Private::kQueryReverse;
using _Private::kQueryText;

// Implemented by the caller; called with the framework lock held.
class IDns
{
public:
    virtual void OnDnsResult(uint32_t uiQuery, void* pUser, const std::vector<std::string>& results) = 0;
    // The code is always -1.
    virtual void OnDnsError(uint32_t uiQuery, void* pUser, const std::string& sErrorText, int iCode) = 0;

protected:
    ~IDns() = default;
};

namespace _Private {
class CDnsRequest;
}

class CDnsService
{
public:
    CDnsService();
    ~CDnsService();
    CDnsService(const CDnsService&) = delete;
    CDnsService& operator=(const CDnsService&) = delete;

    // Start a query of the system's servers (or of one given server): the
    // handle is written before any report. Text queries always go over TCP.
    // Over UDP the server must be a dotted IPv4 address; over TCP it may be
    // a host name. Any thread; takes the framework lock.
    void StartQuery(bool bUseTcp, uint32_t uiType, const std::string& sName, IDns* pCallback, void* pUser,
        uint32_t& uiQuery);
    void StartQueryAtServer(bool bUseTcp, uint32_t uiType, const std::string& sName,
        const std::string& sServer, IDns* pCallback, void* pUser, uint32_t& uiQuery);
    // Ends a query without a report; nothing happens once it has reported.
    // Any thread; takes the framework lock, so never overlaps a report.
    void CancelQuery(uint32_t uiQuery);

    // Settings, for tests pointing the client at loopback servers: the
    // servers used in place of the system's, their port and the intervals.
    void SetSystemServers(std::optional<std::vector<std::string>> servers);
    void SetTransportSettings(const _Private::TDnsTransportSettings& settings);

    // The system's DNS servers (IPv4, in configured order).
    std::vector<std::string> ReadSystemDnsServers();

private:
    void Start(bool bUseTcp, uint32_t uiType, const std::string& sName, std::vector<std::string> servers,
        IDns* pCallback, void* pUser, uint32_t& uiQuery);
    std::optional<std::vector<std::string>> m_systemServers;
    _Private::TDnsTransportSettings m_settings;
};

// The process-wide service.
CDnsService& GetDnsService();

namespace _Private {

// One query: owns its transport and reports once.
class CDnsRequest : public IDnsTransport
{
public:
    // Registers the request as a system reference.
    CDnsRequest(IDns* pCallback, void* pUser);
    // Ends the transport without a report and drops the reference.
    virtual ~CDnsRequest();

    uint32_t GetHandle() const { return m_uiHandle; }
    // A name that cannot be written is asked of no server and so ends in a
    // failure report.
    void Start(bool bUseTcp, uint32_t uiType, const std::string& sName, std::vector<std::string> servers,
        const TDnsTransportSettings& settings);

    void OnTransportAnswer(CDnsTransport& transport, const uint8_t* pData, size_t uiLength) override;
    void OnTransportError(CDnsTransport& transport, const std::string& sErrorText) override;

private:
    void ReportError(const std::string& sErrorText);

    uint32_t m_uiHandle;
    IDns* m_pCallback;
    void* m_pUser;
    uint16_t m_uiId = 0;
    std::string m_sName;
    std::vector<std::string> m_servers;
    TDnsTransportSettings m_settings;
    TDnsMessage m_query;
    std::shared_ptr<CDnsTransport> m_pTransport;
};

} // namespace _Private

} // namespace Zeq::Ng::Dns
