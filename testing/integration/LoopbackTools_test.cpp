// The loopback service program, the headless peer and the other tools as a
// person meets them: their help texts, their answers to bad arguments, and a
// service that cannot start every role.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TestFolder.h"
#include "testing/integration/ChildProcess.h"
#include "testing/integration/LoopbackPrograms.h"
#include "testing/integration/LoopbackRoles.h"

namespace Zeq::Testing {
namespace {

using namespace std::chrono_literals;

// Every line of the program's output until it ended, and its exit status.
int RunToEnd(const char* pszProgram, const std::vector<std::string>& arguments, std::vector<std::string>& lines)
{
    CChildProcess process;
    // As a wait status, -1 does not count as a normal exit, so the callers' WIFEXITED check fails
    // for a program that could not start.
    if (!process.Start(pszProgram, arguments))
        return -1;
    // The condition never matches, so the wait lasts until the program has ended, or 20 s at most.
    process.WaitFor([](const std::string&) { return false; }, 0, 20s);
    lines = process.Lines();
    // This is a wait status, not an exit code: callers must take it apart with WIFEXITED and
    // WEXITSTATUS.
    return process.Stop();
}

// Puts the output into one text, so that a part can be searched for in any line and a failure can
// show everything printed.
std::string Joined(const std::vector<std::string>& lines)
{
    std::string sText;
    for (const std::string& sLine : lines)
        sText += sLine + "\n";
    return sText;
}

// Each help text names every option and typed command a person needs.
TEST(LoopbackToolsTest, HelpListsTheOptionsAndTypedCommands)
{
    struct TCase
    {
        const char* pszProgram;
        const char* pszSwitch;
        // Plain substrings, looked for anywhere in the output and in no set order.
        std::vector<std::string> parts;
    };
    // The peer accepts its help switch with one dash or two; the last row checks only that the
    // second spelling reaches the same text. An option added to a program is covered here only
    // once its name is added to the row.
    const TCase cases[] = {
        {kFakeServiceProgram, "--help",
            {"usage: fake_service", "--connection", "--port", "--vstun", "--web", "--dns", "--proxy",
                "--service-name", "--relay", "--folder", "--heartbeat", "--account", "--number", "--balance", "--codecs",
                "--config-line", "--dns-name", "without root", "script ", "heartbeat MS", "late-media",
                "break-direct", "forward USER", "proxy-report", "impair ", "quit"}},
        {kPeerProgram, "-help",
            {"usage: zd_peer", "-user:", "-password:", "-bind:", "-server:", "-port:", "-dns:", "-web:", "-proxy:",
                "-servicename:", "-ca:", "-udp", "-tcp", "-vtp", "-data:", "-in:", "-out:", "-mic:", "-speaker:",
                "-room", "-tag:", "logon", "logoff", "status NUMBER", "add USER", "approve USER", "refuse USER", "quit", "call NUMBER",
                "p2pcall USER", "answer", "hangup", "hold", "resume", "dtmf DIGIT", "c2c ", "nat", "chat USER",
                "endchat", "picture", "mypicture", "accept", "reject", "sendfile", "savefolder"}},
        {kPeerProgram, "--help", {"usage: zd_peer"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszProgram) + " " + c.pszSwitch);
        std::vector<std::string> lines;
        const int iStatus = RunToEnd(c.pszProgram, {c.pszSwitch}, lines);
        // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a
        // program killed by a signal fails here.
        EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
        const std::string sText = Joined(lines);
        for (const std::string& sPart : c.parts)
            EXPECT_NE(sText.find(sPart), std::string::npos) << sPart << " in\n" << sText;
    }
}

// Every tool a person runs by hand: --help prints its usage and ends with 0;
// a bad argument ends it with 2 before it starts anything, and the message
// names that argument.
TEST(LoopbackToolsTest, EveryToolNamesABadArgumentAndEndsWithTwo)
{
    // A std::string, so that the script names can be appended to it in the table.
    const std::string sScripts = kScriptsFolder;
    struct TCase
    {
        // Owns its text, unlike the program pointer in the test above: the script paths are put
        // together at run time and a pointer into them would dangle.
        std::string sProgram;
        std::vector<std::string> arguments;
        // The plain exit code expected, 0 or 2, while the variable of the same name in the loop
        // holds the wait status.
        int iStatus;
        const char* pszPart;
    };
    // The bad values sit at different places: 70000 is a number but above the highest port, 65535;
    // a lone --account ends before its value; and --bogus after a good --port shows that parsing
    // goes on past valid options. The peer with only a password is refused for what it lacks, so
    // there the message names the missing option. The last row has no dash, so bench.sh takes it
    // as part of a name and finds no program for it.
    const TCase cases[] = {
        {kFakeServiceProgram, {"--help"}, 0, "usage: fake_service"},
        {kFakeServiceProgram, {"--port", "abc"}, 2, "fake_service: --port abc: not a port"},
        {kFakeServiceProgram, {"--port", "70000"}, 2, "fake_service: --port 70000: not a port"},
        {kFakeServiceProgram, {"--port", "11113", "--bogus"}, 2, "fake_service: unknown option --bogus"},
        {kFakeServiceProgram, {"--bogus", "x"}, 2, "fake_service: unknown option --bogus"},
        {kFakeServiceProgram, {"--account"}, 2, "fake_service: --account needs a value"},
        {kFakeServiceProgram, {"--heartbeat", "0"}, 2, "fake_service: --heartbeat 0: not milliseconds"},
        {kFakeVtpProxyProgram, {"--help"}, 0, "usage: fake_vtp_proxy"},
        {kFakeVtpProxyProgram, {"--bogus"}, 2, "fake_vtp_proxy: unknown option --bogus"},
        {kFakeVtpProxyProgram, {"--port", "70000"}, 2, "fake_vtp_proxy: --port 70000: not a port"},
        {kFakeVtpProxyProgram, {"--udp-base"}, 2, "fake_vtp_proxy: --udp-base needs a value"},
        {kPeerProgram, {"--help"}, 0, "usage: zd_peer"},
        {kPeerProgram, {"-user:alice", "-bogus"}, 2, "zd_peer: unknown option -bogus"},
        {kPeerProgram, {"-password:x"}, 2, "zd_peer: -user:NAME is missing"},
        {kVtpProbeProgram, {"--help"}, 0, "usage: vtp_probe"},
        {kVtpProbeProgram, {"--proxy", "127.0.0.2", "--service-name", "proxy.test", "--ca", "/nonexistent/ca.pem"}, 2,
            "vtp_probe: --ca /nonexistent/ca.pem: No such file or directory"},
        {kVtpProbeProgram, {"--seconds", "x"}, 2, "vtp_probe: --seconds x: not a number"},
        {kVtpProbeProgram, {"--bogus", "x"}, 2, "vtp_probe: unknown option --bogus"},
        {kRegtoolProgram, {"--help"}, 0, "regtool query"},
        {kRegtoolProgram, {"bogus", "x"}, 2, "ERROR: Invalid command bogus."},
        {sScripts + "/acceptance.sh", {"--help"}, 0, "scripts/acceptance.sh [--help] [BIN-FOLDER]"},
        {sScripts + "/acceptance.sh", {"--bogus"}, 2, "acceptance.sh: unknown option --bogus"},
        {sScripts + "/acceptance.sh", {"/nonexistent"}, 2, "acceptance.sh: /nonexistent is not a folder"},
        {sScripts + "/screenshots.sh", {"--help"}, 0, "scripts/screenshots.sh [--help]"},
        {sScripts + "/screenshots.sh", {"--build"}, 2, "screenshots.sh: --build needs a folder"},
        {sScripts + "/screenshots.sh", {"--bogus"}, 2, "screenshots.sh: unknown option --bogus"},
        {sScripts + "/bench.sh", {"--help"}, 0, "scripts/bench.sh [NAME-PART]"},
        {sScripts + "/bench.sh", {"--bogus"}, 2, "bench.sh: unknown option --bogus"},
        {sScripts + "/bench.sh", {"no-such-benchmark"}, 2, "bench.sh: no benchmark program's name holds"},
    };
    for (const TCase& c : cases) {
        std::string sLine = c.sProgram;
        for (const std::string& sArgument : c.arguments)
            sLine += " " + sArgument;
        // Names the whole command line in a failure, since many rows share a program.
        SCOPED_TRACE(sLine);
        // Through a shell only to see standard error beside standard output.
        std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" 2>&1", c.sProgram};
        // After -c and its script, the shell takes the next word as $0 and the rest as "$@". For
        // the port row, $0 is the service program and "$@" is --port abc. The quotes keep each
        // argument whole, and exec replaces the shell, so the status is the program's own.
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        std::vector<std::string> lines;
        const int iStatus = RunToEnd("/bin/sh", arguments, lines);
        EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == c.iStatus) << iStatus << "\n" << Joined(lines);
        EXPECT_NE(Joined(lines).find(c.pszPart), std::string::npos) << Joined(lines);
    }
}

