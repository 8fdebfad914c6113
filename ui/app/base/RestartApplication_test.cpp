/*
 * Compares restart command lines with exact expected text, starts a real second copy of the test
 * program, and checks the start-up mark. The command line is process-wide state: a test sets it,
 * BuildRestartCommand reads it, and TearDown empties it for the next test. Passing the process id
 * as a parameter keeps the expected text fixed.
 */
#include "ui/app/base/RestartApplication.h"

#include "client/kernel/CommandLine.h"
#include "ui/app/base/StartupCommandLine.h"

#include <gtest/gtest.h>

namespace Zeq::Ng {
namespace {

class RestartApplicationTest : public ::testing::Test
{
protected:
    void TearDown() override { SetCommandLine({}); }
};

// The input mixes the prefixes "-", "/" and "+", the separators ":" and "=", and a quoted value,
// and all come out as "-name" or "-name:value". The old "-pid:77", the account, "-callto" and
// "-noversioncheck" must vanish.
TEST_F(RestartApplicationTest, ParametersInTheirFixedOrder)
{
    // Given in another order, with what never goes along between them.
    SetCommandLine({"-delaystart", "-rv:-3", "-forcechat", "-Password:secret", "-voipapitrace", "-rd", "-wan:3",
        "-wavetrace", "-node:2", "-minimized", "-gateway=1", "-skypeapi", "-port:5062", "-novoipapi",
        "-Server1:c", "-skinedit", "/Server0:\"a b\"", "+editskin", "-Server:host", "-nosplash", "-pid:77",
        "-multistart", "-Username:eve", "-tcp", "-callto:0123", "-https", "-donotlogon", "-noversioncheck"});
    struct TCase
    {
        bool bShowWindow;
        const char* pszExtra;
        bool bNoLogon;
        const char* pszParameters;
    };
    // The given command line holds "-donotlogon", yet the second case expects none: only bNoLogon
    // brings it in. That case also loses "-minimized", because it shows the window.
    const TCase cases[] = {
        {false, "DoLiveUpdate=5 -elevated", true,
            " -DoLiveUpdate=5 -elevated -https -tcp -multistart -nosplash -editskin -skinedit -novoipapi -skypeapi"
            " -minimized -wavetrace -rd -voipapitrace -forcechat -delaystart -Server:host -Server0:a b -Server1:c"
            " -port:5062 -gateway:1 -node:2 -wan:3 -rv:-3 -pid:4242 -donotlogon"},
        {true, "", false,
            " -https -tcp -multistart -nosplash -editskin -skinedit -novoipapi -skypeapi"
            " -wavetrace -rd -voipapitrace -forcechat -delaystart -Server:host -Server0:a b -Server1:c"
            " -port:5062 -gateway:1 -node:2 -wan:3 -rv:-3 -pid:4242"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszExtra);
        const TRestartCommand command = BuildRestartCommand(c.bShowWindow, c.pszExtra, c.bNoLogon, 4242);
        EXPECT_EQ(command.sParameters, c.pszParameters);
        // Joining the arguments with a space before each must give the text again, which proves
        // that both forms hold the same items in the same order.
        std::string sJoined;
        for (const std::string& sArgument : command.arguments)
            sJoined += " " + sArgument;
        EXPECT_EQ(sJoined, c.pszParameters);
    }
    const TRestartCommand command = BuildRestartCommand(false, "DoLiveUpdate=5 -elevated", false, 1);
    // The joined text cannot show where one argument ends, so the split of the extra switches is
    // checked on the vector itself.
    const std::vector<std::string> expectedStart = {"-DoLiveUpdate=5", "-elevated", "-https"};
    EXPECT_EQ(std::vector<std::string>(command.arguments.begin(), command.arguments.begin() + 3), expectedStart);
    // The quotes are gone but the space stays inside a single argument.
    EXPECT_NE(std::find(command.arguments.begin(), command.arguments.end(), "-Server0:a b"), command.arguments.end());
}

TEST_F(RestartApplicationTest, AnInstanceStartedMinimisedWithAPortPassesBothOn)
{
    SetCommandLine({"-minimized", "-port:5062"});
    EXPECT_EQ(BuildRestartCommand(false, "", false, 9).sParameters, " -minimized -port:5062 -pid:9");
    EXPECT_EQ(BuildRestartCommand(true, "", false, 9).sParameters, " -port:5062 -pid:9");
    SetCommandLine({});
    // The largest 32-bit id must be printed unsigned and not as -1.
    EXPECT_EQ(BuildRestartCommand(false, "", false, 4294967295u).sParameters, " -pid:4294967295");
}

// "-server" is given in lower case and comes out as "-Server": the lookup ignores case, and the
// spelling and order are those of the forwarding table.
TEST_F(RestartApplicationTest, TheLoopbackServiceGoesAlong)
{
    SetCommandLine({"-ca:/tmp/demo/ca.crt", "-proxy:127.0.0.2:4433", "-web:127.0.0.13:8080", "-bind:127.0.0.20",
        "-servicename:proxy.test", "-dns:127.0.0.14:5353", "-server:127.0.0.10", "-port:2000"});
    EXPECT_EQ(BuildRestartCommand(true, "", false, 9).sParameters,
        " -Server:127.0.0.10 -port:2000 -bind:127.0.0.20 -dns:127.0.0.14:5353 -web:127.0.0.13:8080"
        " -proxy:127.0.0.2:4433 -ca:/tmp/demo/ca.crt -servicename:proxy.test -pid:9");
}

// Asking for more rights must fail with a code of at most 32, with or without a place for the
// code. The plain start passes "-gtest_filter=-*", which gains another "-" and so reaches the copy
// as "--gtest_filter=-*", a filter that excludes every test.
TEST_F(RestartApplicationTest, StartsAgainButNotWithMoreRights)
{
    int iResult = 0;
    EXPECT_FALSE(RestartApplication(true, true, "", &iResult, false));
    EXPECT_LE(iResult, 32);
    EXPECT_FALSE(RestartApplication(true, true, "", nullptr, false));
    // The copy of this test program runs no test.
    ASSERT_TRUE(RestartApplication(true, false, "-gtest_filter=-*", &iResult, false));
    EXPECT_GT(iResult, 32);
}

// Marking twice must not toggle the mark. It is left set, so later tests in this process would
// find it so.
TEST(StartupCommandLine, TheMarkStays)
{
    MarkStartupCommandLineHandled();
    EXPECT_TRUE(IsStartupCommandLineHandled());
    MarkStartupCommandLineHandled();
    EXPECT_TRUE(IsStartupCommandLineHandled());
}

} // namespace
} // namespace Zeq::Ng
