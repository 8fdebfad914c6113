#pragma once
// A repeating timer of a completion port: OnTick runs on a worker every
// interval until Cancel or destruction. A tick already running may finish
// after Cancel returns; callers look their state up by key in OnTick.
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/net/CompletionPort.h"

namespace Zeq::Platform::Net {

class CNetTimer
{
public:
    explicit CNetTimer(CCompletionPort& port);
    ~CNetTimer();
    CNetTimer(const CNetTimer&) = delete;
    CNetTimer& operator=(const CNetTimer&) = delete;

    void Start(uint32_t uiIntervalMs, std::function<void()> onTick);
    void Cancel();

private:
    struct TState;
    CCompletionPort& m_port;
    std::shared_ptr<TState> m_pState;
};

} // namespace Zeq::Platform::Net
