/*
 * Runs CZeqAsyncSocket against raw loopback sockets and pins down its events, error codes and wire
 * bytes. CZeqAsyncSocketRecorder is handed to the engine as callback and context; the engine's
 * threads append copies of the events to its list, and the test thread takes them out by kind and
 * connection. The fixture joins one recorder to one engine and opens connections whose far end is
 * a plain descriptor, so a test can write and read exact bytes on it. A test may also hang a hook
 * on the recorder to act from inside a callback, and it has to be in place before the traffic it
 * reacts to. Each fixture test starts the engine itself, while TearDown stops it before the peer
 * descriptors are closed.
 */
#include "framework/net/ZeqAsyncSocket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "framework/net/TestLoopback.h"
#include "platform/TestThreads.h"
#include "platform/WinError.h"

namespace {

using namespace Zeq::Ng::Net::Test;
using HConnection = CZeqAsyncSocket::HConnection;

// One callback, kept for the test thread to read after the callback has returned. Reference and
// buffer are therefore copied into strings, while pData stays the bare pointer and is only as good
// as what it points at.
struct TRecorded
{
    uint32_t uiEvent;
    HConnection hConnection;
    uint32_t uiPort;
    void* pData;
    std::string sReference;
    std::string sBuffer;
    // The length exactly as passed in. For events other than eData it is one more than the size of
    // sBuffer when a non-empty buffer came along.
    uint32_t uiLength;
    uint32_t uiTag;
    uint32_t uiCode;
    uint32_t uiSystemCode;
    // The thread that called back.
    std::string sThread {};
};

// Collects the events of an engine; tests wait for them with a bound.
class CZeqAsyncSocketRecorder
{
public:
    // Matches the engine's callback signature, so it is static and finds its recorder through
    // pContext. It runs on whichever thread the engine calls from, possibly on several at once.
    static void Callback(void* pContext, CZeqAsyncSocket* pEngine, uint32_t uiEvent, uint32_t uiPort,
        HConnection hConnection, void* pData, uint32_t, void* pReference, uint32_t uiReferenceLength,
        const void* pBuffer, uint32_t uiBufferLength, uint32_t uiTag, uint32_t uiCode, uint32_t uiSystemCode)
    {
        auto* pSelf = static_cast<CZeqAsyncSocketRecorder*>(pContext);
        std::string sBuffer;
        // Only eData counts pure payload. For other events the last counted byte is dropped as the
        // terminator of a text, so a length of 5 gives 4 characters. The inner test keeps a length
        // of 0 from wrapping round in the unsigned subtraction.
        if (pBuffer)
            sBuffer.assign(static_cast<const char*>(pBuffer),
                uiEvent == CZeqAsyncSocket::eData ? uiBufferLength
                                                  : (uiBufferLength ? uiBufferLength - 1 : 0));
        // Aggregate initialisation goes by position, so these values must stay in the order of the
        // fields in TRecorded. sThread comes last with a default and is filled in below.
        TRecorded recorded {uiEvent, hConnection, uiPort, pData,
            pReference && uiReferenceLength
                ? std::string(static_cast<const char*>(pReference), uiReferenceLength)
                : std::string(),
            sBuffer, uiBufferLength, uiTag, uiCode, uiSystemCode};
        // Sixteen bytes is the Linux limit for a thread name with its terminator; "ZeqSockWorker"
        // with 13 characters fits.
        char szThread[16] = {};
        pthread_getname_np(pthread_self(), szThread, sizeof szThread);
        recorded.sThread = szThread;
        {
            // The lock ends with this block, before the hook runs. A hook can thus call back into
            // the engine or wait for another thread without blocking other callbacks or the test.
            // It also means the event is visible to Wait before its hook has finished.
            std::lock_guard guard(pSelf->m_mutex);
            pSelf->m_events.push_back(recorded);
            pSelf->m_changed.notify_all();
        }
        if (pSelf->m_onEvent)
            pSelf->m_onEvent(*pEngine, recorded);
    }

    // The first event of that kind (and connection, when given) not taken yet.
    bool Wait(uint32_t uiEvent, TRecorded& out, HConnection hConnection = HConnection::None)
    {
        std::unique_lock lock(m_mutex);
        // The predicate is evaluated under the lock and once before any sleeping, so an event
        // recorded earlier is found at once. After five seconds without a match the result is
        // false and out is left as it was.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] {
            // The scan starts at the oldest event, so repeated waits for one kind yield them in
            // order of arrival. Events passed over stay in the list, which means that waits for
            // different kinds prove nothing about their order.
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                if (it->uiEvent == uiEvent
                    && (hConnection == HConnection::None || it->hConnection == hConnection)) {
                    out = *it;
                    // Taking the event out lets the next wait for the same kind find the following
                    // one. Returning straight away matters, since erase invalidates the iterator.
                    m_events.erase(it);
                    return true;
                }
            }
            return false;
        });
    }

    // Copies what no Wait has taken yet, oldest first. Tests use it to show that something did not
    // happen, or had already happened by a certain point.
    std::vector<TRecorded> Snapshot()
    {
        std::lock_guard guard(m_mutex);
        return m_events;
    }

    // Called on the engine's thread after the event was recorded, and read without the lock. Set
    // or clear it only while no callback can be running: before the first connection, or after
    // Shutdown has returned.
    std::function<void(CZeqAsyncSocket&, const TRecorded&)> m_onEvent;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<TRecorded> m_events;
};

class ZeqAsyncSocketTest : public ::testing::Test
{
protected:
    // Starts with two workers, so callbacks for different connections may overlap. A failed ASSERT
    // in here leaves only this helper, and the test body carries on.
    void StartEngine(uint32_t uiKeepAliveMs = CZeqAsyncSocket::kDefaultKeepAliveMs, int32_t iSendLimit = -1,
        bool bNotifications = false)
    {
        // A value other than zero beforehand shows that a successful start writes the code.
        uint32_t uiCode = 99;
        ASSERT_TRUE(m_engine.StartEx(&CZeqAsyncSocketRecorder::Callback, &m_recorder, uiKeepAliveMs, 2, iSendLimit,
            bNotifications, &uiCode, nullptr));
        EXPECT_EQ(uiCode, 0u);
    }

