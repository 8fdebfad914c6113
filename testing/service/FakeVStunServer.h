#pragma once
// The V-Stun stand-in: the service's address-discovery server on one
// loopback address with sixteen UDP ports P..P+15 and the SIP port, behind a
// NAT model that decides which public address and port each answer reports.
// A request (type 1) with the next-port flag is answered from P and P+1 (P
// only when the model filters), else from the port it hit; result reports
// (type 3) are kept for the test; a SIP-like text on the SIP port gets
// "SIP/2.0 200 OK" with its Call-ID and CSeq, "tag=" the public address as a
// big-endian 32-bit number, "rport=" and "m=audio" the public port. A
// heartbeat (type 4) with the flag registers: the answer carries the
// sender's public port; without it the answer goes to the socket behind the
// given public port, unless that mapping carried no traffic for longer than
// the model's lifetime (then it stays dead until its socket sends again). Senders
// outside 127.0.0.0/8 get nothing. Its own thread.
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/calls/p2p/VStunMessage.h"

namespace Zeq::Testing {

// How the NAT in front of a client maps its sockets.
struct TNatModel
{
    enum EKind {
        eOpen, // the sender's own address and port
        eUnfiltered, // one public port per socket
        eFiltered, // as unfiltered, but nothing comes back from P+1
        ePortPreserved, // the first destination sees the socket's own port, others new ones
        eSymmetric, // a new public port per destination, iStep apart
        eRandom, // new public ports from the list, in order (the last one repeats)
        eAddressChanging, // every other destination sees another public address
    };
    TNatModel() = default;
    explicit TNatModel(EKind eModel)
        : eKind(eModel)
    {
    }
    EKind eKind = eUnfiltered;
    std::string sPublicAddress = "127.0.0.99";
    std::string sOtherAddress = "127.0.0.98";
    int32_t iStep = 2;
    uint16_t uiFirstPort = 20000;
    std::vector<uint16_t> randomPorts;
    bool bSharedPorts = false; // per-destination ports come from one sequence for every socket
    // How long a socket's mapping lives without the socket sending (tick source ms); 0 for ever.
    uint32_t uiLifetimeMs = 0;
    // Server ports (as offsets from P) whose answers the NAT drops, and the SIP port's.
    std::set<uint16_t> silentOffsets;
    bool bSipSilent = false;
};

class CFakeVStunServer
{
public:
    static constexpr uint16_t kDefaultBasePort = 6901;
    static constexpr uint16_t kDefaultSipPort = 5060;
    static constexpr uint16_t kPorts = 16;

    CFakeVStunServer() = default;
    ~CFakeVStunServer();
    CFakeVStunServer(const CFakeVStunServer&) = delete;
    CFakeVStunServer& operator=(const CFakeVStunServer&) = delete;

    // False when the address is outside loopback or a port cannot be bound.
    bool Start(const std::string& sAddress, uint16_t uiBasePort, uint16_t uiSipPort, std::string& sError);
    // On random port ranges that no parallel test holds; P and the SIP port come back.
    bool StartOnFreePorts(const std::string& sAddress, uint16_t& uiBasePort, uint16_t& uiSipPort);
    void Stop();

    // A new model forgets the mappings and the requests counted so far.
    void SetModel(const TNatModel& model);
    // The result reports received so far.
    std::vector<Zeq::Ng::CVStunMessage> GetReports();
    // Requests received, by the server port they hit.
    unsigned GetRequests(uint16_t uiPort);
    // Datagrams sent so far (answers and SIP answers).
    unsigned GetAnswers() const { return m_uiAnswers.load(); }
    // Nothing is waiting to be read and nothing is being handled.
    bool IsIdle();
    // The client ports that sent to a server port, in order.
    std::vector<uint16_t> GetSenderPorts(uint16_t uiPort);

    // What the model shows the server port for a client socket (tests of the model).
    std::pair<std::string, uint16_t> Map(
        uint32_t uiSenderAddressNet, uint16_t uiSenderPort, uint16_t uiServerPort);

private:
    void Run();
    void Answer(uint16_t uiServerPort, const sockaddr_in& from, const uint8_t* pData, size_t uiLength);
    void AnswerSip(int fd, const sockaddr_in& from, const std::string& sText);
    void Reply(uint16_t uiFromPort, const sockaddr_in& to, uint32_t uiTransactionId);
    void AnswerHeartbeat(uint16_t uiServerPort, const sockaddr_in& from, const Zeq::Ng::CVStunMessage& message);
    void NoteSender(const sockaddr_in& from); // under m_mutex

    std::vector<int> m_sockets;
    std::vector<uint16_t> m_ports; // the socket's port, same order
    uint16_t m_uiBasePort = 0;
    uint16_t m_uiSipPort = 0;
    std::mutex m_mutex;
    TNatModel m_model;
    // (sender port, server port) -> public port, for models that map per destination.
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> m_mappings;
    std::map<uint16_t, uint32_t> m_newMappings; // per sender port
    std::vector<Zeq::Ng::CVStunMessage> m_reports;
    std::map<uint16_t, unsigned> m_requests;
    std::map<uint16_t, std::vector<uint16_t>> m_senders;
    // Per client socket (port): its address, when its mapping last carried traffic, whether it died.
    std::map<uint16_t, sockaddr_in> m_clients;
    std::map<uint16_t, uint64_t> m_lastSent;
    std::set<uint16_t> m_dead;
    std::atomic<bool> m_bStop {false};
    std::atomic<bool> m_bBusy {false};
    std::atomic<unsigned> m_uiAnswers {0};
    std::thread m_thread;
};

} // namespace Zeq::Testing
