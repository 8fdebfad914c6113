#pragma once
// The framework context: holds the application identity and the framework's
// services, and runs the framework's three phases in a fixed order: Init
// brings up the core services, Start connects and starts the rest, Exit
// stops everything, mostly in reverse. The root object (CZeq) calls them on
// the user-interface thread; they take the framework lock themselves and
// release it around every wait for another thread. Exit is safe after a
// partial or failed Init.
#include "framework/core/ApplicationInfo.h"
#include "framework/core/FrameworkServices.h"
#include "framework/core/LogTrace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

namespace Encryption {
class AesV2;
}

class CFrameworkContext
{
public:
    static CFrameworkContext& GetInstance();

    CFrameworkContext();
    CFrameworkContext(const CFrameworkContext&) = delete;
    CFrameworkContext& operator=(const CFrameworkContext&) = delete;

    bool Init();
    bool Start();
    void Exit();

    // "No error" after a successful phase, else the failing step's text
    // ("Not Initialized" before Init and after Exit).
    std::string GetErrorText() const;

    // The services the phases call; plug real ones in before Init.
    TFrameworkServices& GetServices() { return services; }

    const TApplicationInfo& GetApplicationInfo() const { return identity; }
    // Re-reads the identity with the program's arguments (argv without the
    // program), before Init.
    void ReadApplicationInfo(const std::vector<std::string>& arguments);
    const std::string& GetApplicationName() const { return identity.sName; }
    const std::string& GetVersionText() const { return identity.sVersionText; }
    const std::string& GetInstanceString() const { return identity.sInstanceText; }
    int32_t GetInstanceNumber() const { return identity.iInstanceNumber; }
    const std::string& GetComputerName() const { return identity.sComputerName; }
    // False when the program carries no version.
    bool GetVersion(uint32_t& uiMajor, uint32_t& uiMinor, uint32_t& uiBuild) const;

    LogTrace::CFallbackTrace& GetFallbackTrace() { return fallbackTrace; }

    // The process-wide AES string service; null until the program plugs it in.
    Encryption::AesV2* GetAesV2() const { return pAesV2; }
    void SetAesV2(Encryption::AesV2* pService) { pAesV2 = pService; }

    int32_t GetDistribution() const { return iDistribution; }
    int32_t GetDistributionSize() const { return iDistributionSize; }
    int32_t GetPriority() const { return iPriority; }

private:
    bool Fail(const std::string& sText);
    void ReadDistribution();
    bool CheckVersion();

    TFrameworkServices services;
    LogTrace::CFallbackTrace fallbackTrace;
    TApplicationInfo identity;
    Encryption::AesV2* pAesV2 = nullptr;
    bool bOk = false;
    int32_t iDistribution = 0;
    int32_t iDistributionSize = 1;
    int32_t iPriority = 0;
};

} // namespace Zeq::Ng
