#pragma once
// The desktop's address book read through libebook: the code of the reader
// module (zd_eds_book.so), the one part of the client that links the
// address book's libraries. Each value comes as its first
// kEdsValueBytes bytes; the loader (EdsAddressBookSource) cuts it to whole
// characters.
#include <stop_token>
#include <string>

#include "ui/import/AddressBookSource.h"
#include "ui/import/EdsAddressBookSource.h"
#include "ui/import/ImportRecords.h"

namespace Zeq::Ng {

// One byte past the cap shows whether the cap's last character is whole.
inline constexpr size_t kEdsValueBytes = kMaxImportValueBytes + 1;

// Reads the default book; on a failure sStep names the step that failed.
// Any thread.
TAddressBookRead ReadEdsBook(std::stop_token stop, std::string& sStep);

// One contact from vCard text as the book hands it over. Any thread.
TAddressBookContact EdsContactFromVCard(const std::string& sVCard);

// The same with its values cut as a read's are: for the tests. Any thread.
inline TAddressBookContact ContactFromVCard(const std::string& sVCard)
{
    TAddressBookContact contact = EdsContactFromVCard(sVCard);
    CapAddressBookContact(contact);
    return contact;
}

} // namespace Zeq::Ng
