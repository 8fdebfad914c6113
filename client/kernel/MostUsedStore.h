#pragma once
// The store of most-used destinations, guarded by the framework mutex. The
// kernel owns it; its contents arrive with the contact list's subsystem.
#include "platform/RecursiveMutex.h"

namespace Zeq::Ng {

class CMostUsedStore
{
public:
    explicit CMostUsedStore(Platform::CRecursiveMutex& mutex)
        : m_mutex(mutex)
    {
    }

    Platform::CRecursiveMutex& GetMutex() const { return m_mutex; }

private:
    Platform::CRecursiveMutex& m_mutex;
};

} // namespace Zeq::Ng
