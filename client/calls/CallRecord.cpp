// The call's record in the history file: KEY=value lines closed by the
// separator line, and the copy the history keeps of a call.
#include <sys/stat.h>

#include <cstdio>

#include "client/calls/Call.h"
#include "client/calls/CallRecordLines.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

namespace {

using Lock = Synchronization::CFrameworkLock;

} // namespace

// The disk is asked on each call, so a path whose file has since been deleted counts as no
// recording. Callers that only want the yes or no may pass null, and on false *pPath is left as it
// was.
bool CCall::GetRecordingFile(std::string* pPath) const
{
    struct stat info {};
    if (m_sRecordingFile.empty() || ::stat(m_sRecordingFile.c_str(), &info) != 0)
        return false;
    if (pPath != nullptr)
        *pPath = m_sRecordingFile;
    return true;
}

// For a group call the record is written as a plain outbound P2P one: NUMBER= stays empty, NAME=
// takes the group's display text, and m_eCallType is ignored. The lines for times and duration
// come from WriteRecordTimes.
void CCall::Write(CHistoryWriter& writer) const
{
    // Taken before m_pCallGroup is looked at, because the pointer is used again for the name
    // further down.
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
    WriteRecordTimes(writer, m_tCallStart, m_tConnStart, m_tCallEnd, m_uiDuration);
    std::string sRecording;
    // The RECORDING= line is left out once the file is gone, even though the call still holds the
    // path.
    if (GetRecordingFile(&sRecording))
        writer.WriteValue("RECORDING=", sRecording);
    writer.WriteValue("NEWVOICEMAIL=", m_bNewVoiceMail ? "YES" : "NO");
    writer.WriteLine(kHistoryRecordEnd);
}

// Fields are filled line by line until the separator or the end of input. A field whose line is
// absent keeps its value, and unknown keys are skipped. Even when the result is false, the fields
// read so far stay changed.
bool CCall::Read(CHistoryReader& reader)
{
    Lock lock;
    // Write leaves DURATION= out when it is 0, so without this reset an older value would survive
    // the read.
    m_uiDuration = 0;
    int32_t iOldType = -1;
    int32_t iOldDirection = -1;
    bool bNumberSeen = false;
    std::string sLine;
    while (reader.ReadLine(sLine)) {
        if (sLine == kHistoryRecordEnd)
            break;
        std::string_view sValue;
        // The views point into sLine, which the next ReadLine refills, so values must be copied
        // into the members within this pass.
        const std::string_view line(sLine);
        // Each key includes its equals sign, so "ENDCAUSE=" does not catch an "ENDCAUSESIP=" line
        // and the order of these tests is free.
        if (StartsWithKey(line, "NUMBER=", sValue)) {
            m_sNumber = sValue;
            // An empty number counts too, as group calls are written that way.
            bNumberSeen = true;
        } else if (StartsWithKey(line, "NAME=", sValue)) {
            m_sName = sValue;
        } else if (StartsWithKey(line, "CALLTYPEV2=", sValue)) {
            m_eCallType = ReadRecordInt(sValue);
        } else if (StartsWithKey(line, "OTHERPARTYTYPE=", sValue)) {
            m_eOtherPartyType = ReadRecordInt(sValue);
        } else if (StartsWithKey(line, "ENDCAUSE=", sValue)) {
            m_iEndCause = ReadRecordInt(sValue);
        } else if (StartsWithKey(line, "ENDCAUSESIP=", sValue)) {
            m_iEndCauseSip = ReadRecordInt(sValue);
        } else if (StartsWithKey(line, "ENDCAUSESTRING=", sValue)) {
            m_sEndCauseString = sValue;
        } else if (StartsWithKey(line, "ENDLOCATION=", sValue)) {
            m_iEndLocation = ReadRecordInt(sValue);
        } else if (ReadRecordTimeLine(line, {m_tCallStart, m_tConnStart, m_tCallEnd, m_uiDuration, m_uiEndTick})) {
            // taken as one of the time lines
        } else if (StartsWithKey(line, "RECORDING=", sValue)) {
            m_sRecordingFile = sValue;
        } else if (StartsWithKey(line, "NEWVOICEMAIL=", sValue)) {
            m_bNewVoiceMail = sValue == "YES";
        } else if (StartsWithKey(line, "CALLTYPE=", sValue)) {
            iOldType = ReadRecordInt(sValue);
        } else if (StartsWithKey(line, "DIRECTION=", sValue)) {
            iOldDirection = ReadRecordInt(sValue);
        }
        // Older records split the type over two lines that may come in either order, so this is
        // tested after each line. CALLTYPE=2 with DIRECTION=1 gives ctInboundP2P; one half alone
        // changes nothing.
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
        // An older single code stands for cause and location: RESULT=2 becomes cause 1, location
        // 4. It replaces what earlier lines set, while ENDCAUSE= or ENDLOCATION= lines after it
        // would win.
        if (StartsWithKey(line, "RESULT=", sValue)) {
            switch (ReadRecordInt(sValue)) {
            case 0:
            case 1: SetEndCause(0, 0, ""); break;
            case 2: SetEndCause(1, 4, ""); break;
            case 3: SetEndCause(1, 5, ""); break;
            case 4: SetEndCause(2, 5, ""); break;
            case 5: SetEndCause(3, 5, ""); break;
            case 6: SetEndCause(3, 4, ""); break;
            case 7:
                SetEndCause(24, 0, "");
                // The location depends on the call's direction, so the type lines must come before
                // RESULT=. It is set after SetEndCause, which has just put 0 there.
                m_iEndLocation = GetDirection() == 1 ? 4 : 5;
                break;
            default: break;
            }
        }
    }
    return bNumberSeen;
}

} // namespace Zeq::Ng
