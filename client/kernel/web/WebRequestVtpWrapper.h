#pragma once
// The single entry point for web requests to the service's web hosts. While
// the transport is up a request travels as a gateway message on a session to
// the well-known gateway application, which fetches the URL and streams the
// answer back on that session until it closes it; otherwise, or when that
// session cannot be opened, the request runs on the web-request engine. The
// caller sees the same callbacks either way, and the path is chosen once,
// when the request starts.
//
// Requests are named by 32-bit handles that the wrapper hands out; a handle
// that is no longer known (cancelled, or ended) is ignored everywhere. Every
// operation and callback runs under the framework lock, and the caller's
// callbacks are made with it held.
#include "client/kernel/web/WebRequestCallbacks.h"
#include "client/kernel/web/WebRequestVtpWrapperCallbacks.h"
#include "platform/Files.h"
#include "vtp/VtpTcpServerSession.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Zeq {
class CWebRequestSession;
}

namespace Zeq::Ng {

class CWebGatewayMsg;

// One running request.
struct TWebGatewayRequest
{
    uint32_t uiHandle = 0;
    void* pContext = nullptr;
    bool bViaVtp = false;
    Zav::VtpTcpServerSession::TServerSessionSlot* pSession = nullptr;
    uint32_t uiEngineRequest = 0;
    IWebRequestVtpWrapperText* pText = nullptr;
    IWebRequestVtpWrapperSize* pSize = nullptr;
    IWebRequestVtpWrapperFile* pFile = nullptr;
    IWebRequestVtpWrapper* pFailure = nullptr;
    std::string sLocalFile;
    // A data download over VTP; renamed over the local file on a clean close.
    std::unique_ptr<Platform::CAtomicFileWriter> pWriter;
    uint64_t uiBytesReceived = 0;
    bool bSizeReceived = false;
};

class CWebRequestVtpWrapper : public IWebTextRequester,
                              private Zeq::IWebRequestText,
                              private Zeq::IWebRequestSize,
                              private Zeq::IWebRequestFile,
                              private Zav::VtpTcpServerSession::IVtpTcpServerSession
{
public:
    static constexpr const char* kGatewayName = "ZovIriDirezuv";

    explicit CWebRequestVtpWrapper(CWebRequestSession& engine);
    ~CWebRequestVtpWrapper() override;
    CWebRequestVtpWrapper(const CWebRequestVtpWrapper&) = delete;
    CWebRequestVtpWrapper& operator=(const CWebRequestVtpWrapper&) = delete;

    // Whether the transport is up and the account's user name; must outlive
    // its use here. Without it every request runs on the engine.
    void SetKernelState(IWebKernelState* pKernel);

    // False, with no callback, when the request cannot start.
    bool RequestText(
        const std::string& sUrl, IWebRequestVtpWrapperText* pCallback, void* pContext, uint32_t& uiRequest) override;
    bool RequestSize(const std::string& sUrl, IWebRequestVtpWrapperSize* pCallback, void* pContext, uint32_t& uiRequest);
    // The resource goes into sLocalFile, which keeps its old contents until
    // the download is complete.
    bool RequestData(const std::string& sUrl, const std::string& sLocalFile, IWebRequestVtpWrapperFile* pCallback,
        void* pContext, uint32_t& uiRequest);
    // Ends a request that has not yet delivered its final callback; no
    // callback follows.
    void Cancel(uint32_t uiRequest) override;

    size_t GetLiveRequests() const;

private:
    enum class EKind { Text, Size, Data };

    bool Start(EKind eKind, const std::string& sUrl, std::unique_ptr<TWebGatewayRequest> pRecord, uint32_t& uiRequest);
    bool StartOnEngine(EKind eKind, const std::string& sUrl, TWebGatewayRequest& record);
    void SendRequest(EKind eKind, const std::string& sUrl, TWebGatewayRequest& record);
    uint32_t NextHandle();
    TWebGatewayRequest* Find(void* pCookie);
    // Takes the record out of the table: it ends with the caller's next call.
    std::unique_ptr<TWebGatewayRequest> Take(void* pCookie);
    // Ends the request as Cancel does, then reports the failure.
    void FailAndCancel(uint32_t uiHandle, const std::string& sError);
    void Close(TWebGatewayRequest& record);

    void OnMessage(TWebGatewayRequest& record, const CWebGatewayMsg& message);
    void OnBinaryData(TWebGatewayRequest& record, const uint8_t* pData, uint32_t uiLength);

    // The gateway session.
    void OnData(Zav::VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie, const uint8_t* pData,
        unsigned uiLength) override;
    void OnClosed(Zav::VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie, int iCode,
        const std::string& sReason) override;
    void OnOpenFailed(Zav::VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie, int iCode,
        const std::string& sReason) override;
    void OnServerGoingDown(Zav::VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie) override;

    // The engine.
    void OnRequestFailed(void* pUser, uint32_t uiRequest, const std::string& sMessage) override;
    void OnReplyLine(void* pUser, uint32_t uiRequest, const std::string& sLine) override;
    void OnRequestComplete(void* pUser, uint32_t uiRequest) override;
    void OnSize(void* pUser, uint32_t uiRequest, uint64_t uiLength) override;
    void OnFileComplete(void* pUser, uint32_t uiRequest, const std::string& sFullPath, uint64_t uiBytes) override;
    void OnProgress(void* pUser, uint32_t uiRequest, uint64_t uiBytesSoFar, uint64_t uiLength) override;

    CWebRequestSession& m_engine;
    IWebKernelState* m_pKernel = nullptr;
    uint32_t m_uiLastHandle = 0;
    std::map<uint32_t, std::unique_ptr<TWebGatewayRequest>> m_requests;
};

// The process-wide wrapper on the process's engine, built on first use.
CWebRequestVtpWrapper& GetWebRequestVtpWrapper();

} // namespace Zeq::Ng
