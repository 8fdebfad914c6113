/*
 * Walks the process-wide setting from its default to another server and back.
 */
#include "util/BandwidthTestServer.h"

#include <gtest/gtest.h>

#include "util/LabelSettings.h"

namespace Zeq::Ng {
namespace {

TEST(BandwidthTestServer, TheLabelsOwnUntilAnotherIsSet)
{
    std::string sHost;
    int iPort = 0;
    GetBandwidthTestServer(sHost, iPort);
    EXPECT_EQ(sHost + ":" + std::to_string(iPort), "bandwidth." + GetProductDomain() + ":443");
    SetBandwidthTestServer("127.0.0.15", 8888);
    GetBandwidthTestServer(sHost, iPort);
    EXPECT_EQ(sHost + ":" + std::to_string(iPort), "127.0.0.15:8888");
    // An empty host selects the label's own again; the port is passed too because it is stored as
    // given. This also restores the defaults for later tests.
    SetBandwidthTestServer("", 443);
    GetBandwidthTestServer(sHost, iPort);
    EXPECT_EQ(sHost, "bandwidth." + GetProductDomain());
}

} // namespace
} // namespace Zeq::Ng
