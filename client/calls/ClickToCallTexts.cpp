// The click-to-call's texts and its record in the history file.
#include "client/calls/CallRecordLines.h"
#include "client/calls/CallTexts.h"
#include "client/calls/ClickToCall.h"
#include "client/kernel/TranslatedStrings.h"
#include "framework/core/FrameworkLock.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

namespace {

using Lock = Synchronization::CFrameworkLock;

// Causes whose text depends on the end location: 6 here, 7 the other party.
constexpr TEndCauseTexts kClickToCallTextsByLocation[] = {
    {4, 513, 514, 515},
    {21, 518, 517, 519},
    {23, 524, 523, 525},
    {25, 529, 528, 530},
    {26, 532, 531, 533},
    {27, 537, 538, 536},
    {31, 589, 590, 591},
};

// Causes with one text whatever the location.
constexpr std::pair<int32_t, uint32_t> kClickToCallTextsByCause[] = {
    {6, 413}, {7, 412}, {19, 412}, {20, 412}, {8, 516}, {16, 516}, {17, 516}, {18, 516}, {9, 414}, {10, 515},
    {12, 515}, {13, 515}, {14, 515}, {15, 515}, {11, 494}, {24, 526}, {28, 542}, {29, 543}, {30, 565}, {48, 887},
};

// One side's charge: free when fee and rate are 0.
std::string SideText(uint64_t uiFee, uint64_t uiRate)
{
    if (uiFee == 0 && uiRate == 0)
        return LoadTranslatedString(196);
    return FormatChargeText(uiFee, uiRate, false, LoadTranslatedString(749));
}

} // namespace

std::string CClick2Call::GetStatusText() const
{
    Lock lock;
    // Indexed by the state's number, so the entries must keep the order of EState. The first two
    // only hold the places of Null and Final, which never reach the lookup; Connected, 8, reads
    // the last entry, 338.
    static constexpr uint32_t kByState[] = {0, 616, 337, 339, 612, 613, 614, 615, 338};
    if (m_eState == stFinal)
        return LoadTranslatedString(616) + " (" + GetEndCauseText() + ")";
    if (m_eState <= stNull || m_eState > stConnected)
        return {};
    return LoadTranslatedString(kByState[m_eState]);
}

std::string CClick2Call::GetEndCauseText() const
{
    Lock lock;
    const int32_t iAt = m_iEndLocation;
    // This table is searched first, then the single texts, then the switch, so a cause listed in a
    // table never reaches the switch. Cause 21 gives 518 at location 6, 517 at 7 and 519 anywhere
    // else.
    for (const TEndCauseTexts& row : kClickToCallTextsByLocation) {
        if (row.iCause == m_iEndCause)
            return LoadTranslatedString(iAt == 6 ? row.uiHere : iAt == 7 ? row.uiThere : row.uiOther);
    }
    for (const auto& [iCause, uiText] : kClickToCallTextsByCause) {
        if (iCause == m_iEndCause)
            return LoadTranslatedString(uiText);
    }
    // These causes group the locations in ways the tables can't express. Causes 2 and 3 yield an
    // empty text at locations they don't name, and an unlisted cause falls to the default: 99 at
    // location 4 gives 416.
    switch (m_iEndCause) {
    case 1:
        return LoadTranslatedString(iAt == 4 || iAt == 6 ? 506 : iAt == 7 ? 507 : 508);
    case 2:
        return iAt == 6 ? LoadTranslatedString(509) : iAt == 7 ? LoadTranslatedString(510) : std::string();
    case 3:
        return iAt == 3 || iAt == 7 ? LoadTranslatedString(511) : iAt == 6 ? LoadTranslatedString(512) : std::string();
    case 5:
        return FormatTranslatedString(415, GetAutoLogonUrl());
    case 22:
        return LoadTranslatedString(iAt == 4 ? 760 : iAt == 6 ? 521 : iAt == 7 ? 520 : 522);
    case 32:
        return LoadTranslatedString(iAt == 4 ? 610 : iAt == 5 ? 606 : 611);
    default:
        return LoadTranslatedString(iAt == 4 || iAt == 6 ? 416 : iAt == 7 ? 504 : 505);
    }
}

bool CClick2Call::GetDurationText(std::string& sText)
{
    Lock lock;
    return FormatDurationText(m_uiDuration, m_eState == stConnected, m_uiConnectTick, m_uiEndTick, sText);
}

