/*
 * Checks the adapter list against hand-written address and route tables in a test folder, then
 * against the running system, where only loopback can be expected.
 */
#include "platform/net/AdapterList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/TestFolder.h"

namespace Zeq::Platform::Net {
namespace {

TEST(AdapterList, FixtureAddressesAndDefaultGateways)
{
    CTestFolder folder;
    std::filesystem::create_directories(folder / "proc/net");
    std::ofstream(folder / "ifaddrs") << "lo 127.0.0.1\neth0 192.168.1.10\neth0 192.168.1.11\nwlan0 10.0.0.5\n";
    std::ofstream(folder / "proc/net/route")
        << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
           "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
           "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    CAdapterList list(folder.Path());
    const std::vector<TAdapter> adapters = list.Read();
    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0].sName, "lo");
    EXPECT_EQ(adapters[0].sGateway, "");
    EXPECT_EQ(adapters[1].sAddress, "192.168.1.10"); // the first address of an adapter
    EXPECT_EQ(adapters[1].sGateway, "192.168.1.1");
    EXPECT_EQ(adapters[2].sGateway, "");

    // The bind address takes the place of all three fixture adapters.
    list.SetBindAddress("127.0.0.21");
    const std::vector<TAdapter> bound = list.Read();
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].sAddress, "127.0.0.21");
}

TEST(AdapterList, TheSystemHasLoopback)
{
    bool bLoopback = false;
    // An empty root makes the list read the real system.
    for (const TAdapter& adapter : CAdapterList().Read())
        bLoopback = bLoopback || adapter.sAddress == "127.0.0.1";
    EXPECT_TRUE(bLoopback);
}

} // namespace
} // namespace Zeq::Platform::Net
