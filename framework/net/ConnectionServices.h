#pragma once
// The framework's connection services as the framework context calls them:
// the process-wide TCP engine and the TLS client. The program plugs these
// into its framework services before the framework starts.
#include "framework/core/FrameworkServices.h"

namespace Zeq::Ng::Connections {

// CTcp::Start at framework start, CTcp::Stop at its end (the stop waits for
// the engine's connections with the framework lock released).
class CTcpService final : public ITcpService
{
public:
    bool Init() override;
    void Exit() override;
};

// Prepares the TLS client (the system's trusted issuers).
class CTlsClientService final : public ITlsClientService
{
public:
    bool Init() override;
};

} // namespace Zeq::Ng::Connections
