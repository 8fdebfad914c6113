#pragma once
// The root of the framework: one process-wide object through which the
// framework is started and stopped. The application fills in the framework
// options, then calls InitZeqFramework on its user-interface thread and ends
// when it returns false; at exit it calls Exit. Both run on the
// user-interface thread.
#include <cstdint>
#include <map>
#include <string>

namespace Zeq::Ng {

class CFrameworkContext;

// The stand-in of the legacy framework start: it only keeps a started flag.
class CLegacyFramework
{
public:
    static CLegacyFramework& GetInstance();

    ~CLegacyFramework() { Stop(); }

    bool Start()
    {
        bStarted = true;
        return true;
    }
    void Stop() { bStarted = false; }
    bool IsStarted() const { return bStarted; }

private:
    bool bStarted = false;
};

class CZeq
{
public:
    static CZeq& GetInstance();

    CZeq();
    CZeq(const CZeq&) = delete;
    CZeq& operator=(const CZeq&) = delete;

    // The whole framework start; true when the framework runs. On failure
    // the context's error text is kept and written to the fallback trace.
    bool InitZeqFramework();
    // Stops the framework once; a second call does nothing until the next start.
    void Exit();

    // The start option of a key (looked up in lower case), or the default.
    std::string GetConfigurationOverride(const std::string& sKey, const std::string& sDefault) const;
    int32_t GetConfigurationStoreKind() const { return iConfigurationStoreKind; }

    CFrameworkContext& GetContext() { return context; }
    bool GetFrameworkResult() const { return bFrameworkResult; }
    bool IsTestEnvironment() const { return bTestEnvironment; }
    const std::string& GetFrameworkErrorText() const { return sFrameworkErrorText; }

private:
    bool RunFrameworkInit();
    bool RunStart();
    void RecordFailure();

    CFrameworkContext& context;
    CLegacyFramework& legacy;
    bool bExitDone = false;
    bool bFrameworkResult = false;
    bool bTestEnvironment = false;
    std::string sFrameworkErrorText = "No error";
    int32_t iConfigurationStoreKind = 0;
    std::map<std::string, std::string> configurationOverrides;
};

} // namespace Zeq::Ng
