#pragma once
// The connection server's stand-in on the network: one port number for UDP
// and TCP on a loopback address, as the client's "-port:" sets both. Each
// UDP client (one per address) gets its own connection of a server
// segmentation layer; each TCP client speaks the socket engine's typed frames
// (data frames carry the records, a keep-alive frame is answered with a
// reply frame). A silent server leaves UDP datagrams unacknowledged. Records
// go to a CFakeConnectionServer and its answers back the way the client
// came. One worker thread serves every socket. Sessions of the transport's
// proxy stand-in to its "ConnectionServer" back-end reach the same server.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/service/FakeConnectionServer.h"
#include "testing/service/FakeVtpProxy.h"

namespace Zeq::Ng {
class CSarLayer;
}

namespace Zeq::Testing {

class CFakeConnectionListener
{
public:
    CFakeConnectionListener();
    ~CFakeConnectionListener();
    CFakeConnectionListener(const CFakeConnectionListener&) = delete;
    CFakeConnectionListener& operator=(const CFakeConnectionListener&) = delete;

    // Port 0 takes one free for both protocols. Loopback addresses only.
    bool Start(const std::string& sAddress, uint16_t uiPort, const std::string& sKeyContainer, std::string& sError);
    void Stop();
    uint16_t GetPort() const { return m_uiPort; }

    // Runs the operation on the server with the worker held off.
    void WithServer(const std::function<void(CFakeConnectionServer&)>& operation);
    // The server's log with the transports' lines ("tcp keep-alive"), taken.
    std::vector<std::string> TakeLog();

    // Serves the proxy's sessions to the destination: each block a session
    // carries is an envelope with one record; the answers go back as
    // envelopes, those that answer nothing the client wrote as soon as they
    // are made. Each session is a client of its own. The listener must
    // outlive the proxy's use.
    void ServeThrough(CFakeVtpProxy& proxy, const std::string& sDestination);

private:
    struct TUdpClient
    {
        sockaddr_in address {};
        // The client's layer started again: the next answer starts ours again too.
        bool bRestarted = false;
    };
    struct TTcpClient;

    void Run();
    void ReceiveUdp();
    // The client's connection ends and it is gone.
    void DropUdp(CFakeConnectionServer::TClient client);
    void Accept();
    // False when the connection ended.
    bool ReceiveTcp(int iSocket);
    void DropTcp(int iSocket);
    void Send(CFakeConnectionServer::TClient client, const std::vector<uint8_t>& record);
    // Answers that wait for the transport client go out now; without the
    // listener's lock, which the proxy's sessions take under the proxy's.
    void PushToProxy();

    static bool OnSarTransmit(void* pUser, uint64_t uiConnection, const uint8_t* pDatagram, uint32_t uiLength);
    static void OnSarClosed(void* pUser, uint64_t uiConnection, uint32_t uiReason);
    static void OnSarDeliver(
        void* pUser, uint64_t uiConnection, uint32_t uiReserved, const uint8_t* pMessage, uint32_t uiLength, bool bFirst);

    std::mutex m_lock;
    CFakeConnectionServer m_server;
    std::unique_ptr<Ng::CSarLayer> m_pSar;
    int m_iUdp = -1;
    int m_iTcp = -1;
    int m_iWake[2] = {-1, -1};
    uint16_t m_uiPort = 0;
    std::atomic<bool> m_bStop {false};
    std::thread m_worker;
    CFakeConnectionServer::TClient m_uiNextClient = 1;
    std::map<CFakeConnectionServer::TClient, TUdpClient> m_udpClients;
    std::map<int, std::unique_ptr<TTcpClient>> m_tcpClients;
    // The proxy's sessions and the clients they are, with the answers that
    // wait for each.
    std::map<uint64_t, CFakeConnectionServer::TClient> m_vtpSessions;
    std::map<CFakeConnectionServer::TClient, std::vector<std::vector<uint8_t>>> m_vtpAnswers;
    CFakeVtpProxy* m_pProxy = nullptr;
    std::string m_sProxyDestination;
};

} // namespace Zeq::Testing
