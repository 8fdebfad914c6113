/*
 * Lets a test thread and a resolver's worker step each other: one mutex guards the answers, the
 * logs and the hold flag, and one condition variable signals both a newly logged query and a
 * release. Query logs first, then waits out a hold, then looks up the answer, so an answer set
 * during a hold still counts. Code that fetches the library through GetDnsQueryLibrary gets this
 * object from its construction on, so build it before starting the resolver under test.
 */
#pragma once
// Tests only: a system DNS library whose answers are set per name, that
// keeps every query it is asked and can hold a query until released.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/net/DnsQueryLibrary.h"

namespace Zeq::Ng::Testing {

class CDnsQueryTestLibrary : public DnsApi::IDnsQueryLibrary
{
public:
    // The records are handed out even with a non-zero status, so a test can combine the two.
    struct TAnswer
    {
        uint32_t uiStatus = 0;
        DnsApi::CDnsRecordList records;
    };
    struct TAsked
    {
        std::string sName;
        uint16_t uiType;
        uint32_t uiOptions;
        // Empty both for a query without a server list and for one with an empty list.
        std::vector<uint32_t> servers;
    };

    // Installs itself until its end, then puts the one before back.
    CDnsQueryTestLibrary()
        : m_pPrevious(&DnsApi::GetDnsQueryLibrary())
    {
        DnsApi::SetDnsQueryLibrary(this);
    }
    ~CDnsQueryTestLibrary() override
    {
        // Nested instances must end in reverse order, as each puts back the one it found.
        DnsApi::SetDnsQueryLibrary(
            m_pPrevious == &DnsApi::GetSystemDnsQueryLibrary() ? nullptr : m_pPrevious);
    }

    // Answers for a name; without one a query gets DNS_ERROR_RCODE_NAME_ERROR.
    // With a server the answer is only for queries at that server.
    void SetAnswer(const std::string& sName, TAnswer answer, uint32_t uiServer = 0)
    {
        std::lock_guard lock(m_mutex);
        // Server 0 stands for any server; setting the same pair again replaces the earlier answer.
        m_answers[{sName, uiServer}] = std::move(answer);
    }
    void SetAddress(const std::string& sName, uint32_t uiAddress)
    {
        std::lock_guard lock(m_mutex);
        m_addresses[sName] = uiAddress;
    }
    // Queries wait until Release while held.
    void Hold()
    {
        std::lock_guard lock(m_mutex);
        m_bHeld = true;
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_bHeld = false;
        // Wakes all waiters because WaitForQueries waits on the same variable with another
        // condition.
        m_changed.notify_all();
    }
    // Waits until uiCount queries were asked.
    void WaitForQueries(size_t uiCount)
    {
        std::unique_lock lock(m_mutex);
        // Counts from construction, not from this call, and includes a query that is being held.
        m_changed.wait(lock, [&] { return m_asked.size() >= uiCount; });
    }
    std::vector<TAsked> GetAsked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    std::vector<std::string> GetLookedUp()
    {
        std::lock_guard lock(m_mutex);
        return m_lookedUp;
    }

    uint32_t Query(const std::string& sName, uint16_t uiType, uint32_t uiOptions,
        const std::vector<uint32_t>* pServers, DnsApi::CDnsRecordList& records) override
    {
        std::unique_lock lock(m_mutex);
        m_asked.push_back({sName, uiType, uiOptions, pServers ? *pServers : std::vector<uint32_t> {}});
        m_changed.notify_all();
        // The wait gives up the mutex, so Release and SetAnswer can get in meanwhile.
        m_changed.wait(lock, [&] { return !m_bHeld; });
        records.clear();
        // Only the first server of a list selects the answer; when none is set for that server,
        // the one stored under 0 is used.
        auto it = m_answers.find({sName, pServers && !pServers->empty() ? (*pServers)[0] : 0});
        if (it == m_answers.end())
            it = m_answers.find({sName, 0});
        if (it == m_answers.end())
            return DnsApi::DNS_ERROR_RCODE_NAME_ERROR;
        records = it->second.records;
        return it->second.uiStatus;
    }
    bool LookupAddress(const std::string& sName, uint32_t& uiAddress) override
    {
        std::lock_guard lock(m_mutex);
        // Lookups have their own log and are not stopped by Hold.
        m_lookedUp.push_back(sName);
        const auto it = m_addresses.find(sName);
        if (it == m_addresses.end())
            return false;
        uiAddress = it->second;
        return true;
    }

    // The section is a parameter so that a test can place an address outside the answer, where a
    // resolver should ignore it.
    static DnsApi::TDnsRecord A(
        const char* pszAddress, DnsApi::EDnsSection eSection = DnsApi::EDnsSection::Answer)
    {
        DnsApi::TDnsRecord record;
        record.eSection = eSection;
        record.uiType = DnsApi::DNS_TYPE_A;
        DnsApi::ParseDottedIPv4(pszAddress, record.uiAddress);
        return record;
    }
    static DnsApi::TDnsRecord Named(uint16_t uiType, const std::string& sTarget)
    {
        DnsApi::TDnsRecord record;
        record.uiType = uiType;
        record.sTarget = sTarget;
        return record;
    }
    static DnsApi::TDnsRecord Txt(std::vector<std::string> texts)
    {
        DnsApi::TDnsRecord record;
        record.uiType = DnsApi::DNS_TYPE_TXT;
        record.texts = std::move(texts);
        return record;
    }

private:
    DnsApi::IDnsQueryLibrary* m_pPrevious;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::pair<std::string, uint32_t>, TAnswer> m_answers;
    std::map<std::string, uint32_t> m_addresses;
    std::vector<TAsked> m_asked;
    std::vector<std::string> m_lookedUp;
    bool m_bHeld = false;
};

} // namespace Zeq::Ng::Testing
