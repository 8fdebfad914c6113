#pragma once
// Tells when the whole peer was held up: a thread that sleeps 10 ms at a
// time reports each wake-up that came 50 ms or more late. On a loaded
// machine that is when a call's media stop for a moment on their own, which
// the tests must tell apart from a fault of the jitter buffer.
#include <functional>
#include <string>
#include <thread>

namespace Zeq::Testing {

class CStallWatch
{
public:
    using TPrint = std::function<void(const std::string& sLine)>;

    static constexpr int kStepMs = 10;
    static constexpr int kStallMs = 50;

    // Prints "stall <ms late>" for each such wake-up until destroyed.
    explicit CStallWatch(TPrint print);

private:
    void Watch(const std::stop_token& stop) const;

    const TPrint m_print;
    std::jthread m_thread;
};

} // namespace Zeq::Testing
