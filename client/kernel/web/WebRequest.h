#pragma once
// One request of the web-request engine and the state it shares with the
// engine. The request runs on its own thread: it streams the answer through
// platform/web, hands lines, sizes, files or data to its caller under the
// engine's lock, and leaves the engine's table when it ends. Engine and
// requests share TWebRequestEngine, so a thread that outlives its engine
// object (after a Stop that gave up waiting) still finds it whole, sees it
// stopped and ends without calling back.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "client/kernel/web/WebRequestCallbacks.h"
#include "platform/RecursiveMutex.h"
#include "platform/web/LineSplitter.h"
#include "platform/web/WebRequest.h"
#include "util/TraceSink.h"

namespace Zeq {

class CWebRequest;

struct TWebRequestEngine
{
    // The table of live requests; never held while the lock is taken.
    std::mutex mutex;
    std::condition_variable idle;
    std::map<uint32_t, std::shared_ptr<CWebRequest>> requests;
    uint32_t uiNextId = 1;
    // Given to each request as it starts.
    std::string sCaFile;

    // Held shared while a request uses the lock or the trace sink, and
    // exclusively when Init sets them or Stop forgets them.
    std::shared_mutex gate;
    Platform::CRecursiveMutex* pLock = nullptr;
    IWebRequestLogTrace* pTrace = nullptr;
};

enum class EWebRequestKind { Text, Size, File, Data, ChunkedData };

class CWebRequest : private Platform::IWebStreamSink
{
public:
    struct TSettings
    {
        EWebRequestKind eKind = EWebRequestKind::Text;
        std::string sUrl;
        IWebRequest* pFailure = nullptr;
        IWebRequestText* pText = nullptr;
        IWebRequestSize* pSize = nullptr;
        IWebRequestFile* pFile = nullptr;
        IWebRequestData* pData = nullptr;
        void* pUser = nullptr;
        std::string sLocalFile;
        // A form POST of sPostData instead of a GET.
        bool bPost = false;
        std::string sPostData;
        uint32_t uiPieceSize = 0;
        std::string sCaFile;
    };

    CWebRequest(std::shared_ptr<TWebRequestEngine> pEngine, uint32_t uiId, TSettings settings);

    // The request's thread.
    void Run();

    const std::string& GetUrl() const { return m_settings.sUrl; }
    uint32_t GetStatusCode() const { return m_uiStatus.load(); }
    void SetLineDelay(uint32_t uiDelayMs) { m_uiLineDelayMs.store(uiDelayMs); }
    // Under the engine's lock.
    void Release() { m_bReleased.store(true); }
    // Under the gate held exclusively, when the engine stops.
    void Abandon() { m_bAbandoned.store(true); }

    static constexpr size_t kReadSize = 102400;
    static constexpr size_t kMaxDataBytes = 64 * 1024 * 1024;

private:
    bool OnHead(const Platform::THttpHead& head) override;
    bool OnBody(std::string_view sBytes) override;
    bool KeepGoing() override;

    // Runs call under the engine's lock unless the request was released or
    // the engine stopped; false then.
    bool Deliver(const std::function<void()>& call);
    void ReportFailure(const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
    void ReportStreamError(const Platform::TWebError& error);
    bool DeliverLine(std::string_view sLine);
    bool OpenTempFile();
    // Writes the buffer's first uiBytes to the file, then tells the progress.
    bool WriteFilePiece(size_t uiBytes);
    void DropTempFile();
    bool DeliverPiece(std::string_view sPiece);
    void Finish();
    void FinishFile();
    void FinishData();

    const std::shared_ptr<TWebRequestEngine> m_pEngine;
    const uint32_t m_uiId;
    const TSettings m_settings;
    std::atomic<uint32_t> m_uiStatus {0};
    std::atomic<uint32_t> m_uiLineDelayMs {0};
    std::atomic<bool> m_bReleased {false};
    std::atomic<bool> m_bAbandoned {false};

    // Touched by the request's thread only.
    bool m_bLengthKnown = false;
    uint64_t m_uiLength = 0;
    uint64_t m_uiTotal = 0;
    Platform::CLineSplitter m_lines;
    std::string m_sBuffer;
    int m_fdTemp = -1;
    std::string m_sTempPath;
};

} // namespace Zeq
