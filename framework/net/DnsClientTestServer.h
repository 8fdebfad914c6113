#pragma once
// Tests only: a DNS server on a loopback address over UDP and TCP whose
// answers come from a handler, with helpers that build answers.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Zeq::Ng::Testing {

using CBytes = std::vector<uint8_t>;

struct TTestRecord
{
    uint16_t uiType;
    CBytes data;
};

// Label bytes of a dotted name, ending in the zero byte.
inline CBytes EncodeTestName(const std::string& sName)
{
    CBytes out;
    size_t uiStart = 0;
    while (uiStart < sName.size()) {
        size_t uiDot = sName.find('.', uiStart);
        if (uiDot == std::string::npos)
            uiDot = sName.size();
        out.push_back(static_cast<uint8_t>(uiDot - uiStart));
        out.insert(
            out.end(), sName.begin() + static_cast<long>(uiStart), sName.begin() + static_cast<long>(uiDot));
        uiStart = uiDot + 1;
    }
    out.push_back(0);
    return out;
}

inline TTestRecord ARecord(const char* pszAddress)
{
    CBytes data(4);
    inet_pton(AF_INET, pszAddress, data.data());
    return {1, data};
}
inline TTestRecord NameRecord(uint16_t uiType, const std::string& sName)
{
    return {uiType, EncodeTestName(sName)};
}
inline TTestRecord TxtRecord(const std::vector<std::string>& texts)
{
    CBytes data;
    for (const std::string& sText : texts) {
        data.push_back(static_cast<uint8_t>(sText.size()));
        data.insert(data.end(), sText.begin(), sText.end());
    }
    return {16, data};
}

// The answer to a query: its id and question, the flags 0x8180 with the
// rcode, and the records, each owned by the question's name.
inline CBytes BuildTestAnswer(
    const CBytes& query, const std::vector<TTestRecord>& records, uint8_t uiRcode = 0)
{
    if (query.size() < 12)
        return {};
    size_t uiEnd = 12;
    while (uiEnd < query.size() && query[uiEnd] != 0)
        uiEnd += query[uiEnd] + 1u;
    uiEnd += 5;
    if (uiEnd > query.size())
        return {};
    CBytes out(query.begin(), query.begin() + static_cast<long>(uiEnd));
    out[2] = 0x81;
    out[3] = static_cast<uint8_t>(0x80 | uiRcode);
    out[6] = static_cast<uint8_t>(records.size() >> 8);
    out[7] = static_cast<uint8_t>(records.size());
    out[8] = out[9] = out[10] = out[11] = 0;
    for (const TTestRecord& record : records) {
        const uint8_t header[] = {0xC0, 0x0C, static_cast<uint8_t>(record.uiType >> 8),
            static_cast<uint8_t>(record.uiType), 0, 1, 0, 0, 0x0E, 0x10,
            static_cast<uint8_t>(record.data.size() >> 8), static_cast<uint8_t>(record.data.size())};
        out.insert(out.end(), header, header + sizeof header);
        out.insert(out.end(), record.data.begin(), record.data.end());
    }
    return out;
}

class CDnsTestServer
{
public:
    // Gets the query; an empty result sends nothing.
    using THandler = std::function<CBytes(const CBytes& query)>;

