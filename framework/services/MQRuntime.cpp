/*
 * Provides the process-wide run time, whose OpenQueue tries Load under the framework lock, then
 * reports the service unavailable without setting the handle.
 */
#include "framework/services/MQRuntime.h"

#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng::Connections::MQ::_Private {

CMQRuntime& CMQRuntime::GetInstance()
{
    static CMQRuntime runtime;
    return runtime;
}

uint32_t CMQRuntime::OpenQueue(const std::string&, uint32_t, uint32_t, TQueueHandle&)
{
    Synchronization::CFrameworkLock lock;
    Load();
    return kMqErrorServiceNotAvailable;
}

} // namespace Zeq::Ng::Connections::MQ::_Private
