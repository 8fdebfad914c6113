/*
 * Checks which trace lines reach App[0].trc while guards live, and on which threads. The tests
 * write lines through CLogTrace and the base object, then read the file back and compare the
 * remaining texts in order. Each text names the place it was written from, so a wrong list shows
 * at once which guard misbehaved.
 */
#include "framework/core/TraceSuspender.h"

#include "framework/core/LogTraceTesting.h"
#include "framework/core/MemTrace.h"
#include "framework/core/Storage.h"
#include "framework/core/ZeqBase.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Zeq::Ng::LogTrace {
namespace {

class TraceSuspenderTest : public LogTraceTest
{
protected:
    // The texts of the trace file's lines.
    std::vector<std::string> TraceTexts()
    {
        std::vector<std::string> texts;
        for (const std::string& sLine : ReadLines("App[0].trc")) {
            if (!sLine.empty())
                texts.push_back(TraceText(sLine));
        }
        return texts;
    }
};

TEST_F(TraceSuspenderTest, NestedGuardsKeepTheTraceOffUntilTheOutermostEnds)
{
    CLogTrace& trace = CLogTrace::GetInstance();
    trace.Trace("before");
    {
        const CTraceSuspender outer;
        trace.Trace("outer");
        {
            const CTraceSuspender inner;
            EXPECT_TRUE(CTraceSuspender::IsSuspended());
            trace.Trace("inner");
        }
        EXPECT_TRUE(CTraceSuspender::IsSuspended());
        trace.Trace("after inner");
        // Not asked to: nothing changes, also at its end.
        {
            // This guard neither enters nor leaves, so the count stays at the 1 that outer added
            // and the line below is still dropped.
            const CTraceSuspender none(false);
            trace.Trace("beside none");
        }
        trace.Trace("after none");
    }
    EXPECT_FALSE(CTraceSuspender::IsSuspended());
    trace.Trace("after");
    {
        // With no other guard the count must stay 0. A decrement at the end of this one would wrap
        // the unsigned count and leave the thread suspended.
        const CTraceSuspender none(false);
        EXPECT_FALSE(CTraceSuspender::IsSuspended());
        trace.Trace("only none");
    }
    EXPECT_EQ(TraceTexts(), (std::vector<std::string> {"before", "after", "only none"}));
}

TEST_F(TraceSuspenderTest, ASecondThreadKeepsTracingAndTheStoredSettingIsNotTouched)
{
    Storage::CStorage& storage = Storage::CStorage::GetInstance();
    CLogTrace& trace = CLogTrace::GetInstance();
    // With the stored setting off, the other thread's line does not reach the file either; with it
    // on, it does. That is why the final list holds "other thread" once for two rounds.
    for (const bool bStored : {false, true}) {
        SCOPED_TRACE(bStored ? "stored on" : "stored off");
        storage.SetEnabled(Storage::IStorageInterface::eTrace, bStored);
        {
            const CTraceSuspender suspended;
            trace.Trace("suspended thread");
            CZeqBase::GetInstance().Trace("suspended base");
            std::thread other([&] { trace.Trace("other thread"); });
            // Joined inside the block, so the other thread writes while this one is still
            // suspended.
            other.join();
            EXPECT_EQ(storage.IsEnabled(Storage::IStorageInterface::eTrace), bStored);
        }
        EXPECT_EQ(storage.IsEnabled(Storage::IStorageInterface::eTrace), bStored);
        EXPECT_TRUE(trace.GetTrace().IsEnabled());
    }
    storage.SetEnabled(Storage::IStorageInterface::eTrace, true);
    EXPECT_EQ(TraceTexts(), (std::vector<std::string> {"other thread"}));
}

} // namespace
} // namespace Zeq::Ng::LogTrace
