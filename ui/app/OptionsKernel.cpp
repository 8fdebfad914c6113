/*
 * Passes the calls of the options and the Connection page on to the objects that do the work: the
 * process-wide kernel, the call host, the peer-to-peer engine and the account's settings. The
 * classes keep no state, so each call sees the current one.
 */
#include "ui/app/OptionsKernel.h"

#include "client/calls/KernelCallHost.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "framework/core/ZeqBase.h"

namespace Zeq::Ng {

void CKernelOptions::SetCodecMode(int32_t iMode)
{
    GetKernel().SetCodecMode(iMode);
}

void CKernelOptions::SetAutoPhonebookEnabled(bool bEnabled)
{
    GetKernelCallHost().SetAutoPhonebook(bEnabled);
}

void CKernelOptions::SetUdpPort(int32_t iPort)
{
    // The engine takes an unsigned number, so the -1 that lets it choose arrives as 4294967295.
    P2PEngine::GetInstance().SetUdpPort(static_cast<uint32_t>(iPort));
}

bool CKernelOptions::IsVtpDroppedWhileConnecting()
{
    return GetKernel().IsVtpDroppedWhileConnecting();
}

std::string CKernelOptions::GetConnectionServerAddressText()
{
    return GetKernel().GetConnectionServerAddressText();
}

void CKernelOptions::SetConnectionServerAddressText(const std::string& sText)
{
    GetKernel().SetConnectionServerAddressText(sText);
}

void CKernelOptions::UpdateProfile(const TContact& profile)
{
    GetKernel().UpdateProfile(profile);
}

CSettingsZeriDarevo& CKernelOptions::GetAccountSettings()
{
    return GetSettingsZeriDarevo();
}

void CKernelOptions::SaveAccountSettings()
{
    CSettingsZeriDarevo& settings = GetSettingsZeriDarevo();
    // Two separate writes: the account first, then the proxy values. A failure of the second is
    // logged and not reported to the caller, and the first stays saved.
    settings.Save();
    // The account's Save leaves the proxy values alone; what the user set
    // on the options is kept.
    if (!settings.SaveProxy())
        CZeqBase::GetInstance().Log("Unable to save the proxy settings");
}

void CKernelConnectionState::RegisterStateListener(bool bAdd, Platform::HWND hWnd, Platform::UINT uiMsg)
{
    GetKernel().RegisterStateListener(bAdd, hWnd, uiMsg);
}

bool CKernelConnectionState::IsLoggedOn()
{
    return GetKernel().IsLoggedOn();
}

void CKernelConnectionState::GetNatInfo(
    uint32_t& uiMethod, std::string& sPublicAddress, bool& bViaProxy, std::string& sProxy, uint32_t& uiNatType)
{
    // The kernel also reports a port, which the page's interface has no place for; it is dropped.
    uint16_t uiPort = 0;
    GetKernel().GetNatInfo(uiMethod, sPublicAddress, bViaProxy, sProxy, uiPort);
    // The kernel's answer is empty unless logged on; so is the type.
    uiNatType = GetKernel().IsLoggedOn() ? P2PEngine::GetInstance().GetNatType() : 0;
}

bool CKernelConnectionState::IsVtpDroppedWhileConnecting()
{
    return GetKernel().IsVtpDroppedWhileConnecting();
}

} // namespace Zeq::Ng
