// The reader module's entry point, looked up by name (kEdsReaderEntry).
#include "ui/import/eds/EdsBook.h"

extern "C" __attribute__((visibility("default"))) void ZdReadEdsAddressBook(
    const std::stop_token& stop, Zeq::Ng::TAddressBookRead& read, std::string& sStep)
{
    static_assert(std::is_same_v<decltype(&ZdReadEdsAddressBook), Zeq::Ng::TEdsReaderEntry>);
    read = Zeq::Ng::ReadEdsBook(stop, sStep);
}
