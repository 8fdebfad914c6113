#pragma once
// Text helpers of the codec's dumps and error texts.
#include <string>

namespace Zeq::Ng::Messaging {

// Appends iCount blanks, at most 99.
void AppendIndent(std::string& sText, int iCount);

void AppendFormat(std::string& sText, const char* pszFormat, ...) __attribute__((format(printf, 2, 3)));
std::string Format(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Stops the process on a faulty message definition (never on received data).
[[noreturn]] void DefinitionError(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

} // namespace Zeq::Ng::Messaging
