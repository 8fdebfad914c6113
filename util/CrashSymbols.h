#pragma once
// Names for the frames of a crash record. The crash handler writes only raw
// addresses and the process's module map (a signal handler must not read
// symbol tables: that allocates); the reporter adds the names afterwards from
// the symbol tables of the module files named in the record.
#include <string>

namespace Zeq::Ng {

// The record with "<function>+<offset>" behind each "frame <pc>" line whose
// address lies in a module of the record with a symbol for it; other lines
// stay as they are.
std::string AddCrashSymbolNames(const std::string& sRecordText);

} // namespace Zeq::Ng
