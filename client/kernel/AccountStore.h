#pragma once
// The current account as the kernel needs it. The account dialogs implement
// it once they exist; until then the kernel sees an account without a name.
#include <string>

namespace Zeq::Ng {

class IAccountStore
{
public:
    virtual ~IAccountStore() = default;
    virtual std::string GetUserName() const = 0;
    virtual std::string GetPassword() const = 0;
};

// The installed store; an empty account when none is installed.
const IAccountStore& GetAccountStore();
// Not owned; nullptr goes back to the empty account.
void SetAccountStore(const IAccountStore* pStore);

} // namespace Zeq::Ng
