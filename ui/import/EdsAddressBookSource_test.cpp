// The desktop address book's source as the client makes it: it loads the
// reader module only by its full path and cuts what the module hands over.
#include <gtest/gtest.h>

#include <stop_token>

#include "ui/import/EdsAddressBookSource.h"
#include "ui/import/ImportRecords.h"

namespace Zeq::Ng {
namespace {

TEST(EdsAddressBookSource, AReaderThatCannotBeLoadedFailsTheReadWithTheReason)
{
    struct TCase
    {
        const char* pszModule;
        const char* pszError;
    };
    const TCase cases[] = {
        {"/nonexistent/zd_eds_book.so", "/nonexistent/zd_eds_book.so: cannot open shared object file"},
        // Never by bare name, which the loader would look for on its own path.
        {"zd_eds_book.so", "no reader at \"zd_eds_book.so\""},
        {"", "no reader at \"\""},
    };
    for (const TCase& c : cases) {
        const TAddressBookRead read = MakeEdsAddressBookSource(c.pszModule)->Read(std::stop_token());
        EXPECT_EQ(read.eStatus, EAddressBookStatus::Failed) << c.pszModule;
        EXPECT_NE(read.sError.find(c.pszError), std::string::npos) << c.pszModule << ": " << read.sError;
        EXPECT_TRUE(read.contacts.empty());
    }
}

TEST(EdsAddressBookSource, ValuesAreCutAtACharactersStart)
{
    TAddressBookContact contact;
    // "é" takes the cap's last byte and the one past it: it goes whole.
    contact.sLastName = std::string(kMaxImportValueBytes - 1, 'a') + "\xC3\xA9" + "b";
    contact.sEmail = std::string(kMaxImportValueBytes + 1, 'e');
    contact.phones[size_t(EAddressBookPhone::TtyTdd)] = std::string(kMaxImportValueBytes, '1');
    contact.sFirstName = "Ann";
    CapAddressBookContact(contact);
    EXPECT_EQ(contact.sLastName, std::string(kMaxImportValueBytes - 1, 'a'));
    EXPECT_EQ(contact.sEmail, std::string(kMaxImportValueBytes, 'e'));
    EXPECT_EQ(contact.phones[size_t(EAddressBookPhone::TtyTdd)], std::string(kMaxImportValueBytes, '1'));
    EXPECT_EQ(contact.sFirstName, "Ann");
}

} // namespace
} // namespace Zeq::Ng
