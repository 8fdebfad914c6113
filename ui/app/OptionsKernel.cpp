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
    P2PEngine::GetInstance().SetUdpPort(static_cast<uint32_t>(iPort));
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
    settings.Save();
    // The account's Save leaves the proxy values alone; what the user set
    // on the options is kept.
    if (!settings.SaveProxy())
        CZeqBase::GetInstance().Log("Unable to save the proxy settings");
}

} // namespace Zeq::Ng
