/*
 * Starts named POSIX threads, joinable through CThread or detached, and changes the scheduling of
 * the calling thread. Both starters put the name and the body in a heap block that RunThread takes
 * over once pthread_create has succeeded; RunThread sets the name, installs a signal stack and
 * runs the body. m_bJoinable says whether a thread is still to be joined, and Start, Join and
 * TimedJoin go by it. A request for real-time priority tries the wanted value, then the process
 * limit, then rtkit.
 */
#include "platform/Thread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/DetachedThread.h"
#include "platform/RealtimeKit.h"
#include "platform/TextCodec.h"

namespace Zeq::Platform {
namespace {

// Shared by the whole process and read when a thread asks to be lowered; clearing it does not
// bring back threads that are idle class already.
std::atomic<bool> g_bIdleClassAllowed {true};

struct TStart
{
    std::string sName;
    std::function<void()> body;
};

// A stack of the thread's own for signal handlers, so that a stack overflow
// on it still reaches the crash handler (which runs on the alternate stack).
// The stack the thread had before (a sanitizer's) is put back at its end.
class CAlternateSignalStack
{
public:
    static constexpr size_t kSize = kSignalStackSize;

    CAlternateSignalStack()
    {
        m_pStack = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_pStack == MAP_FAILED) {
            // MAP_FAILED is not null, while the destructor takes null to mean that no stack was
            // installed.
            m_pStack = nullptr;
            return;
        }
        stack_t own {};
        own.ss_sp = m_pStack;
        own.ss_size = kSize;
        if (sigaltstack(&own, &m_previous) != 0) {
            munmap(m_pStack, kSize);
            m_pStack = nullptr;
        }
    }
    ~CAlternateSignalStack()
    {
        if (!m_pStack)
            return;
        // A thread that had no alternate stack gets the disabled state back.
        if ((m_previous.ss_flags & SS_DISABLE) != 0) {
            stack_t none {};
            none.ss_flags = SS_DISABLE;
            sigaltstack(&none, nullptr);
        } else {
            sigaltstack(&m_previous, nullptr);
        }
        // Unmapped only after the kernel has been told to use another stack or none.
        munmap(m_pStack, kSize);
    }
    CAlternateSignalStack(const CAlternateSignalStack&) = delete;
    CAlternateSignalStack& operator=(const CAlternateSignalStack&) = delete;

private:
    void* m_pStack = nullptr;
    stack_t m_previous {};
};

void* RunThread(void* pArgument)
{
    // Owns the block from here on. It is declared before the signal stack and so destroyed after
    // it, which means that what the body captured is released when the alternate stack is gone.
    std::unique_ptr<TStart> pStart(static_cast<TStart*>(pArgument));
    // The call refuses names over 15 bytes, so both starters shorten the name beforehand.
    pthread_setname_np(pthread_self(), pStart->sName.c_str());
    const CAlternateSignalStack signalStack;
    pStart->body();
    return nullptr;
}

} // namespace

// Waits without a limit, so the body must be able to end by itself or have been told to.
CThread::~CThread()
{
    Join();
}

bool CThread::Start(std::string_view sName, std::function<void()> body, std::string& sError)
{
    // The flag falls only in a successful join, so a thread whose body has returned but was not
    // joined also prevents a new start.
    if (m_bJoinable) {
        sError = "thread \"" + m_sName + "\" is still running";
        return false;
    }
    m_sName = ShortenName(sName);
    auto pStart = std::make_unique<TStart>(TStart {m_sName, std::move(body)});
    const int iResult = pthread_create(&m_thread, nullptr, RunThread, pStart.get());
    // pthread functions return the error number instead of setting errno. On failure pStart still
    // owns the block and frees it.
    if (iResult != 0) {
        sError = "cannot start thread \"" + m_sName + "\": " + std::strerror(iResult);
        return false;
    }
    // The new thread may have freed the block by now; release only gives up the pointer and does
    // not touch what it points to.
    pStart.release();
    m_bJoinable = true;
    return true;
}

