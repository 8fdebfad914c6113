// Work from outside the running client: a later start of the client itself
// (the real program) with a callto: link, and another program through the
// command service (voipapi-cli). The window (zd_app_peer, the client's main
// window with its kernel, whose questions print and take scripted answers)
// is the running instance; nothing is dialled before its user said Yes.
#include <sys/stat.h>

#include <algorithm>

#include "testing/integration/LoopbackService.h"

namespace Zeq::Testing {
namespace {

class LoopbackHandOverTest : public CLoopbackServiceTest
{
protected:
    std::vector<std::string> ServiceOptions() const override
    {
        return {"--account", "alice:secret:Alice:bob:4=Friends", "--account", "bob:hunter2:Bob", "--number",
            "3120000002=bob"};
    }
    // The program with alice's folders, as her desktop session starts it.
    std::vector<std::string> AsAlice(const char* pszProgram, const std::vector<std::string>& arguments) const
    {
        const std::string sFolder = m_folder / "alice";
        std::vector<std::string> command = {"XDG_DATA_HOME=" + sFolder + "/data",
            "XDG_CONFIG_HOME=" + sFolder + "/config", "XDG_STATE_HOME=" + sFolder + "/state",
            "XDG_RUNTIME_DIR=" + sFolder + "/runtime", pszProgram};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }
    // A later start with the link: it hands the number over and ends at once
    // with 0.
    void StartWithLink(const std::string& sUrl)
    {
        CChildProcess second;
        ASSERT_TRUE(second.Start("/usr/bin/env", AsAlice(kClientProgram, {"--url", sUrl})));
        EXPECT_EQ(second.Stop(30s), 0) << Dump(second);
    }
    // voipapi-cli sending one command; its output.
    std::vector<std::string> RunCli(const std::string& sCommand)
    {
        CChildProcess cli;
        EXPECT_TRUE(cli.Start("/usr/bin/env", AsAlice(kVoipApiCliProgram, {"--wait", "30000", sCommand})));
        cli.WaitFor("1 ", 0, 40s);
        cli.Stop(10s);
        return cli.Lines();
    }
};

TEST_F(LoopbackHandOverTest, ALaterStartsLinkIsAskedWithTheServicesChargeAndQuickStartsInOrder)
{
    CChildProcess& window = StartWindow("secret", {"-instance"});
    ASSERT_GE(window.WaitFor("instance"), 0) << Dump(window);
    ASSERT_GE(ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, 0, 75s), 0);
    window.Send("yesno no");

    StartWithLink("callto://+31201234567");
    const int iAsked = window.WaitFor("box 292 Call: Call +31201234567?", 0, 30s);
    ASSERT_GE(iAsked, 0) << Dump(window);
    // The stand-in's charge: a fee of 0.10 and 0.02 a minute.
    const std::string sQuestion = window.Lines()[static_cast<size_t>(iAsked)];
    EXPECT_NE(sQuestion.find("Charge: "), std::string::npos) << sQuestion;
    EXPECT_NE(sQuestion.find("0.02"), std::string::npos) << sQuestion;
    // Answered No, the number stays in the raised window's dial field.
    const size_t uiAsked = window.Lines().size();
    window.Send("dialfield");
    EXPECT_GE(window.WaitFor("dialfield +31201234567 visible 1", uiAsked), 0) << Dump(window);

