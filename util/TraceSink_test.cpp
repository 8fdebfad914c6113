/*
 * Drives the shared trace object through its three interfaces and reads the trace file back. The
 * tests show that scopes opened through different interfaces add up in one indentation, which
 * texts reach the file, and how suspending and resuming act on it.
 */
#include "util/TraceSink.h"

#include "framework/core/LogTraceTesting.h"

namespace Zeq::Ng::LogTrace {
namespace {

using TraceSinkTest = LogTraceTest;

TEST_F(TraceSinkTest, VtpTextsAreIndentedByEveryInterfacesScopes)
{
    CTraceInterfaceImplementer& sink = GetTraceInterface();
    Zav::IVtpTrace& vtp = sink;
    IWebRequestLogTrace& web = sink;
    VoiceEngine::Trace::ITrace& voice = sink;

    vtp.WriteTrace("a");
    vtp.EnterScope();
    vtp.WriteTrace("b");
    web.EnterScope();
    vtp.WriteTrace("c");
    // The third open scope, counted together with those of the other two interfaces: "d" gets 3 *
    // 2 = 6 spaces.
    voice.Indent();
    vtp.WriteTrace("d");
    // These four texts must leave no line, so the expected list goes straight from "d" to "c
    // again".
    web.WriteTrace("web text");
    web.WriteLog("web log");
    voice.Detail("voice detail");
    EXPECT_EQ(voice.Message("voice message"), 0);
    voice.Unindent();
    vtp.WriteTrace("c again");
    web.LeaveScope();
    vtp.LeaveScope();
    vtp.WriteTrace("e");

    std::vector<std::string> texts;
    for (const std::string& sLine : ReadLines("App[0].trc"))
        texts.push_back(TraceText(sLine));
    // The outermost scope ends with a separator line.
    EXPECT_EQ(texts, (std::vector<std::string> {"a", "  b", "    c", "      d", "    c again", " ", "e"}));
    EXPECT_EQ(ReadLines("App[0].log"), std::vector<std::string> {});
}

TEST_F(TraceSinkTest, SuspendReportsTheOldStateAndResumeSwitchesOn)
{
    Zav::IVtpTrace& vtp = GetTraceInterface();
    bool bWasOn = false;
    vtp.SuspendTrace(bWasOn);
    EXPECT_TRUE(bWasOn);
    vtp.WriteTrace("hidden");
    // A second suspend finds tracing off already and reports that, not the state before the first
    // one.
    vtp.SuspendTrace(bWasOn);
    EXPECT_FALSE(bWasOn);
    EXPECT_FALSE(CLogTrace::GetInstance().GetTrace().IsEnabled());
    vtp.ResumeTrace();
    vtp.WriteTrace("shown");
    // Resuming while tracing is on adds no line; the file holds "shown" alone.
    vtp.ResumeTrace();

    std::vector<std::string> texts;
    for (const std::string& sLine : ReadLines("App[0].trc"))
        texts.push_back(TraceText(sLine));
    EXPECT_EQ(texts, std::vector<std::string> {"shown"});
}

} // namespace
} // namespace Zeq::Ng::LogTrace
