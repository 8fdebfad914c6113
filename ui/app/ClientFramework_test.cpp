/*
 * Takes the framework through one whole life, from options and services over initialisation to
 * Exit, and checks the timers, the threads and the log file on the way.
 */
#include "ui/app/ClientFramework.h"

#include "framework/core/FrameworkContext.h"
#include "framework/core/Zeq.h"
#include "framework/core/ZeqBase.h"
#include "platform/Files.h"
#include "platform/TestFolder.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

TEST(ClientFramework, StartsLogsRunsBothTimersAndEndsEveryThread)
{
    Platform::CTestFolder folder;
    folder.UseForXdgFolders();
    // Counted before the framework is touched, as the base for both later comparisons.
    const size_t uiThreadsBefore = CountProcessThreads();

    ApplyClientFrameworkOptions(GetFrameworkOptions());
    CFrameworkContext& context = CFrameworkContext::GetInstance();
    PlugClientServices(context.GetServices());
    CZeq& root = CZeq::GetInstance();
    ASSERT_TRUE(root.InitZeqFramework()) << root.GetFrameworkErrorText();
    CZeqBase::GetInstance().Log("client started %d", 42);
    // The 10000 ms are an upper limit: the wait ends as soon as both 1 ms timers fired.
    EXPECT_TRUE(CheckFrameworkTimers(1, 10000));
    EXPECT_GT(CountProcessThreads(), uiThreadsBefore);
    root.Exit();

    EXPECT_EQ(CountProcessThreads(), uiThreadsBefore);
    const std::string sLogPath = folder / ("state/ZeriDarevo/" + context.GetApplicationName() + "[0].log");
    std::string sContent;
    std::string sError;
    ASSERT_TRUE(Platform::ReadWholeFile(sLogPath, sContent, sError)) << sError;
    // The leading space and the line end show that the text follows a prefix and closes its line.
    EXPECT_NE(sContent.find(" client started 42\n"), std::string::npos) << sContent;
}

} // namespace
} // namespace Zeq::Ng
