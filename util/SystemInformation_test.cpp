/*
 * Checks the network adapter address and the system figures against /proc and /sys trees written
 * into a test folder. Each test writes the files it needs and passes their place on through
 * m_roots, so the parsed figures do not depend on the machine. Disk figures and the size of the
 * address space do come from the machine and are mostly compared with one another. Both test
 * suites use the same fixture class under two names.
 */
#include "util/AdapterAddress.h"
#include "util/SystemInformation.h"

#include "platform/TestFolder.h"

#include <cmath>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace Zeq::Ng {
namespace {

constexpr uint64_t kGiB = 1ull << 30;

class SystemFixture : public ::testing::Test
{
protected:
    // Creates the folders below the test folder level by level, then the file: for
    // "proc/self/status" first proc, then proc/self. For a folder that exists mkdir just fails,
    // and a second write to a path replaces the content.
    void Write(const std::string& sRelative, const std::string& sContent)
    {
        const std::string sPath = m_folder / sRelative;
        for (size_t uiSlash = sPath.find('/', m_folder.Path().size() + 1); uiSlash != std::string::npos;
             uiSlash = sPath.find('/', uiSlash + 1))
            mkdir(sPath.substr(0, uiSlash).c_str(), 0700);
        std::ofstream(sPath) << sContent;
    }
    // One network device of the fixture's sysfs tree.
    void AddAdapter(const std::string& sName, int iIndex, const std::string& sAddress,
        const std::string& sState, bool bPhysical = true, const std::string& sType = "1",
        const std::string& sSys = "sys")
    {
        const std::string sDevice = sSys + "/class/net/" + sName + "/";
        Write(sDevice + "ifindex", std::to_string(iIndex) + "\n");
        Write(sDevice + "type", sType + "\n");
        Write(sDevice + "address", sAddress + "\n");
        Write(sDevice + "operstate", sState + "\n");
        // The device entry marks an adapter as physical; the writes above have already made the
        // parent folder that mkdir needs.
        if (bPhysical)
            mkdir((m_folder / (sDevice + "device")).c_str(), 0700);
    }
    // Uses a new object for each call, because an object keeps the address it has read.
    std::string MacOf()
    {
        CMacAddress mac(m_roots.sSys);
        return mac.Format(':');
    }

    Platform::CTestFolder m_folder;
    TSystemRoots m_roots {m_folder / "proc", m_folder / "sys"};
};

using AdapterAddressTest = SystemFixture;

TEST_F(AdapterAddressTest, ChoosesThePhysicalAdapterThatIsUp)
{
    struct TAdapterSpec
    {
        const char* pszName;
        int iIndex;
        const char* pszAddress;
        const char* pszState;
        bool bPhysical;
        const char* pszType;
    };
    struct TCase
    {
        const char* pszWhat;
        std::vector<TAdapterSpec> adapters;
        const char* pszExpected;
    };
    // docker0 is up but has no device entry, so the first case finds nothing. An adapter that is
    // up beats a down one with a lower index, yet a down one serves when it is alone. In the last
    // case 01 carries the multicast bit, the lowest of the first byte, "x" has only five bytes,
    // and "ib" has a usable address but type 32 instead of 1.
    const TCase cases[] = {
        {"loopback and bridge only",
            {{"lo", 1, "00:00:00:00:00:00", "unknown", false, "772"},
                {"docker0", 2, "02:42:ac:11:00:01", "up", false, "1"}},
            ""},
        {"wired down before wireless up",
            {{"eth0", 2, "00:1a:2b:3c:4d:5e", "down", true, "1"},
                {"wlan0", 3, "52:54:00:12:34:56", "up", true, "1"}},
            "52:54:00:12:34:56"},
        {"only a wired adapter that is down", {{"eth0", 2, "00:1a:2b:3c:4d:5e", "down", true, "1"}},
            "00:1A:2B:3C:4D:5E"},
        {"interface index decides, not the name",
            {{"b", 5, "a4:00:00:00:00:05", "up", true, "1"}, {"a", 4, "a4:00:00:00:00:04", "up", true, "1"}},
            "A4:00:00:00:00:04"},
        {"multicast, zero and malformed addresses",
            {{"m", 2, "01:00:5e:00:00:01", "up", true, "1"}, {"z", 3, "00:00:00:00:00:00", "up", true, "1"},
                {"x", 4, "00:11:22:33:44", "up", true, "1"},
                {"ib", 5, "80:00:00:48:fe:80", "up", true, "32"}},
            ""},
    };
    int iCase = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Each case gets its own tree, sys1, sys2 and so on; in a shared one the adapters of
        // earlier cases would still be found.
        const std::string sSys = "sys" + std::to_string(++iCase);
        for (const TAdapterSpec& a : c.adapters)
            AddAdapter(a.pszName, a.iIndex, a.pszAddress, a.pszState, a.bPhysical, a.pszType, sSys);
        m_roots.sSys = m_folder / sSys;
        EXPECT_EQ(MacOf(), c.pszExpected);
    }
}

