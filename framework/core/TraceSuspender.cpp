/*
 * Defines the count of live guards, which starts at zero in each thread.
 */
#include "framework/core/TraceSuspender.h"

namespace Zeq::Ng {

thread_local uint32_t CTraceSuspender::t_uiDepth = 0;

} // namespace Zeq::Ng
