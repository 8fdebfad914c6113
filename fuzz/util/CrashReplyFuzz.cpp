// The report host's reply names the server and folder a dump is uploaded
// to: only a listed host and a plain folder name pass the check.
#include "fuzz/FuzzCheck.h"
#include "util/CrashReport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uiSize)
{
    std::string sServer;
    std::string sDirectory = ".";
    Zeq::Ng::ReadCrashReply(std::string_view(reinterpret_cast<const char*>(pData), uiSize), sServer, sDirectory);
    std::string sError;
    if (Zeq::Ng::CheckUploadTarget(sServer, sDirectory, {"report.example"}, sError))
        FuzzCheck(sDirectory.find('/') == std::string::npos && sDirectory != "..");
    return 0;
}
