/*
 * Collects what an error report says about the machine, the program and the account into one
 * structure. GatherErrorReportFacts calls the small readers in turn; a reader that fails leaves
 * its flag or its fields as they were, so one missing fact does not stop the rest. The start time
 * is taken once during static initialisation and gives both the start text and the running time.
 */
#include "ui/app/ErrorReportFacts.h"

#include <netdb.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <ctime>

#include "client/calls/p2p/P2PEngine.h"
#include "client/calls/p2p/P2PTypes.h"
#include "client/kernel/AccountStore.h"
#include "client/kernel/Kernel.h"
#include "ui/dialogs/AccountStore.h"
#include "util/FileVersion.h"
#include "util/LabelSettings.h"
#include "util/SystemInformation.h"

namespace Zeq::Ng {
namespace {

// Taken when the program's static data is set up, before start-up.
const std::time_t g_clientStart = std::time(nullptr);

std::string LocalTimeText(std::time_t time, const char* pszFormat)
{
    std::tm local {};
    localtime_r(&time, &local);
    char szText[128];
    // The formats are this file's own literals.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const size_t uiLength = std::strftime(szText, sizeof szText, pszFormat, &local);
#pragma GCC diagnostic pop
    // strftime returns 0 when the text does not fit and the buffer is then unspecified, so an
    // empty text is returned instead.
    return uiLength != 0 ? szText : "";
}

std::string ComputerName()
{
    char szName[256] = {};
    // One byte is held back because gethostname need not terminate a name it cuts short; the
    // zeroed last byte ends the text.
    if (gethostname(szName, sizeof szName - 1) != 0)
        return {};
    return szName;
}

// The first IPv4 address of the computer's own name.
std::string ComputerAddress(const std::string& sName)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* pResult = nullptr;
    // On these failures there is no address list to free, so returning at once leaks nothing.
    if (sName.empty() || getaddrinfo(sName.c_str(), nullptr, &hints, &pResult) != 0 || pResult == nullptr)
        return "Unresolved";
    char szAddress[INET_ADDRSTRLEN] = {};
    const auto* pAddress = reinterpret_cast<const sockaddr_in*>(pResult->ai_addr);
    // The address is written into the local buffer, so the list can be freed before the text is
    // returned.
    const bool bFormed = inet_ntop(AF_INET, &pAddress->sin_addr, szAddress, sizeof szAddress) != nullptr;
    freeaddrinfo(pResult);
    return bFormed ? szAddress : "Unresolved";
}

void ReadVersion(TErrorReportFacts& facts)
{
    // Without a version bVersion is not set, and the report leaves out its version fields.
    CVersionNumber version;
    if (!CFileVersionST::GetInstance().GetProductVersionNumber(version))
        return;
    facts.bVersion = true;
    facts.sProductVersion = version.Format();
    facts.iMajor = version.GetMajor();
    facts.iMinor = version.GetMinor();
    facts.iBuild = version.GetBuild();
}

void ReadMemory(TErrorReportFacts& facts)
{
    struct sysinfo info {};
    if (sysinfo(&info) != 0)
        return;
    // Virtual memory here: the RAM and the swap together.
    const double dUnit = static_cast<double>(info.mem_unit != 0 ? info.mem_unit : 1) / (1024.0 * 1024.0);
    // The counts are in units of mem_unit bytes; dUnit turns them into MiB. With a unit of 1,
    // 8589934592 becomes 8192.
    facts.dTotalVirtualMiB = static_cast<double>(info.totalram + info.totalswap) * dUnit;
    facts.dAvailableVirtualMiB = static_cast<double>(info.freeram + info.freeswap) * dUnit;
}

} // namespace

bool ParseKernelRelease(const std::string& sRelease, int32_t& iMajor, int32_t& iMinor, int32_t& iPatch)
{
    int32_t values[3] = {};
    const char* p = sRelease.data();
    const char* const pEnd = sRelease.data() + sRelease.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == pEnd || *p != '.')
                return false;
            ++p;
        }
        const auto [pNext, error] = std::from_chars(p, pEnd, values[i]);
        // from_chars accepts a minus sign, hence the test for negative values. It reports a number
        // too large for int32_t as an error, and an empty part, as in "6..1", as no number.
        if (error != std::errc() || pNext == p || values[i] < 0)
            return false;
        p = pNext;
    }
    iMajor = values[0];
    iMinor = values[1];
    iPatch = values[2];
    return true;
}

std::string GetSecureReportHostUrl()
{
    std::string sUrl = GetReportHostUrl();
    constexpr std::string_view kPlain = "http://";
    if (sUrl.compare(0, kPlain.size(), kPlain) == 0)
        sUrl = "https://" + sUrl.substr(kPlain.size());
    return sUrl;
}

TErrorReportFacts GatherErrorReportFacts()
{
    TErrorReportFacts facts;
    facts.sComputerName = ComputerName();
    facts.sComputerAddress = ComputerAddress(facts.sComputerName);
    facts.sLocalTime = LocalTimeText(std::time(nullptr), "%c");
    CKernel& kernel = GetKernel();
    facts.iHeartbeatMs = static_cast<int32_t>(kernel.GetHeartbeatInterval());
    ReadVersion(facts);
    utsname system {};
    if (uname(&system) == 0)
        facts.bOsVersion = ParseKernelRelease(system.release, facts.iOsMajor, facts.iOsMinor, facts.iOsPatch);
    TTimeSpan upTime;
    if (CSystemInfo::GetUpTime(upTime)) {
        facts.bUpTime = true;
        // One day, 2 hours, 3 minutes and 4 seconds become 26 hours, then 1563 minutes, then 93784
        // seconds.
        facts.iUpTimeSeconds
            = ((upTime.iDays * 24 + upTime.iHours) * 60 + upTime.iMinutes) * 60 + upTime.iSeconds;
    }
    facts.sAccountUser = GetAccountStore().GetUserName();
    // The last user's name is looked up only when the account has none, so at most one of the two
    // names is filled here.
    if (facts.sAccountUser.empty())
        facts.sLastUser = AccountStore::ReadLastUserName();
    facts.sProduct = GetProductName();
    facts.sDomain = GetProductDomain();
    facts.sClientStart = LocalTimeText(g_clientStart, "%Y-%m-%d %H:%M:%S");
    facts.iSecondsSinceStart = static_cast<int64_t>(std::time(nullptr) - g_clientStart);
    facts.bLoggedOn = kernel.IsLoggedOn();
    // The connection method is asked for only while logged on; otherwise its text stays empty and
    // the report omits the field.
    if (facts.bLoggedOn)
        facts.sConnectionMethod = GetConnectionMethodName(P2PEngine::GetInstance().GetConnectionMethod());
    ReadMemory(facts);
    return facts;
}

} // namespace Zeq::Ng
