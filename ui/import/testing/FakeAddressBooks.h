#pragma once
// For tests: address books that answer from a script, that read until
// they are stopped, or that hang in a read that ignores its stop.
#include <atomic>
#include <utility>

#include "platform/Event.h"
#include "ui/import/AddressBookSource.h"

namespace Zeq::Ng {

class CScriptedAddressBook : public IAddressBookSource
{
public:
    explicit CScriptedAddressBook(TAddressBookRead read)
        : m_read(std::move(read))
    {
    }
    TAddressBookRead Read(std::stop_token) override { return m_read; }

private:
    const TAddressBookRead m_read;
};

// Reads until it is stopped.
class CSlowAddressBook : public IAddressBookSource
{
public:
    TAddressBookRead Read(std::stop_token stop) override
    {
        Platform::CEvent stopped(Platform::EEventReset::Manual);
        const std::stop_callback onStop(stop, [&stopped] { stopped.Set(); });
        reading.Set();
        stopped.Wait();
        bReturnedOnStop = true;
        TAddressBookRead read;
        read.eStatus = EAddressBookStatus::Stopped;
        return read;
    }

    Platform::CEvent reading {Platform::EEventReset::Manual};
    std::atomic<bool> bReturnedOnStop {false};
};

// The first read ignores its stop and hangs until released, then answers
// as the later reads do at once. Its end is signalled, so a test knows
// when the last run that held it is over.
class CHangingAddressBook : public IAddressBookSource
{
public:
    CHangingAddressBook(TAddressBookRead read, Platform::CEvent& ended)
        : m_read(std::move(read))
        , m_ended(ended)
    {
    }
    ~CHangingAddressBook() override { m_ended.Set(); }
    TAddressBookRead Read(std::stop_token) override
    {
        if (!m_bHung.exchange(true)) {
            hanging.Set();
            release.Wait();
        }
        return m_read;
    }

    Platform::CEvent hanging {Platform::EEventReset::Manual};
    Platform::CEvent release {Platform::EEventReset::Manual};

private:
    const TAddressBookRead m_read;
    Platform::CEvent& m_ended;
    std::atomic<bool> m_bHung {false};
};

inline TAddressBookContact Person(std::string sFirst, std::string sEmail, std::string sMobile = {})
{
    TAddressBookContact contact;
    contact.sFirstName = sFirst;
    contact.sFullName = std::move(sFirst);
    contact.sEmail = std::move(sEmail);
    contact.phones[size_t(EAddressBookPhone::Mobile)] = std::move(sMobile);
    return contact;
}

inline TAddressBookRead BookOf(std::vector<TAddressBookContact> contacts)
{
    TAddressBookRead read;
    read.eStatus = EAddressBookStatus::Read;
    read.uiItemCount = contacts.size();
    read.contacts = std::move(contacts);
    return read;
}

} // namespace Zeq::Ng
