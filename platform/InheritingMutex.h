#pragma once
// A plain mutex (BasicLockable) whose waiter lends its priority to the
// holder: a sound thread in the real-time class that shares a lock with
// normal threads would otherwise wait as long as a busy machine keeps the
// holder from running. Use std::condition_variable_any to wait on it.
#include <pthread.h>

namespace Zeq::Platform {

class CInheritingMutex
{
public:
    CInheritingMutex();
    ~CInheritingMutex();
    CInheritingMutex(const CInheritingMutex&) = delete;
    CInheritingMutex& operator=(const CInheritingMutex&) = delete;
    void lock();
    void unlock();

private:
    pthread_mutex_t m_mutex;
};

} // namespace Zeq::Platform
