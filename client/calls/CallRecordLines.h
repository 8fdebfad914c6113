#pragma once
// Pieces of the KEY=value lines that the call and click-to-call records
// share in the history file.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace Zeq::Ng {

class CHistoryWriter;

// Whether sLine starts with sKey; sRest gets what follows it.
bool StartsWithKey(std::string_view sLine, std::string_view sKey, std::string_view& sRest);
// A number as the stores' text files write it; 0 without digits.
int32_t ReadRecordInt(std::string_view sText);
// Where a record keeps its times.
struct TRecordTimes
{
    std::time_t& tCallStart;
    std::time_t& tConnStart;
    std::time_t& tCallEnd;
    uint32_t& uiDuration;
    // Set to now when an old ENDTIME line gives a new end.
    uint32_t& uiEndTick;
};
// CALLSTARTTIME, CONNSTARTTIME, CALLENDTIME and, when not 0, DURATION.
void WriteRecordTimes(
    CHistoryWriter& writer, std::time_t tCallStart, std::time_t tConnStart, std::time_t tCallEnd, uint32_t uiDuration);
// Whether the line is one of the time lines, the older STARTTIME and ENDTIME
// too; what it holds goes into times.
bool ReadRecordTimeLine(std::string_view sLine, const TRecordTimes& times);

} // namespace Zeq::Ng
