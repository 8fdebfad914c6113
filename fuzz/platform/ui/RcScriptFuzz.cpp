// Any bytes through the resource script's parser, and what it accepts
// through the generator: no crash, no hang, an error with a line or tables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/rc/RcGenerate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    const std::string_view sText(reinterpret_cast<const char*>(pData), uiSize);
    Zeq::Platform::TRcScript script;
    std::string sError;
    if (Zeq::Platform::ParseRcScript(sText, "fuzz.rc", &script, &sError))
        Zeq::Platform::GenerateRcSources(script, "/fuzz");
    else if (sError.rfind("fuzz.rc:", 0) != 0)
        __builtin_trap();
    return 0;
}
