/*
 * Runs a background thread that sleeps in fixed steps, measures how late each wake-up is and
 * prints the late ones.
 */
#include "testing/peer/StallWatch.h"

#include <chrono>
#include <utility>

namespace Zeq::Testing {

// m_print is declared before m_thread, so it exists before the thread starts and outlives it.
CStallWatch::CStallWatch(TPrint print)
    : m_print(std::move(print))
    , m_thread([this](const std::stop_token& stop) { Watch(stop); })
{
}

void CStallWatch::Watch(const std::stop_token& stop) const
{
    using namespace std::chrono;
    while (!stop.stop_requested()) {
        const steady_clock::time_point start = steady_clock::now();
        std::this_thread::sleep_for(milliseconds(kStepMs));
        // A step that took 65 ms is 55 ms late and prints "stall 55".
        const auto late = duration_cast<milliseconds>(steady_clock::now() - start) - milliseconds(kStepMs);
        if (late.count() >= kStallMs)
            m_print("stall " + std::to_string(late.count()));
    }
}

} // namespace Zeq::Testing
