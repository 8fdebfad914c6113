#pragma once
// What happened with each proxy the connection control tried, by address,
// until the next PAS exchange reports it: the connection's outcome and the
// probe's figures (the status group) and the UDP tests' results (the UDP
// group). 32 records; a 33rd address is not recorded. Each recording resets
// its group before writing and leaves the other group as it is.
//
// Called under the framework lock by the connection control.
#include "vtp/PASClientMessage.h"

#include <array>
#include <string>

namespace Zav {

struct TProxyFailedInfo
{
    bool bInUse = false;
    std::string sKey;
    std::string sServiceName;
    int iConnectStatus = 0;
    std::string sAdditionalInfo;
    int iSocketError = 0;
    int iMaxRoundtrip = -1;
    int iMaxDelay = -1;
    int iNrOfPackets = -1;
    int iPayloadSize = -1;
    int iMeasuredRoundtrip = -1;
    int iMeasuredDelay = -1;
    int iUdpPortTestResult = -2;
    int iUdpPortUsed = -1;
    int iUdpRateTestPacketsSent = -1;
    int iUdpRateTestPacketsLost = -1;
    int iUdpRateTestPacketsOutOfSequence = -1;
    int iUdpRateTestAvgRttMs = -1;
};

class CProxyFailedInfoTable
{
public:
    static constexpr unsigned kRecords = 32;

    void SetProbedAndConnected(const std::string& sKey, const std::string& sServiceName, int iNrOfPackets,
        int iPayloadSize, int iMaxRoundtrip, int iMaxDelay, int iMeasuredRoundtrip, int iMeasuredDelay);
    void SetProbeFailed(const std::string& sKey, const std::string& sServiceName, int iNrOfPackets, int iPayloadSize,
        int iMaxRoundtrip, int iMaxDelay, int iMeasuredRoundtrip, int iMeasuredDelay);
    void SetDisconnectedWhileProbing(const std::string& sKey, const std::string& sServiceName, int iNrOfPackets,
        int iPayloadSize, int iSocketError);
    void SetDisconnectedInPasSession(
        const std::string& sKey, const std::string& sServiceName, const std::string& sAdditionalInfo, int iSocketError);
    void SetDisconnectedByClient(
        const std::string& sKey, const std::string& sServiceName, const std::string& sAdditionalInfo);
    void SetCouldNotConnect(
        const std::string& sKey, const std::string& sServiceName, const std::string& sAdditionalInfo, int iSocketError);
    void SetEmergencyConnect(const std::string& sKey, const std::string& sServiceName);

    void SetUdpPortTestFailed(const std::string& sKey, const std::string& sServiceName);
    void SetUdpPortTestSucceeded(const std::string& sKey, const std::string& sServiceName, int iUdpPort);
    void SetUdpRateTestFailed(const std::string& sKey, const std::string& sServiceName, int iUdpPort);
    void SetUdpRateTestResult(const std::string& sKey, const std::string& sServiceName, int iUdpPort,
        int iPacketsSent, int iPacketsLost, int iPacketsOutOfSequence, int iAvgRttMs);

    // Every record free with fresh values; the cursor stays.
    void Clear();
    // Appends one "CProxyFailedInfoDetails" element for the key (nothing
    // for an empty key): the record's values, or NeverUsed ones.
    void AddDetailsToRequest(Zeq::Ng::Connections::Zav::CPASClientMessage& request, const std::string& sKey) const;

    // The record of a key, null when there is none.
    const TProxyFailedInfo* Find(const std::string& sKey) const;

private:
    // The record of the key, allocated when needed; null when all are in use.
    TProxyFailedInfo* Record(const std::string& sKey);
    // Finds or allocates, resets the status group and sets the service name.
    TProxyFailedInfo* StatusRecord(const std::string& sKey, const std::string& sServiceName, int iConnectStatus);
    // Finds or allocates, resets the UDP group and sets the service name.
    TProxyFailedInfo* UdpRecord(const std::string& sKey, const std::string& sServiceName);
    void SetProbe(TProxyFailedInfo& record, int iNrOfPackets, int iPayloadSize, int iMaxRoundtrip, int iMaxDelay,
        int iMeasuredRoundtrip, int iMeasuredDelay);

    std::array<TProxyFailedInfo, kRecords> m_records;
    unsigned m_uiCursor = 0;
};

} // namespace Zav
