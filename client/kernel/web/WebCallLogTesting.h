#pragma once
// For tests: the calls a web request makes to its caller, each as a text
// in order, from any thread; a final call (the request's end) ends the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Zeq::Ng::Testing {

class CWebCallLog
{
public:
    // The calls once a final one came (or what came within the bound).
    std::vector<std::string> WaitFinal()
    {
        std::unique_lock lock(m_mutex);
        EXPECT_TRUE(m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_uiFinals > 0; }));
        return m_calls;
    }
    bool WaitCalls(size_t uiCount)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_calls.size() >= uiCount; });
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    size_t Finals()
    {
        std::lock_guard lock(m_mutex);
        return m_uiFinals;
    }

protected:
    void Add(std::string sCall, bool bFinal)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(sCall));
        m_uiFinals += bFinal ? 1 : 0;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_calls;
    size_t m_uiFinals = 0;
};

} // namespace Zeq::Ng::Testing
