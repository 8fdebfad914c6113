/*
 * Collects facts about the machine from POSIX calls and from the text files of Linux under /proc
 * and /sys. The two root directories come from the caller, so the file-based figures can be read
 * from another tree. Memory figures pass from a file read through a line search to a unit
 * conversion, while disk figures come from statvfs and are converted on their own. Failures are
 * reported by value, which differs by method: an empty text, 0, -1 or false.
 */
#include "util/SystemInformation.h"

#include "platform/Files.h"
#include "util/OsHelpers.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>

namespace Zeq::Ng {

namespace {

// Drops the error text, as the callers here act on success or failure alone.
bool ReadFile(const std::string& sPath, std::string& sContent)
{
    std::string sError;
    return Platform::ReadWholeFile(sPath, sContent, sError);
}

// The value of a "Name:  123 kB" line of /proc/meminfo, in bytes.
bool FindMeminfoBytes(const std::string& sMeminfo, const std::string& sName, uint64_t& uiBytes)
{
    std::istringstream lines(sMeminfo);
    std::string sLine;
    while (std::getline(lines, sLine)) {
        // The colon is part of the comparison, so a longer name that begins the same way doesn't
        // match.
        if (sLine.compare(0, sName.size() + 1, sName + ":") != 0)
            continue;
        std::istringstream fields(sLine.substr(sName.size() + 1));
        uint64_t uiValue = 0;
        std::string sUnit;
        // A matching line without a number ends the search; later lines are not tried.
        if (!(fields >> uiValue))
            return false;
        fields >> sUnit;
        // "16 kB" gives 16384; a figure without that unit is taken as bytes.
        uiBytes = sUnit == "kB" ? uiValue * 1024 : uiValue;
        return true;
    }
    return false;
}

// The text after "name<blanks>: " of the first matching /proc/cpuinfo line.
bool FindCpuinfoField(const std::string& sCpuinfo, const std::string& sName, std::string& sValue)
{
    std::istringstream lines(sCpuinfo);
    std::string sLine;
    while (std::getline(lines, sLine)) {
        const size_t uiColon = sLine.find(':');
        if (uiColon == std::string::npos)
            continue;
        // Skips the blanks that pad the name: in "cpu MHz\t\t: 2400" the colon is at 9 and the
        // name ends at 6. The test for 0 keeps uiColon - 1 from wrapping when a line starts with
        // the colon.
        const size_t uiEnd = sLine.find_last_not_of(" \t", uiColon == 0 ? 0 : uiColon - 1);
        if (uiEnd == std::string::npos || sLine.compare(0, uiEnd + 1, sName) != 0
            || uiEnd + 1 != sName.size())
            continue;
        const size_t uiStart = sLine.find_first_not_of(' ', uiColon + 1);
        // A field with nothing after the colon counts as found, with an empty value.
        sValue = uiStart == std::string::npos ? std::string() : sLine.substr(uiStart);
        return true;
    }
    return false;
}

// A figure in bytes in the unit asked for; the percentage is taken of the
// exact product, so large totals lose nothing.
double ConvertMemoryFigure(uint64_t uiValue, uint64_t uiTotal, int32_t iUnit)
{
    switch (iUnit) {
    case CSystemInfo::eKiB:
        // The shifts drop the fraction: 1536 bytes are 1 KiB.
        return static_cast<double>(uiValue >> 10);
    case CSystemInfo::eMiB:
        return static_cast<double>(uiValue >> 20);
    case CSystemInfo::eGiB:
        return static_cast<double>(uiValue >> 30);
    case CSystemInfo::ePercent:
        // Avoids a division by zero, for example without swap space, where the value is 0 as well.
        if (uiTotal == 0)
            return static_cast<double>(uiValue);
        // The product with 100 would overflow 64 bits from about 1.8e17 bytes. The result is a
        // whole percentage, rounded down.
        return static_cast<double>(static_cast<unsigned __int128>(uiValue) * 100 / uiTotal);
    default:
        return static_cast<double>(uiValue);
    }
}

} // namespace

std::string CSystemInfo::GetOsName(bool bDetailed)
{
    struct utsname name
    {
    };
    if (uname(&name) != 0)
        return {};
    std::string sName = std::string(name.sysname) + " " + name.release;
    if (bDetailed)
        sName += std::string(" ") + name.version;
    bool b64 = false;
    // If the machine type can't be read, the name is returned without the suffix.
    if (Is64BitWindows(b64) && b64)
        sName += " (x64)";
    return sName;
}

// Judges by the machine field of uname. On failure b64 keeps the caller's value, so the result has
// to be checked first.
bool CSystemInfo::Is64BitWindows(bool& b64)
{
    struct utsname name
    {
    };
    if (uname(&name) != 0)
        return false;
    b64 = IsMachine64Bit(name.machine);
    return true;
}

int32_t CSystemInfo::GetProcessorMHz(const TSystemRoots& roots)
{
    std::string sContent;
    std::string sValue;
    if (ReadFile(roots.sProc + "/cpuinfo", sContent) && FindCpuinfoField(sContent, "cpu MHz", sValue)) {
        char* pszEnd = nullptr;
        const double dMHz = std::strtod(sValue.c_str(), &pszEnd);
        // Text that is no number, or a clock outside the plausible range, falls through to the
        // second source. Adding 0.5 rounds to the nearest: 2399.6 gives 2400.
        if (pszEnd != sValue.c_str() && dMHz > 0 && dMHz < 1e6)
            return static_cast<int32_t>(dMHz + 0.5);
    }
    // Processors that report no clock in cpuinfo give their highest one here, in kHz.
    if (ReadFile(roots.sSys + "/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", sContent)) {
        // atoll stops at the newline that ends the file. 2399500 kHz becomes 2400 MHz.
        const long long iKHz = std::atoll(sContent.c_str());
        if (iKHz > 0 && iKHz < 1'000'000'000)
            return static_cast<int32_t>((iKHz + 500) / 1000);
    }
    // Marks an unknown clock; GetProcessorText turns it into words.
    return -1;
}

std::string CSystemInfo::GetProcessorText(const TSystemRoots& roots)
{
    std::string sContent;
    std::string sModel;
    // Where cpuinfo has no "model name" line, the machine type from uname stands in.
    if (!ReadFile(roots.sProc + "/cpuinfo", sContent) || !FindCpuinfoField(sContent, "model name", sModel)) {
        struct utsname name
        {
        };
        sModel = uname(&name) == 0 ? name.machine : "Unknown";
    }
    const int32_t iMHz = GetProcessorMHz(roots);
    return sModel + (iMHz < 0 ? " unknown MHz" : " " + std::to_string(iMHz) + " MHz");
}

double CSystemInfo::GetMemoryValue(int32_t iKind, int32_t iUnit, const TSystemRoots& roots)
{
    if (iKind == eTotalVirtual || iKind == eAvailableVirtual) {
        // The process's own address space: its limit, and what is not
        // mapped yet.
        const uint64_t uiTotal = UserAddressSpaceBytes();
        if (iKind == eTotalVirtual)
            return ConvertMemoryFigure(uiTotal, uiTotal, iUnit);
        std::string sStatus;
        uint64_t uiMapped = 0;
        // The VmSize line of the status file has the same form as those of meminfo, so the same
        // search reads it.
        if (!ReadFile(roots.sProc + "/self/status", sStatus) || !FindMeminfoBytes(sStatus, "VmSize", uiMapped))
            return 0;
        // The comparison keeps the unsigned subtraction from wrapping when more is mapped than the
        // limit allows.
        return ConvertMemoryFigure(uiMapped < uiTotal ? uiTotal - uiMapped : 0, uiTotal, iUnit);
    }
    // Each row names the figure and the total its percentage refers to. iKind is the index, so the
    // rows must follow the enum values from 0 to eAvailablePageFile.
    static constexpr const char* kFigures[][2] = {
        {"MemTotal", "MemTotal"},
        {"MemAvailable", "MemTotal"},
        {"SwapTotal", "SwapTotal"},
        {"SwapFree", "SwapTotal"},
    };
    std::string sMeminfo;
    if (iKind < 0 || iKind > eAvailablePageFile || !ReadFile(roots.sProc + "/meminfo", sMeminfo))
        return 0;
    uint64_t uiTotal = 0;
    uint64_t uiValue = 0;
    // The total is required even when no percentage is asked for; if either line is absent the
    // result is 0.
    if (!FindMeminfoBytes(sMeminfo, kFigures[iKind][1], uiTotal)
        || !FindMeminfoBytes(sMeminfo, kFigures[iKind][0], uiValue))
        return 0;
    return ConvertMemoryFigure(uiValue, uiTotal, iUnit);
}

uint64_t CSystemInfo::UserAddressSpaceBytes()
{
    struct rlimit limit
    {
    };
    // A limit set on the process takes precedence; without one, the size of the user address space
    // on this architecture is used.
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return limit.rlim_cur;
#if defined(__x86_64__)
    return 0x7FFFFFFFF000ULL; // 47 bits less the guard page
#elif defined(__aarch64__)
    return 1ULL << 48;
#else
    // Widened to 64 bits before adding 1, so with 32-bit pointers the sum is 4294967296 rather
    // than 0.
    return uint64_t(UINTPTR_MAX) + 1 - 4096;
#endif
}

bool CSystemInfo::GetDriveList(std::vector<std::string>& drives, const TSystemRoots& roots)
{
    std::string sMounts;
    // An unreadable mount table also counts as success and leaves the list as it was.
    if (!ReadFile(roots.sProc + "/self/mounts", sMounts))
        return true;
    std::istringstream lines(sMounts);
    std::string sLine;
    std::set<std::string> seen;
    while (std::getline(lines, sLine)) {
        std::istringstream fields(sLine);
        std::string sDevice;
        std::string sMountPoint;
        // The device test drops file systems without a device, such as proc. The set is asked
        // last, so a mount point is remembered when it is listed, and listed once however often it
        // appears.
        if (fields >> sDevice >> sMountPoint && sDevice.compare(0, 5, "/dev/") == 0
            && seen.insert(sMountPoint).second)
            drives.push_back(sMountPoint);
    }
    return true;
}

double CSystemInfo::GetDiskValue(const std::string& sPath, int32_t iKind, int32_t iUnit)
{
    struct statvfs volume
    {
    };
    // A negative result can't be confused with a full disk, whose free space is 0.
    if (statvfs(sPath.c_str(), &volume) != 0)
        return -1.0;
    // Converted to double before multiplying, so large volumes can't overflow an integer.
    const double dTotal = static_cast<double>(volume.f_blocks) * volume.f_frsize;
    // Any kind other than 0 means free space. f_bfree includes the blocks reserved for privileged
    // users.
    const double dValue = iKind == 0 ? dTotal : static_cast<double>(volume.f_bfree) * volume.f_frsize;
    switch (iUnit) {
    case eKiB:
        // Fractions are kept here, unlike in the memory figures: 1536 bytes are 1.5 KiB.
        return dValue / 1024.0;
    case eMiB:
        return dValue / 1024.0 / 1024.0;
    case eGiB:
        return dValue / 1024.0 / 1024.0 / 1024.0;
    case ePercent:
        return dTotal > 0 ? dValue / dTotal * 100.0 : 0.0;
    default:
        return dValue;
    }
}

bool CSystemInfo::GetUpTime(
    TTimeSpan& span, std::string* psError, int32_t* piError, const TSystemRoots& roots)
{
    // Fills whichever outputs the caller supplied and returns false, so each failure is a single
    // return statement.
    auto fail = [&](const char* pszText, int32_t iError) {
        if (psError != nullptr)
            *psError = pszText;
        if (piError != nullptr)
            *piError = iError;
        return false;
    };
    std::string sContent;
    // Cleared so that an old error isn't reported; if the read fails without setting errno, the
    // code is -1.
    errno = 0;
    if (!ReadFile(roots.sProc + "/uptime", sContent))
        return fail("Error collecting data", errno != 0 ? errno : -1);
    char* pszEnd = nullptr;
    const double dSeconds = std::strtod(sContent.c_str(), &pszEnd);
    // The negated comparison also catches NaN, and the upper bound catches infinity and keeps the
    // cast to int64_t in range.
    if (pszEnd == sContent.c_str() || !(dSeconds >= 0) || dSeconds > 1e15)
        return fail("Error getting formatted counter value", -1);
    // 93784.55 is cut to 93784: 1 day leaves 7384 seconds, which are 2 hours, 3 minutes and 4
    // seconds.
    const auto iSeconds = static_cast<int64_t>(dSeconds);
    span.iDays = iSeconds / 86400;
    span.iHours = static_cast<int32_t>(iSeconds % 86400 / 3600);
    span.iMinutes = static_cast<int32_t>(iSeconds % 3600 / 60);
    span.iSeconds = static_cast<int32_t>(iSeconds % 60);
    return true;
}

bool CSystemInfo::GetUpTimeLocalized(TTimeSpan& span, const TSystemRoots& roots)
{
    TTimeSpan read;
    // The caller's span is replaced after a successful read and otherwise keeps its values; the
    // result is true in both cases.
    if (GetUpTime(read, nullptr, nullptr, roots))
        span = read;
    return true;
}

} // namespace Zeq::Ng
