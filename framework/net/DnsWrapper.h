#pragma once
// A one-shot lookup with a fixed chain of fallbacks: the framework's DNS
// client at the system's servers over UDP, at the public DNS server over
// UDP, at the system's servers over TCP, at the public server over TCP, and
// for address and reverse lookups last the service's web DNS. The caller
// hears once, then the wrapper frees itself.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/net/DnsClient.h"
#include "framework/net/WebDnsSession.h"

namespace Dns {

namespace _Private {
class CDnsWrapper;
}

// Implemented by the caller. DNS reports come with the framework lock held,
// web reports on the web request's thread with the session's lock held.
class IDnsWrapper
{
public:
    virtual void OnResolved(
        _Private::CDnsWrapper* pWrapper, void* pUser, const std::vector<std::string>& results)
        = 0;
    virtual void OnFailed(_Private::CDnsWrapper* pWrapper, void* pUser, const std::string& sErrorText) = 0;

protected:
    ~IDnsWrapper() = default;
};

// Creates the wrapper, stores it in pWrapper and starts the first attempt.
// The query type is the DNS client's (0 address, 1 mail exchanger, 2
// reverse, 3 text). Any thread; takes the framework lock.
void CreateDnsWrapper(const std::string& sName, uint32_t uiType, IDnsWrapper* pListener, void* pUser,
    _Private::CDnsWrapper*& pWrapper);
// Gives up without a report. Only where no report can be in progress.
void ReleaseDnsWrapper(_Private::CDnsWrapper* pWrapper);

// The public DNS server's dotted address; a setting.
void SetPublicDnsServer(const std::string& sAddress);
std::string GetPublicDnsServer();

namespace _Private {

class CDnsWrapper : public Zeq::Ng::Dns::IDns, public Zeq::IWebRequestText
{
public:
    CDnsWrapper(const std::string& sName, uint32_t uiType, IDnsWrapper* pListener, void* pUser);

    void Start();
    void Release();

private:
    // Frees itself after its report or release.
    virtual ~CDnsWrapper() = default;

    void OnDnsResult(uint32_t uiQuery, void* pUser, const std::vector<std::string>& results) override;
    void OnDnsError(uint32_t uiQuery, void* pUser, const std::string& sErrorText, int iCode) override;
    void OnRequestFailed(void* pUser, uint32_t uiRequest, const std::string& sMessage) override;
    void OnReplyLine(void* pUser, uint32_t uiRequest, const std::string& sLine) override;
    void OnRequestComplete(void* pUser, uint32_t uiRequest) override;

    void StartWebRequest();
    std::string BuildWebUrl() const;
    void Fail(const std::string& sErrorText);

    IDnsWrapper* m_pListener;
    uint32_t m_uiRequest = 0;
    uint32_t m_uiType;
    std::string m_sName;
    void* m_pUser;
    uint32_t m_uiState = 0;
    std::vector<std::string> m_results;
};

} // namespace _Private

} // namespace Dns
