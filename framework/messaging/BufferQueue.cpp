/*
 * Turns a queue result code into a fixed text; a value outside the enumeration gives "Unknown", so
 * the result is never null.
 */
#include "framework/messaging/BufferQueue.h"

namespace Zeq::Ng {

const char* GetBufferQueueResultName(uint32_t uiResult)
{
    switch (uiResult) {
    case eBQ_DONE:
        return "Done";
    case eBQ_EMPTY:
        return "Empty";
    case eBQ_STOPPING:
        return "Stopping";
    case eBQ_FAILED:
        return "Failed";
    case eBQ_NOT_INITIALISED:
        return "NotInitialised";
    }
    return "Unknown";
}

} // namespace Zeq::Ng