// The proxy's port is taken: the roles started so far stop and the
// program exits with status 1 (it used to abort on its running web thread).
TEST(LoopbackToolsTest, AServiceWhosePortIsTakenExitsCleanly)
{
    // Without an address the inet_pton below could not succeed; this gives the reason instead.
    ASSERT_FALSE(LoopbackAddress(2).empty()) << "no loopback block of this process's own";
    const int iTaken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(iTaken, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Ports below 1024 can need extra rights on Linux; without them the bind below fails and its
    // message shows errno.
    address.sin_port = htons(443);
    ASSERT_EQ(inet_pton(AF_INET, LoopbackAddress(2).c_str(), &address.sin_addr), 1);
    // Only this one address is taken, so the same port on the block's other addresses stays free
    // for the service.
    ASSERT_EQ(::bind(iTaken, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << errno;
    // On Linux a listening socket keeps its port even from a program that sets SO_REUSEADDR.
    ASSERT_EQ(::listen(iTaken, 1), 0);

    Platform::CTestFolder folder;
    std::vector<std::string> lines;
    // The socket must stay open until the program has ended, which is why it is closed only after
    // this call. The arguments are built as in the service fixture, with no accounts added.
    const int iStatus = RunToEnd(kFakeServiceProgram, ServiceArguments(folder / "service"), lines);
    ::close(iTaken);
    // Checking for a normal exit as well as the code tells a clean end with 1 from an abort, which
    // ends the process by a signal.
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 1) << iStatus << "\n" << Joined(lines);
    // The fixtures take "ready" as the sign that the service can be used, so a service that failed
    // to start must not print it.
    EXPECT_EQ(Joined(lines).find("ready"), std::string::npos) << Joined(lines);
}

} // namespace
} // namespace Zeq::Testing
