#pragma once
// The kernel's charge request for a number and its cancelling, which the
// main window's dial-field tip uses; tests give their own.
#include <cstdint>
#include <memory>

#include "client/kernel/Kernel.h"

namespace Zeq::Ng {

class IChargeKernel
{
public:
    virtual ~IChargeKernel() = default;
    // The answer reaches hWnd as uiMsg (wParam query id << 16 | status).
    virtual bool RequestCharge(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        const TDirectCallRequest& request)
        = 0;
    virtual void CancelRequest(uint16_t uiQueryId) = 0;
};

// The process-wide kernel's.
std::unique_ptr<IChargeKernel> MakeKernelCharges();

} // namespace Zeq::Ng
