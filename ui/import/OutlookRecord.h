#pragma once
// The record of one address-book contact: the name parts, the first e-mail
// address and up to five numbers with their tags, in the order of the
// number table. Any thread.
#include <array>
#include <cstddef>

#include "ui/import/AddressBookSource.h"
#include "ui/import/ImportRecords.h"

namespace Zeq::Ng {

// The tag of each number, indexed by EAddressBookPhone. Several numbers
// share a tag; Mobile3 is never produced.
extern const std::array<EImportNumberTag, kAddressBookPhoneCount> kOutlookPhoneTags;

// False when the contact has neither a number nor an e-mail address: such a
// contact is dropped and counted as invalid.
bool BuildOutlookRecord(const TAddressBookContact& contact, TImportRecord& record);

} // namespace Zeq::Ng
