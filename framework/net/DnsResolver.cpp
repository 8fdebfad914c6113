/*
 * Resolves a name in two steps, ResolveNow and then LookupAddress, run either on the caller's
 * thread or by a worker fed through a queue. QueryAddresses gathers the candidate address and port
 * pairs and ResolveNow picks one of them. m_workerMutex decides when a worker starts and ends,
 * while the framework lock covers the generation counter and the callback. Start has to come
 * before Resolve, because it takes the library that the queries go to; Stop joins the worker
 * before it clears what the worker reads.
 */
#include "framework/net/DnsResolver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "framework/core/FrameworkLock.h"
#include "framework/net/WebDns.h"
#include "platform/TickSource.h"
#include "platform/WinError.h"

using namespace Zeq::Ng::DnsApi;

namespace {

// Each thread draws from its own generator.
thread_local std::minstd_rand t_random {1};

// The generator is per thread, so Start seeds it for its caller and WorkerThread for itself; a
// thread that passes through neither draws the fixed sequence of seed 1. The or with 1 keeps the
// seed from being zero: tick 1000 gives 1001.
void SeedThreadRandom()
{
    t_random.seed(Zeq::Platform::GetTickCount() | 1u);
}

std::string Lower(std::string sText)
{
    // The cast matters for bytes above 127, which as negative char values are not valid input for
    // tolower.
    for (char& c : sText)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return sText;
}

// Keeps at most 127 bytes and a terminator. A longer name is therefore cut in a queued request,
// while a direct one uses the whole string.
void CopyCut(char (&buffer)[128], const std::string& sText)
{
    const size_t uiLength = std::min(sText.size(), sizeof buffer - 1);
    memcpy(buffer, sText.data(), uiLength);
    buffer[uiLength] = '\0';
}

// Stops at the first non-digit, at uiTo or at the end of the text; without a digit the result is
// 0. In "po12po3", from 2 to 4 gives 12.
uint32_t LeadingDecimal(const std::string& sText, size_t uiFrom, size_t uiTo)
{
    uint32_t uiValue = 0;
    for (size_t i = uiFrom; i < uiTo && i < sText.size() && isdigit(static_cast<unsigned char>(sText[i]));
         ++i)
        uiValue = uiValue * 10 + static_cast<uint32_t>(sText[i] - '0');
    return uiValue;
}

// Continues behind each match, so matches do not overlap: "po" occurs twice in "po0po2". The token
// must not be empty, or the search would not advance.
uint32_t CountOccurrences(const std::string& sLabel, const std::string& sToken)
{
    uint32_t uiCount = 0;
    for (size_t uiAt = sLabel.find(sToken); uiAt != std::string::npos;
         uiAt = sLabel.find(sToken, uiAt + sToken.size()))
        ++uiCount;
    return uiCount;
}

// Walks to the token with the given index and reads the number up to the next one. In "p5060p5062"
// with "p" and index 1, the second token is at 5 and the digits from 6 on give 5062; index 2 finds
// no token and gives 0.
uint32_t PortFromList(const std::string& sLabel, const std::string& sToken, uint32_t uiIndex)
{
    size_t uiAt = sLabel.find(sToken);
    for (uint32_t i = 0; uiAt != std::string::npos; ++i) {
        const size_t uiNext = sLabel.find(sToken, uiAt + sToken.size());
        if (i == uiIndex)
            return LeadingDecimal(
                sLabel, uiAt + sToken.size(), uiNext == std::string::npos ? sLabel.size() : uiNext);
        uiAt = uiNext;
    }
    return 0;
}

// The address is already in network byte order and is stored as it is; only the port is converted,
// after being cut to 16 bits.
sockaddr_in MakeAddress(uint32_t uiAddress, uint32_t uiPort)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(uiPort));
    address.sin_addr.s_addr = uiAddress;
    return address;
}

// After a timeout QueryAddresses leaves out the service's own DNS server and goes straight to the
// web DNS.
bool IsTimeout(uint32_t uiStatus)
{
    return uiStatus == Zeq::Platform::ERROR_TIMEOUT || uiStatus == Zeq::Platform::WSAETIMEDOUT;
}