TEST_F(AdapterAddressTest, FormatsAndKeepsTheAddressUntilReset)
{
    AddAdapter("eth0", 2, "00:1a:2b:3c:4d:5e", "up");
    CMacAddress mac(m_roots.sSys);
    EXPECT_EQ(mac.Format('-'), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(mac.Format(0), "001A2B3C4D5E");
    uint8_t buffer[8];
    ASSERT_TRUE(mac.Get(buffer, sizeof(buffer)));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8),
        (std::vector<uint8_t> {0, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0, 0}));
    ASSERT_TRUE(mac.Get(buffer, 2));
    EXPECT_EQ(buffer[1], 0x1a);

    // The file changes, but the old address is returned until Reset makes the object read again.
    AddAdapter("eth0", 2, "00:1a:2b:3c:4d:ff", "up");
    EXPECT_EQ(mac.Format(0), "001A2B3C4D5E");
    mac.Reset();
    EXPECT_EQ(mac.Format(0), "001A2B3C4DFF");

    CMacAddress none(m_folder / "missing");
    // Filled beforehand, so that the zeros can only come from the failed Get.
    std::fill(std::begin(buffer), std::end(buffer), 0xee);
    EXPECT_FALSE(none.Get(buffer, sizeof(buffer)));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(none.Format('-'), "");
}

using SystemInfoTest = SystemFixture;

