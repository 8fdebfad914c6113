// The call's record in the history file: KEY=value lines closed by the
// separator line, and the copy the history keeps of a call.
#include <sys/stat.h>

#include <cstdio>

#include "client/calls/Call.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

namespace {

using Lock = Synchronization::CFrameworkLock;

bool StartsWith(std::string_view sLine, std::string_view sKey, std::string_view& sRest)
{
    if (sLine.substr(0, sKey.size()) != sKey)
        return false;
    sRest = sLine.substr(sKey.size());
    return true;
}

int32_t ToInt(std::string_view sText)
{
    return static_cast<int32_t>(ParseLeadingNumber(sText));
}

// "%d:%d:%d" as seconds; 0 unless all three numbers are there.
uint32_t ParseDuration(std::string_view sText)
{
    const std::string sCopy(sText);
    int iHours = 0, iMinutes = 0, iSeconds = 0;
    if (std::sscanf(sCopy.c_str(), "%d:%d:%d", &iHours, &iMinutes, &iSeconds) != 3)
        return 0;
    const int64_t iTotal = static_cast<int64_t>(iHours) * 3600 + iMinutes * 60 + iSeconds;
    return iTotal < 0 || iTotal > UINT32_MAX ? 0 : static_cast<uint32_t>(iTotal);
}

void ReadTime(std::string_view sText, std::time_t& tTime)
{
    int64_t iTime = tTime;
    if (ParseHistoryTime(sText, iTime))
        tTime = static_cast<std::time_t>(iTime);
}

} // namespace

bool CCall::GetRecordingFile(std::string* pPath) const
{
    struct stat info {};
    if (m_sRecordingFile.empty() || ::stat(m_sRecordingFile.c_str(), &info) != 0)
        return false;
    if (pPath != nullptr)
        *pPath = m_sRecordingFile;
    return true;
}

void CCall::Write(CHistoryWriter& writer) const
{
    Lock lock;
    const bool bGroup = m_pCallGroup != nullptr;
    writer.WriteValue("NUMBER=", bGroup ? std::string() : m_sNumber);
    writer.WriteValue("NAME=", bGroup ? m_pCallGroup->GetDisplayText() : m_sName);
    writer.WriteValue("CALLTYPEV2=", std::to_string(bGroup ? static_cast<int32_t>(ctOutboundP2P) : m_eCallType));
    writer.WriteValue("OTHERPARTYTYPE=", std::to_string(m_eOtherPartyType));
    writer.WriteValue("ENDCAUSE=", std::to_string(m_iEndCause));
    writer.WriteValue("ENDCAUSESIP=", std::to_string(m_iEndCauseSip));
    writer.WriteValue("ENDCAUSESTRING=", m_sEndCauseString);
    writer.WriteValue("ENDLOCATION=", std::to_string(m_iEndLocation));
    writer.WriteValue("CALLSTARTTIME=", FormatHistoryTime(m_tCallStart));
    writer.WriteValue("CONNSTARTTIME=", FormatHistoryTime(m_tConnStart));
    writer.WriteValue("CALLENDTIME=", FormatHistoryTime(m_tCallEnd));
    if (m_uiDuration != 0) {
        writer.WriteValue("DURATION=", std::to_string(m_uiDuration / 3600) + ":"
                + std::to_string(m_uiDuration / 60 % 60) + ":" + std::to_string(m_uiDuration % 60));
    }
    std::string sRecording;
    if (GetRecordingFile(&sRecording))
        writer.WriteValue("RECORDING=", sRecording);
    writer.WriteValue("NEWVOICEMAIL=", m_bNewVoiceMail ? "YES" : "NO");
    writer.WriteLine(kHistoryRecordEnd);
}

