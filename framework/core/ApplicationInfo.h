#pragma once
// The application identity, read once at start-up: the executable's name,
// the version built into it, the command line with the instance switch
// ("-n:", "/n:" or "+n:" and a number; the last one wins) and the computer
// name. Log, trace and lock names are built from it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

struct TApplicationInfo
{
    std::string sName = "Unknown";
    bool bVersionPresent = false;
    std::string sVersionText;
    uint32_t uiMajor = 0;
    uint32_t uiMinor = 0;
    uint32_t uiBuild = 0;
    std::string sCommandLine;
    int32_t iInstanceNumber = 0;
    // Lower case, as given; names built from it use EncodeInstanceName.
    std::string sInstanceText = "0";
    std::string sComputerName;
    std::string sErrorText = "Not Initialized";
};

// The instance text as part of a file, lock or key name: every byte outside
// [a-z0-9_-] becomes "%xx" (two lower-case hex digits), so the name holds no
// separator and distinct texts keep distinct names.
std::string EncodeInstanceName(std::string_view sInstanceText);

// "%hu.%.2hu build %.3hu": 10.1.7 gives "10.01 build 007".
std::string FormatVersionText(uint32_t uiMajor, uint32_t uiMinor, uint32_t uiBuild);

// Fills the identity from what the caller read: the executable's path, the
// arguments (argv without the program) and the computer name, with the
// version built into the program.
void FillApplicationInfo(TApplicationInfo& info, std::string_view sExecutablePath,
    const std::vector<std::string>& arguments, std::string_view sComputerName);

// Fills the identity of this process: /proc/self/exe, the given arguments
// and gethostname.
void ReadApplicationInfo(TApplicationInfo& info, const std::vector<std::string>& arguments);

// The executable's folder with a trailing '/'; empty when it cannot be read.
const std::string& GetModuleFolder();

} // namespace Zeq::Ng
