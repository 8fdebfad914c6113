#pragma once
// SIGTERM and SIGHUP as the end of the desktop session: the first one calls
// back on the GUI thread through a self-pipe; later ones change nothing.
// One object at a time; GUI thread only.
#include <functional>
#include <memory>

namespace Zeq::Platform {

class CTerminationSignals
{
public:
    explicit CTerminationSignals(std::function<void()> onEnd);
    ~CTerminationSignals();
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool IsWatching() const;

private:
    struct TState;
    std::unique_ptr<TState> m_pState;
};

} // namespace Zeq::Platform