    // An engine connection to a raw loopback peer, established.
    HConnection ConnectToPeer(uint32_t uiType, int& fdPeer)
    {
        // Connect only begins the connection. The system completes it from the listen queue, the
        // accept fetches the peer's end, and the listener can go because the accepted socket lives
        // on without it. The caller owns fdPeer afterwards.
        uint16_t uiPort = 0;
        const int fdListen = ListenLoopback(uiPort);
        HConnection h {};
        uint32_t uiCode = 99;
        EXPECT_TRUE(m_engine.Connect("127.0.0.1", uiPort, nullptr, 0, uiType, h, nullptr, &uiCode));
        fdPeer = AcceptLoopback(fdListen);
        close(fdListen);
        TRecorded connected {};
        // This takes the eConnected event out of the recorder, so a later wait or snapshot in the
        // test no longer meets it.
        EXPECT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eConnected, connected, h));
        return h;
    }

    void TearDown() override
    {
        // The engine stops first, so its connections end by its own shutdown and not because the
        // peers vanished. Tests that have already called Shutdown reach it a second time here.
        m_engine.Shutdown();
        for (int fd : m_fds)
            close(fd);
    }
    // Hands the descriptor over to TearDown and returns it, so that a call can be wrapped in
    // place. A kept descriptor must not be closed by the test as well, or its number may by then
    // belong to another socket.
    int Keep(int fd)
    {
        m_fds.push_back(fd);
        return fd;
    }

    // Declared before the engine and so destroyed after it: the engine holds a pointer to the
    // recorder as its callback context.
    CZeqAsyncSocketRecorder m_recorder;
    CZeqAsyncSocket m_engine;
    std::vector<int> m_fds;
};

