/*
 * Holds the process's pointer to the installed web-request engine; being atomic, it can be swapped
 * while other threads read it, but it does not own the engine.
 */
#include "framework/net/WebDnsSession.h"

#include <atomic>

namespace Zeq::Ng {

namespace {
std::atomic<IWebRequestSession*> g_pSession {nullptr};
}

IWebRequestSession* GetWebRequestSession()
{
    return g_pSession.load();
}

void SetWebRequestSession(IWebRequestSession* pSession)
{
    g_pSession.store(pSession);
}

} // namespace Zeq::Ng