// No handle is kept, so nobody can join this thread, and whatever the body refers to must outlive
// it.
bool StartDetachedThread(std::string_view sName, std::function<void()> body, std::string& sError)
{
    const std::string sShort = CThread::ShortenName(sName);
    auto pStart = std::make_unique<TStart>(TStart {sShort, std::move(body)});
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread {};
    const int iResult = pthread_create(&thread, &attributes, RunThread, pStart.get());
    pthread_attr_destroy(&attributes);
    if (iResult != 0) {
        sError = "cannot start thread \"" + sShort + "\": " + std::strerror(iResult);
        return false;
    }
    pStart.release();
    return true;
}

bool CThread::Join()
{
    if (!m_bJoinable)
        return false;
    pthread_join(m_thread, nullptr);
    m_bJoinable = false;
    return true;
}

// False means either that there was nothing to join or that the wait failed, for instance by
// running out of time. In the second case the thread stays joinable, and a later call or the
// destructor can still collect it.
bool CThread::TimedJoin(uint32_t uiTimeoutMs)
{
    if (!m_bJoinable)
        return false;
    if (uiTimeoutMs == kInfinite)
        return Join();
    const timespec deadline = GetMonotonicDeadline(uiTimeoutMs);
    if (pthread_clockjoin_np(m_thread, nullptr, CLOCK_MONOTONIC, &deadline) != 0)
        return false;
    m_bJoinable = false;
    return true;
}

std::string CThread::ShortenName(std::string_view sName)
{
    return std::string(Utf8Prefix(sName, kMaxThreadNameLength));
}

void CThread::SetCurrentThreadName(std::string_view sName)
{
    pthread_setname_np(pthread_self(), ShortenName(sName).c_str());
}

void CThread::LowerCurrentThreadToIdle()
{
    if (!g_bIdleClassAllowed)
        return;
    // SCHED_IDLE takes no priority but 0. The result is ignored, so a refusal leaves the thread as
    // it was.
    sched_param param {};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
}

void CThread::SetIdleClassAllowed(bool bAllowed)
{
    g_bIdleClassAllowed = bAllowed;
}

// Without the capability or a limit that allows it, rtkit is asked.
int CThread::RaiseCurrentThreadToRealTime(int iPriority, std::string& sGot)
{
    const int iWanted = std::clamp(iPriority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    sched_param param {};
    param.sched_priority = iWanted;
    int iError = pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
    // Without the capability the limit says how high a process may go.
    rlimit limit {};
    // Tried again only when the limit is what stands in the way: wanting 50 with a limit of 20
    // asks for 20, while a limit of 0 or of at least 50 skips this.
    if (iError == EPERM && getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && limit.rlim_cur > 0 && static_cast<int>(limit.rlim_cur) < iWanted) {
        param.sched_priority = static_cast<int>(limit.rlim_cur);
        iError = pthread_setschedparam(pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &param);
    }
    // A desktop user without either may still have the broker raise it.
    std::string sBroker;
    if (iError == EPERM) {
        int iGot = 0;
        // The broker is asked for the full wanted priority, not the lowered one, and what it
        // granted comes back in iGot.
        if (AskRealtimeKit(gettid(), iWanted, kRealtimeKitTimeoutMs, iGot, sBroker)) {
            sGot = "real-time priority " + std::to_string(iGot) + " from rtkit";
            return 0;
        }
    }
    if (iError != 0) {
        // iError still holds the scheduler's refusal; the broker's own reason is added after it.
        sGot = std::string("normal priority, real-time refused: ") + std::strerror(iError);
        if (!sBroker.empty())
            sGot += "; " + sBroker;
        return iError;
    }
    // param holds the lowered value if the second try succeeded, so the text names what was really
    // set.
    sGot = RealTimeAsAsked(param.sched_priority);
    return 0;
}

} // namespace Zeq::Platform
