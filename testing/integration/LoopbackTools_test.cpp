// The loopback service program and the headless peer as a person meets
// them: their help texts, and a service that cannot start every role.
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
    if (!process.Start(pszProgram, arguments))
        return -1;
    process.WaitFor([](const std::string&) { return false; }, 0, 20s);
    lines = process.Lines();
    return process.Stop();
}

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
        std::vector<std::string> parts;
    };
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
        EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0) << iStatus;
        const std::string sText = Joined(lines);
        for (const std::string& sPart : c.parts)
            EXPECT_NE(sText.find(sPart), std::string::npos) << sPart << " in\n" << sText;
    }
}

// The proxy's port is taken: the roles started so far stop and the
// program exits with status 1 (it used to abort on its running web thread).
TEST(LoopbackToolsTest, AServiceWhosePortIsTakenExitsCleanly)
{
    ASSERT_FALSE(LoopbackAddress(2).empty()) << "no loopback block of this process's own";
    const int iTaken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(iTaken, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(443);
    ASSERT_EQ(inet_pton(AF_INET, LoopbackAddress(2).c_str(), &address.sin_addr), 1);
    ASSERT_EQ(::bind(iTaken, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << errno;
    ASSERT_EQ(::listen(iTaken, 1), 0);

    Platform::CTestFolder folder;
    std::vector<std::string> lines;
    const int iStatus = RunToEnd(kFakeServiceProgram, ServiceArguments(folder / "service"), lines);
    ::close(iTaken);
    EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 1) << iStatus << "\n" << Joined(lines);
    EXPECT_EQ(Joined(lines).find("ready"), std::string::npos) << Joined(lines);
}

} // namespace
} // namespace Zeq::Testing
