#pragma once
// The WAN test: measures the service's numbered network routes (WANs) from
// here. The quality servers, each of one WAN, come from the text records of
// the service's WAN-test host; each gets 50 RTP-form probes over UDP, one
// every 20 ms in turn, which it echoes; from the echoes every server gets its
// lost probes and minimum, maximum and average delay, the servers of each
// WAN and the WANs are ranked, the listener hears the best WAN, and the
// results go to the user server when the web configuration asks for them.
//
// A run is event driven: DNS results, its UDP socket's events and its timer
// arrive on their own threads with the framework lock held. It deletes
// itself once it has finished, failed or been cancelled.
#include "framework/core/TimersV2.h"
#include "framework/net/DnsWrapper.h"
#include "framework/net/Udp.h"
#include "platform/MillisecondClock.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng::WanTest {

class IWanTest
{
public:
    // Percent of the probes sent, each time every server got one more.
    virtual void OnProgress(uint32_t, int32_t) { }
    // The run failed; it ends right after.
    virtual void OnError(uint32_t uiContext, const std::string& sText) = 0;
    // The run ended with this WAN the best; it ends right after.
    virtual void OnFinished(uint32_t uiContext, int32_t iBestWan) = 0;

protected:
    ~IWanTest() = default;
};

// Where the results are stored for: the account and its public address.
class IWanTestAccount
{
public:
    virtual std::string GetUserName() = 0;
    virtual std::string GetPublicAddress() = 0;

protected:
    ~IWanTestAccount() = default;
};

struct TWanTestSettings
{
    // The service's WAN-test host, whose text records name the servers.
    std::string sHost;
    // The quality servers' domain: every record reads "<wan>-<server>.<domain>".
    std::string sDomain;
    uint16_t uiProbePort = 80;
    // Null: the framework's second timer service.
    TimersV2::Timers* pTimers = nullptr;
    // Null: results are not stored.
    IWanTestAccount* pAccount = nullptr;
};

// Settings for the runs created from now on. Under the framework lock.
void SetWanTestSettings(const TWanTestSettings& settings);

namespace _Private {

class CWanTest final : private ::Dns::IDnsWrapper, private Connections::Udp::IUdp, private TimersV2::ITimers
{
public:
    static constexpr int32_t kProbes = 50;
    static constexpr uint32_t kProbeIntervalMs = 20;
    static constexpr uint32_t kDrainMs = 5000;
    static constexpr uint32_t kPayloadBytes = 160;
    // Echoes older than this, or from the future, are not counted.
    static constexpr int64_t kMaxDelayMs = 60000;

    struct TWan
    {
        struct TServer
        {
            uint32_t uiNumber = 0;
            std::string sHostName;
            std::string sAddress;
            uint16_t uiSent = 0;
            uint16_t uiAnswers = 0;
            std::vector<int32_t> delays;

            // -1 without echoes.
            int32_t GetAverageDelay() const;
            int32_t GetMinDelay() const;
            int32_t GetMaxDelay() const;
            int32_t GetLostCount() const { return kProbes - static_cast<int32_t>(delays.size()); }
            int32_t GetLossPercent() const { return GetLostCount() * 100 / kProbes; }
        };

        int32_t iNumber = 0;
        std::vector<std::unique_ptr<TServer>> servers;
        std::map<uint32_t, TServer*> serverMap;
    };

    // Which probe went to which server, and which echoes count: only the
    // probed server's own echo from the probe port, once per probe, and not
    // older than kMaxDelayMs nor from the future.
    class CEchoRecorder
    {
    public:
        enum class EResult { Counted, Ignored, Undecodable, UnknownServer };

        explicit CEchoRecorder(uint16_t uiProbePort)
            : m_uiProbePort(uiProbePort)
        {
        }
        // A reused sequence number replaces the older entry.
        void Sent(uint16_t uiSequence, TWan::TServer& server) { m_sequenceMap[uiSequence] = {&server, false}; }
        // A counted echo adds its delay to its server.
        EResult Record(const sockaddr_in& sender, const uint8_t* pData, uint32_t uiLength, uint32_t uiNowMs,
            const std::vector<TWan::TServer*>& servers);
        uint32_t GetReceived() const { return m_uiReceived; }

    private:
        struct TProbe
        {
            TWan::TServer* pServer = nullptr;
            bool bAnswered = false;
        };
        const uint16_t m_uiProbePort;
        std::map<uint16_t, TProbe> m_sequenceMap;
        uint32_t m_uiReceived = 0;
    };