TEST(ZeqAsyncSocketTables, ErrorAndEventTexts)
{
    // The rows cover the different shapes of text: with the system code worked in, with it
    // appended, and without it, as for 32. Code 31 is a gap below a known code, and 40 lies in
    // unknown ground; both fall back to the same wording.
    struct
    {
        uint32_t uiCode;
        uint32_t uiSystemCode;
        const char* pszText;
    } const cases[] = {
        {0, 0, "No Error"},
        {1, 0, "Object was already initialzied"},
        {10, 10048, "Binding of socket failed with error 10048"},
        {24, 7, "Max open send buffers is reached 7"},
        {28, 0, "Closed by watchdog: 0"},
        {31, 5, "Unknown Error 31 with code 5"},
        {32, 0, "Tcp write queue overrun or too slow"},
        {40, 5, "Unknown Error 40 with code 5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CZeqAsyncSocket::GetErrorText(c.uiCode, c.uiSystemCode), c.pszText) << c.uiCode;
    EXPECT_STREQ(CZeqAsyncSocket::GetErrorName(27), "No more Accepts posted");
    EXPECT_STREQ(CZeqAsyncSocket::GetErrorName(40), "UnknownError");
    // Event 0 and event 7, the one just after the last name checked, must both give the fallback.
    EXPECT_STREQ(CZeqAsyncSocket::GetEventName(0), "Unknown");
    EXPECT_STREQ(CZeqAsyncSocket::GetEventName(6), "eSendBufferNotification");
    EXPECT_STREQ(CZeqAsyncSocket::GetEventName(7), "Unknown");
}

TEST(ZeqAsyncSocketStart, SecondStartFailsAndChangesNothing)
{
    CZeqAsyncSocket engine;
    EXPECT_TRUE(engine.Shutdown()); // never started: nothing to do
    CZeqAsyncSocketRecorder first;
    CZeqAsyncSocketRecorder second;
    ASSERT_TRUE(engine.StartEx(&CZeqAsyncSocketRecorder::Callback, &first, 10000, 1, -1, false));
    // The two start values differ from what the failed start must report, so both outputs are
    // shown to be written.
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 99;
    EXPECT_FALSE(engine.StartEx(&CZeqAsyncSocketRecorder::Callback, &second, &uiCode, &uiSystemCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eInitAlreadyInitialized);
    EXPECT_EQ(uiSystemCode, 0u);
    // The running engine keeps the single worker of the first start.
    EXPECT_EQ(engine.GetWorkerCount(), 1u);

    HConnection hListener {};
    uint16_t uiPort = 0;
    // A listener started and stopped is the cheapest way to make the engine call back. The event
    // shows which recorder is still attached: it must arrive at the first and leave the second
    // empty.
    ASSERT_TRUE(engine.Listen(0, nullptr, 0, hListener, 2, &kLoopbackAddress, &uiPort));
    ASSERT_TRUE(engine.StopListen(hListener));
    TRecorded stopped {};
    EXPECT_TRUE(first.Wait(CZeqAsyncSocket::eListenStopped, stopped));
    EXPECT_TRUE(second.Snapshot().empty());
    EXPECT_TRUE(engine.Shutdown());
    EXPECT_FALSE(engine.IsInitialized());
    EXPECT_TRUE(engine.Start()); // may run again
}

TEST(ZeqAsyncSocketStart, WorkerCountIsOneByDefaultAndAtMostSixteen)
{
    const struct
    {
        // Asking for 0 gives 1, 3 is taken as it is, and 40 is cut to 16.
        uint32_t uiAsked;
        uint32_t uiWorkers;
    } cases[] = {{0, 1}, {3, 3}, {40, 16}};
    for (const auto& c : cases) {
        // The engine goes out of scope still running, so each pass also relies on its destructor
        // to end the workers before the next one starts.
        CZeqAsyncSocket engine;
        ASSERT_TRUE(engine.Start(nullptr, nullptr, 10000, c.uiAsked, -1, false));
        EXPECT_EQ(engine.GetWorkerCount(), c.uiWorkers) << c.uiAsked;
    }
}

TEST(ZeqAsyncSocketStart, TheEngineRunsOnlyItsWorkers)
{
    // Taken before the engine exists, so threads of the test program itself do not count as new.
    const auto before = Zeq::Platform::AllThreads();
    CZeqAsyncSocket engine;
    CZeqAsyncSocketRecorder recorder;
    ASSERT_TRUE(engine.StartEx(&CZeqAsyncSocketRecorder::Callback, &recorder, 10000, 2, -1, false));
    // A multiset keeps equal names apart: two workers must appear as two entries, and a helper
    // thread under another name would break the equality.
    EXPECT_EQ(Zeq::Platform::WaitForNewThreadNames(before, {"ZeqSockWorker", "ZeqSockWorker"}),
        (std::multiset<std::string> {"ZeqSockWorker", "ZeqSockWorker"}));
}

TEST(ZeqAsyncSocketStart, OperationsNeedARunningEngine)
{
    CZeqAsyncSocket engine;
    HConnection h {};
    uint32_t uiCode = 0;
    EXPECT_FALSE(engine.Connect("127.0.0.1", 1, nullptr, 0, 1, h, nullptr, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eNotInitialized);
    EXPECT_FALSE(engine.Listen(0, nullptr, 0, h, 1, &kLoopbackAddress, nullptr, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eNotInitialized);
    // On an engine that was never started the operations on a handle complain about the handle,
    // not about the engine: the null handle has its own code, and any unknown value such as 77
    // gives eInvalidHandle.
    EXPECT_FALSE(engine.Send(HConnection::None, "x", 1, nullptr, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eInvalidNullHandle);
    EXPECT_FALSE(engine.EndConnection(static_cast<HConnection>(77), &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eInvalidHandle);
}

TEST_F(ZeqAsyncSocketTest, ListenOnPortZeroReportsThePort)
{
    StartEngine();
    HConnection hListener {};
    uint16_t uiPort = 0;
    ASSERT_TRUE(m_engine.Listen(0, nullptr, 0, hListener, 2, &kLoopbackAddress, &uiPort));
    EXPECT_NE(uiPort, 0);
    const int fd = Keep(ConnectLoopback(uiPort));
    EXPECT_GE(fd, 0);
    TRecorded accepted {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eConnected, accepted));
    // An accepted connection reports the listener's port, not the port of the client that
    // connected.
    EXPECT_EQ(accepted.uiPort, uiPort);
    std::string sAddress;
    EXPECT_TRUE(m_engine.GetRemoteAddressText(accepted.hConnection, sAddress));
    EXPECT_EQ(sAddress, "127.0.0.1");
    char sExact[9];
    uint32_t uiCode = 0;
    EXPECT_FALSE(m_engine.GetRemoteAddressText(accepted.hConnection, sExact, 9, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eBufferTooSmall);
}

TEST_F(ZeqAsyncSocketTest, ListenOnAUsedPortFailsAndLeavesNothing)
{
    StartEngine();
    uint16_t uiPort = 0;
    const int fd = Keep(ListenLoopback(uiPort));
    ASSERT_GE(fd, 0);
    // Preset to a value that is not None, so the check below sees that a failed Listen resets the
    // handle.
    HConnection hListener = static_cast<HConnection>(5);
    uint32_t uiCode = 0;
    uint32_t uiSystemCode = 0;
    EXPECT_FALSE(m_engine.Listen(
        uiPort, nullptr, 0, hListener, 2, &kLoopbackAddress, nullptr, &uiCode, &uiSystemCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eBindFailed);
    // System codes are reported with their Windows numbers, here 10048, whatever errno the socket
    // call gave.
    EXPECT_EQ(uiSystemCode, Zeq::Platform::WSAEADDRINUSE);
    EXPECT_EQ(hListener, HConnection::None);
    // A context still counted here would mean that the failed Listen kept something it had taken.
    CZeqAsyncSocket::TPoolStatistics statistics;
    m_engine.GetPoolStatistics(statistics);
    EXPECT_EQ(statistics.uiContextsInUse, 0u);
}

TEST_F(ZeqAsyncSocketTest, StopListenWithAcceptsPending)
{
    StartEngine();
    HConnection hListener {};
    ASSERT_TRUE(m_engine.Listen(0, nullptr, 0, hListener, 2, &kLoopbackAddress, nullptr));
    EXPECT_TRUE(m_engine.StopListen(hListener));
    TRecorded stopped {};
    // StopListen only starts the end; the listener is gone when this event arrives, so the second
    // StopListen below has to wait for it.
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eListenStopped, stopped, hListener));
    EXPECT_EQ(stopped.uiCode, CZeqAsyncSocket::eNoMoreAcceptsPosted);
    // ERROR_OPERATION_ABORTED is the 995 at the end of the expected text: the pending accepts were
    // cancelled and did not fail by themselves.
    EXPECT_EQ(stopped.uiSystemCode, Zeq::Platform::ERROR_OPERATION_ABORTED);
    EXPECT_EQ(stopped.sBuffer, "Plek 1-WaterMark = 0 - [0,1,0,2,0,0], LastError = 995");
    uint32_t uiCode = 0;
    EXPECT_FALSE(m_engine.StopListen(hListener, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eInvalidHandle); // the handle died with its end event
}

TEST_F(ZeqAsyncSocketTest, ConnectedComesBeforeDataWithReferenceAndData)
{
    StartEngine();
    // Every accepted connection says something at once.
    char sListenerData[] = "listener-data";
    HConnection hListener {};
    uint16_t uiPort = 0;
    // The size includes the terminator, which lets the engine's copy be compared as a C string
    // further down.
    ASSERT_TRUE(
        m_engine.Listen(0, sListenerData, sizeof(sListenerData), hListener, 2, &kLoopbackAddress, &uiPort));
    // Both ends of the connection belong to this engine, so the hook sees two eConnected events.
    // The outbound one carries "ref", hence an empty reference picks out the accepted end, which
    // then sends from within its own callback.
    m_recorder.m_onEvent = [hListener](CZeqAsyncSocket& engine, const TRecorded& event) {
        if (event.uiEvent == CZeqAsyncSocket::eConnected && event.uiPort != 0 && event.sReference.empty())
            engine.Send(event.hConnection, "hello", 5);
        (void)hListener;
    };
    char sReference[] = "ref";
    HConnection hOut {};
    // Length 3 leaves out the terminator of the four-byte array; the reference is handled by
    // length and not as a C string.
    ASSERT_TRUE(m_engine.Connect("127.0.0.1", uiPort, sReference, 3, 2, hOut, nullptr));
    TRecorded data {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eData, data, hOut));
    EXPECT_EQ(data.sBuffer, "hello");
    EXPECT_EQ(data.sReference, "ref");

    // Nobody has waited for eConnected here, so both events must still be in the list once the
    // data has been taken.
    const auto events = m_recorder.Snapshot();
    bool bOutboundConnected = false;
    bool bAcceptedConnected = false;
    for (const auto& event : events) {
        if (event.uiEvent != CZeqAsyncSocket::eConnected)
            continue;
        if (event.hConnection == hOut) {
            bOutboundConnected = true;
            EXPECT_EQ(event.uiPort, uiPort);
            EXPECT_EQ(event.sReference, "ref");
        } else {
            bAcceptedConnected = true;
            EXPECT_EQ(event.uiPort, uiPort);
            EXPECT_STREQ(static_cast<const char*>(event.pData), "listener-data");
            EXPECT_NE(event.pData, static_cast<void*>(sListenerData)); // the engine's own copy
        }
    }
    EXPECT_TRUE(bOutboundConnected); // taken before the data, never after
    EXPECT_TRUE(bAcceptedConnected);
}

TEST_F(ZeqAsyncSocketTest, CloseDuringConnectGivesConnectError)
{
    StartEngine();
    // A listener whose queue is full leaves the next connect hanging.
    uint16_t uiPort = 0;
    const int fdListen = Keep(ListenLoopback(uiPort, 0));
    // Four non-blocking connects use up a queue of length 0. Their results are ignored, because
    // the later ones are meant to stay in progress; the descriptors are kept so that they go on
    // occupying the queue.
    for (int i = 0; i < 4; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uiPort);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        Keep(fd);
    }
    (void)fdListen;
    HConnection h {};
    ASSERT_TRUE(m_engine.Connect("127.0.0.1", uiPort, nullptr, 0, 1, h, nullptr));
    // Closing a connection that is still being set up cancels the attempt. The end is reported as
    // eConnectError with 995, the code for an aborted operation.
    EXPECT_TRUE(m_engine.CloseConnection(h));
    TRecorded failed {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eConnectError, failed, h));
    EXPECT_EQ(failed.uiCode, CZeqAsyncSocket::eConnextExFailed);
    EXPECT_EQ(failed.sBuffer, "::StartConnection - ConnectEx failed with error : 995");
    // The one eConnectError was taken above, so any event left for this handle, such as an
    // eClosed, would be one too many.
    for (const auto& event : m_recorder.Snapshot())
        EXPECT_NE(event.hConnection, h) << CZeqAsyncSocket::GetEventName(event.uiEvent);
}

TEST_F(ZeqAsyncSocketTest, ConnectToClosedPortReportsRefusal)
{
    StartEngine();
    const CRefusingPort refusing;
    ASSERT_NE(refusing.GetPort(), 0);
    HConnection h {};
    // Connect succeeds although nobody will accept: a refusal is known only later and arrives as
    // an event, here with WSAECONNREFUSED, which is the 10061 in the text.
    ASSERT_TRUE(m_engine.Connect("127.0.0.1", refusing.GetPort(), nullptr, 0, 2, h, nullptr));
    TRecorded failed {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eConnectError, failed, h));
    EXPECT_EQ(failed.uiSystemCode, Zeq::Platform::WSAECONNREFUSED);
    EXPECT_EQ(failed.sBuffer, "::StartConnection - ConnectEx failed with error : 10061");
}

TEST_F(ZeqAsyncSocketTest, ConnectByHostName)
{
    StartEngine();
    uint16_t uiPort = 0;
    const int fdListen = Keep(ListenLoopback(uiPort));
    HConnection h {};
    // Same path as with an address, but the host has to be looked up first.
    ASSERT_TRUE(m_engine.Connect("localhost", uiPort, nullptr, 0, 2, h, nullptr));
    const int fd = Keep(AcceptLoopback(fdListen));
    EXPECT_GE(fd, 0);
    TRecorded connected {};
    EXPECT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eConnected, connected, h));
}

struct TSendCase
{
    uint32_t uiType;
    std::string sPayload;
    std::string sWire; // after the keep-alive that opens a type-1 connection
};

TEST_F(ZeqAsyncSocketTest, SentFramesAreByteExact)
{
    StartEngine();
    // The length is four bytes, high byte first. Type 1 adds a control byte after it that the
    // length does not count, so "abc" gives 3, then 3, then the letters. Type 2 has the length
    // alone, type 3 sends the bare payload, and in type 4 the length includes its own four bytes:
    // "ab" gives 2 + 4 = 6.
    const TSendCase cases[] = {
        {1, "", Bytes({0, 0, 0, 0, 3})},
        {1, "abc", Bytes({0, 0, 0, 3, 3, 'a', 'b', 'c'})},
        {2, "abc", Bytes({0, 0, 0, 3, 'a', 'b', 'c'})},
        {2, "", Bytes({0, 0, 0, 0, 3})}, // the zero header alone would read as a control frame
        {3, "abc", "abc"},
        {4, "", Bytes({0, 0, 0, 4})},
        {4, "ab", Bytes({0, 0, 0, 6, 'a', 'b'})},
    };
    for (const auto& c : cases) {
        int fd = -1;
        const HConnection h = ConnectToPeer(c.uiType, fd);
        Keep(fd);
        // The opening keep-alive of type 1 has to be read off first, or it would be taken for the
        // start of the frame under test.
        if (c.uiType == 1) {
            EXPECT_EQ(ReceiveExactly(fd, 5), Bytes({0, 0, 0, 0, 1}));
        }
        ASSERT_TRUE(m_engine.Send(h, c.sPayload.data(), static_cast<uint32_t>(c.sPayload.size())));
        EXPECT_EQ(ReceiveExactly(fd, c.sWire.size()), c.sWire) << "type " << c.uiType;
    }
}

TEST_F(ZeqAsyncSocketTest, SendOnTypeZeroIsRefused)
{
    StartEngine();
    HConnection hListener {};
    uint16_t uiPort = 0;
    // Type 0 leaves the framing open until the peer's first header arrives. This peer sends
    // nothing, so the engine cannot know how to frame a payload and must refuse the send.
    ASSERT_TRUE(m_engine.Listen(0, nullptr, 0, hListener, 0, &kLoopbackAddress, &uiPort));
    Keep(ConnectLoopback(uiPort));
    TRecorded accepted {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eConnected, accepted));
    uint32_t uiCode = 0;
    EXPECT_FALSE(m_engine.Send(accepted.hConnection, "x", 1, nullptr, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eUnknownConnectionType);
}

TEST_F(ZeqAsyncSocketTest, ReceivedFramesAcrossReads)
{
    StartEngine();
    int fd = -1;
    const HConnection h = ConnectToPeer(2, fd);
    Keep(fd);
    // A header cut 2 + 3 (the second part carries a payload byte), then two
    // frames in one write.
    ASSERT_TRUE(SendAll(fd, Bytes({0, 0})));
    // The pause makes it likely that the engine reads the parts separately. The expected result is
    // the same if they do arrive together.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(SendAll(fd, Bytes({0, 3, 'a'})));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // 'b' and 'c' complete the frame of length 3 that began with 'a'. Then follow a frame of
    // length 1 and one of length 2, so a single read can finish one frame and hold two more.
    ASSERT_TRUE(SendAll(fd, Bytes({'b', 'c', 0, 0, 0, 1, 'd', 0, 0, 0, 2, 'e', 'f'})));
    // Wait takes the oldest match, so this loop checks the order as well as the contents.
    for (const char* psz : {"abc", "d", "ef"}) {
        TRecorded data {};
        ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eData, data, h));
        EXPECT_EQ(data.sBuffer, psz);
    }
}

