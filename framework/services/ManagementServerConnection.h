#pragma once
// The remote storage channel: sends log, trace and status lines to a
// management server over a configured link instead of (or besides) the local
// files. Per link and storage type the lines linger in a small batch and
// leave together in one message when the batch is old, large or long enough.
// When the link's send queue is full a message is dropped and the next one
// sent tells how many were lost.
//
// Lines only leave over a link that runs through TLS with the server's
// certificate and host name checked; a link without that is not used. The
// messages carry the lines as the local files would hold them and the
// application's identity, nothing else.
//
// Write and the link callbacks run under the framework lock; the batch
// timers call back on the CTimers thread under the same lock.
#include "framework/core/ApplicationInfo.h"
#include "framework/core/ConfiguredLinks.h"
#include "framework/core/Storage.h"
#include "framework/core/Timers.h"
#include "framework/services/ManagementServerConnectionMessage.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Zeq::Ng::Connections {

class CManagementServerConnection final : public Storage::IStorageRemoteChannel,
                                          public IConfigurationConnection
{
public:
    CManagementServerConnection(
        IConfiguredLinks& links, const TApplicationInfo& application, Timers::CTimers& timers);
    ~CManagementServerConnection();
    CManagementServerConnection(const CManagementServerConnection&) = delete;
    CManagementServerConnection& operator=(const CManagementServerConnection&) = delete;

    // IStorageRemoteChannel, called by the storage.
    void Init() override;
    void RegisterLink(const std::string& sConnectionName) override;
    // False before Init and for a link that is not up.
    bool Write(const std::string& sConnectionName, Storage::IStorageInterface::EStorageType eType,
        Storage::IStorageInterface::EStorageDataType eDataType, const std::string& sStartOfLine,
        const Storage::TStorageBuffer& buffer, uint32_t uiLength, const std::string& sEndOfLine) override;
    void Exit() override;

    void OnLinkUp(TLinkHandle link, const std::string& sConnectionName, const std::string& sAddress,
        uint32_t uiPort) override;
    void OnLinkDown(TLinkHandle link, const std::string& sConnectionName) override;
    void OnLinkData(TLinkHandle, const uint8_t*, uint32_t) override { }

    bool IsLinkUp(const std::string& sConnectionName) const
    {
        return connections.count(sConnectionName) != 0;
    }

private:
    class CConnectionInfo;

    IConfiguredLinks& links;
    const TApplicationInfo& application;
    Timers::CTimers& timers;
    bool bInitialised = false;
    std::map<std::string, std::unique_ptr<CConnectionInfo>> connections;
};

} // namespace Zeq::Ng::Connections
