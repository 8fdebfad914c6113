/*
 * Checks the path of a trace call from the Trace functions to the sink that SetTrace registered.
 * CRecordingSink turns a callback into one line of text and keeps the lines in order of arrival,
 * and the tests compare them with the lines they expect. The fixture owns the sink, so a test has
 * to register it itself and TearDown takes it out again.
 */
#include "voice/engine/base/VoiceTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VoiceEngine {
namespace {

class CRecordingSink : public Trace::ITrace
{
public:
    void Indent() override { Add("indent"); }
    void Unindent() override { Add("unindent"); }
    void Detail(const std::string& sText) override { Add("detail " + sText); }
    int Message(const std::string& sText) override
    {
        Add("message " + sText);
        // Differs from the 0 that Trace::Message answers without a sink, so a test can tell that
        // the sink's own answer came back.
        return 7;
    }
    std::vector<std::string> Lines()
    {
        // The copy is made under the lock, so the caller can sort or compare it while other
        // threads still add lines.
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    void Add(std::string sLine)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(sLine));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

class VoiceTraceTest : public ::testing::Test
{
protected:
    // Runs while m_sink still exists; without it the next test would start with a pointer to a
    // destroyed sink.
    void TearDown() override { ClearTrace(); }
    CRecordingSink m_sink;
};

TEST_F(VoiceTraceTest, WithoutASinkNothingHappensAndMessageAnswersZero)
{
    EXPECT_EQ(Trace::Message("CVoipTransport::Init - Specified microphone devicenr %d not found", 3), 0);
    Trace::Detail("detail %d", 1);
    {
        Trace::CIndentScope scope;
    }
    SetTrace(&m_sink);
    ClearTrace();
    EXPECT_EQ(Trace::Message("after clear"), 0);
    EXPECT_TRUE(m_sink.Lines().empty());
}

TEST_F(VoiceTraceTest, LinesReachTheSinkFormattedAndScopesIndent)
{
    SetTrace(&m_sink);
    EXPECT_EQ(Trace::Message("CCallbackEvents::StartThread - Could not start thread [%s]", "EAGAIN"), 7);
    {
        Trace::CIndentScope scope;
        Trace::Detail("%u/%d", 5u, -2);
    }
    // With the "!" behind it, a line cut short at any length up to 2000 characters would fail the
    // comparison.
    const std::string sLong(2000, 'x');
    Trace::Message("%s!", sLong.c_str());
    // Shutdown leaves the sink registered, so the next message still answers 7.
    Shutdown();
    EXPECT_EQ(Trace::Message("still registered"), 7);

    EXPECT_EQ(m_sink.Lines(),
        (std::vector<std::string> {"message CCallbackEvents::StartThread - Could not start thread [EAGAIN]",
            "indent", "detail 5/-2", "unindent", "message " + sLong + "!", "message still registered"}));
}

TEST_F(VoiceTraceTest, LinesFromManyThreadsStayWhole)
{
    SetTrace(&m_sink);
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                if (i % 2)
                    Trace::Message("thread %d line %d %s", t, i, "abcdefghijklmnopqrstuvwxyz");
                else
                    Trace::Detail("thread %d line %d %s", t, i, "abcdefghijklmnopqrstuvwxyz");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLines; ++i) {
            expected.push_back(std::string(i % 2 ? "message " : "detail ") + "thread " + std::to_string(t) + " line "
                + std::to_string(i) + " abcdefghijklmnopqrstuvwxyz");
        }
    }
    std::vector<std::string> lines = m_sink.Lines();
    // The threads interleave in no fixed order, so both lists are sorted; a torn, lost or doubled
    // line among the 2400 would still show.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace VoiceEngine
