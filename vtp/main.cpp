// vtp_probe: a first check of a deployment. Connects the transport to one
// proxy and prints what happens until the transport is up (or gives up),
// then stops it again.
//   vtp_probe --proxy ADDRESS --service-name NAME --ca FILE [--port 443]
//             [--seconds 60] [--ntp HOST] [--help]
// Nothing is stored: the persisted values live in memory for the run.
#include "framework/core/FrameworkLock.h"
#include "vtp/Configuration.h"
#include "vtp/Vtp.h"
#include "util/ToolArguments.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kUsage = R"(usage: vtp_probe --proxy ADDRESS --service-name NAME --ca FILE [OPTION VALUE]...
Connects the transport to one proxy and prints what happens until it is up
(or gives up), then stops it. Ends with 0 when the transport came up.
  --proxy ADDRESS        the proxy's address
  --service-name NAME    the name its certificate must carry
  --ca FILE              the CA certificates (PEM) the proxy's is checked against
  --port N               the proxy's port [443]
  --seconds N            how long to wait, 1 to 3600 [60]
  --ntp HOST             a time server (repeatable)
  --help                 this text
)";

int BadArgument(const std::string& sText)
{
    // Returns the exit code for wrong usage, 2, so that main can pass it straight on; 1 is left
    // for a transport that did not start or come up.
    std::fprintf(stderr, "vtp_probe: %s (--help lists the options)\n", sText.c_str());
    return 2;
}

// Serves the transport both as event sink and as value store. The up and down events are counted
// as changes and wake WaitForChange; the other events are only printed.
class CProbe : public Zav::IVtp, public Zav::IVtpStorage
{
public:
    // Print tells up from down by how the line begins, so this text must keep starting with "up"
    // and those of the down events must not.
    void VtpUp(int iDelayMs) override { Print("up, proxy delay " + std::to_string(iDelayMs) + " ms", true); }
    void VtpDown() override { Print("down", true); }
    void VtpDown(const std::string& sReason) override { Print("down: " + sReason, true); }
    void ProxyWantsToStop() override { Print("the proxy wants to stop", false); }
    void PreferredWan(int iWan) override { Print("preferred WAN " + std::to_string(iWan), false); }
    void VtpReport(const std::string& sText) override { Print("report: " + sText, false); }

    void WriteValue(const std::string& sName, const std::string& sValue) override { m_values[sName] = sValue; }
    bool ReadValue(const std::string& sName, std::string& sValue) override
    {
        const auto found = m_values.find(sName);
        if (found == m_values.end()) {
            return false;
        }
        sValue = found->second;
        return true;
    }

    // The first up or down within the time; false when none came.
    bool WaitForChange(int iSeconds, bool& bUp)
    {
        // Testing the counter rather than just the wake-up catches a change that came before the
        // wait began and ignores spurious wake-ups.
        std::unique_lock lock(m_lock);
        const bool bChanged
            = m_changed.wait_for(lock, std::chrono::seconds(iSeconds), [&] { return m_iChanges > 0; });
        // This is the latest state, not the first: an up followed by a down before this thread
        // runs gives false. After a timeout it is whatever the last change left, or false if there
        // was none.
        bUp = m_bUp;
        // Makes the next call wait for a new change.
        m_iChanges = 0;
        return bChanged;
    }

private:
    void Print(const std::string& sLine, bool bChange)
    {
        const std::time_t now = std::time(nullptr);
        char szTime[32] = {};
        std::strftime(szTime, sizeof(szTime), "%H:%M:%S", std::localtime(&now));
        std::printf("%s %s\n", szTime, sLine.c_str());
        // Shows each line at once, also when the output goes to a pipe or a file.
        std::fflush(stdout);
        if (bChange) {
            std::lock_guard lock(m_lock);
            // Searching backwards from position 0 tests the beginning only: "up, proxy delay 40
            // ms" matches, "down: no setup" does not.
            m_bUp = sLine.rfind("up", 0) == 0;
            ++m_iChanges;
            m_changed.notify_all();
        }
    }

    std::map<std::string, std::string> m_values;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_iChanges = 0;
    bool m_bUp = false;
};

} // namespace

