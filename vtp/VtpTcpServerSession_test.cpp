/*
 * Checks how a well-known server name becomes an address, and how session opens fail while the
 * transport is not linked. The cache test drives Resolve, MarkFailed and MarkConnected in turn and
 * follows the chosen address by its port. The session test opens no connection: each open is
 * turned down at once, and the reason is read from the error text or from the listener's last
 * trace.
 */
#include "vtp/VtpTcpServerSession.h"

#include "vtp/ConnectionServerSession.h"
#include "vtp/TestConfiguration.h"
#include "vtp/VtpClientMessage.h"

#include <gtest/gtest.h>

namespace Zav {
namespace {

TEST(WellKnownServerCache, WalksTheAddressesFromAClockChosenStart)
{
    Testing::CTestConfiguration configuration;
    configuration.servers["ZovIriDirezuv"] = {{"127.0.0.30", 80}, {"127.0.0.31", 81}, {"127.0.0.32", 82}};
    configuration.uiMilliseconds = 4; // 4 mod 3: the second address first
    CWellKnownServerCache cache;
    std::string sAddress;
    int iPort = 0;
    ASSERT_TRUE(cache.Resolve(configuration, "ZovIriDirezuv", sAddress, iPort));
    EXPECT_EQ(sAddress + ":" + std::to_string(iPort), "127.0.0.31:81");
    // Until it fails the same address is used.
    ASSERT_TRUE(cache.Resolve(configuration, "ZovIriDirezuv", sAddress, iPort));
    EXPECT_EQ(iPort, 81);
    std::vector<int> tried;
    for (int i = 0; i < 2; ++i) {
        // The walk began at index 1, so the first failure moves on to port 82 and the second wraps
        // round to 80.
        cache.MarkFailed("ZovIriDirezuv");
        ASSERT_TRUE(cache.Resolve(configuration, "ZovIriDirezuv", sAddress, iPort));
        tried.push_back(iPort);
    }
    EXPECT_EQ(tried, (std::vector<int> {82, 80}));
    // The third failure uses up the three addresses. Resolve then fails once and drops the entry,
    // so the next Resolve starts afresh instead of failing for good.
    cache.MarkFailed("ZovIriDirezuv");
    EXPECT_FALSE(cache.Resolve(configuration, "ZovIriDirezuv", sAddress, iPort));
    EXPECT_EQ(cache.Find("ZovIriDirezuv"), nullptr);

    // A success starts the count again.
    ASSERT_TRUE(cache.Resolve(configuration, "ZovIriDirezuv", sAddress, iPort));
    cache.MarkFailed("ZovIriDirezuv");
    ASSERT_TRUE(cache.Resolve(configuration, "ZovIriDirezuv", sAddress, iPort));
    cache.MarkConnected("ZovIriDirezuv");
    EXPECT_EQ(cache.Find("ZovIriDirezuv")->iRetries, 0);
    // The configuration holds no such name.
    EXPECT_FALSE(cache.Resolve(configuration, "VtpTcpProxy", sAddress, iPort));
}

// Both interfaces use the same callback names and differ by the slot parameter, so both sets are
// overridden here.
class CVtpTcpServerSessionListener : public VtpTcpServerSession::IVtpTcpServerSession,
                  public ConnectionServerSession::IConnectionServerSession
{
public:
    void OnData(VtpTcpServerSession::TServerSessionSlot*, void*, const uint8_t*, unsigned) override { }
    void OnClosed(VtpTcpServerSession::TServerSessionSlot*, void*, int, const std::string&) override { }
    void OnOpenFailed(VtpTcpServerSession::TServerSessionSlot*, void*, int, const std::string&) override { }
    void OnServerGoingDown(VtpTcpServerSession::TServerSessionSlot*, void*) override { }
    void OnData(void*, const uint8_t*, unsigned) override { }
    void OnClosed(void*, int, const std::string&) override { }
    void OnOpenFailed(void*, int, const std::string&) override { }
    void OnServerGoingDown(void*) override { }
    void OnTrace(const char* pszText) override { sTrace = pszText; }
    std::string sTrace;
};

TEST(VtpTcpServerSession, OpensNeedTheFacadesLinks)
{
    VtpTcpServerSession::Private::CVtpTcpServerSessionPriv manager;
    CVtpTcpServerSessionListener listener;
    VtpTcpServerSession::TServerSessionSlot* pSession = nullptr;
    std::string sError;
    EXPECT_FALSE(manager.OpenWellKnown(nullptr, "ConnectionServer", &listener, &pSession, sError));
    EXPECT_EQ(sError, "Config vector not set, init not called");
    EXPECT_FALSE(manager.Open(nullptr, "127.0.0.10", 80, &listener, &pSession, sError));
    EXPECT_EQ(sError, "Transport not up");

    Testing::CTestConfiguration configuration;
    // The configuration is linked but lists no servers, and the transport stays null. The name is
    // looked up first, so the error is about resolving.
    manager.SetLinks(nullptr, &configuration);
    EXPECT_FALSE(manager.OpenWellKnown(nullptr, "ConnectionServer", &listener, &pSession, sError));
    EXPECT_EQ(sError, "Wellknown server [ConnectionServer] could not be resolved or max retries exceeded");

    ConnectionServerSession::CConnectionServerSession server;
    CVTPClientMessage message;
    server.Close();
    EXPECT_FALSE(server.HasSession());
    EXPECT_FALSE(server.OpenAddress(nullptr, &listener, "127.0.0.10", 80, sError));
    // The listener was handed over in the failed OpenAddress and still gets this trace, so a
    // failed open must keep it.
    server.Write(message);
    EXPECT_EQ(listener.sTrace, "Tried to write data but there is no session active");
}

} // namespace
} // namespace Zav
