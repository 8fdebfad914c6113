/*
 * Wraps a pthread mutex that uses the priority-inheritance protocol; the attribute object matters
 * only during initialisation, so the constructor destroys it at once while the mutex keeps the
 * setting.
 */
#include "platform/InheritingMutex.h"

namespace Zeq::Platform {

CInheritingMutex::CInheritingMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setprotocol(&attr, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CInheritingMutex::~CInheritingMutex()
{
    pthread_mutex_destroy(&m_mutex);
}

void CInheritingMutex::lock()
{
    pthread_mutex_lock(&m_mutex);
}

void CInheritingMutex::unlock()
{
    pthread_mutex_unlock(&m_mutex);
}

} // namespace Zeq::Platform
