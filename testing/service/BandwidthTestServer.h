#pragma once
// The service's bandwidth-test server as a loopback stand-in. It speaks the
// socket engine's framed connections of kind 1 ([u32 big-endian length]
// [frame type][payload]; keep-alive 1 answered with 2): every connection
// sends "clientid=<id>", the first also "VERSION=2", which the server
// answers with its configuration and a keep-alive (its reply shows that the
// client has read the configuration). It acknowledges every uploaded block with
// "ack" on the test's first connection and after the last of them sends the
// first download block "data" there too, so that it cannot overtake an
// "ack"; the other blocks go over the test's connections in turn once the
// client has acknowledged the first, at most a burst unacknowledged.
// Switches make it fail in the ways a client must survive. One thread of
// its own; loopback only.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Zeq::Testing {

class CBandwidthTestServer
{
public:
    enum class EFailure {
        None,
        Refuse, // the port is closed
        RefuseLater, // the port closes after one connection
        CloseAfterAccept,
        InvalidConfig, // the configuration names version 1
        CloseMidUpload, // the connection of the middle block closes
        MissingNul, // texts go out without their zero byte
        Silent, // no configuration and no keep-alive replies
        StopWatchdog, // a stop-watchdog frame at once, then as Silent
    };

    struct TSettings
    {
        std::string sAddress = "127.0.0.15";
        uint16_t uiPort = 0; // 0: one the system chooses
        int32_t iConnectionCount = 1;
        int32_t iUploadCount = 10;
        int32_t iDownloadCount = 10;
        int32_t iMessageSize = 11;
        int32_t iBurstCount = 3;
        int32_t iMinOutstanding = 3;
        int32_t iQUpload = 1000;
        int32_t iQDownload = 2000;
        int32_t iQDelay = 150;
        int32_t iQLoss = 3;
        // A connection whose unsent answers reach this is not read until
        // they have gone out.
        size_t uiMaxQueuedBytes = 1048576;
        // The system's send buffer of each connection; 0 lets it grow.
        int iSendBuffer = 0;
    };

    // What the server saw on one connection.
    struct TConnectionRecord
    {
        // The payloads of its first kMaxKeptFrames frames of type 3.
        std::vector<std::string> frames;
        std::string sClientId;
        bool bVersion = false;
        int32_t iBlocks = 0; // uploaded blocks
        int32_t iAcks = 0; // acknowledgements of download blocks
        int32_t iKeepAlives = 0;
        int32_t iKeepAliveReplies = 0;
        bool bClosed = false;
    };

    static constexpr size_t kMaxKeptFrames = 16;
    static constexpr size_t kMaxKeptConnections = 64;
    static constexpr size_t kReadSize = 65536;

    CBandwidthTestServer();
    ~CBandwidthTestServer();
    CBandwidthTestServer(const CBandwidthTestServer&) = delete;
    CBandwidthTestServer& operator=(const CBandwidthTestServer&) = delete;

    // False with a reason when the address is not loopback or cannot be bound.
    bool Start(const TSettings& settings, std::string& sError);
    void Stop();
    uint16_t GetPort() const { return m_uiPort; }
    // Returns once the server's thread has taken the switch (at once while
    // it does not run).
    void SetFailure(EFailure eFailure);

    // The configuration's text, as the server sends it without its zero.
    static std::string FormatConfig(const TSettings& settings, int32_t iVersion = 2);
    // One frame of type 3 around the payload.
    static std::string MakeFrame(const std::string& sPayload);

    // The last kMaxKeptConnections connections in the order they were accepted.
    std::vector<TConnectionRecord> GetConnections() const;
    // Waits until the records satisfy the check; false after the time-out.
    bool WaitFor(const std::function<bool(const std::vector<TConnectionRecord>&)>& check, int iTimeoutMs = 10000) const;
    // The largest queue of unsent bytes any connection had.
    size_t GetLargestQueue() const;
    // Waits until a queue was that large; false after the time-out.
    bool WaitForQueue(size_t uiBytes, int iTimeoutMs = 10000) const;

private:
    struct TConnection;
    struct TSession;
    class CFrames;

    bool Listen(std::string& sError);
    void Run();
    void Accept();
    void ReadFrom(TConnection& connection);
    void WriteTo(TConnection& connection);
    void OnControl(TConnection& connection, uint8_t byFrameType);
    void OnPayload(TConnection& connection, const uint8_t* pPayload, uint32_t uiLength);
    void OnBlock(TConnection& connection);
    void OnDownloadAck(TConnection& connection);
    void SendDownload(TSession& session);
    // A download block: "data", a zero byte, zeros to the block size.
    std::string DataFrame() const;
    void SendText(TConnection& connection, const std::string& sText);
    void Queue(TConnection& connection, const std::string& sBytes);
    void Close(TConnection& connection);
    void Changed();

    TSettings m_settings;
    uint16_t m_uiPort = 0;
    uint32_t m_uiAddressNet = 0;
    int m_iListener = -1;
    std::atomic<EFailure> m_eFailure {EFailure::None};
    uint64_t m_uiSwitches = 0; // under m_mutex, as the next one
    uint64_t m_uiSwitchesTaken = 0;
    std::atomic<bool> m_bStop {false};
    std::thread m_thread;
    // Only the thread touches these.
    std::vector<std::unique_ptr<TConnection>> m_connections;
    std::vector<std::shared_ptr<TSession>> m_sessions;
    int32_t m_iAcceptedSinceSwitch = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<std::shared_ptr<TConnectionRecord>> m_records;
    size_t m_uiLargestQueue = 0;
};

} // namespace Zeq::Testing