TEST_F(ZeqAsyncSocketTest, KeepAliveIsAnsweredAndEmptyFrameDeliveredAtOnce)
{
    StartEngine();
    for (uint32_t uiType : {1u, 2u}) {
        int fd = -1;
        const HConnection h = ConnectToPeer(uiType, fd);
        Keep(fd);
        if (uiType == 1) {
            ASSERT_EQ(ReceiveExactly(fd, 5), Bytes({0, 0, 0, 0, 1}));
        }
        // A zero length announces a control byte: 1 asks for a sign of life and must be answered
        // with 2, while 3 stands for an empty payload. Type 2 follows the same rule although its
        // data frames carry no control byte.
        ASSERT_TRUE(SendAll(fd, Bytes({0, 0, 0, 0, 1})));
        EXPECT_EQ(ReceiveExactly(fd, 5), Bytes({0, 0, 0, 0, 2})) << "type " << uiType;
        ASSERT_TRUE(SendAll(fd, Bytes({0, 0, 0, 0, 3})));
        TRecorded data {};
        ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eData, data, h));
        // The length is what counts here; sBuffer would be empty for a missing buffer too.
        EXPECT_EQ(data.uiLength, 0u);
    }
}

TEST_F(ZeqAsyncSocketTest, AutomaticConnectionDecidedByFirstHeader)
{
    // With an interval of one minute no periodic keep-alive can get in among the bytes read below.
    StartEngine(60000);
    HConnection hListener {};
    uint16_t uiPort = 0;
    ASSERT_TRUE(m_engine.Listen(0, nullptr, 0, hListener, 0, &kLoopbackAddress, &uiPort));
    const int fdTyped = Keep(ConnectLoopback(uiPort));
    TRecorded first {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eConnected, first));
    // A first header with length zero settles the connection as type 1, which then sends its
    // opening keep-alive. The second connection starts with length 1 and becomes type 2.
    ASSERT_TRUE(SendAll(fdTyped, Bytes({0, 0, 0, 0, 2})));
    EXPECT_EQ(ReceiveExactly(fdTyped, 5), Bytes({0, 0, 0, 0, 1})); // became type 1: keep-alive sent
    EXPECT_EQ(m_engine.GetConnectionType(first.hConnection), 1u);

    const int fdPlain = Keep(ConnectLoopback(uiPort));
    TRecorded second {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eConnected, second));
    ASSERT_TRUE(SendAll(fdPlain, Bytes({0, 0, 0, 1, 'x'})));
    TRecorded data {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eData, data, second.hConnection));
    EXPECT_EQ(m_engine.GetConnectionType(second.hConnection), 2u);
}

