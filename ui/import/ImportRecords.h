#pragma once
// The contacts that the readers of other programs hand to the import
// dialog: one record per contact with its name parts, address and numbers,
// each number with its own tag. Text is UTF-8 as everywhere inside the
// program. The tagged text form ("<#FIRSTNAME#><Ann><+4930123>
// <#VOIPOUTMOBILE1#>", Messenger lines "Name <address>") is only written,
// for traces and tests; nothing parses it back, so no value can change
// which part of a record it fills.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winmsg/WindowMessages.h"

namespace Zeq::Ng {

// The address book's number tags, in the order the import prefers them.
enum class EImportNumberTag : uint8_t
{
    Home1,
    Home2,
    Home3,
    Office1,
    Office2,
    Office3,
    Mobile1,
    Mobile2,
    Mobile3,
    Fax1,
    Fax2,
    Fax3,
    Count
};

// "<#VOIPOUTHOME1#>" …; "" outside the table.
std::string_view GetNumberTagText(EImportNumberTag eTag);
// The contact's number type of a tag: home 1, office 2, mobile 3, fax 5.
int32_t GetNumberTagType(EImportNumberTag eTag);

inline constexpr size_t kMaxRecordNumbers = 5;

struct TImportNumber
{
    std::string sNumber;
    EImportNumberTag eTag = EImportNumberTag::Home1;
};

struct TImportRecord
{
    std::string sFirstName;
    std::string sMiddleName;
    std::string sLastName;
    std::string sCompany;
    // A Messenger contact's friendly name, taken whole.
    std::string sFullName;
    std::string sEmail;
    // At most kMaxRecordNumbers.
    std::vector<TImportNumber> numbers;

    bool operator==(const TImportRecord&) const = default;
};

// The record as the tagged text; a record with a full name and no name
// parts or numbers as the Messenger line "%s <%s>".
std::string ToTaggedText(const TImportRecord& record);

// The records of one run, handed over with the reader's notification.
struct TImportRecordsPayload : Platform::TPayload
{
    std::vector<TImportRecord> records;
};

// The longest value a record takes from another program.
inline constexpr size_t kMaxImportValueBytes = 256;

// A value of another program as a record may hold it: cut to the cap on a
// character boundary and without angle brackets; a value that would read
// as a tag once bracketed ("#LASTNAME#") loses its closing '#'. The tagged
// text of a record stays readable by a person this way.
std::string ToImportValue(std::string_view sValue);

} // namespace Zeq::Ng
