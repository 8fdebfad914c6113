#pragma once
// A named, joinable thread in place of _beginthreadex. The name (cut to the
// 15 bytes the system keeps, never inside a UTF-8 character) shows in the
// debugger and in /proc. Start, Join and TimedJoin belong to the thread that
// owns the object; the destructor joins a thread that was not joined. Each
// thread runs with an alternate signal stack of its own, so that the crash
// handler also reports a stack overflow there.
#include <cstdint>
#include <functional>
#include <memory>
#include <pthread.h>
#include <string>
#include <string_view>

#include "platform/TickSource.h"

namespace Zeq::Platform {

inline constexpr size_t kMaxThreadNameLength = 15;
// The sound threads' real-time priority: above every normal thread, well
// below the kernel's own (threaded interrupts run at 50).
inline constexpr int kAudioThreadPriority = 10;

class CThread
{
public:
    CThread() = default;
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // False, with the reason in sError, when the system refuses a thread or
    // this object still has one that was not joined.
    bool Start(std::string_view sName, std::function<void()> body, std::string& sError);

    // Waits for the thread's end; false when there is no thread to join.
    bool Join();
    // Waits at most uiTimeoutMs; true when the thread ended and was joined.
    bool TimedJoin(uint32_t uiTimeoutMs);

    bool IsJoinable() const { return m_bJoinable; }
    const std::string& GetName() const { return m_sName; }

    // The name as the system keeps it.
    static std::string ShortenName(std::string_view sName);
    static void SetCurrentThreadName(std::string_view sName);

    // Moves the calling thread to the idle class: it runs only on time no
    // other thread wants. For background file work that must never compete
    // with the threads feeding it.
    static void LowerCurrentThreadToIdle();
    // Tests that wait for such work keep it at normal priority, so a busy
    // machine cannot stall them.
    static void SetIdleClassAllowed(bool bAllowed);

    // Asks the real-time class (SCHED_FIFO) at iPriority for the calling
    // thread, lowered to what RLIMIT_RTPRIO allows an unprivileged process;
    // children do not inherit it. 0, or the refusal's errno with the thread
    // left as it was; sGot says which the thread runs at.
    static int RaiseCurrentThreadToRealTime(int iPriority, std::string& sGot);

private:
    pthread_t m_thread {};
    bool m_bJoinable = false;
    std::string m_sName;
};

} // namespace Zeq::Platform