TEST_F(ZeqAsyncSocketTest, OversizedFrameEndsTheConnection)
{
    StartEngine();
    int fd = -1;
    const HConnection h = ConnectToPeer(2, fd);
    Keep(fd);
    // The header reads 0x06400001, or 104857601: one byte over 100 MiB. Only one payload byte
    // follows, so the connection has to end on the header alone, without waiting for the rest.
    ASSERT_TRUE(SendAll(fd, Bytes({0x06, 0x40, 0x00, 0x01, 'x'})));
    TRecorded closed {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closed, h));
    EXPECT_EQ(closed.uiCode, CZeqAsyncSocket::eClosedByLocalOrRemoteParty);
    EXPECT_EQ(closed.sBuffer,
        "::Read - Closed by other party, or acknowledged for gracefull shutdown (Last error:0)");
    EXPECT_TRUE(WaitForClose(fd));
}

// Keep-alives queue answers; a bad frame behind them aborts the connection.
// The answers still queued must not keep the connection from its end.
TEST_F(ZeqAsyncSocketTest, AnAbortBehindQueuedAnswersStillEndsTheConnection)
{
    StartEngine();
    std::string sBurst;
    // 200 keep-alives of 5 bytes and the bad frame make 1005 bytes in one write, so the engine can
    // meet the bad header while answers are still going out. The peer reads none of them.
    for (int i = 0; i < 200; ++i)
        sBurst += Bytes({0, 0, 0, 0, 1});
    sBurst += Bytes({0x06, 0x40, 0x00, 0x01, 'x'});
    // Whether answers are still queued at the abort depends on timing, hence the many rounds.
    for (int iRound = 0; iRound < 100; ++iRound) {
        int fd = -1;
        const HConnection h = ConnectToPeer(2, fd);
        ASSERT_TRUE(SendAll(fd, sBurst));
        TRecorded closed {};
        ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closed, h)) << "round " << iRound;
        // Closed here and not kept, so the rounds do not pile up open descriptors.
        close(fd);
    }
}