int main(int argc, char** argv)
{
    std::string sProxy;
    std::string sServiceName;
    Zav::TVtpSettings settings;
    int iSeconds = 60;
    // The options that take a value; --help takes none and is handled before the lookup. A name
    // added here needs its own branch below, or its value ends up among the time servers.
    const std::set<std::string> options = {"--proxy", "--service-name", "--ca", "--port", "--seconds", "--ntp"};
    for (int i = 1; i < argc; ++i) {
        std::string sOption = argv[i];
        if (sOption == "--help" || sOption == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::string sValue;
        if (std::string sError; !Zeq::Ng::TakeOptionValue(argc, argv, i, options, sOption, sValue, sError))
            return BadArgument(sError);
        uint64_t uiNumber = 0;
        if (sOption == "--proxy") {
            sProxy = sValue;
        } else if (sOption == "--service-name") {
            sServiceName = sValue;
        } else if (sOption == "--ca") {
            settings.tls.sCaFile = sValue;
        } else if (sOption == "--port") {
            if (!Zeq::Ng::ParseDecimalArgument(sValue, 1, 65535, uiNumber))
                return BadArgument("--port " + sValue + ": not a port (1 to 65535)");
            settings.iProxyPort = static_cast<int>(uiNumber);
        } else if (sOption == "--seconds") {
            if (!Zeq::Ng::ParseDecimalArgument(sValue, 1, 3600, uiNumber))
                return BadArgument("--seconds " + sValue + ": not a number from 1 to 3600");
            iSeconds = static_cast<int>(uiNumber);
        } else {
            settings.ntpServers.push_back(sValue);
        }
    }
    // An option given with an empty value counts as missing too, and the first empty one in this
    // order is the one reported.
    for (const auto& [pszOption, sValue] : {std::pair<const char*, const std::string&>("--proxy", sProxy),
             {"--service-name", sServiceName}, {"--ca", settings.tls.sCaFile}})
        if (sValue.empty())
            return BadArgument(std::string(pszOption) + " is missing");
    // The transport would only report a failed handshake later.
    if (access(settings.tls.sCaFile.c_str(), R_OK) != 0)
        return BadArgument("--ca " + settings.tls.sCaFile + ": " + std::strerror(errno));

    // The transport gets pointers to this object, so it has to outlive the Shutdown call at the
    // end.
    CProbe probe;
    Zav::CVtp& vtp = Zav::CVtp::GetInstance();
    Zeq::Platform::CRecursiveMutex& mutex = Zeq::Ng::Synchronization::CSynchronization::GetMutex();
    {
        // The transport is given this same mutex. It is held for setup only and released before
        // the wait, as holding it there would block any transport work that needs it.
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        if (!vtp.Init(mutex, 1, 0, 0, "vtp_probe", &probe, &probe, nullptr, settings)) {
            std::fprintf(stderr, "the transport cannot start (TLS settings or threads)\n");
            return 1;
        }
        // Set before Start, so that the proxy is already listed when the transport begins to
        // connect.
        Zav::Os::GetConfiguration().SetProxyList({{sProxy, sServiceName}});
        std::printf("connecting to %s:%d as %s\n", sProxy.c_str(), settings.iProxyPort, sServiceName.c_str());
        vtp.Start();
    }
    bool bUp = false;
    // A down ends the wait as well: bChanged is then true and bUp false, so nothing is stopped and
    // the exit code is 1.
    const bool bChanged = probe.WaitForChange(iSeconds, bUp);
    if (!bChanged) {
        std::printf("no answer within %d s\n", iSeconds);
    }
    if (bUp) {
        {
            const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
            vtp.Stop();
        }
        bool bStillUp = false;
        // Gives the transport up to ten seconds to report its down, so that the line is still
        // printed. The result does not matter, as Shutdown follows either way.
        probe.WaitForChange(10, bStillUp);
    }
    {
        const Zeq::Platform::CRecursiveMutexGuard guard(mutex);
        vtp.Shutdown();
    }
    // Rests on the first wait alone: the down that follows Stop does not turn a success into a
    // failure.
    return bUp ? 0 : 1;
}