std::string CClick2Call::GetStartTimeText(bool bTimeOnly, std::time_t tNow) const
{
    Lock lock;
    return FormatStartTimeText(m_tCallStart, bTimeOnly, tNow);
}

bool CClick2Call::GetRateText(std::string& sText) const
{
    Lock lock;
    // The range test relies on the numbering of EState: Final (1) and Starting (2) lie below
    // A-side dialing (3), so charges kept from an ended session are not shown.
    if (!m_bHasChargeInfo || m_eState < stASideDialing || m_eState > stConnected)
        return false;
    const std::string sA = SideText(m_tChargeInfo.uiFirst, m_tChargeInfo.uiSecond);
    const std::string sB = SideText(m_tChargeInfo.uiFourth, m_tChargeInfo.uiFifth);
    std::string sResult;
    if (!sA.empty())
        sResult = "A-side: " + sA;
    if (!sB.empty())
        sResult += (sResult.empty() ? "" : ", ") + std::string("B-side: ") + sB;
    // Appended without a separator, so text 602 has to bring its own leading space.
    if (m_bFairUsePolicyExceeded)
        sResult += LoadTranslatedString(602);
    sText = sResult;
    return true;
}

// Only what describes the past call is taken over. State, window, host, timers and charge
// information stay as they are, so the copy does not become a live session.
void CClick2Call::CopyRecord(const CClick2Call& other)
{
    m_sASideNumber = other.m_sASideNumber;
    m_sBSideNumber = other.m_sBSideNumber;
    m_iEndCause = other.m_iEndCause;
    m_sEndCauseString = other.m_sEndCauseString;
    m_iEndLocation = other.m_iEndLocation;
    m_tCallStart = other.m_tCallStart;
    m_tConnStart = other.m_tConnStart;
    m_tCallEnd = other.m_tCallEnd;
    m_uiConnectTick = other.m_uiConnectTick;
    m_uiEndTick = other.m_uiEndTick;
    m_uiDuration = other.m_uiDuration;
}

void CClick2Call::Write(CHistoryWriter& writer) const
{
    Lock lock;
    // The keys must match those in Read. The order here fixes the order in the file, while Read
    // takes the lines in any order.
    writer.WriteValue("ANR=", m_sASideNumber);
    writer.WriteValue("BNR=", m_sBSideNumber);
    writer.WriteValue("ENDCAUSE=", std::to_string(m_iEndCause));
    writer.WriteValue("ENDCAUSESTRING=", m_sEndCauseString);
    writer.WriteValue("ENDLOCATION=", std::to_string(m_iEndLocation));
    WriteRecordTimes(writer, m_tCallStart, m_tConnStart, m_tCallEnd, m_uiDuration);
    writer.WriteLine(kHistoryRecordEnd);
}

bool CClick2Call::Read(CHistoryReader& reader)
{
    Lock lock;
    // Write leaves the DURATION line out when there is no duration, so a reused object would
    // otherwise keep its old value.
    m_uiDuration = 0;
    bool bFound = false;
    std::string sLine;
    while (reader.ReadLine(sLine)) {
        // Stops at the separator and leaves the next record in the reader. Running out of lines
        // ends the record as well.
        if (sLine == kHistoryRecordEnd)
            break;
        const std::string_view line(sLine);
        std::string_view sValue;
        if (StartsWithKey(line, "ANR=", sValue)) {
            m_sASideNumber = sValue;
            // Only the ANR line makes the record count as found; a block with just BNR fills its
            // fields but returns false.
            bFound = true;
        } else if (StartsWithKey(line, "BNR=", sValue)) {
            m_sBSideNumber = sValue;
        } else if (StartsWithKey(line, "ENDCAUSE=", sValue)) {
            // The equals sign belongs to the key, which keeps ENDCAUSESTRING= lines out of this
            // branch.
            m_iEndCause = ReadRecordInt(sValue);
        } else if (StartsWithKey(line, "ENDCAUSESTRING=", sValue)) {
            m_sEndCauseString = sValue;
        } else if (StartsWithKey(line, "ENDLOCATION=", sValue)) {
            m_iEndLocation = ReadRecordInt(sValue);
        } else {
            // Takes the time and duration lines; DURATION=1:2:5 becomes 3600 + 120 + 5 = 3725
            // seconds.
            ReadRecordTimeLine(line, {m_tCallStart, m_tConnStart, m_tCallEnd, m_uiDuration, m_uiEndTick});
        }
    }
    return bFound;
}

} // namespace Zeq::Ng