bool HasAnswerAlias(const CDnsRecordList& records)
{
    return std::any_of(records.begin(), records.end(), [](const TDnsRecord& record) {
        return record.eSection == EDnsSection::Answer && record.uiType == DNS_TYPE_CNAME;
    });
}

} // namespace

// Without a callback no worker is started, and Resolve then works directly even for requests
// flagged kQueued.
bool CDnsResolver::Start(const std::string& sDomain, TResultCallback callback, void* pContext)
{
    SeedThreadRandom();
    m_sDomain = Lower(sDomain);
    m_callback = callback;
    m_pContext = pContext;
    // Set before the worker starts, since the worker uses it without a lock.
    m_pLibrary = &GetDnsQueryLibrary();
    if (callback) {
        // An earlier Stop may have left the event set when no worker was there to take it; a new
        // worker would then leave after its first request.
        m_stop.Reset();
        m_queue.Init(1);
        // The first worker starts here, so a system that refuses threads
        // fails the start; it ends when idle like every later one.
        const std::lock_guard lock(m_workerMutex);
        m_bStopping = false;
        if (!m_bWorkerRunning && !StartWorker())
            return false;
    }
    return true;
}

// Called only while m_bWorkerRunning is false. The old worker cleared that flag under
// m_workerMutex as its last act, so the join below cannot wait for a mutex this caller holds.
bool CDnsResolver::StartWorker()
{
    // A worker that ended idle has left its loop: joining it is immediate.
    if (m_worker.IsJoinable())
        m_worker.Join();
    std::string sError;
    // If the thread cannot be created the flag stays false, and the next queued request tries
    // again.
    m_bWorkerRunning = m_worker.Start("DnsResolver", [this] { WorkerThread(); }, sError);
    return m_bWorkerRunning;
}

void CDnsResolver::Stop()
{
    {
        // Held just for the flag and not during the join, because a worker going idle needs this
        // mutex to end.
        const std::lock_guard lock(m_workerMutex);
        m_bStopping = true;
    }
    if (m_callback) {
        // Set before the queue is stopped, so that a worker coming back from Get finds the event
        // at the end of its pass.
        m_stop.Set();
        m_queue.Stop();
        // No request starts a worker any more: the thread object is ours.
        if (m_worker.IsJoinable())
            m_worker.Join();
        m_bWorkerRunning = false;
        // Cleared only after the join, as the worker reads the callback and the context. A second
        // Stop finds no callback and skips this block.
        m_callback = nullptr;
        m_pContext = nullptr;
        m_sDomain.clear();
    }
    m_pLibrary = nullptr;
}

// Leaves the queue alone: the requests are still resolved, but the worker compares their stamp
// with the counter and drops the result, for example stamp 3 against counter 4. As the callback
// runs under the same lock, a result is either delivered before the counter changes or not at all.
void CDnsResolver::Cancel()
{
    Zeq::Ng::Synchronization::CFrameworkLock lock;
    ++m_uiGeneration;
}

bool CDnsResolver::BuildQueryName(std::string& sName, std::string& sFullName) const
{
    // No library means not started or already stopped.
    if (!m_pLibrary)
        return false;
    sName = Lower(sName);
    sFullName = sName + "." + m_sDomain;
    in_addr address {};
    if (inet_aton(sFullName.c_str(), &address))
        sFullName = ReverseLookupName(address.s_addr);
    return true;
}

// On input the address is the one used last, which ResolveNow tries to avoid; it is overwritten
// only on success.
bool CDnsResolver::Resolve(const std::string& sName, uint32_t uiFlags, uint32_t uiPort, sockaddr_in& address,
    bool bUseTcp, bool bRequireAlias)
{
    std::string sLowerName = sName;
    std::string sFullName;
    if (!BuildQueryName(sLowerName, sFullName))
        return false;
    if ((uiFlags & kQueued) && m_callback) {
        TRequest request {};
        CopyCut(request.szFullName, sFullName);
        CopyCut(request.szName, sLowerName);
        request.uiFlags = uiFlags;
        request.uiPort = uiPort;
        request.address = address;
        request.bUseTcp = bUseTcp;
        request.bRequireAlias = bRequireAlias;
        {
            Zeq::Ng::Synchronization::CFrameworkLock lock;
            // The stamp ties the request to the current generation, so a later Cancel applies to
            // it.
            request.uiGeneration = m_uiGeneration;
        }
        // A caller may hold the framework lock here. That cannot deadlock with the worker, which
        // does not take the framework lock while it holds this mutex.
        const std::lock_guard lock(m_workerMutex);
        m_queue.Put(request);
        // Without a worker the request waits for the next one that starts.
        if (!m_bWorkerRunning && !m_bStopping)
            StartWorker();
        return false;
    }
    if (ResolveNow(sFullName, sLowerName, uiFlags, uiPort, bUseTcp, bRequireAlias, address))
        return true;
    return LookupAddress(sFullName, uiPort, address);
}

