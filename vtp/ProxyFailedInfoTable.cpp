/*
 * Keeps the latest outcome per proxy key in a fixed array and copies it into a request when asked.
 * The public setters go through StatusRecord or UdpRecord, which find or take a record and reset
 * one group of its fields; the setter then fills in what it knows. When the array is full those
 * helpers return null and the setter drops the result silently. Records are freed only by Clear,
 * all at once, and reporting a key does not free its record.
 */
#include "vtp/ProxyFailedInfoTable.h"

namespace Zav {

using CDetails = Zeq::Ng::Connections::Zav::CPASClientMessage::CProxyFailedInfoDetails;

// A linear search over the array. The result points into m_records, so Clear empties the record
// behind a pointer the caller still holds.
const TProxyFailedInfo* CProxyFailedInfoTable::Find(const std::string& sKey) const
{
    for (const TProxyFailedInfo& record : m_records) {
        // bInUse has to be tested first: a free record has an empty key and would otherwise match
        // a search for one.
        if (record.bInUse && record.sKey == sKey) {
            return &record;
        }
    }
    return nullptr;
}

TProxyFailedInfo* CProxyFailedInfoTable::Record(const std::string& sKey)
{
    if (const TProxyFailedInfo* pFound = Find(sKey)) {
        // The record belongs to this non-const table, so casting away the const that Find adds is
        // allowed. It lets both methods share one search.
        return const_cast<TProxyFailedInfo*>(pFound);
    }
    for (unsigned i = 0; i < kRecords; ++i) {
        // The cursor moves before it is used, so in a new table the first record taken is index 1
        // and index 0 comes last, as the 32nd. With no free record the loop makes a full turn and
        // leaves the cursor where it began.
        m_uiCursor = (m_uiCursor + 1) % kRecords;
        TProxyFailedInfo& record = m_records[m_uiCursor];
        if (!record.bInUse) {
            // Starts from the default values, so the group that the caller does not write reads as
            // never recorded.
            record = TProxyFailedInfo {};
            record.bInUse = true;
            record.sKey = sKey;
            return &record;
        }
    }
    return nullptr;
}

// Common start of the connection outcomes. It clears what an earlier outcome left behind, so a
// setter need only write the fields that its own case has. The UDP fields are not touched.
TProxyFailedInfo* CProxyFailedInfoTable::StatusRecord(
    const std::string& sKey, const std::string& sServiceName, int iConnectStatus)
{
    TProxyFailedInfo* pRecord = Record(sKey);
    if (pRecord != nullptr) {
        pRecord->iConnectStatus = iConnectStatus;
        pRecord->sAdditionalInfo.clear();
        pRecord->sServiceName = sServiceName;
        pRecord->iSocketError = 0;
        // -1 marks a figure as not measured, as in a fresh record.
        SetProbe(*pRecord, -1, -1, -1, -1, -1, -1);
    }
    return pRecord;
}

// The UDP counterpart of StatusRecord. The service name belongs to neither group alone: both
// helpers overwrite it, so the record shows the name given last, whichever kind of result came
// with it.
TProxyFailedInfo* CProxyFailedInfoTable::UdpRecord(const std::string& sKey, const std::string& sServiceName)
{
    TProxyFailedInfo* pRecord = Record(sKey);
    if (pRecord != nullptr) {
        pRecord->sServiceName = sServiceName;
        pRecord->iUdpPortTestResult = CDetails::NotTested;
        pRecord->iUdpPortUsed = -1;
        pRecord->iUdpRateTestPacketsSent = -1;
        pRecord->iUdpRateTestPacketsLost = -1;
        pRecord->iUdpRateTestPacketsOutOfSequence = -1;
        pRecord->iUdpRateTestAvgRttMs = -1;
    }
    return pRecord;
}

// Six ints in a row: swapped arguments still compile. The packet figures come first here, while
// the struct and the request list the two limits first.
void CProxyFailedInfoTable::SetProbe(TProxyFailedInfo& record, int iNrOfPackets, int iPayloadSize, int iMaxRoundtrip,
    int iMaxDelay, int iMeasuredRoundtrip, int iMeasuredDelay)
{
    record.iNrOfPackets = iNrOfPackets;
    record.iPayloadSize = iPayloadSize;
    record.iMaxRoundtrip = iMaxRoundtrip;
    record.iMaxDelay = iMaxDelay;
    record.iMeasuredRoundtrip = iMeasuredRoundtrip;
    record.iMeasuredDelay = iMeasuredDelay;
}

void CProxyFailedInfoTable::SetProbedAndConnected(const std::string& sKey, const std::string& sServiceName,
    int iNrOfPackets, int iPayloadSize, int iMaxRoundtrip, int iMaxDelay, int iMeasuredRoundtrip, int iMeasuredDelay)
{
    // StatusRecord has just set the probe figures to -1; this second SetProbe replaces them with
    // the real ones.
    if (TProxyFailedInfo* pRecord = StatusRecord(sKey, sServiceName, CDetails::ProbedAndConnected)) {
        SetProbe(*pRecord, iNrOfPackets, iPayloadSize, iMaxRoundtrip, iMaxDelay, iMeasuredRoundtrip, iMeasuredDelay);
    }
}

void CProxyFailedInfoTable::SetProbeFailed(const std::string& sKey, const std::string& sServiceName, int iNrOfPackets,
    int iPayloadSize, int iMaxRoundtrip, int iMaxDelay, int iMeasuredRoundtrip, int iMeasuredDelay)
{
    if (TProxyFailedInfo* pRecord = StatusRecord(sKey, sServiceName, CDetails::ProbeFailed)) {
        SetProbe(*pRecord, iNrOfPackets, iPayloadSize, iMaxRoundtrip, iMaxDelay, iMeasuredRoundtrip, iMeasuredDelay);
    }
}

void CProxyFailedInfoTable::SetDisconnectedWhileProbing(
    const std::string& sKey, const std::string& sServiceName, int iNrOfPackets, int iPayloadSize, int iSocketError)
{
    if (TProxyFailedInfo* pRecord = StatusRecord(sKey, sServiceName, CDetails::DisconnectedWhileProbing)) {
        // Only the packet count and size are known when the connection breaks off. The limits and
        // the measured times keep the -1 from StatusRecord.
        pRecord->iNrOfPackets = iNrOfPackets;
        pRecord->iPayloadSize = iPayloadSize;
        pRecord->iSocketError = iSocketError;
        pRecord->sAdditionalInfo = "Disconnected while probing";
    }
}

void CProxyFailedInfoTable::SetDisconnectedInPasSession(
    const std::string& sKey, const std::string& sServiceName, const std::string& sAdditionalInfo, int iSocketError)
{
    if (TProxyFailedInfo* pRecord = StatusRecord(sKey, sServiceName, CDetails::DisconnectedInPasSession)) {
        pRecord->sAdditionalInfo = sAdditionalInfo;
        pRecord->iSocketError = iSocketError;
    }
}

void CProxyFailedInfoTable::SetDisconnectedByClient(
    const std::string& sKey, const std::string& sServiceName, const std::string& sAdditionalInfo)
{
    if (TProxyFailedInfo* pRecord = StatusRecord(sKey, sServiceName, CDetails::DisconnectedByClient)) {
        pRecord->sAdditionalInfo = sAdditionalInfo;
    }
}

void CProxyFailedInfoTable::SetCouldNotConnect(
    const std::string& sKey, const std::string& sServiceName, const std::string& sAdditionalInfo, int iSocketError)
{
    if (TProxyFailedInfo* pRecord = StatusRecord(sKey, sServiceName, CDetails::CouldNotConnect)) {
        pRecord->sAdditionalInfo = sAdditionalInfo;
        pRecord->iSocketError = iSocketError;
    }
}

void CProxyFailedInfoTable::SetEmergencyConnect(const std::string& sKey, const std::string& sServiceName)
{
    // No socket error or probe figures apply here, so the reset values 0 and -1 stay.
    if (TProxyFailedInfo* pRecord = StatusRecord(sKey, sServiceName, CDetails::EmergencyConnect)) {
        pRecord->sAdditionalInfo = "Emergency proxy connected";
    }
}

void CProxyFailedInfoTable::SetUdpPortTestFailed(const std::string& sKey, const std::string& sServiceName)
{
    if (TProxyFailedInfo* pRecord = UdpRecord(sKey, sServiceName)) {
        // The port is not passed in, so iUdpPortUsed keeps the -1 from UdpRecord.
        pRecord->iUdpPortTestResult = CDetails::UdpTestFailed;
    }
}

void CProxyFailedInfoTable::SetUdpPortTestSucceeded(
    const std::string& sKey, const std::string& sServiceName, int iUdpPort)
{
    if (TProxyFailedInfo* pRecord = UdpRecord(sKey, sServiceName)) {
        pRecord->iUdpPortTestResult = CDetails::UdpTestSucceeded;
        // The rate figures stay at -1, which means that no rate test has reported yet. A later
        // rate result for the same key overwrites them.
        pRecord->iUdpPortUsed = iUdpPort;
    }
}

void CProxyFailedInfoTable::SetUdpRateTestFailed(const std::string& sKey, const std::string& sServiceName, int iUdpPort)
{
    // The port test still counts as succeeded, with its port; the failure of the rate test shows
    // as four zeros. That differs from the four -1 of SetUdpPortTestSucceeded, where no rate
    // result was given.
    SetUdpRateTestResult(sKey, sServiceName, iUdpPort, 0, 0, 0, 0);
}

void CProxyFailedInfoTable::SetUdpRateTestResult(const std::string& sKey, const std::string& sServiceName,
    int iUdpPort, int iPacketsSent, int iPacketsLost, int iPacketsOutOfSequence, int iAvgRttMs)
{
    // Writes the whole UDP group, so the call is complete without an earlier
    // SetUdpPortTestSucceeded.
    if (TProxyFailedInfo* pRecord = UdpRecord(sKey, sServiceName)) {
        pRecord->iUdpPortTestResult = CDetails::UdpTestSucceeded;
        pRecord->iUdpPortUsed = iUdpPort;
        pRecord->iUdpRateTestPacketsSent = iPacketsSent;
        pRecord->iUdpRateTestPacketsLost = iPacketsLost;
        pRecord->iUdpRateTestPacketsOutOfSequence = iPacketsOutOfSequence;
        pRecord->iUdpRateTestAvgRttMs = iAvgRttMs;
    }
}

void CProxyFailedInfoTable::Clear()
{
    // Assigning a default record also resets bInUse, which makes the slot free for Record.
    for (TProxyFailedInfo& record : m_records) {
        record = TProxyFailedInfo {};
    }
}

void CProxyFailedInfoTable::AddDetailsToRequest(
    Zeq::Ng::Connections::Zav::CPASClientMessage& request, const std::string& sKey) const
{
    if (sKey.empty()) {
        return;
    }
    TProxyFailedInfo unknown;
    // A fresh record has socket error 0. With -1 here, a key without a record can be told from one
    // that has only UDP results: both report status 0.
    unknown.iSocketError = -1;
    const TProxyFailedInfo* pRecord = Find(sKey);
    const TProxyFailedInfo& record = pRecord != nullptr ? *pRecord : unknown;
    // Asking for the element at index GetCount() appends one, so details stand in the order of the
    // calls. Two calls with the same key give two elements.
    CDetails& details = request.proxyFailedInfoDetails.GetElement(request.proxyFailedInfoDetails.GetCount());
    details.sAddress.Set(sKey);
    details.sServiceName.Set(record.sServiceName);
    details.eConnectStatus.Set(record.iConnectStatus);
    details.sAdditionalInfo.Set(record.sAdditionalInfo);
    details.iSocketError.Set(record.iSocketError);
    details.iMaxRoundtrip.Set(record.iMaxRoundtrip);
    details.iMaxDelay.Set(record.iMaxDelay);
    details.iNrOfPackets.Set(record.iNrOfPackets);
    details.iPayloadSize.Set(record.iPayloadSize);
    details.iMeasuredRoundtrip.Set(record.iMeasuredRoundtrip);
    details.iMeasuredDelay.Set(record.iMeasuredDelay);
    details.eUdpPortTestResult.Set(record.iUdpPortTestResult);
    details.iUdpPortUsed.Set(record.iUdpPortUsed);
    details.iUdpRateTestPacketsSent.Set(record.iUdpRateTestPacketsSent);
    details.iUdpRateTestPacketsLost.Set(record.iUdpRateTestPacketsLost);
    details.iUdpRateTestPacketsOutOfSequence.Set(record.iUdpRateTestPacketsOutOfSequence);
    details.iUdpRateTestAvgRttMs.Set(record.iUdpRateTestAvgRttMs);
}

} // namespace Zav
