#pragma once
// System references: 32-bit handles that stand for objects reached from other
// threads or callbacks (resolver requests, UDP listeners, sessions, TLS
// layers). A handle whose object is gone yields no object instead of a
// dangling pointer. 0 is never handed out, 1 is reserved by Init, ordinary
// handles start at 2 and wrap back to 2. Any thread may call: the table has
// a lock of its own, never held while it logs or reports.
#include "framework/core/FrameworkServices.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace Zeq::Ng {

class CSystemReferences
{
public:
    static constexpr uint32_t kDoubleDestroyStatus = 1750;

    static CSystemReferences& GetInstance();

    CSystemReferences() = default;
    CSystemReferences(const CSystemReferences&) = delete;
    CSystemReferences& operator=(const CSystemReferences&) = delete;

    // Reserves handle 1; a double destroy is reported through pStatus.
    void Init(IStatusMessageService* pStatus);
    // Forgets every handle; the objects are not touched.
    void Exit();

    // The new handle; 0 only when every number is taken.
    uint32_t Create(void* pObject);
    // False, with a status report, for a handle that does not exist.
    bool Destroy(uint32_t uiHandle);
    // The object, or nullptr with a log line for an unknown handle (handle 1
    // gives nullptr without a line).
    void* Fetch(uint32_t uiHandle);

    // For tests: the next number to try.
    void SetNextHandle(uint32_t uiNext);

private:
    void Advance();

    std::mutex mutex;
    std::map<uint32_t, void*> references;
    uint32_t uiNextHandle = 0;
    IStatusMessageService* pStatusService = nullptr;
};

uint32_t CreateSystemReference(void* pObject);
bool DestroySystemReference(uint32_t uiHandle);
void* FetchSystemReference(uint32_t uiHandle);

} // namespace Zeq::Ng
