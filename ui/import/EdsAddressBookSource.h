#pragma once
// The desktop's address book: the default book of the Evolution Data
// Server. Users of an Exchange server account reach its contacts the same
// way once its EDS backend is set up. The reader links libebook, which
// brings some 40 libraries (NSS, libsoup, libcamel, libphonenumber with
// protobuf and Abseil, ...) that nothing else of the client needs: it is a
// module of its own, loaded at the first read, so that only an import pays
// for them. It stays loaded: the libraries' GLib types cannot be unloaded.
#include <memory>
#include <stop_token>
#include <string>

#include "ui/import/AddressBookSource.h"

namespace Zeq::Ng {

// The module's file, beside the program, and its entry point: it reads the
// default book into read (values not yet cut) and, on a failure, names the
// step that failed in sStep.
inline constexpr const char* kEdsReaderModule = "zd_eds_book.so";
inline constexpr const char* kEdsReaderEntry = "ZdReadEdsAddressBook";
using TEdsReaderEntry = void (*)(const std::stop_token& stop, TAddressBookRead& read, std::string& sStep);

// A new source per call, reading through the module beside the program;
// any thread.
std::shared_ptr<IAddressBookSource> MakeEdsAddressBookSource();
// The same through the module at sModulePath (an absolute path).
std::shared_ptr<IAddressBookSource> MakeEdsAddressBookSource(const std::string& sModulePath);

// Cuts each value of the contact to kMaxImportValueBytes, at a character's
// start.
void CapAddressBookContact(TAddressBookContact& contact);

} // namespace Zeq::Ng
