#pragma once
// The contacts that the readers of other programs hand to the import
// dialog: one text record per contact. Address-book records are tagged
// values ("<#FIRSTNAME#><Ann><+4930123><#VOIPOUTMOBILE1#>"), Messenger
// records are lines "Name <address>". Text is UTF-8 as everywhere inside
// the program.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

using TImportRecord = std::string;

// The records of one run, handed over with the reader's notification.
struct TImportRecordsPayload : Platform::TPayload
{
    std::vector<TImportRecord> records;
};

// The longest value a record takes from another program.
inline constexpr size_t kMaxImportValueBytes = 256;

// A value of another program as a record may hold it: cut to the cap on a
// character boundary and without angle brackets; a value that would read
// as a tag once bracketed ("#LASTNAME#") loses its closing '#'. Without
// this a name could end a value early or add a number of its own.
std::string ToImportValue(std::string_view sValue);

} // namespace Zeq::Ng
