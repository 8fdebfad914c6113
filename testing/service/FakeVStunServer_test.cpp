#include "testing/service/FakeVStunServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Zeq::Testing {
namespace {

using Zeq::Ng::CVStunMessage;

// In network byte order, as inet_addr returns it; it goes unchanged into sin_addr and into Map.
const uint32_t kClient = inet_addr("127.0.0.21");

// Holds one UDP socket for its whole lifetime, so one object stands for one client socket behind
// the NAT model.
class CFakeVStunServerClient
{
public:
    CFakeVStunServerClient()
        : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = kClient;
        // Port 0 lets the kernel choose a free port, which getsockname then reads back.
        bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        socklen_t uiLength = sizeof local;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &uiLength);
        m_uiPort = ntohs(local.sin_port);
    }
    ~CFakeVStunServerClient() { close(m_fd); }
    uint16_t GetPort() const { return m_uiPort; }

    void Send(uint16_t uiPort, const void* pData, size_t uiLength)
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        // Has to match the address the tests pass to StartOnFreePorts.
        to.sin_addr.s_addr = inet_addr("127.0.0.11");
        to.sin_port = htons(uiPort);
        sendto(m_fd, pData, uiLength, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    void Request(uint16_t uiPort, uint32_t uiTransaction, bool bNextPort)
    {
        CVStunMessage request;
        request.sProtocolName = "VStun";
        request.bHasMessageType = true;
        request.uiMessageType = Zeq::Ng::MT_REQUEST_INTERNETIPADDRESS_AND_PORT;
        request.bHasRequest = true;
        request.uiTransactionId = uiTransaction;
        request.bNextPort = bNextPort;
        uint8_t buffer[256];
        uint32_t uiLength = 0;
        // On failure ASSERT_EQ leaves only this helper, so nothing is sent and the caller goes on
        // to its own checks.
        ASSERT_EQ(request.Encode(buffer, sizeof buffer, uiLength), Zeq::Ng::RV_OK);
        Send(uiPort, buffer, uiLength);
    }
    // The next datagram within the wait and the server port it came from; empty when none.
    std::string Receive(uint16_t& uiFrom, int iWaitMs = 2000)
    {
        pollfd wait {m_fd, POLLIN, 0};
        // Both a timeout (0) and a poll error (negative) end here, and uiFrom keeps the caller's
        // value.
        if (poll(&wait, 1, iWaitMs) <= 0)
            return "";
        char buffer[4096];
        sockaddr_in from {};
        socklen_t uiFromLength = sizeof from;
        const ssize_t iRead
            = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &uiFromLength);
        uiFrom = ntohs(from.sin_port);
        // A datagram without payload looks the same to the caller as no datagram.
        return iRead > 0 ? std::string(buffer, size_t(iRead)) : "";
    }

private:
    int m_fd;
    uint16_t m_uiPort = 0;
};

// Asks for P to P+3 in turn for one client socket, then for P again, under each model. The order
// matters: in the port-preserving, symmetric and random models the result depends on which
// destination came first.
TEST(FakeVStunServerTest, NatModelsMapSocketsToPublicPorts)
{
    CFakeVStunServer server;
    uint16_t uiBase = 0;
    uint16_t uiSip = 0;
    ASSERT_TRUE(server.StartOnFreePorts("127.0.0.11", uiBase, uiSip));
    struct TCase
    {
        const char* pszName;
        TNatModel model;
        // Answers for the server ports P, P+1, P+2, P+3 to socket 40000.
        std::vector<std::pair<std::string, uint16_t>> expected;
    };
    TNatModel open {TNatModel::eOpen};
    TNatModel unfiltered {TNatModel::eUnfiltered};
    TNatModel preserved {TNatModel::ePortPreserved};
    TNatModel rising {TNatModel::eSymmetric};
    TNatModel falling {TNatModel::eSymmetric};
    // A negative step counts down from the first port: 20000, 19998, 19996, 19994.
    falling.iStep = -2;
    TNatModel random {TNatModel::eRandom};
    // Two ports for four destinations: P gets 1000, P+1 gets 1050, and P+2 and P+3 repeat 1050.
    random.randomPorts = {1000, 1050};
    TNatModel changing {TNatModel::eAddressChanging};
    const std::string sPublic = "127.0.0.99";
    const TCase cases[] = {
        {"open", open,
            {{"127.0.0.21", 40000}, {"127.0.0.21", 40000}, {"127.0.0.21", 40000}, {"127.0.0.21", 40000}}},
        {"unfiltered", unfiltered, {{sPublic, 20000}, {sPublic, 20000}, {sPublic, 20000}, {sPublic, 20000}}},
        {"port preserved", preserved,
            {{sPublic, 40000}, {sPublic, 20000}, {sPublic, 20001}, {sPublic, 20002}}},
        {"symmetric +2", rising, {{sPublic, 20000}, {sPublic, 20002}, {sPublic, 20004}, {sPublic, 20006}}},
        {"symmetric -2", falling, {{sPublic, 20000}, {sPublic, 19998}, {sPublic, 19996}, {sPublic, 19994}}},
        {"random", random, {{sPublic, 1000}, {sPublic, 1050}, {sPublic, 1050}, {sPublic, 1050}}},
        {"address changing", changing,
            {{sPublic, 20000}, {"127.0.0.98", 20000}, {sPublic, 20000}, {"127.0.0.98", 20000}}},
    };
    for (const TCase& c : cases) {
        // Forgets the mappings of the case before; otherwise socket 40000 would keep the ports it
        // was given there.
        server.SetModel(c.model);
        for (uint16_t i = 0; i < 4; ++i) {
            EXPECT_EQ(server.Map(kClient, 40000, static_cast<uint16_t>(uiBase + i)), c.expected[i])
                << c.pszName << " P+" << i;
        }
        // A mapping stays what it was.
        EXPECT_EQ(server.Map(kClient, 40000, uiBase), c.expected[0]) << c.pszName;
    }
}

