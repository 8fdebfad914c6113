#pragma once
// A two-party message channel between two processes of the same user on one
// machine, over POSIX shared memory (created 0600) with process-shared
// robust mutexes. Both parties open the channel by name: the first takes
// side A, the second side B, a third gets no side. Each side writes one
// message at a time into its own pool; further messages wait in a queue
// until the other side has read the previous one. A worker thread per object
// reports to the callback: code 0 the other side is there, 1 it has left
// (also when its process died, or when this side closes), 2 a message (the
// bytes are valid only during the call). Callbacks run on the worker thread
// under the object's own lock, so they may call Send.
// Open, Close and the destructor are called on one thread, which keeps the
// side while the channel is open (the side ends with that thread, as with
// its process); callbacks do not open or close. Send may come from any thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Thread.h"

namespace Zeq::Ng {

// (user value, code, data, length)
using InterProcessComCallback
    = void (*)(void* pUserValue, int32_t iCode, const uint8_t* pData, uint32_t uiLength);

class CInterProcessCom
{
public:
    enum EState : int32_t { eClosed = 0, eWaiting = 1, eConnected = 2, eSending = 3 };
    enum ECode : int32_t { eCodeConnected = 0, eCodeDisconnected = 1, eCodeReceived = 2 };
    // The largest pool size accepted.
    static constexpr uint32_t kMaxPoolSize = 64u << 20;

    CInterProcessCom();
    ~CInterProcessCom();
    CInterProcessCom(const CInterProcessCom&) = delete;
    CInterProcessCom& operator=(const CInterProcessCom&) = delete;

    // True when this object got a side. A pool of that name that exists
    // already keeps its size, which uiPoolSize then receives. A pool of size
    // S carries messages of up to S + 4 bytes.
    bool Open(
        const std::string& sName, uint32_t& uiPoolSize, InterProcessComCallback callback, void* pUserValue);
    void Close();
    // Writes or queues the message; false when not connected or when the
    // message is longer than the pool carries.
    bool Send(const void* pData, uint32_t uiLength);
    EState GetState();

private:
    struct TShared;
    class CMapping;
    struct TEvent
    {
        int32_t iCode;
        std::vector<uint8_t> data;
    };

    void Run();
    void Step(std::vector<TEvent>& events);
    void Wake();

    std::recursive_mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_bStop = false;
    bool m_bWorker = false;
    EState m_eState = eClosed;
    std::shared_ptr<CMapping> m_pMapping;
    int m_iSide = -1;
    InterProcessComCallback m_callback = nullptr;
    void* m_pUserValue = nullptr;
    std::deque<std::vector<uint8_t>> m_queue;
    Platform::CThread m_worker;
};

} // namespace Zeq::Ng
