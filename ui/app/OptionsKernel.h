#pragma once
// What the options, the audio wizard and the WAN test's results ask of the
// kernel beyond the window's links: the codec mode, the automatic phone
// book, the peer-to-peer engine's own UDP port, the typed gateway, the own
// profile and the per-account settings. CKernelOptions is the program's,
// over the process-wide kernel; tests record. CKernelConnectionState gives
// the Connection page the kernel's connection. UI thread; the kernel locks
// inside.
#include <cstdint>
#include <string>

#include "ui/dialogs/OptionsPageConnection.h"

namespace Zeq::Ng {

class CSettingsZeriDarevo;
struct TContact;

class IOptionsKernel
{
public:
    virtual ~IOptionsKernel() = default;
    virtual void SetCodecMode(int32_t iMode) = 0;
    virtual void SetAutoPhonebookEnabled(bool bEnabled) = 0;
    // The own UDP port of direct media; -1 lets the engine choose.
    virtual void SetUdpPort(int32_t iPort) = 0;
    // The connection server the user may type while the transport dropped
    // during a connect; the kernel takes it only then.
    virtual bool IsVtpDroppedWhileConnecting() = 0;
    virtual std::string GetConnectionServerAddressText() = 0;
    virtual void SetConnectionServerAddressText(const std::string& sText) = 0;
    // Stores the own record and sends it to the service.
    virtual void UpdateProfile(const TContact& profile) = 0;
    virtual CSettingsZeriDarevo& GetAccountSettings() = 0;
    // With the proxy values the options set.
    virtual void SaveAccountSettings() = 0;
};

class CKernelOptions final : public IOptionsKernel
{
public:
    void SetCodecMode(int32_t iMode) override;
    void SetAutoPhonebookEnabled(bool bEnabled) override;
    void SetUdpPort(int32_t iPort) override;
    bool IsVtpDroppedWhileConnecting() override;
    std::string GetConnectionServerAddressText() override;
    void SetConnectionServerAddressText(const std::string& sText) override;
    void UpdateProfile(const TContact& profile) override;
    CSettingsZeriDarevo& GetAccountSettings() override;
    void SaveAccountSettings() override;
};

class CKernelConnectionState final : public IConnectionPageKernel
{
public:
    void RegisterStateListener(bool bAdd, Platform::HWND hWnd, Platform::UINT uiMsg) override;
    bool IsLoggedOn() override;
    void GetNatInfo(uint32_t& uiMethod, std::string& sPublicAddress, bool& bViaProxy, std::string& sProxy,
        uint32_t& uiNatType) override;
    bool IsVtpDroppedWhileConnecting() override;
};

} // namespace Zeq::Ng