    const size_t uiFrom = window.Lines().size();
    StartWithLink("callto://+31201111111");
    StartWithLink("callto://+31202222222");
    EXPECT_GE(ExpectInOrder(window, {"box 292 Call: Call +31201111111?", "box 292 Call: Call +31202222222?"},
                  static_cast<int>(uiFrom)),
        0);
    // Answered No: nothing was dialled.
    EXPECT_EQ(Count(window, kAddCallToUI), 0);
}

// The demo's launchers (scripts/demo-launchers.sh) reach a client that runs
// with folders of its own from a terminal with other ones.
TEST_F(LoopbackHandOverTest, TheDemosLaunchersReachItsClientFromAnotherTerminal)
{
    const std::string sDemo = m_folder / "alice";
    const std::string sLaunchers = m_folder / "launchers";
    ASSERT_EQ(::mkdir(sLaunchers.c_str(), 0700), 0);
    {
        CChildProcess writer;
        ASSERT_TRUE(writer.Start("/usr/bin/env",
            {"-u", "XDG_CACHE_HOME", "XDG_DATA_HOME=" + sDemo + "/data", "XDG_CONFIG_HOME=" + sDemo + "/config",
                "XDG_STATE_HOME=" + sDemo + "/state", "XDG_RUNTIME_DIR=" + sDemo + "/runtime",
                std::string(kScriptsFolder) + "/demo-launchers.sh", sLaunchers, kClientProgram, kVoipApiCliProgram}));
        ASSERT_EQ(writer.Stop(30s), 0) << Dump(writer);
    }
    CChildProcess& window = StartWindow("secret", {"-instance"});
    ASSERT_GE(window.WaitFor("instance"), 0) << Dump(window);
    ASSERT_GE(ExpectInOrder(window, {"kernel 3 ", "kernel 2 "}, 0, 75s), 0);
    window.Send("yesno no");

    // Another terminal: the user's own folders.
    const std::string sOther = m_folder / "other";
    const auto Launch = [&](const char* pszProgram, const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"XDG_DATA_HOME=" + sOther + "/data",
            "XDG_CONFIG_HOME=" + sOther + "/config", "XDG_STATE_HOME=" + sOther + "/state",
            "XDG_RUNTIME_DIR=" + sOther + "/runtime"};
        const std::string sProgram = pszProgram;
        command.push_back(sLaunchers + sProgram.substr(sProgram.rfind('/')));
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    };
    CChildProcess second;
    ASSERT_TRUE(second.Start("/usr/bin/env", Launch(kClientProgram, {"--url", "callto://+31201234567"})));
    EXPECT_EQ(second.Stop(30s), 0) << Dump(second);
    EXPECT_GE(window.WaitFor("box 292 Call: Call +31201234567?", 0, 30s), 0) << Dump(window);

    CChildProcess cli;
    ASSERT_TRUE(cli.Start("/usr/bin/env", Launch(kVoipApiCliProgram, {"--wait", "30000", "CALL 3120000002"})));
    EXPECT_GE(window.WaitFor("box 292 ZeriDarevo: Allow this program to control ZeriDarevo? ", 0, 30s), 0)
        << Dump(window);
    EXPECT_GE(cli.WaitFor("1 ERROR 68 Access denied", 0, 40s), 0) << Dump(cli);
    cli.Stop(10s);
}

TEST_F(LoopbackHandOverTest, AProgramsCallIsRefusedUntilTheUserApprovedItThenReachesTheService)
{
    CChildProcess& bob = StartPeer("bob", "hunter2", LoopbackAddress(22), "-udp");
    bob.Send("logon");
    ASSERT_GE(ExpectInOrder(bob, {"kernel 2 "}, 0, 75s), 0);
    CChildProcess& window = LogOnWindow();
    // The approval question stays open while the first CALL comes. The
    // program's request does not queue behind the window's input: it is
    // started once the window took the answer.
    window.Send("yesno hold");
    ASSERT_GE(window.WaitFor("yesno hold"), 0) << Dump(window);

    const std::vector<std::string> refused = RunCli("CALL 3120000002");
    EXPECT_NE(std::find(refused.begin(), refused.end(), "1 ERROR 68 Access denied"), refused.end())
        << ::testing::PrintToString(refused);
    ASSERT_GE(window.WaitFor("box 292 ZeriDarevo: Allow this program to control ZeriDarevo? ", 0, 30s), 0)
        << Dump(window);
    EXPECT_EQ(Count(bob, kPresentInboundCall), 0);

    // Yes to the program, and Yes to its call. The program calls again once
    // the answer is taken, as it would right after the user's click.
    window.Send("yesno yes");
    ASSERT_GE(window.WaitFor("box answered yes", 0, 30s), 0) << Dump(window);
    const std::vector<std::string> placed = RunCli("CALL 3120000002");
    const auto reply = std::find_if(placed.begin(), placed.end(),
        [](const std::string& s) { return s.rfind("1 CALL ", 0) == 0 && s.find(" STATUS ROUTING") != std::string::npos; });
    EXPECT_NE(reply, placed.end()) << ::testing::PrintToString(placed);
    EXPECT_GE(window.WaitFor("box 292 Call: Call 3120000002?", 0, 30s), 0) << Dump(window);
    EXPECT_GE(ExpectInOrder(bob, {kAddCallToUI, kPresentInboundCall}), 0);
}

} // namespace
} // namespace Zeq::Testing
