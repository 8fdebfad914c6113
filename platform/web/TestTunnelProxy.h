/*
 * Accepts one client at a time on a background thread, reads its CONNECT head, connects to the
 * IPv4 target named there and copies bytes between the two sockets. Tunnel runs inside
 * AcceptUntil, so a second client waits until the first one's Relay has ended. What changes while
 * the thread runs is m_bStop, an atomic, and m_lines, guarded by m_mutex.
 */
#pragma once
// Tests only: a loopback proxy that opens a tunnel for each CONNECT and
// relays bytes both ways until either side closes; keeps the request lines.
#include <mutex>
#include <string>
#include <vector>

#include "platform/web/TestHttpServer.h"

namespace Zeq::Platform::Testing {

class CTestTunnelProxy
{
public:
    CTestTunnelProxy()
        : m_iSocket(ListenOn("127.0.0.1", m_sHost))
    {
        m_thread = std::thread(
            [this] { AcceptUntil(m_iSocket, m_bStop, [this](int iClient) { Tunnel(iClient); }); });
    }
    ~CTestTunnelProxy()
    {
        m_bStop = true;
        m_thread.join();
        // Closed only after the join, since the thread polls this socket until it sees m_bStop.
        close(m_iSocket);
    }

    const std::string& GetHost() const { return m_sHost; }
    std::vector<std::string> GetConnectLines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    // "CONNECT 127.0.0.1:port HTTP/1.1" with a head and nothing after it.
    void Tunnel(int iClient)
    {
        std::string sHead;
        char buffer[4096];
        while (sHead.find("\r\n\r\n") == std::string::npos) {
            // One byte at a time, so that whatever follows the blank line stays in the socket for
            // Relay.
            const ssize_t iRead = recv(iClient, buffer, 1, 0);
            if (iRead <= 0)
                return;
            sHead.append(buffer, 1);
        }
        const std::string sLine = sHead.substr(0, sHead.find("\r\n"));
        {
            std::lock_guard lock(m_mutex);
            // Recorded before the target is tried, so a client that has its 200 finds its line
            // here, and a failed connect is listed too.
            m_lines.push_back(sLine);
        }
        const size_t uiColon = sLine.rfind(':');
        sockaddr_in target {};
        target.sin_family = AF_INET;
        inet_pton(AF_INET, sLine.substr(8, uiColon - 8).c_str(), &target.sin_addr);
        target.sin_port = htons(static_cast<uint16_t>(std::stoi(sLine.substr(uiColon + 1))));
        const int iServer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(iServer, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
            const std::string sAnswer = "HTTP/1.1 200 Connection established\r\n\r\n";
            send(iClient, sAnswer.data(), sAnswer.size(), MSG_NOSIGNAL);
            Relay(iClient, iServer, buffer, sizeof buffer);
        }
        close(iServer);
    }

    void Relay(int iClient, int iServer, char* pBuffer, size_t uiSize)
    {
        pollfd pfds[2] = {{iClient, POLLIN, 0}, {iServer, POLLIN, 0}};
        while (!m_bStop) {
            if (poll(pfds, 2, 10) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                // Hang-ups and errors show up in revents too, though only POLLIN was asked for;
                // recv then ends the relay once no bytes are left.
                if (!pfds[i].revents)
                    continue;
                const ssize_t iRead = recv(pfds[i].fd, pBuffer, uiSize, 0);
                if (iRead <= 0)
                    return;
                send(pfds[1 - i].fd, pBuffer, static_cast<size_t>(iRead), MSG_NOSIGNAL);
            }
        }
    }

    // Declared before m_iSocket because ListenOn fills it while that member is initialised.
    std::string m_sHost;
    const int m_iSocket;
    std::atomic<bool> m_bStop {false};
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::thread m_thread;
};

} // namespace Zeq::Platform::Testing
