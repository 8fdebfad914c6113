/*
 * Drives the watchdog through scripted hooks, so that no test sits out the real times or ends the
 * process. The watchdog's thread records its waits and the exit code under a mutex and wakes the
 * test, which hands out passes and blocks until the calls it expects have been recorded. One test
 * lets both waits run out, the other stops the watchdog during either of them.
 */
#include "ui/app/ExitWatchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Zeq::Ng {
namespace {

// How long a test waits for the watchdog's thread before it fails; a
// fault then names its assertion instead of hanging the program.
constexpr std::chrono::seconds kLimit {20};

// Each wait lasts until the test lets one pass or the watchdog is stopped;
// the process's end is only written down.
class CScriptedHooks final : public IExitWatchdogHooks
{
public:
    bool Wait(Platform::CEvent& stop, uint32_t uiMs) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_waits.push_back(uiMs);
        }
        m_changed.notify_all();
        const auto deadline = std::chrono::steady_clock::now() + kLimit;
        // The stop event is looked at before the passes in each round, so a stopped watchdog uses
        // up no pass.
        while (!stop.Wait(1)) {
            std::lock_guard lock(m_mutex);
            if (m_iPasses > 0) {
                // A pass serves one wait only. Passes given before a wait begins are kept for it,
                // so Pass may be called at any moment.
                --m_iPasses;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "a wait of " << uiMs << " ms was neither passed nor stopped";
                // Answering as if stopped lets the thread return without ending the process, so
                // the test can still join it.
                return true;
            }
        }
        return true;
    }
    void EndProcess(int iCode) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_ends.push_back(iCode);
        }
        m_changed.notify_all();
    }
    void Pass(int iWaits)
    {
        std::lock_guard lock(m_mutex);
        m_iPasses += iWaits;
    }
    // Until uiWaits waits have begun.
    std::vector<uint32_t> WaitsOnceBegun(size_t uiWaits)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, kLimit, [&] { return m_waits.size() >= uiWaits; }))
            ADD_FAILURE() << m_waits.size() << " of " << uiWaits << " waits began";
        return m_waits;
    }
    std::vector<int> EndsOnceEnded()
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, kLimit, [&] { return !m_ends.empty(); }))
            ADD_FAILURE() << "the watchdog did not end the process";
        return m_ends;
    }
    std::vector<int> Ends()
    {
        std::lock_guard lock(m_mutex);
        return m_ends;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint32_t> m_waits;
    std::vector<int> m_ends;
    int m_iPasses = 0;
};

TEST(ExitWatchdogTest, AnExitThatNeverStopsItEndsTheProcessOnceWithAFailureCode)
{
    struct TCase
    {
        uint32_t uiMs;
        uint32_t uiFirstWaitMs;
    };
    // 15000 splits into 10000 and 5000; with 5000 or less the first wait is 0 and the second keeps
    // its full length.
    for (const TCase& test : {TCase {15000, 10000}, TCase {5000, 0}, TCase {3000, 0}}) {
        // The hooks are declared before the watchdog, which refers to them and joins its thread in
        // its destructor.
        CScriptedHooks hooks;
        CExitWatchdog watchdog(&hooks);
        std::string sError;
        ASSERT_TRUE(watchdog.Start(test.uiMs, sError)) << sError;
        hooks.Pass(2);
        EXPECT_EQ(hooks.EndsOnceEnded(), std::vector<int> {CExitWatchdog::kExitCode}) << test.uiMs;
        EXPECT_EQ(hooks.WaitsOnceBegun(2), (std::vector<uint32_t> {test.uiFirstWaitMs, 5000})) << test.uiMs;
        watchdog.Stop();
        // Stop has joined the thread, so no second end can be added after this count.
        EXPECT_EQ(hooks.Ends().size(), 1u);
    }
    EXPECT_NE(CExitWatchdog::kExitCode, 0);
}

TEST(ExitWatchdogTest, AnExitThatFinishesInTimeStopsItAtEitherWait)
{
    for (size_t uiWaitsPassed : {0u, 1u}) {
        CScriptedHooks hooks;
        CExitWatchdog watchdog(&hooks);
        std::string sError;
        ASSERT_TRUE(watchdog.Start(15000, sError)) << sError;
        hooks.Pass(int(uiWaitsPassed));
        // Stopping before the intended wait has begun would test the earlier one instead.
        hooks.WaitsOnceBegun(uiWaitsPassed + 1);
        // A second start while it runs is refused: one watchdog only.
        EXPECT_FALSE(watchdog.Start(15000, sError));
        watchdog.Stop();
        EXPECT_FALSE(watchdog.IsRunning());
        EXPECT_TRUE(hooks.Ends().empty());
    }
}

} // namespace
} // namespace Zeq::Ng
