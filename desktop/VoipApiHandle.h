#pragma once
// User handles inside the command service's texts. A handle travels in the
// system code page (UTF-8), with every blank written "&". Programs written
// for Windows-1252 may still send a handle that is not UTF-8: its accented
// letters as UTF-8 among single Windows-1252 bytes, and "€" as the lone byte
// A7. Such a handle is read as they meant it. Stateless; any thread.
#include <string>

namespace Zeq::Ng::VoipApi {

// The program's handle (UTF-8) as it travels: every blank as "&".
void EncodeHandle(std::string& sHandle);
// A handle as received to the program's UTF-8, every "&" as a blank.
void DecodeHandle(std::string& sHandle);
// The same with blanks and "&" untouched.
void HandleToUtf8(std::string& sHandle);

} // namespace Zeq::Ng::VoipApi
