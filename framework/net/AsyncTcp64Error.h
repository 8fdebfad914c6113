#pragma once
// The result of every operation and ending callback of the framework's TCP
// engine: a code of one 41-row table, the system error that caused it and,
// for code 40, the TLS layer's text. A plain value, copied freely.
#include <cstdint>
#include <string>

namespace Zeq::Ng::Connections {

class CAsyncTcp64Error
{
public:
    enum ECode : uint32_t {
        eNoError = 0,
        eInitAlreadyInitialized = 1,
        eWSAStartupFailed = 2,
        eWSASendFailed = 4,
        eWSARecvFailed = 6,
        eCompletionPortFailed = 8,
        eWorkerThreadFailed = 9,
        eNotInitialized = 11,
        eOpenSocketFailed = 12,
        eBindFailed = 13,
        eListenFailed = 14,
        eInvalidHandle = 16,
        eUnknownConnectionType = 19,
        eGetHostNameFailed = 20,
        eConnextExFailed = 23,
        eDisConnectExFailed = 24,
        eShutdownInProgress = 26,
        eEndByWatchdog = 31,
        eClosedByLocalHost = 32,
        eClosedByLocalOrRemoteHost = 33,
        eClosedByRemoteHost = 34,
        eFlowControlMaxQueuedMessagesReached = 37,
        eFlowControlArraySizeError = 38,
        eTcpWriteQueueOverrun = 39,
        eSslError = 40,
    };

    CAsyncTcp64Error() = default;

    void Set(uint32_t uiCode, uint32_t uiSystemError)
    {
        m_uiCode = uiCode;
        m_uiSystemError = uiSystemError;
    }
    // Code 40 with the text cut to 149 characters.
    void SetSslError(const char* pszText);
    uint32_t GetCode() const { return m_uiCode; }
    uint32_t GetSystemError() const { return m_uiSystemError; }
    const char* GetSslText() const { return m_szSslText; }

    std::string GetText() const;
    static const char* GetCodeName(uint32_t uiCode);

private:
    uint32_t m_uiCode = 0;
    uint32_t m_uiSystemError = 0;
    char m_szSslText[150] = {};
};

} // namespace Zeq::Ng::Connections