    // Reads the text records "<wan>-<server>.<domain>" into WANs and the
    // probe order; false with the error text otherwise.
    struct TWanList
    {
        std::vector<std::unique_ptr<TWan>> wans;
        std::map<int32_t, TWan*> wanMap;
        std::vector<TWan::TServer*> servers;
    };
    static bool ParseWanList(
        const std::vector<std::string>& answers, const std::string& sDomain, TWanList& list, std::string& sError);

    enum EEvent : uint32_t { Start = 0, Cancel, DnsSuccess, DnsError, Data, Timer, evtSocketOpened };
    // "Unknown (%u)" for other values.
    static std::string GetEventName(uint32_t uiEvent);

    CWanTest(IWanTest* pListener, uint32_t uiContext, const TWanTestSettings& settings);
    ~CWanTest();
    CWanTest(const CWanTest&) = delete;
    CWanTest& operator=(const CWanTest&) = delete;

    // Delivers an event; the run may end (and be deleted) inside.
    void HandleEvent(EEvent eEvent);

    // Of the WAN's first (after the ranking, best) server; 0 for an unknown WAN.
    static int32_t GetAverageDelayOfWan(CWanTest* pTest, int32_t iWan);
    static int32_t GetLossPercentOfWan(CWanTest* pTest, int32_t iWan);

    // Whether a comes before b in the ranking.
    static bool ComesBefore(const TWan::TServer& a, const TWan::TServer& b);
    // Ranks by insertion: each server goes before the first ranked one it
    // comes before, else last; of two equal servers the later ends first.
    static void RankServers(std::vector<std::unique_ptr<TWan::TServer>>& servers);

    // Echoes counted so far; under the framework lock.
    uint32_t GetReceived() const { return m_recorder.GetReceived(); }

private:
    enum class EState { Idle, ResolvingHost, ResolvingServers, Probing, Draining };

    void OnResolved(::Dns::_Private::CDnsWrapper* pWrapper, void* pUser, const std::vector<std::string>& results) override;
    void OnFailed(::Dns::_Private::CDnsWrapper* pWrapper, void* pUser, const std::string& sErrorText) override;
    void IUdpUp(uint32_t uiHandle, uint32_t uiContext, const char* pszAddress, uint16_t uiPort) override;
    void IUdpError(uint32_t, uint32_t, const Connections::Udp::TUdpError*) override { }
    void IUdpData(uint32_t uiHandle, uint32_t uiContext, const sockaddr_in* pSender, const uint8_t* pData,
        uint32_t uiLength) override;
    void OnTimer(TimersV2::TimerHandle handle, uintptr_t uiUserData) override;

    void OnIdle(EEvent eEvent);
    void OnResolvingHost(EEvent eEvent);
    void OnResolvingServers(EEvent eEvent);
    void OnProbing(EEvent eEvent);
    void OnDraining(EEvent eEvent);

    void StartQuery(const std::string& sName, uint32_t uiType);
    bool SendProbe(TWan::TServer& server);
    // False when the run must end.
    bool RecordAnswer();
    void Finish();
    void SortWans();
    void StoreResults();
    void Fail(const std::string& sText);
    void KillTimer();
    void CloseSocket();
    // The run ends: the object is deleted.
    void End();
    // Kills the timer, closes the socket and ends.
    void Stop();

    IWanTest* const m_pListener;
    const uint32_t m_uiContext;
    const TWanTestSettings m_settings;
    TimersV2::Timers& m_timers;
    EState m_eState = EState::Idle;
    TWanList m_list;
    Platform::CMillisecondClock m_clock;
    ::Dns::_Private::CDnsWrapper* m_pQuery = nullptr;
    uint32_t m_uiHostAttempt = 0;
    std::vector<std::string> m_answers;
    uint32_t m_uiSocket = 0;
    uint16_t m_uiSequence = 0;
    CEchoRecorder m_recorder;
    size_t m_uiServerIndex = 0;
    uint32_t m_uiSent = 0;
    const sockaddr_in* m_pSender = nullptr;
    const uint8_t* m_pDatagram = nullptr;
    uint32_t m_uiDatagramLength = 0;
    TimersV2::TimerHandle m_hTimer = 0;
    int m_iDepth = 0;
    bool m_bEnded = false;
};

} // namespace _Private

class WanTestFactory
{
public:
    // Creates a run and starts it; the run ends by itself.
    void Create(IWanTest* pListener, uint32_t uiContext, _Private::CWanTest*& pTest);
    // Cancels a run that has not yet reported its end; the pointer is invalid after.
    void Destroy(_Private::CWanTest* pTest);
};

WanTestFactory& GetWanTestFactory();

} // namespace Zeq::Ng::WanTest
