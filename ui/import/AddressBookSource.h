#pragma once
// Where the contacts readers find contacts: the desktop's address book, or a
// program that is not there. A reader reads its source on its own worker
// thread; the source owns nothing of the reader.
#include <array>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace Zeq::Ng {

// The telephone numbers of a contact, in the order the importer takes them.
enum class EAddressBookPhone {
    Home,
    Home2,
    Business,
    Business2,
    Mobile,
    HomeFax,
    BusinessFax,
    Assistant,
    Callback,
    Car,
    CompanyMain,
    Isdn,
    OtherFax,
    Other,
    Primary,
    Pager,
    Radio,
    Telex,
    TtyTdd,
    Count
};
inline constexpr size_t kAddressBookPhoneCount = size_t(EAddressBookPhone::Count);

struct TAddressBookContact
{
    // A contact list (a group of contacts), not a person.
    bool bList = false;
    std::string sFirstName;
    std::string sMiddleName;
    std::string sLastName;
    std::string sCompanyName;
    // The name the contact is shown with.
    std::string sFullName;
    // The first e-mail address.
    std::string sEmail;
    // Indexed by EAddressBookPhone; empty where the contact has none.
    std::array<std::string, kAddressBookPhoneCount> phones;
};

enum class EAddressBookStatus {
    Read,
    // No such program on this computer.
    NotInstalled,
    // The address-book service cannot be reached.
    NoRegistry,
    NoDefaultBook,
    // The book was opened but its contacts could not be listed.
    ReadFailed,
    // Another failure, described by the service's own text.
    Failed,
    // The reader asked the read to stop.
    Stopped
};

// A read keeps at most this many contacts; a progress bar's range is 16-bit.
inline constexpr size_t kMaxAddressBookContacts = 65535;

struct TAddressBookRead
{
    EAddressBookStatus eStatus = EAddressBookStatus::NotInstalled;
    std::vector<TAddressBookContact> contacts;
    // Every item of the book, also those past the cap.
    size_t uiItemCount = 0;
    // The service's text of a failure.
    std::string sError;
};

class IAddressBookSource
{
public:
    virtual ~IAddressBookSource() = default;
    // Blocks until the book is read, the read failed or stop is asked (then
    // it returns soon, Stopped). Called on a reader's worker thread; a
    // source may be read by one run while an abandoned run still reads it.
    virtual TAddressBookRead Read(std::stop_token stop) = 0;
};

// The source of a program that is not there: every read is NotInstalled.
std::shared_ptr<IAddressBookSource> MakeNullAddressBookSource();

} // namespace Zeq::Ng
