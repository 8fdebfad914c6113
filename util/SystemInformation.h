#pragma once
// Texts and figures that describe the machine: system name, processor,
// memory, disks and up time, from uname, /proc and statvfs. The /proc and
// /sys folders are given by TSystemRoots so that tests can use a fixture
// tree. No state; any thread may call.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

struct TSystemRoots
{
    std::string sProc = "/proc";
    std::string sSys = "/sys";
};

struct TTimeSpan
{
    int64_t iDays = 0;
    int32_t iHours = 0;
    int32_t iMinutes = 0;
    int32_t iSeconds = 0;
};

class CSystemInfo
{
public:
    // Memory kinds: 0 total physical, 1 available physical, 2 total swap,
    // 3 free swap, 4 the process's virtual address space (its limit, or the
    // user address space of the machine), 5 the part of it not mapped. Units: 0 bytes, 1 KiB, 2 MiB, 3 GiB (whole divisions),
    // 4 per cent of the kind's total (whole number).
    enum EMemoryKind : int32_t {
        eTotalPhysical = 0,
        eAvailablePhysical,
        eTotalPageFile,
        eAvailablePageFile,
        eTotalVirtual,
        eAvailableVirtual,
    };
    enum EUnit : int32_t { eBytes = 0, eKiB, eMiB, eGiB, ePercent };

    CSystemInfo() = delete;

    // "Linux <release>"; the detailed form adds the kernel's version text;
    // " (x64)" follows on a 64-bit system. Empty when uname fails.
    static std::string GetOsName(bool bDetailed);
    // False when the system cannot tell; b64 tells a 64-bit system.
    static bool Is64BitWindows(bool& b64);
    // The processor's model name, then " <n> MHz" or " unknown MHz".
    static std::string GetProcessorText(const TSystemRoots& roots = {});
    // The first processor's clock in MHz; -1 when it cannot be read.
    static int32_t GetProcessorMHz(const TSystemRoots& roots = {});
    // 0 for an unknown kind or when the figures cannot be read.
    static double GetMemoryValue(int32_t iKind, int32_t iUnit, const TSystemRoots& roots = {});
    // Appends the mount point of every mounted block device, in mount order.
    static bool GetDriveList(std::vector<std::string>& drives, const TSystemRoots& roots = {});
    // Kind 0 total bytes, 1 free bytes of the volume of the path; units as
    // for memory but with fractions; -1.0 when the volume cannot be read.
    static double GetDiskValue(const std::string& sPath, int32_t iKind, int32_t iUnit);
    // The time since the system started. On failure the error text says
    // which step failed and the code is the errno value (or -1).
    static bool GetUpTime(TTimeSpan& span, std::string* psError = nullptr, int32_t* piError = nullptr,
        const TSystemRoots& roots = {});
    // Always true; the span is filled only when the up time was read.
    static bool GetUpTimeLocalized(TTimeSpan& span, const TSystemRoots& roots = {});
    // The size of the process's virtual address space.
    static uint64_t UserAddressSpaceBytes();
};

} // namespace Zeq::Ng