// Last resort after the DNS queries: it gives a single address with the port as passed in, so port
// lists play no part. On failure the address stays as it was.
bool CDnsResolver::LookupAddress(const std::string& sFullName, uint32_t uiPort, sockaddr_in& address)
{
    uint32_t uiAddress = 0;
    IDnsQueryLibrary& library = m_pLibrary ? *m_pLibrary : GetDnsQueryLibrary();
    if (!library.LookupAddress(sFullName, uiAddress))
        return false;
    address = MakeAddress(uiAddress, uiPort);
    return true;
}

bool CDnsResolver::ResolveNow(const std::string& sFullName, const std::string& sName, uint32_t uiFlags,
    uint32_t uiPort, bool bUseTcp, bool bRequireAlias, sockaddr_in& address)
{
    std::vector<sockaddr_in> addresses;
    if (!QueryAddresses(sFullName, sName, uiFlags, uiPort, bUseTcp, bRequireAlias, addresses)
        || addresses.empty())
        return false;
    size_t uiIndex = t_random() % addresses.size();
    const sockaddr_in& picked = addresses[uiIndex];
    // The first three address bytes name the server farm: avoid the last one.
    if (memcmp(&picked.sin_addr, &address.sin_addr, 3) == 0 && picked.sin_port == address.sin_port)
        uiIndex = (uiIndex + 1) % addresses.size();
    address = addresses[uiIndex];
    return true;
}

// The first address in the answer section wins; uiServer is written only on success.
bool CDnsResolver::FindServiceDnsServer(uint32_t uiOptions, uint32_t& uiServer)
{
    const std::string sServerName = m_sServiceDnsLabel + "." + m_sDomain;
    CDnsRecordList records;
    if (m_pLibrary->Query(sServerName, DNS_TYPE_A, uiOptions, nullptr, records) != 0)
        return false;
    for (const TDnsRecord& record : records) {
        if (record.eSection == EDnsSection::Answer && record.uiType == DNS_TYPE_A) {
            uiServer = record.uiAddress;
            return true;
        }
    }
    return false;
}

bool CDnsResolver::QueryWebDns(const std::string& sBase, const std::string& sName, CDnsRecordList& records,
    uint32_t* pErrorCode, std::string* pErrorMessage)
{
    // Outputs are reset first, so a caller does not see values from an earlier request.
    records.clear();
    if (pErrorCode)
        *pErrorCode = 0;
    if (pErrorMessage)
        pErrorMessage->clear();
    const Zeq::Ng::WebDns::TWebDnsResult result
        = Zeq::Ng::WebDns::RequestWebDns(Zeq::Ng::WebDns::BuildWebDnsUrl(sBase, sName), "dns lookup");
    switch (result.eOutcome) {
    case Zeq::Ng::WebDns::EWebDnsOutcome::NotFetched:
        if (pErrorCode)
            *pErrorCode = result.uiCode;
        if (pErrorMessage)
            *pErrorMessage = result.sText;
        return false;
    case Zeq::Ng::WebDns::EWebDnsOutcome::HttpError:
        // The message is a fixed text, so the number reaches the caller through the code alone.
        if (pErrorCode)
            *pErrorCode = result.uiCode;
        if (pErrorMessage)
            *pErrorMessage = "QueryInfoStatusCode returned a http error";
        return false;
    case Zeq::Ng::WebDns::EWebDnsOutcome::Answered:
        break;
    }
    for (const Zeq::Ng::WebDns::TWebDnsEntry& entry : result.answer.entries) {
        TDnsRecord record;
        record.eSection = EDnsSection::Answer;
        if (entry.eLine == Zeq::Ng::WebDns::EWebDnsLine::Address) {
            record.uiType = DNS_TYPE_A;
            ParseDottedIPv4(entry.sValue, record.uiAddress);
        } else if (entry.eLine == Zeq::Ng::WebDns::EWebDnsLine::Name) {
            // Stored as an alias so that QueryAddresses reads port lists from web answers just as
            // from DNS ones.
            record.uiType = DNS_TYPE_CNAME;
            record.sTarget = entry.sValue;
        } else {
            continue;
        }
        records.push_back(std::move(record));
    }
    // Copied after the records are built, so an answer can return both records and an error.
    if (pErrorCode && result.answer.bHasErrorCode)
        *pErrorCode = result.answer.uiErrorCode;
    if (pErrorMessage && result.answer.bHasErrorMessage)
        *pErrorMessage = result.answer.sErrorMessage;
    return !records.empty();
}

