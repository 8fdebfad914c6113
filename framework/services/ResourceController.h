#pragma once
// The resource controller: takes part in the resource-controller protocol
// with the peers of the configured connection named by "resourcecontroller"
// "name". It announces the process on every link that comes up, follows each
// peer's connection start and stop, refuses every resource claim (the
// process registers no resources), closes a link that sends a type it does
// not handle, reports the loss of an active link and announces its stop at
// exit. Only a loopback peer, or a peer reached over TLS with its
// certificate and host name checked, is served; other links are aborted.
//
// No lock of its own: Init and Exit run under the framework lock, the link
// and configuration callbacks arrive under it.
#include "framework/core/ApplicationInfo.h"
#include "framework/core/ConfiguredLinks.h"
#include "framework/core/FrameworkServices.h"
#include "framework/core/PushService.h"
#include "framework/services/ResourceControllerMessage.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng::ResourceController {

class CResourceController final : public IStartStopService,
                                  public Configuration::IPushService,
                                  public Connections::IConfigurationConnection
{
public:
    static constexpr const char* kKey = "resourcecontroller";
    static constexpr const char* kValueName = "name";
    static constexpr uint32_t kLinkLostStatus = 1778;
    // Its key field holds the link's address, which is also the computer
    // the report is about; process 30 is the resource controller's.
    static constexpr uint32_t kLinkLostAddressField = 1003;
    static constexpr int32_t kLinkLostProcess = 30;

    enum EMessageType : uint8_t {
        eConnectionStart = 0,
        eConnectionStop = 1,
        eClaim = 10,
        eClaimResult = 11,
        eRelease = 12,
        eClaimNotice = 15,
        eReleaseNotice = 17,
    };

    CResourceController(IConfigurationService& configuration, Connections::IConfiguredLinks& links,
        IStatusMessageService& status, const TApplicationInfo& application);
    CResourceController(const CResourceController&) = delete;
    CResourceController& operator=(const CResourceController&) = delete;

    // False when already started.
    bool Init() override;
    // Stops every link; nothing when not started.
    void Exit() override;

    void OnPushValue(std::string_view sKey, std::string_view sValueName,
        const Configuration::CConfigurationValue& value, bool bDeleted) override;

    void OnLinkUp(Connections::TLinkHandle link, const std::string& sConnectionName,
        const std::string& sAddress, uint32_t uiPort) override;
    void OnLinkDown(Connections::TLinkHandle link, const std::string& sConnectionName) override;
    void OnLinkData(Connections::TLinkHandle link, const uint8_t* pData, uint32_t uiLength) override;

    const std::string& GetConnectionName() const { return sConnectionName; }
    size_t GetLinkCount() const { return links.size(); }
    bool IsLinkActive(Connections::TLinkHandle link) const;

    // The connection start of an application, instance and computer.
    static void BuildConnectionStart(CResourceControllerMessage& message, const std::string& sApplication,
        const std::string& sInstance, const std::string& sComputer);

private:
    struct TLink
    {
        int32_t iState = 0; // 0 idle, 1 active
        time_t upSince = 0;
        Connections::TLinkHandle link = 0;
        std::string sConnectionName;
        std::string sAddress;
        uint32_t uiPort = 0;
    };

    bool IsTrustedPeer(Connections::TLinkHandle link);
    TLink* FindLink(Connections::TLinkHandle link);
    void RemoveLink(Connections::TLinkHandle link);
    bool SendToLink(Connections::TLinkHandle link);
    void RegisterName();
    void UnregisterName();

    IConfigurationService& configuration;
    Connections::IConfiguredLinks& configuredLinks;
    IStatusMessageService& status;
    const TApplicationInfo& application;
    bool bStarted = false;
    std::string sConnectionName;
    std::vector<std::unique_ptr<TLink>> links;
    CResourceControllerMessage sendMessage;
    CResourceControllerMessage receiveMessage;
    uint32_t uiLastCodecResult = 0;
};

} // namespace Zeq::Ng::ResourceController
