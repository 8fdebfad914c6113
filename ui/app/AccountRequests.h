#pragma once
// The main window's requests about the account: the charge of a number for
// the dial field's tip and the account page's one-time GUID, through the
// kernel; the page opened in the desktop's browser. Tests give their own.
#include <cstdint>
#include <memory>
#include <string>

#include "client/kernel/Kernel.h"

namespace Zeq::Ng {

class IAccountRequests
{
public:
    virtual ~IAccountRequests() = default;
    // Answers reach hWnd as uiMsg (wParam query id << 16 | status).
    virtual bool RequestCharge(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        const TDirectCallRequest& request)
        = 0;
    virtual bool SendRequest(Platform::HWND hWnd, Platform::UINT uiMsg, uint16_t& uiQueryId,
        CVoipSignalingMessageV2& message, int32_t iTimeoutMs)
        = 0;
    virtual void CancelRequest(uint16_t uiQueryId) = 0;
    // A fresh GUID; false when none can be made.
    virtual bool CreateGuid(std::string& sGuid) = 0;
    virtual void OpenUrl(const std::string& sUrl) = 0;
};

// The process-wide kernel's and desktop's.
std::unique_ptr<IAccountRequests> MakeKernelAccountRequests();

} // namespace Zeq::Ng