TEST_F(ZeqAsyncSocketTest, GracefulCloseReachesBothSides)
{
    StartEngine();
    HConnection hListener {};
    uint16_t uiPort = 0;
    ASSERT_TRUE(m_engine.Listen(0, nullptr, 0, hListener, 2, &kLoopbackAddress, &uiPort));
    HConnection hOut {};
    ASSERT_TRUE(m_engine.Connect("127.0.0.1", uiPort, nullptr, 0, 2, hOut, nullptr));
    TRecorded connected {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eConnected, connected, hOut));
    ASSERT_TRUE(m_engine.Send(hOut, "last", 4));
    ASSERT_TRUE(m_engine.CloseConnection(hOut));
    uint32_t uiCode = 0;
    m_engine.CloseConnection(hOut, &uiCode); // a second close finds one under way or done
    EXPECT_TRUE(uiCode == CZeqAsyncSocket::eCloseAlreadyInProgress
        || uiCode == CZeqAsyncSocket::eShutdownInProgress || uiCode == CZeqAsyncSocket::eInvalidHandle);
    TRecorded data {};
    // No handle is given because only the accepted end receives anything; its handle is learned
    // from this event and used for the wait that follows.
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eData, data));
    EXPECT_EQ(data.sBuffer, "last"); // queued data goes out before the close
    TRecorded closedAccepted {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closedAccepted, data.hConnection));
    EXPECT_EQ(closedAccepted.uiCode, CZeqAsyncSocket::eClosedByLocalOrRemoteParty);
    TRecorded closedOut {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closedOut, hOut));
}

TEST_F(ZeqAsyncSocketTest, EndConnectionInsideConnected)
{
    StartEngine();
    // The connection is ended by the callback that announces it, before any read result could have
    // been delivered. It must still get its eClosed, with the code for a local end and a text of
    // its own.
    m_recorder.m_onEvent = [](CZeqAsyncSocket& engine, const TRecorded& event) {
        if (event.uiEvent == CZeqAsyncSocket::eConnected)
            engine.EndConnection(event.hConnection);
    };
    uint16_t uiPort = 0;
    const int fdListen = Keep(ListenLoopback(uiPort));
    HConnection h {};
    ASSERT_TRUE(m_engine.Connect("127.0.0.1", uiPort, nullptr, 0, 2, h, nullptr));
    Keep(AcceptLoopback(fdListen));
    TRecorded closed {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closed, h));
    EXPECT_EQ(closed.uiCode, CZeqAsyncSocket::eClosedByLocalParty);
    EXPECT_EQ(closed.sBuffer, "Closed by User application while handlig eConnected");
}

TEST_F(ZeqAsyncSocketTest, EndConnectionTwice)
{
    StartEngine();
    int fd = -1;
    const HConnection h = ConnectToPeer(2, fd);
    Keep(fd);
    EXPECT_TRUE(m_engine.EndConnection(h));
    uint32_t uiCode = 0;
    // The second call races with the workers and may succeed. If it fails, it must be because the
    // end is under way or the handle has already gone.
    if (!m_engine.EndConnection(h, &uiCode)) {
        EXPECT_TRUE(
            uiCode == CZeqAsyncSocket::eShutdownInProgress || uiCode == CZeqAsyncSocket::eInvalidHandle);
    }
    TRecorded closed {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closed, h));
    EXPECT_TRUE(WaitForClose(fd));
}

TEST_F(ZeqAsyncSocketTest, WatchdogClosesSilentPeerAfterTwoIntervals)
{
    constexpr uint32_t kIntervalMs = 60;
    StartEngine(kIntervalMs);
    int fd = -1;
    // Taken before the connect, so the measured time can only be longer than the connection's
    // life. With 60 ms the bounds are 120 ms and 3 * 60 + 3000 = 3180 ms.
    const auto start = std::chrono::steady_clock::now();
    const HConnection h = ConnectToPeer(1, fd);
    Keep(fd);
    TRecorded closed {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closed, h));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(closed.uiCode, CZeqAsyncSocket::eEndByWatchdog);
    // Never before two silent intervals; the late side only bounds a busy
    // machine's scheduling delays, so it stays generous.
    EXPECT_GE(elapsed, std::chrono::milliseconds(2 * kIntervalMs));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3 * kIntervalMs + 3000));
    // The peer saw the opening keep-alive and one from the first tick.
    EXPECT_EQ(ReceiveExactly(fd, 10), Bytes({0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST_F(ZeqAsyncSocketTest, AnsweringPeerOutlivesTheWatchdog)
{
    // Long enough that a briefly stalled peer thread still answers in time.
    constexpr uint32_t kIntervalMs = 200;
    // The first keep-alive comes at the opening, the other four one interval apart. Five answers
    // thus span about 800 ms, twice the 400 ms after which a silent peer is dropped.
    constexpr int kAnswers = 5;
    StartEngine(kIntervalMs);
    int fd = -1;
    const HConnection h = ConnectToPeer(1, fd);
    Keep(fd);
    std::atomic<int> iAnswered = 0;
    std::thread peer([&] {
        for (int i = 0; i < kAnswers; ++i) {
            // A wrong or missing keep-alive ends the thread early, and the count checked after the
            // join shows it.
            if (ReceiveExactly(fd, 5) != Bytes({0, 0, 0, 0, 1}) || !SendAll(fd, Bytes({0, 0, 0, 0, 2})))
                return;
            ++iAnswered;
        }
    });
    // Joined before the ASSERT, because leaving the test with a joinable thread would terminate
    // the program.
    peer.join();
    ASSERT_EQ(iAnswered.load(), kAnswers);
    EXPECT_EQ(m_engine.GetConnectionType(h), 1u); // still open after several intervals
    for (const auto& event : m_recorder.Snapshot())
        EXPECT_NE(event.uiEvent, CZeqAsyncSocket::eClosed);
}

TEST_F(ZeqAsyncSocketTest, SendNotificationsCarryTheTag)
{
    StartEngine(CZeqAsyncSocket::kDefaultKeepAliveMs, -1, true);
    int fd = -1;
    const HConnection h = ConnectToPeer(2, fd);
    Keep(fd);
    const uint32_t uiTag = 4711;
    ASSERT_TRUE(m_engine.Send(h, "abc", 3, &uiTag));
    TRecorded sent {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eSendBufferNotification, sent, h));
    EXPECT_EQ(sent.uiTag, uiTag);
    // The notification counts bytes on the wire: 4 of header and 3 of payload.
    EXPECT_EQ(sent.uiLength, 7u);
}

TEST_F(ZeqAsyncSocketTest, ShutdownReportsEveryClose)
{
    StartEngine();
    int fd = -1;
    const HConnection h = ConnectToPeer(2, fd);
    Keep(fd);
    HConnection hListener {};
    ASSERT_TRUE(m_engine.Listen(0, nullptr, 0, hListener, 2, &kLoopbackAddress, nullptr));
    // The connection and the listener are both live and idle here, and nothing but the shutdown
    // ends them. Each must still get its own end event.
    EXPECT_TRUE(m_engine.Shutdown());
    TRecorded closed {};
    EXPECT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closed, h));
    TRecorded stopped {};
    EXPECT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eListenStopped, stopped, hListener));
    EXPECT_TRUE(WaitForClose(fd));
}

