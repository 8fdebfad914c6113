/*
 * Turns a record's times, durations and numbers into text lines and back. Writing goes through
 * WriteRecordTimes; reading hands each line to ReadRecordTimeLine, which matches the key with
 * StartsWithKey and stores the value through the references in TRecordTimes, straight into the
 * caller's fields. A time that can't be parsed leaves its field alone, whereas a bad duration
 * becomes 0.
 */
#include "client/calls/CallRecordLines.h"

#include <cstdio>

#include "client/stores/HistoryFile.h"
#include "platform/TickSource.h"

namespace Zeq::Ng {

namespace {

// "%d:%d:%d" as seconds; 0 unless all three numbers are there and the sum fits.
uint32_t ReadRecordDuration(std::string_view sText)
{
    // sscanf needs a terminating zero, which a string_view does not promise.
    const std::string sCopy(sText);
    int iHours = 0, iMinutes = 0, iSeconds = 0;
    if (std::sscanf(sCopy.c_str(), "%d:%d:%d", &iHours, &iMinutes, &iSeconds) != 3)
        return 0;
    // Summed in 64 bits, since a large hour count times 3600 would overflow an int.
    const int64_t iTotal
        = static_cast<int64_t>(iHours) * 3600 + static_cast<int64_t>(iMinutes) * 60 + static_cast<int64_t>(iSeconds);
    return iTotal < 0 || iTotal > UINT32_MAX ? 0 : static_cast<uint32_t>(iTotal);
}

// "%d:%d:%d" of hours, minutes and seconds, not padded.
std::string FormatRecordDuration(uint32_t uiSeconds)
{
    // Hours are not wrapped at 24: 3725 gives 1:2:5 and 90061 gives 25:1:1.
    return std::to_string(uiSeconds / 3600) + ":" + std::to_string(uiSeconds / 60 % 60) + ":"
        + std::to_string(uiSeconds % 60);
}

// A TIME line's six numbers into tTime; tTime stays as it was when they are not all there.
void ReadRecordTime(std::string_view sText, std::time_t& tTime)
{
    int64_t iTime = tTime;
    if (ParseHistoryTime(sText, iTime))
        tTime = static_cast<std::time_t>(iTime);
}

} // namespace

bool StartsWithKey(std::string_view sLine, std::string_view sKey, std::string_view& sRest)
{
    // A line shorter than the key yields a shorter substr and so simply doesn't match.
    if (sLine.substr(0, sKey.size()) != sKey)
        return false;
    // sRest is a view into the caller's line and lives no longer than that text; without a match
    // it is not touched.
    sRest = sLine.substr(sKey.size());
    return true;
}

int32_t ReadRecordInt(std::string_view sText)
{
    return static_cast<int32_t>(ParseLeadingNumber(sText));
}



void WriteRecordTimes(
    CHistoryWriter& writer, std::time_t tCallStart, std::time_t tConnStart, std::time_t tCallEnd, uint32_t uiDuration)
{
    writer.WriteValue("CALLSTARTTIME=", FormatHistoryTime(tCallStart));
    writer.WriteValue("CONNSTARTTIME=", FormatHistoryTime(tConnStart));
    writer.WriteValue("CALLENDTIME=", FormatHistoryTime(tCallEnd));
    if (uiDuration != 0)
        writer.WriteValue("DURATION=", FormatRecordDuration(uiDuration));
}

bool ReadRecordTimeLine(std::string_view sLine, const TRecordTimes& times)
{
    std::string_view sValue;
    // Keys are matched from the start of the line, so this does not catch CALLSTARTTIME=. The
    // older form has one start time, which serves as both call start and connection start.
    if (StartsWithKey(sLine, "STARTTIME=", sValue)) {
        ReadRecordTime(sValue, times.tCallStart);
        ReadRecordTime(sValue, times.tConnStart);
    } else if (StartsWithKey(sLine, "ENDTIME=", sValue)) {
        // Parsed into a copy so that a changed end can be told from an unchanged or unreadable
        // one; only a change moves uiEndTick.
        std::time_t tEnd = times.tCallEnd;
        ReadRecordTime(sValue, tEnd);
        if (tEnd != times.tCallEnd) {
            times.tCallEnd = tEnd;
            times.uiEndTick = Platform::GetTickCount();
        }
    } else if (StartsWithKey(sLine, "CALLSTARTTIME=", sValue)) {
        ReadRecordTime(sValue, times.tCallStart);
    } else if (StartsWithKey(sLine, "CONNSTARTTIME=", sValue)) {
        ReadRecordTime(sValue, times.tConnStart);
    } else if (StartsWithKey(sLine, "CALLENDTIME=", sValue)) {
        ReadRecordTime(sValue, times.tCallEnd);
    } else if (StartsWithKey(sLine, "DURATION=", sValue)) {
        times.uiDuration = ReadRecordDuration(sValue);
    } else {
        // Tells the caller to go on trying its other keys.
        return false;
    }
    // Also true when the value could not be parsed: the key was known, so the line is used up.
    return true;
}

} // namespace Zeq::Ng
