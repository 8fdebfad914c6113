#pragma once
// For tests: a voice-engine trace sink that keeps the Message lines, and a
// fixture that registers it and clears the registration after each test.
#include "voice/engine/base/VoiceTrace.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace VoiceEngine {

class CMessageRecorder : public Trace::ITrace
{
public:
    void Indent() override { }
    void Unindent() override { }
    void Detail(const std::string&) override { }
    int Message(const std::string& sText) override
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(sText);
        return 0;
    }
    std::vector<std::string> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_messages.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

class VoiceTraceFixture : public ::testing::Test
{
protected:
    void SetUp() override { SetTrace(&m_trace); }
    void TearDown() override { ClearTrace(); }
    CMessageRecorder m_trace;
};

} // namespace VoiceEngine
