#pragma once
// The application resolver: turns a service name, taken relative to the
// domain given at start, into one IPv4 socket address. It asks the system's
// DNS, then the service's own DNS server directly, then the service's web
// DNS, and last the system's address lookup, each only when the one before
// failed. An answer's addresses and the ports listed in its alias become a
// list of address and port pairs, of which one is picked at random, avoiding
// the one used last. With a result callback, requests flagged kQueued go to
// a worker thread that reports each result under the framework lock;
// otherwise Resolve works on the caller's thread.
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <random>
#include <string>
#include <vector>

#include "framework/messaging/BufferQueue.h"
#include "framework/net/DnsQueryLibrary.h"
#include "platform/Event.h"
#include "platform/Thread.h"

class CDnsResolver
{
public:
    // (context, the request's lower-cased name, 0 on success or 1 on
    // failure, the resolved address or the caller's address on failure).
    // The address is valid during the call.
    using TResultCallback
        = void (*)(void* pContext, const char* pszName, int iFailed, const sockaddr_in& address);

    // Flag of Resolve: queue the request when a callback was given.
    static constexpr uint32_t kQueued = 0x10000000;
    // Low 16 bits of the flags: the port mode. 0 the given port; 1 the given
    // port plus each "po" number of the alias; 2 each "p" number.
    static constexpr uint32_t kPortModeMask = 0xFFFF;

    struct TRequest
    {
        char szFullName[128];
        char szName[128];
        uint32_t uiFlags;
        uint32_t uiPort;
        sockaddr_in address;
        bool bUseTcp;
        uint32_t uiGeneration;
        bool bRequireAlias;
    };

    // How long the worker waits for the next queued request before it ends;
    // the next one starts it again, so a resolver used at log-on keeps no
    // idle thread through the calls that follow.
    static constexpr uint32_t kIdleEndMs = 5000;

    // uiIdleEndMs: how long an idle worker stays (tests shorten it).
    explicit CDnsResolver(uint32_t uiIdleEndMs = kIdleEndMs)
        : m_uiIdleEndMs(uiIdleEndMs)
    {
    }
    // Owners call Stop first; a worker still running is stopped here rather
    // than left waiting on a queue that is gone.
    ~CDnsResolver() { Stop(); }
    CDnsResolver(const CDnsResolver&) = delete;
    CDnsResolver& operator=(const CDnsResolver&) = delete;

    // Takes the DNS library and, with a callback, starts the worker; false
    // when the thread cannot be created. Called on the owner's thread.
    bool Start(const std::string& sDomain, TResultCallback callback, void* pContext);
    // Ends the worker (a result may still be delivered meanwhile) and lets
    // go of the library. Not with the framework lock held.
    void Stop();
    // Drops the results of every request queued so far, including the one
    // in progress. Takes the framework lock.
    void Cancel();

    // Queued: false at once, the result comes through the callback and the
    // address is not written. Direct: true with the chosen address written.
    // The caller may hold the framework lock.
    bool Resolve(const std::string& sName, uint32_t uiFlags, uint32_t uiPort, sockaddr_in& address,
        bool bUseTcp, bool bRequireAlias);

    // The service's DNS server's host label; a setting ("ns").
    void SetServiceDnsLabel(const std::string& sLabel) { m_sServiceDnsLabel = sLabel; }

    // Port lists of alias labels such as "po0po2" and "p5060p5062".
    static uint32_t CountPorts(const std::string& sLabel);
    static uint32_t PortFromPoList(const std::string& sLabel, uint32_t uiIndex);
    static uint32_t PortFromPList(const std::string& sLabel, uint32_t uiIndex);

    // Asks the web DNS at the base (host and path, or a URL) for the name:
    // address and alias records in line order. True when it made one, also
    // when the answer reported an error; the error code and message (either
    // may be nullptr) say why it made none.
    static bool QueryWebDns(const std::string& sBase, const std::string& sName,
        Zeq::Ng::DnsApi::CDnsRecordList& records, uint32_t* pErrorCode, std::string* pErrorMessage);

    // The address list of one name, as the resolution builds it.
    bool QueryAddresses(const std::string& sFullName, const std::string& sName, uint32_t uiFlags,
        uint32_t uiPort, bool bUseTcp, bool bRequireAlias, std::vector<sockaddr_in>& addresses);

private:
    bool BuildQueryName(std::string& sName, std::string& sFullName) const;
    bool ResolveNow(const std::string& sFullName, const std::string& sName, uint32_t uiFlags, uint32_t uiPort,
        bool bUseTcp, bool bRequireAlias, sockaddr_in& address);
    bool LookupAddress(const std::string& sFullName, uint32_t uiPort, sockaddr_in& address);
    bool FindServiceDnsServer(uint32_t uiOptions, uint32_t& uiServer);
    // Under m_workerMutex.
    bool StartWorker();
    void WorkerThread();

    const uint32_t m_uiIdleEndMs;
    Zeq::Ng::DnsApi::IDnsQueryLibrary* m_pLibrary = nullptr;
    std::string m_sDomain;
    std::string m_sServiceDnsLabel = "ns";
    uint32_t m_uiGeneration = 0; // under the framework lock
    // A queued request and the worker's idle end are decided under it, so
    // no request waits for a worker that is leaving.
    std::mutex m_workerMutex;
    bool m_bWorkerRunning = false;
    bool m_bStopping = false;
    Zeq::Platform::CThread m_worker;
    Zeq::Platform::CEvent m_stop {Zeq::Platform::EEventReset::Auto};
    TResultCallback m_callback = nullptr;
    void* m_pContext = nullptr;
    Zeq::Ng::CBufferQueue<TRequest> m_queue;
};
