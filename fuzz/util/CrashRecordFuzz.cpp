// Crash records as the reporter reads them: whatever the crashed process (or
// anyone who can write the state folder) left. A record that parses names a
// dump that stays in the dump folder.
#include "fuzz/FuzzCheck.h"
#include "util/CrashRecord.h"
#include "util/CrashReport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    Zeq::Ng::TCrashRecord record;
    std::string sError;
    if (!Zeq::Ng::ParseCrashRecord(std::string_view(reinterpret_cast<const char*>(pData), uiSize), record, sError))
        return 0;
    (void)Zeq::Ng::GetCrashSignalName(record.iSignal);
    const std::string sName = Zeq::Ng::MakeCrashShortName(Zeq::Ng::CrashNamePartsOf(record, "host", "10.0.0.1"));
    FuzzCheck(sName.find('/') == std::string::npos && sName.find('\0') == std::string::npos);
    FuzzCheck(sName.ends_with(".dmp"));
    return 0;
}
