/*
 * Connects an import run to the running client. Requests go to the kernel with this window's
 * handle and a message number, and the outcome comes back later as a window message, which
 * Dispatch hands to the matching method of the run. The query id the kernel fills in links an
 * answer to its request and is also what a pending check or a cancel needs. Lookups in the contact
 * store are answered directly, under the framework lock.
 */
#include "ui/import/ImportKernelHost.h"

#include "client/kernel/Kernel.h"
#include "client/kernel/KernelNotifications.h"
#include "client/stores/ContactStore.h"
#include "desktop/ApplicationServices.h"
#include "framework/core/FrameworkLock.h"

namespace Zeq::Ng {

using Synchronization::CFrameworkLock;

CKernelImportHost::CKernelImportHost(CKernel& kernel, Platform::HWND hWnd) : m_kernel(kernel), m_hWnd(hWnd) {}

bool CKernelImportHost::IsLoggedOn()
{
    return m_kernel.IsLoggedOn();
}

bool CKernelImportHost::SearchUsers(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV2& search)
{
    return m_kernel.SearchUsers(m_hWnd, kSearchResultMsg, uiQueryId, search);
}

bool CKernelImportHost::SearchUsersV3(uint16_t& uiQueryId, const CVoipSignalingMessageV2::IESearchInfoV3& search)
{
    return m_kernel.SearchUsersV3(m_hWnd, kSearchResultMsg, uiQueryId, search);
}

bool CKernelImportHost::AddContact(uint16_t& uiQueryId, const TContact& contact)
{
    return m_kernel.AddContact(m_hWnd, kAddResultMsg, uiQueryId, contact);
}

bool CKernelImportHost::IsRequestPending(uint16_t uiQueryId)
{
    return m_kernel.IsRequestPending(uiQueryId);
}

void CKernelImportHost::CancelRequest(uint16_t uiQueryId)
{
    m_kernel.CancelRequest(uiQueryId);
}

void CKernelImportHost::SendMailRequest(const TMailRequest& request)
{
    m_kernel.SendMailRequest(m_hWnd, kMailResultMsg, ToMailRequestElement(request));
}

void CKernelImportHost::CancelMailRequest()
{
    m_kernel.CancelMailRequest();
}

bool CKernelImportHost::IsContact(const std::string& sUserName, uint32_t uiKind)
{
    CFrameworkLock lock;
    TContact contact;
    uint32_t uiFound = uiKind;
    return m_kernel.GetContactStore().Find(sUserName, uiFound, contact);
}

// The lock is held for the whole walk, because GetFirst and GetNext belong together. The caller
// gets copies it can use after the lock is released.
std::vector<TContact> CKernelImportHost::GetContacts()
{
    CFrameworkLock lock;
    std::vector<TContact> contacts;
    TContact contact;
    for (bool bMore = m_kernel.GetContactStore().GetFirst(contact); bMore;
         bMore = m_kernel.GetContactStore().GetNext(contact))
        contacts.push_back(contact);
    return contacts;
}

// The target is the window passed in, not the one this host was built with. The payload is moved
// into the message, so nothing here keeps hold of it.
void CKernelImportHost::SendPicks(Platform::HWND hWnd, Platform::UINT uiMsg, const std::string& sText)
{
    auto pText = std::make_unique<TKernelTextPayload>();
    pText->sText = sText;
    Platform::SendNotifyMessage(hWnd, uiMsg, 0, 0, std::move(pText));
}

std::string CKernelImportHost::GetListSeparator()
{
    const IApplicationServices* pServices = GetApplicationServices();
    // Without application services the separator is a comma.
    return pServices != nullptr ? pServices->GetLocaleListSeparator() : std::string(",");
}

bool CKernelImportHost::Dispatch(
    CImportRun& run, Platform::UINT uiMsg, Platform::WPARAM wParam, const Platform::TPayload* pPayload)
{
    // A missing payload or one of another type gives a null answer. The run is still called with
    // it, so a request that ended without an answer is not lost.
    const auto* pRecord = dynamic_cast<const TKernelMessagePayload*>(pPayload);
    const CVoipSignalingMessageV2* pAnswer = pRecord != nullptr ? pRecord->pMessage.get() : nullptr;
    switch (uiMsg) {
    case kSearchResultMsg: run.OnSearchResult(wParam, pAnswer); return true;
    case kAddResultMsg: run.OnAddContactResult(wParam, pAnswer); return true;
    case kMailResultMsg: run.OnMailResult(pAnswer); return true;
    case Platform::WM_TIMER: run.OnTimer(EImportContactsTimer(wParam)); return true;
    // False tells the caller that the message is not one of these four and still needs handling.
    default: return false;
    }
}

} // namespace Zeq::Ng
