#pragma once
// The program's command line as the kernel and the windows ask for it:
// switches written "-name", "/name" or "+name", and options written
// "-name:value". Names are compared without regard to case; values keep
// theirs. main() installs the arguments once before any other thread
// starts; the readers may then run on any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

// The arguments after the program's name.
void SetCommandLine(std::vector<std::string> arguments);

bool HasCommandLineSwitch(const std::string& sName);
// The value of "-name:value", one pair of surrounding double quotes taken
// off; false when the option is absent.
bool GetCommandLineOption(const std::string& sName, std::string& sValue);
// True when the option is present and its value is an unsigned decimal
// that fits 32 bits.
bool GetCommandLineNumber(const std::string& sName, uint32_t& uiNumber);
// True with the decimal value; iValue stays as it was otherwise.
bool GetCommandLineInt(const std::string& sName, int32_t& iValue);

} // namespace Zeq::Ng