TEST_F(ZeqAsyncSocketTest, StaleHandleNeverReachesANewConnection)
{
    StartEngine();
    int fd = -1;
    const HConnection hOld = ConnectToPeer(2, fd);
    Keep(fd);
    ASSERT_TRUE(m_engine.EndConnection(hOld));
    TRecorded closed {};
    // Waiting for the end lets the engine reuse whatever the old connection occupied, which is the
    // case where an old handle could hit the new one.
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closed, hOld));
    int fdNew = -1;
    const HConnection hNew = ConnectToPeer(2, fdNew);
    Keep(fdNew);
    EXPECT_NE(hNew, hOld);
    uint32_t uiCode = 0;
    EXPECT_FALSE(m_engine.Send(hOld, "x", 1, nullptr, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eInvalidHandle);
}

} // namespace

namespace {

TEST_F(ZeqAsyncSocketTest, LargeFramesGoOutWholeAndInOrder)
{
    StartEngine();
    int fd = -1;
    const HConnection h = ConnectToPeer(2, fd);
    Keep(fd);
    constexpr int kFrames = 16;
    constexpr uint32_t kSize = 200000;
    std::string sExpected;
    for (int i = 0; i < kFrames; ++i) {
        const std::string sPayload(kSize, static_cast<char>('a' + i));
        // The peer reads nothing until all 16 sends have returned, about 3.2 MB. Send therefore
        // has to queue the data and come back instead of waiting for the reader.
        ASSERT_TRUE(m_engine.Send(h, sPayload.data(), kSize));
        // 200000 is 0x00030D40, the four header bytes. Each frame is filled with its own letter,
        // 'a' to 'p', so mixed or swapped frames show.
        sExpected += Bytes({0, 0x03, 0x0D, 0x40}) + sPayload;
    }
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of both strings.
    EXPECT_TRUE(ReceiveExactly(fd, sExpected.size()) == sExpected);
}

} // namespace

namespace {

// Sends without blocking until the socket stays full for a while (the
// reader has stopped taking bytes), or 64 MiB went. Returns what went out.
std::string FillUntilHeldBack(int fd)
{
    std::string sSent;
    // The old flags are put back at the end, since the caller goes on using the descriptor in its
    // former mode.
    const int iFlags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, iFlags | O_NONBLOCK);
    char chunk[4096];
    for (unsigned i = 0; sSent.size() < 64 * 1024 * 1024; ++i) {
        // The letter depends on both the chunk and the position: chunk 0 starts with 'a', chunk 1
        // with 'h'. Lost, repeated or swapped chunks therefore show up in a comparison.
        for (size_t j = 0; j < sizeof(chunk); ++j)
            chunk[j] = static_cast<char>('a' + (i * 7 + j) % 26);
        const ssize_t iSent = send(fd, chunk, sizeof(chunk), MSG_NOSIGNAL);
        if (iSent > 0) {
            // A send may take only part of the chunk. Just that part is recorded and the rest is
            // dropped, so the result stays equal to what really went out.
            sSent.append(chunk, static_cast<size_t>(iSent));
            continue;
        }
        pollfd writable {fd, POLLOUT, 0};
        // Two seconds without room count as held back. A shorter wait could mistake a slow reader
        // for a stopped one.
        if (poll(&writable, 1, 2000) <= 0)
            break;
    }
    fcntl(fd, F_SETFL, iFlags);
    return sSent;
}