    // bTcp listens for TCP as well, on the same port number as UDP. Port 0
    // takes a free one; a given port that is taken leaves the server
    // unbound (see IsBound).
    CDnsTestServer(const char* pszAddress, THandler handler, bool bTcp = false, uint16_t uiPort = 0)
        : m_handler(std::move(handler))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, pszAddress, &address.sin_addr);
        // A free UDP port may still be taken for TCP: then try another.
        for (int iTry = 0; iTry < 20 && !Bind(address, uiPort, bTcp); ++iTry) {
            if (uiPort != 0)
                return;
        }
        if (m_iUdp < 0)
            return;
        m_uiPort = ntohs(address.sin_port);
        m_uiAddress = address.sin_addr.s_addr;
        m_thread = std::thread([this] { Serve(); });
    }
    ~CDnsTestServer()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_iUdp >= 0)
            close(m_iUdp);
        if (m_iTcp >= 0)
            close(m_iTcp);
    }
    CDnsTestServer(const CDnsTestServer&) = delete;
    CDnsTestServer& operator=(const CDnsTestServer&) = delete;

    bool IsBound() const { return m_iUdp >= 0; }
    uint16_t GetPort() const { return m_uiPort; }
    uint32_t GetAddress() const { return m_uiAddress; }
    // Splits each TCP answer (length prefix included) into pieces of this
    // many bytes, sent a little apart.
    void SetTcpPieceSize(size_t uiBytes) { m_uiPieceSize = uiBytes; }

    struct TReceived
    {
        CBytes query;
        bool bTcp;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<TReceived> GetReceived()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // On success address holds the port taken.
    bool Bind(sockaddr_in& address, uint16_t uiPort, bool bTcp)
    {
        address.sin_port = htons(uiPort);
        const int iUdp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        socklen_t uiLength = sizeof address;
        if (bind(iUdp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || getsockname(iUdp, reinterpret_cast<sockaddr*>(&address), &uiLength) != 0) {
            close(iUdp);
            return false;
        }
        int iTcp = -1;
        if (bTcp) {
            iTcp = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int iOn = 1;
            setsockopt(iTcp, SOL_SOCKET, SO_REUSEADDR, &iOn, sizeof iOn);
            if (bind(iTcp, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                || listen(iTcp, 8) != 0) {
                close(iTcp);
                close(iUdp);
                return false;
            }
        }
        m_iUdp = iUdp;
        m_iTcp = iTcp;
        return true;
    }

    void Note(const CBytes& query, bool bTcp)
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back({query, bTcp, std::chrono::steady_clock::now()});
    }

    void ServeTcp(int iClient)
    {
        CBytes data;
        uint8_t buffer[4096];
        while (data.size() < 2 || data.size() < 2u + (data[0] << 8 | data[1])) {
            pollfd pfd {iClient, POLLIN, 0};
            if (poll(&pfd, 1, 1000) <= 0)
                return;
            const ssize_t iRead = recv(iClient, buffer, sizeof buffer, 0);
            if (iRead <= 0)
                return;
            data.insert(data.end(), buffer, buffer + iRead);
        }
        CBytes query(data.begin() + 2, data.end());
        Note(query, true);
        CBytes answer = m_handler(query);
        if (answer.empty()) {
            // Silent: keep the connection open until the client leaves.
            pollfd pfd {iClient, POLLIN, 0};
            while (!m_bStop && poll(&pfd, 1, 10) == 0) { }
            return;
        }
        answer.insert(
            answer.begin(), {static_cast<uint8_t>(answer.size() >> 8), static_cast<uint8_t>(answer.size())});
        const size_t uiPiece = m_uiPieceSize ? m_uiPieceSize : answer.size();
        for (size_t uiAt = 0; uiAt < answer.size(); uiAt += uiPiece) {
            send(iClient, answer.data() + uiAt, std::min(uiPiece, answer.size() - uiAt), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(m_uiPieceSize ? 2 : 0));
        }
    }

    void Serve()
    {
        while (!m_bStop) {
            pollfd pfds[2] = {{m_iUdp, POLLIN, 0}, {m_iTcp, POLLIN, 0}};
            if (poll(pfds, m_iTcp >= 0 ? 2 : 1, 5) <= 0)
                continue;
            if (pfds[0].revents & POLLIN) {
                uint8_t buffer[4096];
                sockaddr_in from {};
                socklen_t uiFrom = sizeof from;
                const ssize_t iRead
                    = recvfrom(m_iUdp, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &uiFrom);
                if (iRead > 0) {
                    CBytes query(buffer, buffer + iRead);
                    Note(query, false);
                    const CBytes answer = m_handler(query);
                    if (!answer.empty())
                        sendto(m_iUdp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
                            uiFrom);
                }
            }
            if (m_iTcp >= 0 && (pfds[1].revents & POLLIN)) {
                const int iClient = accept(m_iTcp, nullptr, nullptr);
                if (iClient >= 0) {
                    ServeTcp(iClient);
                    close(iClient);
                }
            }
        }
    }

    THandler m_handler;
    int m_iUdp = -1;
    int m_iTcp = -1;
    uint16_t m_uiPort = 0;
    uint32_t m_uiAddress = 0;
    size_t m_uiPieceSize = 0;
    std::atomic<bool> m_bStop {false};
    std::mutex m_mutex;
    std::vector<TReceived> m_received;
    std::thread m_thread;
};

// One server on each address, all on the same port (a client knows a single
// port for all its servers). A port taken on one address makes the whole
// group retry on another; empty when no port served them all.
inline std::vector<std::unique_ptr<CDnsTestServer>> StartTestServersOnOnePort(
    const std::vector<const char*>& addresses, const CDnsTestServer::THandler& handler, bool bTcp = false)
{
    for (int iTry = 0; iTry < 20; ++iTry) {
        std::vector<std::unique_ptr<CDnsTestServer>> servers;
        for (const char* pszAddress : addresses) {
            const uint16_t uiPort = servers.empty() ? 0 : servers.front()->GetPort();
            auto pServer = std::make_unique<CDnsTestServer>(pszAddress, handler, bTcp, uiPort);
            if (!pServer->IsBound())
                break;
            servers.push_back(std::move(pServer));
        }
        if (servers.size() == addresses.size())
            return servers;
    }
    return {};
}

} // namespace Zeq::Ng::Testing
