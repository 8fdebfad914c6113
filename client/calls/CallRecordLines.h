#pragma once
// Pieces of the KEY=value lines that the call and click-to-call records
// share in the history file.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace Zeq::Ng {

// Whether sLine starts with sKey; sRest gets what follows it.
bool StartsWithKey(std::string_view sLine, std::string_view sKey, std::string_view& sRest);
// A number as the stores' text files write it; 0 without digits.
int32_t ReadRecordInt(std::string_view sText);
// "%d:%d:%d" as seconds; 0 unless all three numbers are there and the sum fits.
uint32_t ReadRecordDuration(std::string_view sText);
// "%d:%d:%d" of hours, minutes and seconds, not padded.
std::string FormatRecordDuration(uint32_t uiSeconds);
// A TIME line's six numbers into tTime; tTime stays as it was when they are not all there.
void ReadRecordTime(std::string_view sText, std::time_t& tTime);

} // namespace Zeq::Ng
