/*
 * Answers DNS questions one at a time on a worker thread and calls the listener under a lock
 * supplied by the user of the class. The public query methods differ only in the entry they hand
 * to Enqueue, which starts the worker when none runs. The worker takes entries from the front,
 * resolves them without the lock through the system's DNS or a web service, then takes the lock
 * again to report. Queue, current listener, running flag and stop flag are shared under that lock.
 * Start must come before any query, and Stop lets the worker finish what is queued.
 */
#include "framework/net/DnsQuery.h"

#include "framework/core/FormatText.h"
#include "framework/net/DnsQueryLibrary.h"
#include "framework/net/WebDns.h"
#include "platform/WinError.h"

namespace Zeq::Ng::DnsOld {

using namespace DnsApi;

CDnsQuery& CDnsQuery::GetInstance()
{
    // Created on the first call; the language makes that safe even when several threads call at
    // once.
    static CDnsQuery s_instance;
    return s_instance;
}

CDnsQuery::~CDnsQuery()
{
    Stop();
}

// Only stores the lock and opens the queue; the worker comes with the first query. A second Start
// without a Stop between changes nothing, not even the lock. With a null lock it succeeds, but
// each query is then refused.
bool CDnsQuery::Start(Platform::CRecursiveMutex* pLock)
{
    if (m_bStarted)
        return true;
    m_pLock = pLock;
    if (pLock) {
        Platform::CRecursiveMutexGuard guard(*pLock);
        m_bStopRequested = false;
    }
    m_bStarted = true;
    return true;
}

// The caller must not hold the lock: the worker needs it to take its entries and to end, and the
// join would wait forever.
void CDnsQuery::Stop()
{
    if (m_bStarted && m_pLock) {
        Platform::CRecursiveMutexGuard guard(*m_pLock);
        m_bStopRequested = true;
    }
    // Wakes an idle worker so that it sees the stop request now and not only after its idle time.
    m_wake.Set();
    // The worker runs what is queued before it ends. From here on no query
    // starts a worker, so the thread object is the caller's alone.
    if (m_worker.IsJoinable())
        m_worker.Join();
    m_bStarted = false;
}

bool CDnsQuery::Query(const std::string& sName, uint32_t uiType, IDnsQuery* pListener, uint32_t uiUser)
{
    return Enqueue({sName, "", uiType, kMethodSystem, pListener, uiUser, 0});
}

bool CDnsQuery::QueryWithOptions(
    const std::string& sName, uint32_t uiType, uint32_t uiExtraOptions, IDnsQuery* pListener, uint32_t uiUser)
{
    return Enqueue({sName, "", uiType, kMethodSystem, pListener, uiUser, uiExtraOptions});
}

bool CDnsQuery::QueryAtServer(const std::string& sName, const std::string& sServer, uint32_t uiType,
    IDnsQuery* pListener, uint32_t uiUser)
{
    return Enqueue({sName, sServer, uiType, kMethodSystem, pListener, uiUser, 0});
}

bool CDnsQuery::QueryWeb(const std::string& sName, const std::string& sWebUrl, uint32_t uiType,
    IDnsQuery* pListener, uint32_t uiUser)
{
    // The web address travels in the server field; the method tells RunQuery how to read it.
    return Enqueue({sName, sWebUrl, uiType, kMethodWeb, pListener, uiUser, 0});
}

bool CDnsQuery::Enqueue(const TDnsQuery& query)
{
    if (!m_pLock)
        return false;
    Platform::CRecursiveMutexGuard guard(*m_pLock);
    if (m_bStopRequested) {
        m_uiErrorCode = Platform::GetLastError();
        m_sErrorText = "The class is not inited";
        return false;
    }
    // The worker clears this flag under the lock, in the same step in which it finds the queue
    // empty. So either it is still running and will see the new entry, or a new one is started
    // here.
    if (!m_bWorkerRunning) {
        // A worker that ended idle no longer needs the lock: joining it here
        // is immediate.
        if (m_worker.IsJoinable())
            m_worker.Join();
        std::string sError;
        if (!m_worker.Start("DnsQuery", [this] { WorkerThread(); }, sError)) {
            m_uiErrorCode = Platform::GetLastError();
            m_sErrorText = "Unable to start the workerthread";
            return false;
        }
        m_bWorkerRunning = true;
    }
    m_queue.push_back(query);
    // Set after the entry is in the queue, so a woken worker finds it.
    m_wake.Set();
    return true;
}

void CDnsQuery::Cancel(IDnsQuery* pListener)
{
    if (!m_pLock)
        return;
    Platform::CRecursiveMutexGuard guard(*m_pLock);
    // A query already under way runs to its end, but its outcome is dropped. As reports are made
    // under this lock, none reaches the listener from the worker once Cancel has returned.
    if (m_pCurrentListener == pListener)
        m_pCurrentListener = nullptr;
    std::erase_if(m_queue, [pListener](const TDnsQuery& query) { return query.pListener == pListener; });
}

void CDnsQuery::WorkerThread()
{
    for (;;) {
        // False means that the idle time passed without a wake-up.
        const bool bWoken = m_wake.Wait(m_uiIdleEndMs);
        for (;;) {
            TDnsQuery query;
            {
                Platform::CRecursiveMutexGuard guard(*m_pLock);
                if (m_queue.empty()) {
                    // Tested only with an empty queue, so entries are finished before a stop, and
                    // one that was queued just as the wait ran out is still served.
                    if (m_bStopRequested || !bWoken) {
                        m_bWorkerRunning = false;
                        return;
                    }
                    break;
                }
                query = std::move(m_queue.front());
                m_queue.pop_front();
                // Kept in a member and not just in the local entry, so that Cancel can reach it
                // while the query runs.
                m_pCurrentListener = query.pListener;
            }
            CStringList addresses;
            CStringList names;
            CStringList texts;
            std::string sErrorText;
            uint32_t uiErrorCode = 0;
            // Runs without the lock, as it may take long; others can queue and cancel meanwhile.
            const bool bFound = RunQuery(query, &addresses, &names, &texts, sErrorText, uiErrorCode);

            Platform::CRecursiveMutexGuard guard(*m_pLock);
            if (!bFound) {
                // The members keep the last failure; a later success does not clear them.
                m_sErrorText = std::move(sErrorText);
                m_uiErrorCode = uiErrorCode;
            }
            if (IDnsQuery* pListener = m_pCurrentListener) {
                // Cleared first, so that the callback finds no query under way if it calls Cancel.
                m_pCurrentListener = nullptr;
                if (bFound)
                    pListener->OnDnsQueryResult(query.uiUser, addresses, names, texts);
                else
                    pListener->OnDnsQueryFailed(query.uiUser, m_sErrorText, m_uiErrorCode);
            }
        }
    }
}

// Any of the lists may be null when the caller does not want that kind. The result says whether a
// usable record was found, even one whose list is null.
bool CDnsQuery::RunQuery(const TDnsQuery& query, CStringList* pAddresses, CStringList* pNames,
    CStringList* pTexts, std::string& sErrorText, uint32_t& uiErrorCode)
{
    for (CStringList* pList : {pAddresses, pNames, pTexts})
        if (pList)
            pList->clear();
    if (query.uiMethod == kMethodWeb)
        return RunWebQuery(query, pAddresses, pNames, pTexts, sErrorText, uiErrorCode);
    if (query.uiMethod != kMethodSystem && query.uiMethod != kMethodSystemTcp)
        return false;
    const char* pszName = query.sName.c_str();

    uint32_t uiOptions = DNS_QUERY_RETURN_MESSAGE | query.uiExtraOptions;
    if (query.uiMethod == kMethodSystemTcp)
        uiOptions |= DNS_QUERY_USE_TCP_ONLY;

    std::vector<uint32_t> servers;
    if (!query.sServer.empty()) {
        uint32_t uiServer = 0;
        if (ParseDottedIPv4(query.sServer, uiServer)) {
            servers.push_back(uiServer);
        } else {
            // A server given by name is first resolved by this same method. The copy has no server
            // of its own, so the nested call cannot nest again.
            TDnsQuery serverQuery = query;
            serverQuery.sName = query.sServer;
            serverQuery.sServer.clear();
            serverQuery.uiType = kTypeAddress;
            CStringList serverAddresses;
            std::string sNestedText;
            if (!RunQuery(serverQuery, &serverAddresses, nullptr, nullptr, sNestedText, uiErrorCode)) {
                sErrorText = FormatText("{%s}The address of remote dns server %s could not be resolved (%s)",
                    pszName, query.sServer.c_str(), sNestedText.c_str());
                return false;
            }
            for (const std::string& sAddress : serverAddresses) {
                uint32_t uiAddress = 0;
                if (ParseDottedIPv4(sAddress, uiAddress))
                    servers.push_back(uiAddress);
            }
            if (servers.empty()) {
                // The lookup itself succeeded, for instance with an alias only, so there is no
                // status to pass on.
                uiErrorCode = 0;
                sErrorText = FormatText(
                    "{%s}No valid address found for remote dns server %s", pszName, query.sServer.c_str());
                return false;
            }
        }
    }

    std::string sQueryName = query.sName;
    // Any type other than text is asked as an address.
    uint16_t uiRecordType = query.uiType == kTypeText ? DNS_TYPE_TXT : DNS_TYPE_A;
    uint32_t uiNameAddress = 0;
    if (ParseDottedIPv4(query.sName, uiNameAddress)) {
        sQueryName = ReverseLookupName(uiNameAddress);
        uiRecordType = DNS_TYPE_PTR;
        // Built afresh and not added to, which drops DNS_QUERY_RETURN_MESSAGE; the TCP option must
        // therefore be set again.
        uiOptions = query.uiExtraOptions | DNS_QUERY_NO_LOCAL_NAME;
        if (query.uiMethod == kMethodSystemTcp)
            uiOptions |= DNS_QUERY_USE_TCP_ONLY;
    }

    CDnsRecordList records;
    const uint32_t uiStatus = GetDnsQueryLibrary().Query(
        sQueryName, uiRecordType, uiOptions, servers.empty() ? nullptr : &servers, records);
    if (uiStatus != 0) {
        uiErrorCode = uiStatus;
        sErrorText = FormatText("{%s}QueryDns returned status {%d}{%s}", pszName, static_cast<int>(uiStatus),
            FormatDnsStatus(uiStatus).c_str());
        return false;
    }

    bool bFound = false;
    for (const TDnsRecord& record : records) {
        // Records from the other sections, such as the addresses of name servers, are not an
        // answer to the question.
        if (record.eSection != EDnsSection::Answer)
            continue;
        switch (record.uiType) {
        case DNS_TYPE_A:
            if (pAddresses)
                pAddresses->push_back(FormatIPv4(record.uiAddress));
            bFound = true;
            break;
        case DNS_TYPE_CNAME:
        case DNS_TYPE_PTR:
            if (pNames)
                pNames->push_back(record.sTarget);
            // An alias alone counts as success, even when an address was asked for.
            bFound = true;
            break;
        case DNS_TYPE_TXT:
            if (pTexts)
                pTexts->insert(pTexts->end(), record.texts.begin(), record.texts.end());
            // A text record without strings adds nothing and does not count as found.
            bFound = bFound || !record.texts.empty();
            break;
        default:
            break;
        }
    }
    if (!bFound) {
        uiErrorCode = 0;
        sErrorText = FormatText("{%s}The dns returned no address, cname or text", pszName);
    }
    return bFound;
}

// The requested type is not consulted here: the entries are sorted by what each line of the reply
// turns out to be.
bool CDnsQuery::RunWebQuery(const TDnsQuery& query, CStringList* pAddresses, CStringList* pNames,
    CStringList* pTexts, std::string& sErrorText, uint32_t& uiErrorCode)
{
    const char* pszName = query.sName.c_str();
    if (query.sServer.empty()) {
        uiErrorCode = 0;
        sErrorText = FormatText("{%s}No http dns server specified", pszName);
        return false;
    }
    const WebDns::TWebDnsResult result
        = WebDns::RequestWebDns(WebDns::BuildWebDnsUrl(query.sServer, query.sName), "dns query");
    switch (result.eOutcome) {
    case WebDns::EWebDnsOutcome::NotFetched:
        uiErrorCode = result.uiCode;
        sErrorText = result.sText;
        return false;
    case WebDns::EWebDnsOutcome::HttpError:
        uiErrorCode = result.uiCode;
        sErrorText
            = FormatText("{%s}QueryInfoStatusCode returned http error code %u", pszName, result.uiCode);
        return false;
    case WebDns::EWebDnsOutcome::Answered:
        break;
    }
    bool bFound = false;
    for (const WebDns::TWebDnsEntry& entry : result.answer.entries) {
        // Whatever is neither address nor text goes to the names.
        CStringList* pList = entry.eLine == WebDns::EWebDnsLine::Address ? pAddresses
            : entry.eLine == WebDns::EWebDnsLine::Text                   ? pTexts
                                                                         : pNames;
        if (pList)
            pList->push_back(entry.sValue);
        bFound = true;
    }
    // Passed on even when entries were found; WorkerThread keeps code and text only if the query
    // failed.
    if (result.answer.bHasErrorCode)
        uiErrorCode = result.answer.uiErrorCode;
    if (result.answer.bHasErrorMessage)
        sErrorText = result.answer.sErrorMessage;
    return bFound;
}

} // namespace Zeq::Ng::DnsOld
