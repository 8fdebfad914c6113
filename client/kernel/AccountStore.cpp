/*
 * Gives the process one current account through an atomic pointer that does not own its target.
 * While the pointer is null, readers get a shared constant account with empty texts.
 */
#include "client/kernel/AccountStore.h"

#include <atomic>

namespace Zeq::Ng {

namespace {

class CNoAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return {}; }
    std::string GetPassword() const override { return {}; }
};

const CNoAccount g_noAccount;
std::atomic<const IAccountStore*> g_pStore {nullptr};

} // namespace

const IAccountStore& GetAccountStore()
{
    // Loaded once, so a reset by another thread cannot fall between the null test and the
    // dereference.
    const IAccountStore* pStore = g_pStore.load();
    return pStore != nullptr ? *pStore : g_noAccount;
}

void SetAccountStore(const IAccountStore* pStore)
{
    g_pStore.store(pStore);
}

} // namespace Zeq::Ng