bool CDnsResolver::QueryAddresses(const std::string& sFullName, const std::string& sName, uint32_t uiFlags,
    uint32_t uiPort, bool bUseTcp, bool bRequireAlias, std::vector<sockaddr_in>& addresses)
{
    addresses.clear();
    if (!m_pLibrary)
        return false;
    // An address needs no lookup.
    uint32_t uiLiteral = 0;
    // Tests the name as given, since the full name has the domain appended. The port is used
    // unchanged whatever the port mode.
    if (ParseDottedIPv4(sName, uiLiteral)) {
        addresses.push_back(MakeAddress(uiLiteral, uiPort));
        return true;
    }
    const uint32_t uiTcp = bUseTcp ? DNS_QUERY_USE_TCP_ONLY : 0;
    const uint32_t uiOptions = DNS_QUERY_RETURN_MESSAGE | uiTcp;
    CDnsRecordList records;
    const uint32_t uiStatus = m_pLibrary->Query(sFullName, DNS_TYPE_A, uiOptions, nullptr, records);
    // With bRequireAlias set, an answer without a CNAME counts as none, and the next source is
    // asked.
    bool bAnswered = uiStatus == 0 && (!bRequireAlias || HasAnswerAlias(records));
    if (!bAnswered && !IsTimeout(uiStatus)) {
        uint32_t uiServer = 0;
        if (FindServiceDnsServer(uiOptions, uiServer)) {
            const std::vector<uint32_t> servers {uiServer};
            bAnswered
                = m_pLibrary->Query(sFullName, DNS_TYPE_A, DNS_QUERY_BYPASS_CACHE | uiTcp, &servers, records)
                == 0;
        }
    }
    // Its error code and message are of no further use here.
    if (!bAnswered
        && !QueryWebDns(Zeq::Ng::WebDns::GetWebDnsBase(m_sDomain), sFullName, records, nullptr, nullptr))
        return false;

    std::vector<uint32_t> found;
    bool bAliased = false;
    std::string sLabel;
    // Collects the addresses and the port label in one pass; if several aliases carry a label, the
    // last one counts.
    for (const TDnsRecord& record : records) {
        // The question names the type asked for but holds no address.
        if (record.uiType == DNS_TYPE_A && record.eSection == EDnsSection::Answer) {
            found.push_back(record.uiAddress);
        } else if (record.uiType == DNS_TYPE_CNAME && record.eSection == EDnsSection::Answer) {
            bAliased = true;
            // "<name>.<label>.<domain>": the label lists the ports.
            const std::string& sTarget = record.sTarget;
            const size_t uiName = sTarget.find(sName);
            if (uiName == std::string::npos)
                continue;
            // Name "sip", domain "svc.test" and target "sip.p5060p5062.svc.test": the rest starts
            // at 4 and the domain at 15, so 15 - 1 - 4 = 10 characters are the label.
            const size_t uiRest = uiName + sName.size() + 1;
            // A target that ends with the name has nothing behind it to search.
            if (uiRest > sTarget.size())
                continue;
            const size_t uiDomain = sTarget.find(m_sDomain, uiRest);
            // In "sip.svc.test" the domain follows the name directly; without this test the label
            // length would fall below zero and wrap.
            if (uiDomain == std::string::npos || uiDomain == uiRest)
                continue;
            sLabel = sTarget.substr(uiRest, uiDomain - 1 - uiRest);
        }
    }
    if (found.empty())
        return false;

    // An alias without a usable label counts 0 ports, so modes 1 and 2 add no pairs. Without any
    // alias the count is 1 and the port number read from the empty label is 0: mode 1 then yields
    // the given port.
    const uint32_t uiPortCount = bAliased ? CountPorts(sLabel) : 1;
    const uint32_t uiMode = uiFlags & kPortModeMask;
    for (const uint32_t uiAddress : found) {
        if (uiMode == 0) {
            addresses.push_back(MakeAddress(uiAddress, uiPort));
            continue;
        }
        if (uiMode != 1 && uiMode != 2)
            continue;
        // Each address is paired with each listed port. In mode 1, "po0po2" and port 5060 give
        // 5060 and 5062, so two addresses make four pairs.
        for (uint32_t i = 0; i < uiPortCount; ++i) {
            const uint32_t uiEntryPort
                = uiMode == 1 ? PortFromPoList(sLabel, i) + uiPort : PortFromPList(sLabel, i);
            // Keeps the sum within 16 bits: 65535 + 2 becomes 1.
            addresses.push_back(MakeAddress(uiAddress, uiEntryPort & 0xFFFF));
        }
    }
    // The list can still be empty here, which is why ResolveNow checks for that as well.
    return true;
}

