/*
 * Lets a test run the engine without a network and look at what it did. The fake connection and
 * detector note the engine's calls in public vectors and give fixed or adjustable answers, while
 * the recorder collects what the engine reports through its callbacks. The vectors have no lock of
 * their own and are not cleared here, so a test with live socket threads reads them under the
 * framework lock, usually through WaitUnderLock, and sees everything since the start.
 */
#pragma once
// Tests only: recording fakes of the layers below the engine and of the
// kernel's callbacks, and an engine started on them.
#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PReference.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng::Testing {

// A call id owner that takes nothing.
class CTestOwner : public CP2PReference
{
public:
    CTestOwner()
        : CP2PReference(kindCall)
    {
    }
    void OnTimer(uintptr_t) override { }
    std::string GetTimerName(uintptr_t) const override { return "test"; }
};

// One entry type for several lists, so uiExtra depends on the list: the transport in packets, the
// peer slot in records and signaling, the probe socket in datagrams, 0 in session. The bytes are
// copied, so an entry keeps its content when the sender reuses its buffer.
struct TP2PSent
{
    int32_t iCallId;
    TP2PAddress to;
    std::vector<uint8_t> bytes;
    uint32_t uiExtra; // transport, peer slot or probe socket
};

// Waits up to 10 s, without holding the framework lock, until the condition
// (checked under it) holds.
inline bool WaitUnderLock(const std::function<bool()>& condition, int iTries = 1000)
{
    // The condition is tried before the first sleep, so one that already holds costs no time. 1000
    // tries of 10 ms make the 10 s, and 10 tries about 100 ms; with 0 tries the condition is not
    // checked at all.
    for (int i = 0; i < iTries; ++i) {
        {
            // The inner scope drops the lock before the sleep. A caller must not hold it either:
            // the lock is recursive, so it would stay taken and the threads being waited for could
            // not run.
            Synchronization::CFrameworkLock lock;
            if (condition())
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline TP2PAddress Address(const char* pszAddress, uint16_t uiPort)
{
    // inet_addr already yields network order, and MakeP2PAddress converts the port from host
    // order.
    return MakeP2PAddress(inet_addr(pszAddress), uiPort);
}

// Nothing leaves the process: the send methods copy their bytes into a list and report success, so
// the engine goes on as if the data had been sent.
class CFakeP2PConnection : public IP2PConnection
{
public:
    // The engine is not kept, so no input ever comes from this fake; a test has to feed the engine
    // itself.
    bool Start(P2PEngine&, const std::string&, uint32_t, bool) override { return true; }
    void Stop() override { }
    bool ConnectToServer(
        const TP2PAddress&, const std::string&, const std::string&, const std::string&, std::string&) override
    {
        return true;
    }
    // Reports the public field, not the method passed to Start; a test that wants another method
    // sets uiMethod.
    uint32_t GetConnectionMethod() const override { return uiMethod; }
    bool GetUdpPort(uint16_t& uiPort) override
    {
        // The same port whatever SetUdpPort was told; requested ports are only collected in
        // userPorts.
        uiPort = 4000;
        return true;
    }
    void SetUdpPort(uint32_t uiPort) override { userPorts.push_back(uiPort); }
    bool SendRecord(int32_t iCallId, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength,
        uint8_t uiPeerSlot, uint32_t) override
    {
        records.push_back({iCallId, to, {pData, pData + uiLength}, uiPeerSlot});
        return true;
    }
    bool SendPacket(int32_t iCallId, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength,
        uint32_t uiTransport) override
    {
        packets.push_back({iCallId, to, {pData, pData + uiLength}, uiTransport});
        return true;
    }
    bool SendDatagram(
        uint32_t uiProbeSocket, const TP2PAddress& to, const uint8_t* pData, uint32_t uiLength) override
    {
        // A datagram carries no call id, so -1 is noted in its place.
        datagrams.push_back({-1, to, {pData, pData + uiLength}, uiProbeSocket});
        return true;
    }
    void ReceiveSignaling(int32_t iCallId, uintptr_t, const TP2PAddress& source, const uint8_t* pData,
        uint32_t uiLength, uint8_t uiPeerSlot) override
    {
        signaling.push_back({iCallId, source, {pData, pData + uiLength}, uiPeerSlot});
    }
    bool SendToServerSession(const uint8_t* pMessage, uint32_t uiLength) override
    {
        // MAX_CALLID, 64, is the id of the connection server; there is no address to note, so it
        // stays empty.
        session.push_back({MAX_CALLID, {}, {pMessage, pMessage + uiLength}, 0});
        return true;
    }
    void CloseLink(int32_t iCallId, bool bTerminate) override
    {
        closedLinks.push_back({iCallId, bTerminate});
    }
    bool OpenProbeSocket(int32_t, uint32_t& uiSocket, uint16_t& uiPort) override
    {
        // Every probe socket gets the same handle and port, so two calls that probe at once cannot
        // be told apart by these.
        uiSocket = 7;
        uiPort = 40000;
        return true;
    }
    void CloseProbeSocket(uint32_t) override { }
    void OpenPeerTcpLink(int32_t, const TP2PAddress&) override { }
    void ClosePeerTcpLink(int32_t) override { }
    // A test plays the server by passing 64 as the link; any other link counts as a peer's.
    bool IsServerLink(uintptr_t uiLink) const override { return uiLink == 64; }

    uint32_t uiMethod = cmUdp;
    std::vector<TP2PSent> records, packets, datagrams, signaling, session;
    std::vector<std::pair<int32_t, bool>> closedLinks;
    std::vector<uint32_t> userPorts;
};

class CFakeNatDetector : public INatDetector
{
public:
    // Keeps the callback and its owner, so a test can deliver detector records to the engine
    // itself. The call is noted even when bStartSucceeds makes it fail.
    bool Start(const std::string& sDomain, void* pOwner, TRecordEntry onRecord, P2PUdpSocket&) override
    {
        calls.push_back("Start " + sDomain);
        pRecordOwner = pOwner;
        recordEntry = onRecord;
        return bStartSucceeds;
    }
    void Stop() override { calls.push_back("Stop"); }
    void StartDetection(const std::string& sUser) override { calls.push_back("StartDetection " + sUser); }
    void StopDetection() override { calls.push_back("StopDetection"); }
    // Keeps a pointer to the caller's table without owning it, so a test can look at the entries
    // as they are at that moment.
    void SetCallTable(CallIdEntry* pEntries) override { pCalls = pEntries; }
    void ReleaseCall(int32_t iCallId) override { released.push_back(iCallId); }
    void ProbeForCall(int32_t iCallId) override { probes.push_back(iCallId); }
    void RequestProbePort(int32_t iCallId, uint32_t) override { portRequests.push_back(iCallId); }
    // Counts up before returning, so the first number is 101.
    uint32_t NextSipCallNumber() override { return ++uiCallNumber; }
    bool IsDiscoveryServer(const TP2PAddress& source) const override
    {
        const uint16_t uiPort = PortOf(source);
        return source.uiAddressNet == inet_addr("127.0.0.11")
            && (uiPort == 6901 || uiPort == 5060 || (uiPort >= 6902 && uiPort <= 6916));
    }
    void Receive(uintptr_t, const TP2PAddress& source, const uint8_t*, uint32_t) override
    {
        // Only the source port is kept; the content of the datagram is dropped.
        received.push_back(PortOf(source));
    }
    void SwitchToProbeSocket() override { }
    // The start is accepted, but the test never shows as running and never has a result, so the
    // engine sees no outcome.
    bool StartNatHeartbeatTest(uint32_t) override { return true; }
    bool IsNatHeartbeatTestRunning() const override { return false; }
    bool HasNatHeartbeatResult() const override { return false; }
    void StopNatHeartbeatTest() override { }

    bool bStartSucceeds = true;
    std::vector<std::string> calls;
    void* pRecordOwner = nullptr;
    TRecordEntry recordEntry = nullptr;
    uint32_t uiCallNumber = 100;
    CallIdEntry* pCalls = nullptr;
    std::vector<int32_t> probes, portRequests, released;
    std::vector<uint16_t> received;
};

// What the engine told the kernel.
struct TP2PNotification
{
    // The fields stand in the order in which OnUserNotification fills them by position; moving one
    // means changing that list too.
    uint32_t uiKind;
    int32_t iCallId;
    std::vector<uint8_t> data;
    bool bDirect;
    uint32_t uiCodec;
    uint16_t uiSequence;
    uint32_t uiServerFlag;
};

class CP2PKernelRecorder
{
public:
    bool Start(P2PEngine& engine, uint32_t uiMethod = cmUdp)
    {
        // The recorder passes itself as the user pointer, so it must stay at its address and live
        // as long as the engine may call back.
        return engine.Start("service", &OnCallEvent, &OnUserNotification, &OnCallData, &OnNetworkState,
            &OnHeartbeat, this, uiMethod, false);
    }

    std::vector<TP2PNotification> notifications;
    std::vector<std::pair<uint32_t, int32_t>> callData; // message, call id
    std::vector<uint32_t> networkStates;
    std::vector<uint32_t> callEvents;
    std::vector<uint32_t> heartbeats;

private:
    // Turns the user pointer given in Start back into the recorder; the static callbacks have no
    // other way to reach it.
    static CP2PKernelRecorder& Self(void* pUser) { return *static_cast<CP2PKernelRecorder*>(pUser); }
    static void OnCallEvent(void* pUser, const P2PRecord& record)
    {
        // Only the message is kept, so events of different record types or calls with the same
        // message look alike.
        Self(pUser).callEvents.push_back(record.uiMessage);
    }
    static void OnUserNotification(void* pUser, uint32_t uiKind, int32_t iCallId, const uint8_t* pData,
        uint32_t uiLength, bool bDirect, uint32_t uiCodec, uint16_t uiSequence, uint32_t uiServerFlag)
    {
        // The data is copied, as the pointer need not stay valid after the callback.
        Self(pUser).notifications.push_back(
            {uiKind, iCallId, {pData, pData + uiLength}, bDirect, uiCodec, uiSequence, uiServerFlag});
    }
    static void OnCallData(void* pUser, uint32_t uiMessage, int32_t iCallId, const MediaInfo&)
    {
        Self(pUser).callData.push_back({uiMessage, iCallId});
    }
    static void OnNetworkState(void* pUser, uint32_t uiMessage, const char*, uint32_t)
    {
        Self(pUser).networkStates.push_back(uiMessage);
    }
    static void OnHeartbeat(void* pUser, uint32_t, uint32_t uiMs) { Self(pUser).heartbeats.push_back(uiMs); }
};

} // namespace Zeq::Ng::Testing