// A paused raw connection reads nothing more, so the peer is held back by
// the system's buffers; on resume every byte arrives, in order. It still
// sends while paused, and sending does not end it.
TEST_F(ZeqAsyncSocketTest, APausedConnectionHoldsThePeerBackAndLosesNothing)
{
    // One worker: a send's completion is handled whole before a later one's.
    ASSERT_TRUE(m_engine.StartEx(&CZeqAsyncSocketRecorder::Callback, &m_recorder,
        CZeqAsyncSocket::kDefaultKeepAliveMs, 1, -1, true));
    // Guards the two values below, which the worker changes in the hook and the test thread reads.
    std::mutex lock;
    std::string sReceived;
    size_t uiPieces = 0;
    m_recorder.m_onEvent = [&](CZeqAsyncSocket& engine, const TRecorded& event) {
        // This test has to come before the lock. The hook stays installed through TearDown, when
        // the captured locals are gone, and the closes reported then must not touch them.
        if (event.uiEvent != CZeqAsyncSocket::eData)
            return;
        std::lock_guard guard(lock);
        // Pausing from within the first data callback keeps the next read from starting, so at
        // most one read's worth is delivered. The piece in hand is still appended.
        if (++uiPieces == 1) {
            EXPECT_TRUE(engine.PauseReceiving(event.hConnection));
        }
        sReceived += event.sBuffer;
    };
    int fd = -1;
    const HConnection h = ConnectToPeer(3, fd);
    Keep(fd);
    const std::string sSent = FillUntilHeldBack(fd);
    // More than four reads' worth must have gone out, or the single piece checked below would not
    // show that anything was held back.
    ASSERT_GT(sSent.size(), 4u * CZeqAsyncSocket::kReadSize);
    {
        std::lock_guard guard(lock);
        EXPECT_EQ(uiPieces, 1u);
        EXPECT_LE(sReceived.size(), CZeqAsyncSocket::kReadSize);
    }
    const uint32_t uiTag = 1;
    ASSERT_TRUE(m_engine.Send(h, "still sending", 13, &uiTag));
    EXPECT_EQ(ReceiveExactly(fd, 13), "still sending");
    // A send on another connection after it: once that one is done, the
    // paused connection's send was handled too, and it is still open.
    int fdOther = -1;
    const HConnection hOther = ConnectToPeer(3, fdOther);
    Keep(fdOther);
    ASSERT_TRUE(m_engine.Send(hOther, "x", 1, &uiTag));
    TRecorded sent {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eSendBufferNotification, sent, hOther));
    // Type 0 is what a handle yields once its connection has gone.
    EXPECT_NE(m_engine.GetConnectionType(h), 0u) << "a send ended the paused connection";

    ASSERT_TRUE(m_engine.ResumeReceiving(h));
    // The half-close comes behind the bytes already sent, so the engine meets it only after
    // reading all of them. By the time eClosed arrives sReceived is complete and can be compared.
    shutdown(fd, SHUT_WR);
    TRecorded closed {};
    ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closed, h));
    EXPECT_EQ(closed.uiCode, CZeqAsyncSocket::eClosedByLocalOrRemoteParty);
    std::lock_guard guard(lock);
    EXPECT_TRUE(sReceived == sSent) << sReceived.size() << " of " << sSent.size() << " bytes";
}

// With no read under way a paused connection has nothing that could bring
// its end: every way of ending it must still report eClosed.
TEST_F(ZeqAsyncSocketTest, APausedConnectionStillEnds)
{
    enum EEnd { Close, End, Shutdown };
    for (const EEnd eEnd : {Close, End, Shutdown}) {
        // Each way of ending gets a freshly started engine, because one of them is the shutdown
        // itself.
        StartEngine();
        m_recorder.m_onEvent = [](CZeqAsyncSocket& engine, const TRecorded& event) {
            if (event.uiEvent == CZeqAsyncSocket::eData)
                engine.PauseReceiving(event.hConnection);
        };
        int fd = -1;
        const HConnection h = ConnectToPeer(3, fd);
        ASSERT_TRUE(SendAll(fd, "x"));
        TRecorded data {};
        ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eData, data, h));
        if (eEnd == Close)
            EXPECT_TRUE(m_engine.CloseConnection(h));
        else if (eEnd == End)
            EXPECT_TRUE(m_engine.EndConnection(h));
        else
            EXPECT_TRUE(m_engine.Shutdown());
        TRecorded closed {};
        EXPECT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eClosed, closed, h)) << "way " << eEnd;
        // Nothing was under way: the end was queued, and a worker brought it.
        EXPECT_EQ(closed.sThread, "ZeqSockWorker") << "way " << eEnd;
        EXPECT_TRUE(WaitForClose(fd)) << "way " << eEnd;
        close(fd);
        // Stops the engine for the next start; after the Shutdown case this is a repeated call.
        // Only then may the hook be cleared, as no worker can be reading it any more.
        m_engine.Shutdown();
        m_recorder.m_onEvent = nullptr;
    }
}

// A shutdown that comes while a read is being handed over, the connection
// pausing in it, finds the read still under way; the read's end must then
// end the connection, or the shutdown waits for ever.
TEST_F(ZeqAsyncSocketTest, AShutdownDuringAPausingReadEnds)
{
    for (int iRound = 0; iRound < 20; ++iRound) {
        StartEngine();
        std::thread stopper;
        m_recorder.m_onEvent = [&stopper](CZeqAsyncSocket& engine, const TRecorded& event) {
            if (event.uiEvent != CZeqAsyncSocket::eData)
                return;
            engine.PauseReceiving(event.hConnection);
            // Shutdown has to run on another thread: it waits for the connection to end, and that
            // cannot happen while this callback is still on the stack.
            stopper = std::thread([&engine] { engine.Shutdown(); });
            // Holding the callback until the engine reports that it is stopping guarantees the
            // overlap: the shutdown has begun while the read is still being handed over.
            while (!engine.IsStopping())
                std::this_thread::yield();
        };
        int fd = -1;
        ConnectToPeer(3, fd);
        ASSERT_TRUE(SendAll(fd, "x"));
        TRecorded data {};
        ASSERT_TRUE(m_recorder.Wait(CZeqAsyncSocket::eData, data));
        TRecorded closed {};
        bool bClosed = false;
        // Six waits of five seconds allow 30 seconds before the shutdown counts as hung.
        for (int iWait = 0; iWait < 6 && !bClosed; ++iWait)
            bClosed = m_recorder.Wait(CZeqAsyncSocket::eClosed, closed);
        if (!bClosed) {
            // The shutdown hangs and cannot be taken back: end here.
            std::fprintf(stderr, "round %d: the paused connection never ended; the shutdown hangs\n", iRound);
            std::_Exit(1);
        }
        // Once Shutdown has returned, the hook can be cleared and the next round can start the
        // same engine again.
        stopper.join();
        close(fd);
        m_recorder.m_onEvent = nullptr;
    }
}

TEST_F(ZeqAsyncSocketTest, OnlyRawConnectionsPause)
{
    StartEngine();
    int fd = -1;
    const HConnection h = ConnectToPeer(2, fd);
    Keep(fd);
    uint32_t uiCode = 0;
    // Type 2 has frames, and pausing is for raw connections of type 3 only, so the refusal names
    // the connection type. An unknown handle fails earlier, with eInvalidHandle.
    EXPECT_FALSE(m_engine.PauseReceiving(h, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eUnknownConnectionType);
    EXPECT_FALSE(m_engine.ResumeReceiving(HConnection {12345}, &uiCode));
    EXPECT_EQ(uiCode, CZeqAsyncSocket::eInvalidHandle);
}

} // namespace
