#pragma once
// The program's command line as the kernel and the windows ask for it:
// switches written "-name", "/name" or "+name", and options written with
// one of those leading characters, the name, ':' or '=' and the value.
// Names are compared without regard to case and only at the start of an
// argument, so text inside a value (a callto address holding " -pid:1")
// never counts as an option. Values keep their case.
//
// A start from a link ("--url <address>", as the desktop entry starts the
// program) offers only the option "callto" with that address; everything
// else on such a command line is ignored.
//
// main() installs the arguments once before any other thread starts; the
// readers may then run on any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

// The arguments after the program's name.
void SetCommandLine(std::vector<std::string> arguments);

bool HasCommandLineSwitch(const std::string& sName);
// The value of the first such option; a value that starts with a double
// quote runs to the next one, or to the end when there is none. False, with
// sValue untouched, when the option is absent.
bool GetCommandLineOption(const std::string& sName, std::string& sValue);
// True with the decimal value when the option is present; text that is no
// number gives 0, leading digits count ("12ab" gives 12) and values beyond
// the 32-bit range give its nearest end.
bool GetCommandLineOptionInt(const std::string& sName, int32_t& iValue);
// True when the option is present and its whole value is an unsigned
// decimal that fits 32 bits; a sign or any other character makes it absent.
bool GetCommandLineOptionUInt(const std::string& sName, uint32_t& uiValue);
bool GetCommandLineOptionULong(const std::string& sName, unsigned long& ulValue);

} // namespace Zeq::Ng