TEST_F(SystemInfoTest, MemoryFiguresInEveryUnit)
{
    Write("proc/meminfo",
        "MemTotal:        8388608 kB\n"
        "MemFree:          100000 kB\n"
        "MemAvailable:    3145728 kB\n"
        "SwapTotal:       2097152 kB\n"
        "SwapFree:        2097152 kB\n"
        "CommitLimit:     6291456 kB\n"
        "Committed_AS:    7340032 kB\n");
    struct TCase
    {
        int32_t iKind;
        int32_t iUnit;
        double dExpected;
    };
    // 8388608 KiB is 8 GiB. The exact share of 3 GiB in 8 GiB is 37.5 per cent, cut to 37. An
    // unknown unit such as 9 gives bytes, an unknown kind gives 0. The values are whole and far
    // below 2^53, so a double holds them exactly and they can be compared for equality.
    const TCase cases[] = {
        {0, 0, 8.0 * kGiB},
        {0, 1, 8.0 * 1024 * 1024},
        {0, 2, 8.0 * 1024},
        {0, 3, 8.0},
        {1, 3, 3.0},
        {1, 4, 37.0}, // 3 GiB of 8 GiB
        {0, 4, 100.0},
        {2, 2, 2048.0},
        {3, 4, 100.0},
        {1, 9, 3.0 * kGiB},
        {6, 0, 0.0},
        {-1, 0, 0.0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CSystemInfo::GetMemoryValue(c.iKind, c.iUnit, m_roots), c.dExpected)
            << "kind " << c.iKind << " unit " << c.iUnit;
    EXPECT_EQ(CSystemInfo::GetMemoryValue(0, 0, TSystemRoots {m_folder / "missing", ""}), 0.0);
}

TEST_F(SystemInfoTest, VirtualMemoryIsTheProcessesOwnAddressSpace)
{
    // The system's commit limit is not the figure.
    Write("proc/meminfo", "CommitLimit:     6291456 kB\nCommitted_AS:    7340032 kB\n");
    // VmSize, 1 GiB, is the part in use; taking VmPeak would subtract 2 GiB.
    Write("proc/self/status", "Name:\tzd\nVmPeak:\t 2097152 kB\nVmSize:\t 1048576 kB\n");
    const double dTotal = CSystemInfo::GetMemoryValue(4, 0, m_roots);
    EXPECT_EQ(dTotal, double(CSystemInfo::UserAddressSpaceBytes()));
    // More than the 6 GiB commit limit, so the test process itself needs a larger address space
    // than that.
    EXPECT_GT(dTotal, 6.0 * kGiB);
    EXPECT_EQ(CSystemInfo::GetMemoryValue(5, 0, m_roots), dTotal - kGiB);
    EXPECT_EQ(CSystemInfo::GetMemoryValue(5, 2, m_roots), std::floor((dTotal - kGiB) / (1024 * 1024)));
    EXPECT_EQ(CSystemInfo::GetMemoryValue(5, 0, TSystemRoots {m_folder / "missing", ""}), 0.0);
}

TEST_F(SystemInfoTest, UpTimeAsDaysHoursMinutesSeconds)
{
    struct TCase
    {
        const char* pszContent;
        bool bRead;
        TTimeSpan expected;
    };
    // 93784 seconds are 86400 + 2 * 3600 + 3 * 60 + 4, hence 1, 2, 3, 4. Fractions are cut: 59.99
    // gives 59.
    const TCase cases[] = {
        {"93784.56 351234.01\n", true, {1, 2, 3, 4}},
        {"59.99 1.00\n", true, {0, 0, 0, 59}},
        {"8640000.00 1\n", true, {100, 0, 0, 0}},
        {"garbage\n", false, {}},
        {"", false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszContent);
        Write("proc/uptime", c.pszContent);
        // The sevens show that a failed call leaves the span as it was.
        TTimeSpan span {7, 7, 7, 7};
        std::string sError;
        int32_t iError = 0;
        EXPECT_EQ(CSystemInfo::GetUpTime(span, &sError, &iError, m_roots), c.bRead);
        const TTimeSpan expected = c.bRead ? c.expected : TTimeSpan {7, 7, 7, 7};
        EXPECT_EQ(span.iDays, expected.iDays);
        EXPECT_EQ(span.iHours, expected.iHours);
        EXPECT_EQ(span.iMinutes, expected.iMinutes);
        EXPECT_EQ(span.iSeconds, expected.iSeconds);
        EXPECT_EQ(sError, c.bRead ? "" : "Error getting formatted counter value");
        EXPECT_TRUE(CSystemInfo::GetUpTimeLocalized(span, m_roots));
    }
    TTimeSpan span;
    std::string sError;
    int32_t iError = 0;
    // A missing file is reported with another text than an unreadable number, and with the errno
    // value.
    EXPECT_FALSE(CSystemInfo::GetUpTime(span, &sError, &iError, TSystemRoots {m_folder / "missing", ""}));
    EXPECT_EQ(sError, "Error collecting data");
    EXPECT_EQ(iError, ENOENT);
}

TEST_F(SystemInfoTest, ProcessorTextAndClock)
{
    Write("proc/cpuinfo",
        "processor\t: 0\n"
        "model name\t: Test CPU @ 2.40GHz\n"
        "cpu MHz\t\t: 2399.6\n\n"
        "processor\t: 1\n"
        "cpu MHz\t\t: 800.0\n");
    // Only the first processor's clock counts, and 2399.6 is rounded, not cut.
    EXPECT_EQ(CSystemInfo::GetProcessorMHz(m_roots), 2400);
    EXPECT_EQ(CSystemInfo::GetProcessorText(m_roots), "Test CPU @ 2.40GHz 2400 MHz");
    Write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Board\n");
    EXPECT_EQ(CSystemInfo::GetProcessorText(m_roots), "Board unknown MHz");
    // This file holds kHz, so 1500000 becomes 1500 MHz. It fills in for the clock missing from
    // cpuinfo, so the "unknown MHz" check has to come before it is written.
    Write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "1500000\n");
    EXPECT_EQ(CSystemInfo::GetProcessorMHz(m_roots), 1500);
}

TEST_F(SystemInfoTest, DrivesAndDiskFigures)
{
    Write("proc/self/mounts",
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n"
        "/dev/sda2 /home ext4 rw 0 0\n");
    std::vector<std::string> drives {"kept"};
    EXPECT_TRUE(CSystemInfo::GetDriveList(drives, m_roots));
    // The earlier content stays, proc has no block device behind it, and the repeated /home mount
    // is listed once.
    EXPECT_EQ(drives, (std::vector<std::string> {"kept", "/", "/home"}));

    const double dTotal = CSystemInfo::GetDiskValue(m_folder.Path(), 0, 0);
    const double dFree = CSystemInfo::GetDiskValue(m_folder.Path(), 1, 0);
    ASSERT_GT(dTotal, 0);
    EXPECT_DOUBLE_EQ(CSystemInfo::GetDiskValue(m_folder.Path(), 0, 2), dTotal / 1024 / 1024);
    const double dShare = CSystemInfo::GetDiskValue(m_folder.Path(), 1, 4);
    // Other programs may use the disk between the two readings, hence the tolerance.
    EXPECT_NEAR(dShare, dFree / dTotal * 100, 1.0);
    EXPECT_EQ(CSystemInfo::GetDiskValue(m_folder / "missing", 0, 0), -1.0);
}

} // namespace
} // namespace Zeq::Ng
