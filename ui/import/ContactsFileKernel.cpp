/*
 * Passes each call straight on to the process-wide kernel, its contact store or the account store
 * and caches nothing in between.
 */
#include "ui/import/ContactsFileKernel.h"

#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"

#include <chrono>
#include <thread>

namespace Zeq::Ng {

bool CContactsFileKernel::GetFirstContact(TContact& contact)
{
    return GetKernel().GetContactStore().GetFirst(contact);
}

bool CContactsFileKernel::GetNextContact(TContact& contact)
{
    return GetKernel().GetContactStore().GetNext(contact);
}

bool CContactsFileKernel::IsContactStored(const std::string& sUserName)
{
    // The lookup record lives for this call alone: the caller learns whether there is a match, not
    // what it holds.
    TContactLookup lookup;
    lookup.name = sUserName;
    return GetKernel().GetContactStore().FindInto(lookup);
}

bool CContactsFileKernel::AddContact(
    Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContact& contact)
{
    return GetKernel().AddContact(hWnd, uiMsg, uiQueryId, contact);
}

void CContactsFileKernel::Pause(uint32_t uiMs)
{
    // Blocks the calling thread, so it belongs on a worker and not on the window's thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(uiMs));
}

std::string CContactsFileKernel::GetAccountUserName()
{
    return GetAccountStore().GetUserName();
}

} // namespace Zeq::Ng
