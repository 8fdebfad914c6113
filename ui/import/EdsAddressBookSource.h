#pragma once
// The desktop's address book: the default book of the Evolution Data
// Server, read through libebook. Users of an Exchange server account reach
// its contacts the same way once its EDS backend is set up.
#include <memory>
#include <string>

#include "ui/import/AddressBookSource.h"

namespace Zeq::Ng {

// A new source per call; any thread.
std::shared_ptr<IAddressBookSource> MakeEdsAddressBookSource();

// One contact from vCard text as the address book hands it over, with its
// values cut to kMaxImportValueBytes. Any thread.
TAddressBookContact ContactFromVCard(const std::string& sVCard);

} // namespace Zeq::Ng
