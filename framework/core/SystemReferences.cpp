/*
 * Keeps a table from 32-bit handles to untyped pointers, with one mutex around the table and the
 * counter. Create enters a pointer under the next unused number, Fetch looks it up, and Destroy
 * drops the entry but leaves the object to the caller. The free functions forward to the shared
 * instance. Init has to run before the first Create, or handle 1 goes to an ordinary object.
 */
#include "framework/core/SystemReferences.h"

#include "framework/core/LogTrace.h"

#include <cstdio>

namespace Zeq::Ng {

CSystemReferences& CSystemReferences::GetInstance()
{
    static CSystemReferences references;
    return references;
}

void CSystemReferences::Init(IStatusMessageService* pStatus)
{
    std::lock_guard lock(mutex);
    pStatusService = pStatus;
    uiNextHandle = 2;
    references[1] = nullptr;
}

void CSystemReferences::Exit()
{
    std::lock_guard lock(mutex);
    references.clear();
}

// From 4294967295 the count passes 0 and lands on 1; with the entry made by Init in place, Create
// then skips on to 2.
void CSystemReferences::Advance()
{
    ++uiNextHandle;
    if (uiNextHandle == 0) {
        uiNextHandle = 1;
    }
}

uint32_t CSystemReferences::Create(void* pObject)
{
    std::lock_guard lock(mutex);
    if (uiNextHandle == 0) {
        uiNextHandle = 1;
    }
    // Numbers still in use are skipped; the search ends after one pass over
    // the used numbers, so a full table cannot make it loop.
    for (size_t uiTried = 0; references.count(uiNextHandle) != 0; ++uiTried) {
        if (uiTried > references.size()) {
            return 0;
        }
        Advance();
    }
    const uint32_t uiHandle = uiNextHandle;
    references.emplace(uiHandle, pObject);
    // Moving on even if the handle is soon destroyed delays its reuse: after 5 is created and
    // destroyed, the next handle is 6, so a stale 5 finds nothing.
    Advance();
    return uiHandle;
}

bool CSystemReferences::Destroy(uint32_t uiHandle)
{
    IStatusMessageService* pStatus = nullptr;
    {
        std::lock_guard lock(mutex);
        if (references.erase(uiHandle) != 0) {
            return true;
        }
        // Exit keeps this pointer, so the service must stay valid for as long as Destroy can be
        // called.
        pStatus = pStatusService;
    }
    if (pStatus != nullptr) {
        char szText[128];
        std::snprintf(szText, sizeof szText,
            "The application tried to destroy system reference %u more than once (program logic error)",
            uiHandle);
        pStatus->SendStatus(IStatusMessageService::eUnattended, kDoubleDestroyStatus, szText);
    }
    return false;
}

// The lock covers the lookup only; the caller must keep the object alive while it uses the
// pointer.
void* CSystemReferences::Fetch(uint32_t uiHandle)
{
    {
        std::lock_guard lock(mutex);
        const auto it = references.find(uiHandle);
        if (it != references.end()) {
            return it->second;
        }
    }
    LogTrace::CLogTrace::GetInstance().Log(
        "The application tried to fetch non existing system reference %u(hex:%x) (program logic error)",
        uiHandle, uiHandle);
    return nullptr;
}

void CSystemReferences::SetNextHandle(uint32_t uiNext)
{
    std::lock_guard lock(mutex);
    uiNextHandle = uiNext;
}

uint32_t CreateSystemReference(void* pObject)
{
    return CSystemReferences::GetInstance().Create(pObject);
}

bool DestroySystemReference(uint32_t uiHandle)
{
    return CSystemReferences::GetInstance().Destroy(uiHandle);
}

void* FetchSystemReference(uint32_t uiHandle)
{
    return CSystemReferences::GetInstance().Fetch(uiHandle);
}

} // namespace Zeq::Ng
