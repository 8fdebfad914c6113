/*
 * Supplies a source whose reads return at once: a default TAddressBookRead already says
 * NotInstalled and holds no contacts.
 */
#include "ui/import/AddressBookSource.h"

namespace Zeq::Ng {

namespace {

class CNullAddressBookSource final : public IAddressBookSource
{
public:
    TAddressBookRead Read(std::stop_token) override { return {}; }
};

} // namespace

std::shared_ptr<IAddressBookSource> MakeNullAddressBookSource()
{
    return std::make_shared<CNullAddressBookSource>();
}

} // namespace Zeq::Ng