uint32_t CDnsResolver::CountPorts(const std::string& sLabel)
{
    // Tested before "p", because a "po" label starts with that letter too.
    if (sLabel.compare(0, 2, "po") == 0)
        return CountOccurrences(sLabel, "po");
    if (sLabel.compare(0, 1, "p") == 0)
        return CountOccurrences(sLabel, "p");
    return 0;
}

// The number is an offset to the given port; an index past the end gives 0 and leaves the port as
// it is.
uint32_t CDnsResolver::PortFromPoList(const std::string& sLabel, uint32_t uiIndex)
{
    return PortFromList(sLabel, "po", uiIndex);
}

// The number is the port itself. In a "po" label no digit follows the "p" directly, so the result
// is 0.
uint32_t CDnsResolver::PortFromPList(const std::string& sLabel, uint32_t uiIndex)
{
    return PortFromList(sLabel, "p", uiIndex);
}

// Serves one request per pass and ends when idle for m_uiIdleEndMs or when a stop is signalled.
void CDnsResolver::WorkerThread()
{
    SeedThreadRandom();
    for (;;) {
        TRequest request {};
        uint32_t uiResult = m_queue.Get(request, m_uiIdleEndMs);
        if (uiResult == Zeq::Ng::eBQ_EMPTY) {
            const std::lock_guard lock(m_workerMutex);
            // Looks once more under the mutex that Resolve holds while it queues. A request put in
            // just after the timeout is either found here, or its caller sees the flag cleared and
            // starts a new worker.
            uiResult = m_queue.Get(request, 0);
            if (uiResult == Zeq::Ng::eBQ_EMPTY) {
                m_bWorkerRunning = false;
                return;
            }
        }
        if (uiResult == Zeq::Ng::eBQ_DONE && m_callback) {
            // Works on a copy, so that the request's own address can be reported on failure.
            sockaddr_in address = request.address;
            bool bOk = ResolveNow(request.szFullName, request.szName, request.uiFlags, request.uiPort,
                request.bUseTcp, request.bRequireAlias, address);
            if (!bOk)
                bOk = LookupAddress(request.szFullName, request.uiPort, address);
            // Taken only after the lookups, so slow queries do not block the rest of the
            // framework. It covers both the comparison and the callback, which keeps Cancel from
            // slipping in between.
            Zeq::Ng::Synchronization::CFrameworkLock lock;
            if (m_uiGeneration == request.uiGeneration)
                m_callback(m_pContext, request.szName, bOk ? 0 : 1, bOk ? address : request.address);
        }
        // Polled without waiting, once the current request is done; requests still queued at a
        // stop are not resolved.
        if (m_stop.Wait(0))
            return;
    }
}
