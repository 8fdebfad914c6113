#pragma once
// The facts an error report carries about the client and its machine, read
// when the report goes out: the computer's name and address, the program's
// version, the kernel's state, the account and the memory. Any thread.
#include <cstdint>
#include <string>

#include "ui/app/ErrorReportMail.h"

namespace Zeq::Ng {

TErrorReportFacts GatherErrorReportFacts();

// "major.minor.patch" of a kernel release such as "6.1.0-13-amd64"; false
// when it does not start with three numbers.
bool ParseKernelRelease(const std::string& sRelease, int32_t& iMajor, int32_t& iMinor, int32_t& iPatch);

// The report host of the build over HTTPS: reports never go in the clear.
std::string GetSecureReportHostUrl();

} // namespace Zeq::Ng
