/*
 * Connects the contacts dialogs to the process-wide kernel, the account store and the contacts
 * importer. The kernel adapter keeps no state and only forwards; the importer sits behind a
 * replaceable pointer with a tracing fallback.
 */
#include "ui/contacts/SearchKernel.h"

#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "client/stores/ContactStore.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/ZeqBase.h"

namespace Zeq::Ng {

namespace {

class CProcessSearchKernel final : public ISearchKernel
{
public:
    bool IsLoggedOn() override { return GetKernel().IsLoggedOn(); }
    bool SearchUsers(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        const CVoipSignalingMessageV2::IESearchInfoV2& search) override
    {
        return GetKernel().SearchUsers(hWnd, uiMsg, uiQueryId, search);
    }
    bool AddContact(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId, const TContact& contact) override
    {
        return GetKernel().AddContact(hWnd, uiMsg, uiQueryId, contact);
    }
    bool IsRequestPending(uint16_t uiQueryId) override { return GetKernel().IsRequestPending(uiQueryId); }
    void CancelRequest(uint16_t uiQueryId) override { GetKernel().CancelRequest(uiQueryId); }
    bool FindContact(const std::string& sUserName, uint32_t uiKind, TContact& contact) override
    {
        // Held until the function returns, so the lookup and the filling of contact happen under
        // one lock.
        Synchronization::CFrameworkLock lock;
        // A changeable copy for Find; whatever it holds afterwards is dropped.
        uint32_t uiFound = uiKind;
        return GetKernel().GetContactStore().Find(sUserName, uiFound, contact);
    }
    std::string GetAccountUserName() override { return GetAccountStore().GetUserName(); }
    std::string SendSessionRequest(const std::string& sUserName, Platform::HWND hWnd, Platform::UINT uiMsg) override
    {
        return GetKernel().SendSessionRequest(sUserName, hWnd, uiMsg);
    }
};

class CTracedContactsImport final : public IContactsImport
{
public:
    void StartImport(int iMode, const std::string& sInvitationAddress) override
    {
        // Traces the address's length only, so the address itself stays out of the trace.
        CZeqBase::GetInstance().Trace(
            "Contacts import: no import dialog for mode %d (%zu characters of address)", iMode,
            sInvitationAddress.size());
    }
};

// Not owned; null while no importer is installed.
IContactsImport* g_pImport = nullptr;

} // namespace

ISearchKernel& GetSearchKernel()
{
    static CProcessSearchKernel kernel;
    return kernel;
}

IContactsImport& GetContactsImport()
{
    static CTracedContactsImport traced;
    // Decided on each call, so callers should ask again instead of keeping the reference: a kept
    // one does not follow a later SetContactsImport.
    return g_pImport != nullptr ? *g_pImport : traced;
}

void SetContactsImport(IContactsImport* pImport)
{
    g_pImport = pImport;
}

} // namespace Zeq::Ng