TEST(FakeVStunServerTest, AnswersRequestsReportsAndSipProbes)
{
    CFakeVStunServer server;
    uint16_t uiBase = 0;
    uint16_t uiSip = 0;
    ASSERT_TRUE(server.StartOnFreePorts("127.0.0.11", uiBase, uiSip));
    for (const bool bFiltered : {false, true}) {
        server.SetModel(TNatModel {bFiltered ? TNatModel::eFiltered : TNatModel::eUnfiltered});
        CFakeVStunServerClient client;
        client.Request(uiBase, 77, true);
        std::vector<uint16_t> from;
        for (;;) {
            uint16_t uiFrom = 0;
            // The first answer may take up to 2 s; after it, 300 ms of silence end the loop. In
            // the filtered round that silence is what shows P+1 not answering.
            const std::string sAnswer = client.Receive(uiFrom, from.empty() ? 2000 : 300);
            if (sAnswer.empty())
                break;
            CVStunMessage reply;
            ASSERT_EQ(
                reply.Decode(reinterpret_cast<const uint8_t*>(sAnswer.data()), uint32_t(sAnswer.size())),
                Zeq::Ng::RV_OK);
            EXPECT_EQ(reply.uiMessageType, Zeq::Ng::MT_REPLY_INTERNETIPADDRESS_AND_PORT);
            EXPECT_EQ(reply.uiReplyTransactionId, 77u);
            EXPECT_EQ(reply.sReplyAddress, "127.0.0.99");
            EXPECT_EQ(reply.uiReplyPort, 20000u);
            from.push_back(uiFrom);
        }
        // The two answers come from different sockets and may arrive in either order.
        std::sort(from.begin(), from.end());
        EXPECT_EQ(from,
            bFiltered ? std::vector<uint16_t>({uiBase})
                      : std::vector<uint16_t>({uiBase, uint16_t(uiBase + 1)}));
        // Without the flag only the port hit answers.
        client.Request(static_cast<uint16_t>(uiBase + 2), 78, false);
        uint16_t uiFrom = 0;
        EXPECT_FALSE(client.Receive(uiFrom).empty());
        EXPECT_EQ(uiFrom, uiBase + 2);
    }

    // Starts the numbering over, so the new client's probe below is expected to show 20000.
    server.SetModel(TNatModel {TNatModel::eUnfiltered});
    CFakeVStunServerClient client;
    CVStunMessage report;
    report.sProtocolName = "VStun";
    report.bHasMessageType = true;
    report.uiMessageType = Zeq::Ng::MT_RESULT_INTERNETIPADDRESS_AND_PORT;
    report.bHasResult = true;
    report.sResultAddress = "127.0.0.99";
    report.uiNatType = 2;
    report.sInformation = "ZeriDarevo(1.0)|Usr:alice";
    uint8_t buffer[512];
    uint32_t uiLength = 0;
    ASSERT_EQ(report.Encode(buffer, sizeof buffer, uiLength), Zeq::Ng::RV_OK);
    // The report itself is expected to bring no answer, so the next datagram the client receives
    // should be the one for the SIP probe.
    client.Send(uiBase, buffer, uiLength);

    const std::string sProbe = "INVITE sip:x SIP/2.0\r\nCall-ID: 4711\r\nCSeq: 1 INVITE\r\n\r\n";
    client.Send(uiSip, sProbe.data(), sProbe.size());
    uint16_t uiFrom = 0;
    const std::string sAnswer = client.Receive(uiFrom);
    EXPECT_EQ(uiFrom, uiSip);
    EXPECT_EQ(sAnswer.rfind("SIP/2.0 200 OK\r\n", 0), 0u) << sAnswer;
    EXPECT_NE(sAnswer.find("Call-ID: 4711\r\n"), std::string::npos) << sAnswer;
    EXPECT_NE(sAnswer.find("CSeq: 1 INVITE\r\n"), std::string::npos) << sAnswer;
    // 127 * 16777216 + 99 = 2130706531, the address read as one big-endian number.
    EXPECT_NE(sAnswer.find("tag=2130706531\r\n"), std::string::npos) << sAnswer; // 127.0.0.99
    EXPECT_NE(sAnswer.find("rport=20000"), std::string::npos) << sAnswer;
    EXPECT_NE(sAnswer.find("m=audio 20000 "), std::string::npos) << sAnswer;

    std::vector<CVStunMessage> reports;
    // The server handles the report on its own thread, so the test polls for it, about 2 s at most
    // (200 times 10 ms).
    for (int i = 0; i < 200 && reports.empty(); ++i) {
        reports = server.GetReports();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].sInformation, "ZeriDarevo(1.0)|Usr:alice");
    EXPECT_EQ(reports[0].uiNatType, 2u);
}

TEST(FakeVStunServerTest, BindsLoopbackOnly)
{
    CFakeVStunServer server;
    std::string sError;
    EXPECT_FALSE(server.Start("0.0.0.0", 30000, 30020, sError));
    EXPECT_EQ(sError, "The stand-in binds to 127.0.0.0/8 only");
}

} // namespace
} // namespace Zeq::Testing
