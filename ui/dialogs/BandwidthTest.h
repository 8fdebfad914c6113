#pragma once
// Measures how fast the client sends data to and receives data from the
// service's bandwidth-test server over framed TCP, and reports every step,
// the progress and the results to one callback. It finds the server's
// addresses in three stages (the system's resolver, the service's name
// server, the service's web DNS), opens one or more connections of kind 1
// through the socket engine, uploads bursts of fixed-size blocks that the
// server acknowledges, then acknowledges the blocks the server sends.
//
// Threads: Init, Exit, Start and Stop from the owner's thread; resolver,
// socket and timer events on their own threads. Every entry takes the
// framework lock, and every report is made with it held, so the callback
// must not wait for another thread that needs it, nor call Start or Stop
// (post a message instead). The owner stops a running
// test and waits for the Null state before Exit and before it destroys the
// object: only then does no event refer to it any more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/TimerService.h"
#include "framework/net/DnsQuery.h"
#include "framework/net/ZeqAsyncSocket.h"
#include "ui/dialogs/BandwidthTestConfig.h"

namespace Zeq::Ng {

class CBandwidthTest : public DnsOld::IDnsQuery, private ITimerItf
{
public:
    enum EResultType : uint32_t {
        NotInited = 0,
        DnsError = 1,
        ConnectError = 2,
        UploadError = 3,
        UploadProgress = 4,
        UploadFinished = 5,
        DownloadError = 6,
        DownloadProgress = 7,
        DownloadFinished = 8,
        Finished = 9,
        InvalidConfig = 10,
        Stopped = 11,
        ServerConfigReceived = 12,
        Connected = 13,
    };

    // Progress and finish reports: percentage and bytes per second.
    // ServerConfigReceived: Q UPLOAD, Q DOWNLOAD, Q DELAY, Q LOSS. Connected:
    // the address text, zero-terminated.
    union TResult {
        int32_t aiValues[4];
        char szText[100];
    };

    using Callback = void (*)(void* pUser, EResultType eType, TResult result);

    // The resolver's second and third stages and the test's own limit.
    struct TSettings
    {
        // The service's name server, asked in the second stage.
        std::string sNameServer;
        // The web DNS of the third stage, without a scheme, after the second
        // stage failed and after it answered without usable records.
        std::string sWebDnsAfterFailure;
        std::string sWebDnsAfterEmptyAnswer;
        // A test still running after this long stops (0: no limit).
        uint32_t uiDeadlineMs = 0;
    };
    // The service's hosts under the product domain, a deadline of 3 minutes.
    static TSettings GetDefaultSettings();

    static std::string GetResultTypeName(uint32_t uiType);

    // The process-wide resolver and timer service.
    CBandwidthTest();
    CBandwidthTest(DnsOld::CDnsQuery& resolver, CTimerService& timers);
    ~CBandwidthTest();
    CBandwidthTest(const CBandwidthTest&) = delete;
    CBandwidthTest& operator=(const CBandwidthTest&) = delete;

    void SetSettings(const TSettings& settings);

    // Exit first, then keeps the three values.
    bool Init(CZeqAsyncSocket* pEngine, Callback pCallback, void* pUser);
    // Only when initialised and in the Null state.
    bool Exit();
    // Ignored in any state but Null.
    void Start(const std::string& sHost, int32_t iPort);
    void Stop();
    // The current state's name.
    std::string GetStateName();
    // In the Null state: no event refers to the object any more.
    bool IsIdle();

    // Bytes per second of uiCount blocks in uiElapsedMs (0 counts as 1),
    // cut toward zero and held to the 32-bit range.
    static int32_t ComputeSpeed(int32_t iCount, int32_t iMessageSize, uint32_t uiElapsedMs);
    // iDone of iTotal in whole percent, cut toward zero.
    static int32_t ComputePercentage(int32_t iDone, int32_t iTotal);

private:
    using HConnection = CZeqAsyncSocket::HConnection;
    // The Connected report's address text, without its zero.
    static constexpr size_t kAddressTextLength = 99;
    class CState;
    class CStateNull;
    class CStateWaitingForAddresses;
    class CStateConnecting;
    class CStateWaitingForConfig;
    class CStateStartingAdditionalConnections;
    class CStateUploading;
    class CStateDownloading;
    class CStateDisconnecting;
    class CStateStopping;

    void OnDnsQueryFailed(uint32_t uiUser, const std::string& sErrorText, uint32_t uiErrorCode) override;
    void OnDnsQueryResult(uint32_t uiUser, const DnsOld::CStringList& addresses, const DnsOld::CStringList& names,
        const DnsOld::CStringList& texts) override;
    void OnTimer(uintptr_t uiKey) override;
    static void OnSocketEvent(void* pContext, CZeqAsyncSocket* pEngine, uint32_t uiEvent, uint32_t uiPort,
        HConnection hConnection, void* pData, uint32_t uiDataLength, void* pReference, uint32_t uiReferenceLength,
        const void* pBuffer, uint32_t uiBufferLength, uint32_t uiTag, uint32_t uiCode, uint32_t uiSystemCode);

    // Steps the states share; all with the framework lock held.
    void SetState(CState& state);
    void Report(EResultType eType, const TResult& result);
    void Report(EResultType eType, int32_t iFirst = 0, int32_t iSecond = 0);
    void BeginTest(const std::string& sHost, int32_t iPort);
    void StartStage(uint32_t uiStage);
    void Connect();
    void SendText(HConnection hConnection, const char* pszText);
    void SendClientId(HConnection hConnection);
    void SendBurst();
    // Graceful closes; EndAll ends the connections at once.
    void CloseAll();
    void EndAll();
    void Remove(HConnection hConnection);
    // Stopping ends once nothing of the test is left: no connection open or
    // being made, no resolution running.
    bool NothingLeft() const;
    void EnterStopping();
    // A connection lost in the upload or download: with none left the test
    // is over, else the others close first.
    void LosePhaseConnection(HConnection hConnection, EResultType eError);
    void ApplyConfig(const std::string& sText);
    void OnAck();
    void OnData();
    int32_t SpeedSince(uint32_t uiStartTick, uint32_t uiNowTick, int32_t iCount) const;

    DnsOld::CDnsQuery& m_resolver;
    CTimerService& m_timers;
    TSettings m_settings;
    bool m_bInitialised = false;
    CState* m_pState;
    CZeqAsyncSocket* m_pEngine = nullptr;
    Callback m_pCallback = nullptr;
    void* m_pUser = nullptr;
    std::string m_sHost;
    int32_t m_iPort = 0;
    std::vector<std::string> m_addresses;
    int32_t m_iAddressIndex = 0;
    std::vector<HConnection> m_connections;
    // Connection requests whose outcome has not come yet.
    int32_t m_iConnecting = 0;
    bool m_bResolving = false;
    bool m_bNameServerAnswered = false;
    uint64_t m_uiClientId = 0;
    int32_t m_iBlocksSent = 0;
    int32_t m_iBlocksAcknowledged = 0;
    int32_t m_iAcksSent = 0;
    int32_t m_iBlocksReceived = 0;
    uint32_t m_uiPhaseStart = 0;
    uint32_t m_uiPhaseEnd = 0;
    int32_t m_iLastPercentage = 0;
    TBandwidthTestConfig m_config;
};

} // namespace Zeq::Ng