bool CCall::Read(CHistoryReader& reader)
{
    Lock lock;
    m_uiDuration = 0;
    int32_t iOldType = -1;
    int32_t iOldDirection = -1;
    bool bNumberSeen = false;
    std::string sLine;
    while (reader.ReadLine(sLine)) {
        if (sLine == kHistoryRecordEnd)
            break;
        std::string_view sValue;
        const std::string_view line(sLine);
        if (StartsWith(line, "NUMBER=", sValue)) {
            m_sNumber = sValue;
            bNumberSeen = true;
        } else if (StartsWith(line, "NAME=", sValue)) {
            m_sName = sValue;
        } else if (StartsWith(line, "CALLTYPEV2=", sValue)) {
            m_eCallType = ToInt(sValue);
        } else if (StartsWith(line, "OTHERPARTYTYPE=", sValue)) {
            m_eOtherPartyType = ToInt(sValue);
        } else if (StartsWith(line, "ENDCAUSE=", sValue)) {
            m_iEndCause = ToInt(sValue);
        } else if (StartsWith(line, "ENDCAUSESIP=", sValue)) {
            m_iEndCauseSip = ToInt(sValue);
        } else if (StartsWith(line, "ENDCAUSESTRING=", sValue)) {
            m_sEndCauseString = sValue;
        } else if (StartsWith(line, "ENDLOCATION=", sValue)) {
            m_iEndLocation = ToInt(sValue);
        } else if (StartsWith(line, "STARTTIME=", sValue)) {
            ReadTime(sValue, m_tCallStart);
            ReadTime(sValue, m_tConnStart);
        } else if (StartsWith(line, "ENDTIME=", sValue)) {
            std::time_t tEnd = m_tCallEnd;
            ReadTime(sValue, tEnd);
            if (tEnd != m_tCallEnd) {
                m_tCallEnd = tEnd;
                m_uiEndTick = Platform::GetTickCount();
            }
        } else if (StartsWith(line, "CALLSTARTTIME=", sValue)) {
            ReadTime(sValue, m_tCallStart);
        } else if (StartsWith(line, "CONNSTARTTIME=", sValue)) {
            ReadTime(sValue, m_tConnStart);
        } else if (StartsWith(line, "CALLENDTIME=", sValue)) {
            ReadTime(sValue, m_tCallEnd);
        } else if (StartsWith(line, "DURATION=", sValue)) {
            m_uiDuration = ParseDuration(sValue);
        } else if (StartsWith(line, "RECORDING=", sValue)) {
            m_sRecordingFile = sValue;
        } else if (StartsWith(line, "NEWVOICEMAIL=", sValue)) {
            m_bNewVoiceMail = sValue == "YES";
        } else if (StartsWith(line, "CALLTYPE=", sValue)) {
            iOldType = ToInt(sValue);
        } else if (StartsWith(line, "DIRECTION=", sValue)) {
            iOldDirection = ToInt(sValue);
        }
        if (iOldType != -1 && iOldDirection != -1) {
            if (iOldType == 1 && iOldDirection == 1)
                m_eCallType = ctInboundRelayed;
            else if (iOldType == 1 && iOldDirection == 2)
                m_eCallType = ctOutboundRelayed;
            else if (iOldType == 2 && iOldDirection == 1)
                m_eCallType = ctInboundP2P;
            else if (iOldType == 2 && iOldDirection == 2)
                m_eCallType = ctOutboundP2P;
        }
        if (StartsWith(line, "RESULT=", sValue)) {
            switch (ToInt(sValue)) {
            case 0:
            case 1: SetEndCause(0, 0, ""); break;
            case 2: SetEndCause(1, 4, ""); break;
            case 3: SetEndCause(1, 5, ""); break;
            case 4: SetEndCause(2, 5, ""); break;
            case 5: SetEndCause(3, 5, ""); break;
            case 6: SetEndCause(3, 4, ""); break;
            case 7:
                SetEndCause(24, 0, "");
                m_iEndLocation = GetDirection() == 1 ? 4 : 5;
                break;
            default: break;
            }
        }
    }
    return bNumberSeen;
}

} // namespace Zeq::Ng
