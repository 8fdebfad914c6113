// Sound devices that came or went: the configured ones that are gone are
// replaced by a device of a similar name, and the calls move to the
// devices in use.
#include <algorithm>

#include "client/stores/controls/HistoryComboModel.h"
#include "framework/core/FrameworkLock.h"
#include "platform/audio/DeviceWatcher.h"
#include "ui/app/CallControl.h"
#include "ui/app/MainWindowCalls.h"
#include "ui/app/SessionKernel.h"
#include "ui/app/ZeriDarevoDlg.h"
#include "ui/dialogs/AudioDeviceList.h"
#include "ui/panes/KernelUi.h"

namespace Zeq::Ng {

using namespace Platform;

namespace {

constexpr const char* kDeviceSection = "AudioDevices";

// Enumerates into a new list on each call, so the names are those of the devices present now, in
// the list's order.
std::vector<std::string> WaveDeviceNames(uint32_t uiKind)
{
    AudioDeviceList list;
    list.Enumerate(uiKind);
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.push_back(list.GetName(i));
    return names;
}

} // namespace

// Registering the same name gives the same number everywhere, so a sender that registers it too
// reaches this window. The number is fetched on the first call and kept.
UINT CZeriDarevoDlg::GetDeviceChangeMessage()
{
    static const UINT uiMessage = RegisterWindowMessage(Audio::kDeviceChangeMessageName);
    return uiMessage;
}

// Returns true when at least one entry was rewritten. Names are compared with case, and the first
// similar device in the list's order wins.
bool CZeriDarevoDlg::ReplaceMissingDevices(IProfileStore& profile, const std::vector<std::string>& captureDevices,
    const std::vector<std::string>& playoutDevices)
{
    const struct
    {
        const char* pszName;
        // A reference to the caller's list: the table lives only as long as this call.
        const std::vector<std::string>& devices;
    } configured[] = {
        {"Input", captureDevices}, {"InputSP", captureDevices}, {"Output", playoutDevices},
        {"OutputSP", playoutDevices}, {"Ring", playoutDevices},
    };
    bool bReplaced = false;
    for (const auto& entry : configured) {
        const std::string sName = profile.GetProfileString(kDeviceSection, entry.pszName, {});
        // An empty entry has to be skipped here, because an empty name is contained in every
        // device name and would match the first one below.
        if (sName.empty() || std::find(entry.devices.begin(), entry.devices.end(), sName) != entry.devices.end())
            continue;
        // The system may shorten or lengthen a device's name.
        const auto it = std::find_if(entry.devices.begin(), entry.devices.end(), [&](const std::string& sDevice) {
            // Looks both ways: "USB Headset" finds "USB Headset Mono", and "Built-in Audio Analog
            // Stereo" finds "Built-in Audio". An empty device name would be contained in any
            // configured name, so it is ruled out first.
            return !sDevice.empty()
                && (sDevice.find(sName) != std::string::npos || sName.find(sDevice) != std::string::npos);
        });
        // Without a similar device the entry keeps its old name, so the device is found again if
        // it comes back.
        if (it != entry.devices.end()) {
            profile.WriteProfileString(kDeviceSection, entry.pszName, *it);
            bReplaced = true;
        }
    }
    return bReplaced;
}

LRESULT CZeriDarevoDlg::OnAudioDevicesChanged(WPARAM, LPARAM)
{
    Synchronization::CFrameworkLock lock;
    // Done even without calls, and before the call options are read. The result is not needed:
    // calls are told of the change whether or not an entry was replaced.
    ReplaceMissingDevices(m_profile, WaveDeviceNames(kAudioCapture), WaveDeviceNames(kAudioPlayback));
    if (GetKernelUi().GetActiveCallIds(nullptr) > 0) {
        const ICallWindow::TOptions options = m_pCalls->GetOptions();
        m_pSessionKernel->NotifyCallsOfDeviceChange(options.ActiveInput(), options.ActiveOutput());
    }
    return 0;
}

} // namespace Zeq::Ng
