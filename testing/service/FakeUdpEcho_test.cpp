/*
 * Drives the UDP echo over real loopback sockets: plain answers on two ports, then dropping, then
 * reordering, and last a refused address. The steps share one server and its running count, so
 * adding a datagram early on shifts which later ones are dropped.
 */
#include "testing/service/FakeUdpEcho.h"

#include "platform/Files.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace Zeq::Testing {
namespace {

// A client socket on loopback that sends numbered datagrams and reads the answers.
class CUdpClient
{
public:
    CUdpClient()
        : m_socket(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
    }
    void Send(uint16_t uiPort, uint8_t btNumber)
    {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(uiPort);
        inet_pton(AF_INET, "127.0.0.2", &to.sin_addr);
        uint8_t datagram[23] = {};
        // The number travels at offset 14 of a 23-byte datagram; Receive checks that length and
        // reads the same offset, so the two must change together.
        datagram[14] = btNumber;
        sendto(m_socket.Get(), datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }
    // The numbers of the answers that arrive within the wait, in order.
    std::vector<int> Receive(size_t uiExpected, int iWaitMs = 10000)
    {
        std::vector<int> numbers;
        pollfd wait {m_socket.Get(), POLLIN, 0};
        // The wait applies to each answer anew, not to the whole call; a timeout returns what has
        // arrived so far.
        while (numbers.size() < uiExpected && poll(&wait, 1, iWaitMs) > 0) {
            uint8_t buffer[64];
            const ssize_t iRead = recv(m_socket.Get(), buffer, sizeof(buffer), 0);
            if (iRead == 23) {
                numbers.push_back(buffer[14]);
            }
        }
        return numbers;
    }

private:
    Zeq::Platform::CFileDescriptor m_socket;
};

TEST(FakeUdpEcho, AnswersOnEveryPortWithItsKnobs)
{
    CFakeUdpEcho echo;
    std::string sError;
    ASSERT_TRUE(echo.Start("127.0.0.2", {0, 0}, sError)) << sError;
    const std::vector<uint16_t> ports = echo.GetPorts();
    ASSERT_EQ(ports.size(), 2u);
    CUdpClient client;
    client.Send(ports[0], 1);
    client.Send(ports[1], 2);
    // The order is certain across two ports because the echo goes through its sockets in the order
    // they were bound.
    EXPECT_EQ(client.Receive(2), (std::vector<int> {1, 2}));

    // Set only once both answers are in: datagram 2 would otherwise be a candidate for dropping
    // itself.
    echo.SetDropEvery(2);
    for (uint8_t i = 3; i <= 6; ++i) {
        client.Send(ports[0], i);
    }
    // Datagrams 3..6 are the 3rd to 6th received: the 4th and 6th are dropped.
    EXPECT_EQ(client.Receive(2), (std::vector<int> {3, 5}));
    // Shows that 4 and 6 never come. The wait is short because this call is expected to run into
    // its timeout.
    EXPECT_EQ(client.Receive(1, 50), std::vector<int> {});

    echo.SetDropEvery(0);
    echo.SetReorder(true);
    client.Send(ports[1], 7);
    client.Send(ports[1], 8);
    // Both answers are awaited, since 7 is sent back only after 8 has arrived.
    EXPECT_EQ(client.Receive(2), (std::vector<int> {8, 7}));
    echo.Stop();

    CFakeUdpEcho outside;
    EXPECT_FALSE(outside.Start("10.0.0.1", {0}, sError));
}

} // namespace
} // namespace Zeq::Testing
