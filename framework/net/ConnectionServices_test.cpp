#include "framework/net/ConnectionServices.h"

#include <gtest/gtest.h>

#include "framework/core/FrameworkLock.h"
#include "framework/net/AsyncTcp64.h"

namespace Zeq::Ng::Connections {
namespace {

TEST(ConnectionServices, TcpEngineRunsBetweenInitAndExit)
{
    CTcpService tcp;
    ASSERT_TRUE(tcp.Init());
    EXPECT_TRUE(CTcp::GetInstance().IsInitialised());
    EXPECT_FALSE(tcp.Init()); // runs already
    {
        // The framework stops its services with its lock held.
        Synchronization::CFrameworkLock lock;
        tcp.Exit();
    }
    EXPECT_FALSE(CTcp::GetInstance().IsInitialised());
    CTlsClientService tls;
    EXPECT_TRUE(tls.Init());
}

} // namespace
} // namespace Zeq::Ng::Connections
