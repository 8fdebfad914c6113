#pragma once
// The tagged record of one address-book contact: the name parts and the
// first e-mail address, each after its tag, then up to five numbers, each
// before its tag, in the order of the number table. Any thread.
#include <array>
#include <cstddef>

#include "ui/import/AddressBookSource.h"
#include "ui/import/ImportRecords.h"

namespace Zeq::Ng {

inline constexpr size_t kMaxRecordNumbers = 5;

// The tag of each number, indexed by EAddressBookPhone. Several numbers
// share a tag; "<#VOIPOUTMOBILE3#>" is never produced.
extern const std::array<const char*, kAddressBookPhoneCount> kOutlookPhoneTags;

// False when the contact has neither a number nor an e-mail address: such a
// contact is dropped and counted as invalid.
bool BuildOutlookRecord(const TAddressBookContact& contact, TImportRecord& record);

} // namespace Zeq::Ng
