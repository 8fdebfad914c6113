#pragma once
// The web-request engine: text, size, file and data requests over HTTP and
// HTTPS, each on a thread of its own. Results reach the caller through the
// callback interfaces (WebRequestCallbacks.h) with the lock given to Init
// held (the framework mutex), one final call per request. Requests are named
// by handles; a released handle gets no further call once ReleaseRequest has
// returned. Init installs the engine as the resolvers' web session.
//
// Any thread may call every operation; a callback must not call Stop.
#include <cstdint>
#include <memory>
#include <string>

#include "client/kernel/web/WebRequestCallbacks.h"
#include "framework/net/WebDnsSession.h"
#include "platform/RecursiveMutex.h"
#include "util/TraceSink.h"

namespace Zeq {

struct TWebRequestEngine;
class CWebRequest;

class CWebRequestSession : public Ng::IWebRequestSession
{
public:
    CWebRequestSession();
    // Threads still running keep what they share with the engine and end
    // without calling back.
    ~CWebRequestSession() override;
    CWebRequestSession(const CWebRequestSession&) = delete;
    CWebRequestSession& operator=(const CWebRequestSession&) = delete;

    void Init(Platform::CRecursiveMutex& lock, IWebRequestLogTrace* pTrace);
    // Waits up to uiWaitMs for the last request to end, with the lock let go
    // meanwhile, then forgets lock and trace sink: requests still running end
    // without calling back. True when none was left running.
    bool Stop(uint32_t uiWaitMs);

    // False, with nothing started, before Init, after Stop or when no thread
    // can be started.
    bool StartRequest(const std::string& sUrl, IWebRequestText* pResult, void* pUser, uint32_t& uiRequest) override;
    bool StartSizeRequest(const std::string& sUrl, IWebRequestSize* pResult, void* pUser, uint32_t& uiRequest);
    bool StartFileRequest(const std::string& sUrl, const std::string& sLocalFile, IWebRequestFile* pResult,
        void* pUser, uint32_t& uiRequest);
    bool StartDataRequest(const std::string& sUrl, IWebRequestData* pResult, void* pUser, uint32_t& uiRequest);
    // A form POST of sPostData.
    bool StartDataRequest(const std::string& sUrl, const std::string& sPostData, IWebRequestData* pResult,
        void* pUser, uint32_t& uiRequest);
    // The body in pieces of uiPieceSize bytes (the last may be shorter).
    bool StartChunkedDataRequest(const std::string& sUrl, uint32_t uiPieceSize, IWebRequestData* pResult,
        void* pUser, uint32_t& uiRequest);
    bool StartChunkedDataRequest(const std::string& sUrl, uint32_t uiPieceSize, const std::string& sPostData,
        IWebRequestData* pResult, void* pUser, uint32_t& uiRequest);

    void ReleaseRequest(uint32_t uiRequest) override;

    // Of a request that still runs; "" and 0 otherwise.
    std::string GetUrl(uint32_t uiRequest);
    uint32_t GetStatusCode(uint32_t uiRequest);
    // Pause before each line of a text request.
    void SetLineDelay(uint32_t uiRequest, uint32_t uiDelayMs);

    size_t GetLiveRequests() const;
    // True when no request runs, at once or within uiWaitMs.
    bool WaitIdle(uint32_t uiWaitMs) const;
    // Certificate authorities of HTTPS requests from a PEM file instead of
    // the system's (for tests against a stand-in).
    void SetCaFile(const std::string& sCaFile);

private:
    struct TStart;
    bool Start(TStart start, uint32_t& uiRequest);
    std::shared_ptr<CWebRequest> Find(uint32_t uiRequest) const;

    const std::shared_ptr<TWebRequestEngine> m_pEngine;
};

// The process's engine.
CWebRequestSession& GetWebRequestSession();

} // namespace Zeq
