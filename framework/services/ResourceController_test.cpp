/*
 * Drives the controller through its public calls, with an in-memory configuration and recorders in
 * place of the network and the status service. Tests call Init, report links as up, feed them hex
 * messages and then compare the sent bytes, the link calls and the status texts with what is
 * expected. A link is up after OnLinkUp but becomes active only when the peer's start arrives, and
 * several tests rest on that difference.
 */
#include "framework/services/ResourceController.h"

#include "framework/core/SwitchedOffServices.h"
#include "framework/messaging/TestBytes.h"
#include "framework/services/RecordingLinks.h"

#include <gtest/gtest.h>

namespace Zeq::Ng::ResourceController {
namespace {

using Messaging::Testing::Bytes;

// A start reduced to the type, the protocol identifier and the instance text 0. The tests below
// rely on this being enough to make a link active.
const char* const kPeerStart = "00 0001 00  01 0014 5265736f75726365436f6e74726f6c6c6572 00 01  0e 0002 30 00";

// Flattens each call into one string, so a test can compare the whole history at once. A plain
// status leaves out its type; a key status begins with it.
class CResourceControllerRecordingStatus : public IStatusMessageService
{
public:
    bool Init(const TApplicationInfo&) override { return true; }
    void Exit() override { }
    void SendStatus(EStatusType, uint32_t uiCode, const std::string& sText) override
    {
        statuses.push_back(std::to_string(uiCode) + " " + sText);
    }
    void SendKeyStatus(EStatusType eType, uint32_t uiCode, uint32_t uiKeyField, const std::string& sKeyText,
        const std::string& sComputer, int32_t iProcess) override
    {
        statuses.push_back(std::to_string(eType) + " " + std::to_string(uiCode) + " key "
            + std::to_string(uiKeyField) + "=" + sKeyText + " about " + sComputer + "/" + std::to_string(iProcess));
    }
    std::vector<std::string> statuses;
};

class ResourceControllerTest : public ::testing::Test
{
protected:
    ResourceControllerTest()
    {
        application.sName = "App";
        application.sInstanceText = "0";
        application.sComputerName = "PC";
        // 5 and 6 are loopback addresses and have neither flag set, 8 has both and 9 only the
        // first. The tests count on 5, 6 and 8 being accepted and on 7 and 9 being refused.
        links.peers[5] = {"127.0.0.1", false, false};
        links.peers[6] = {"::1", false, false};
        links.peers[7] = {"192.0.2.7", false, false};
        links.peers[8] = {"192.0.2.8", true, true};
        links.peers[9] = {"192.0.2.9", true, false};
    }

    Configuration::CMemoryConfiguration& Memory()
    {
        // The cast is unchecked and holds only while the switched-off configuration keeps its
        // values in a CMemoryConfiguration.
        return static_cast<Configuration::CMemoryConfiguration&>(configuration.GetStore());
    }
    void Receive(Connections::TLinkHandle link, const char* pszHex)
    {
        // The bytes live only for this call, so the controller must not keep pointers into them.
        const std::vector<uint8_t> bytes = Bytes(pszHex);
        controller.OnLinkData(link, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    CSwitchedOffConfiguration configuration;
    Testing::CRecordingLinks links;
    CResourceControllerRecordingStatus status;
    TApplicationInfo application;
    // Declared last, so it is built after the objects it is given and destroyed before them. It is
    // also built before the fixture's constructor body fills in the application, so it has to see
    // those names later, not as they were at construction.
    CResourceController controller {configuration, links, status, application};
};

TEST_F(ResourceControllerTest, IdleWithoutAConfiguredName)
{
    ASSERT_TRUE(controller.Init());
    // A second Init is refused and must not subscribe again, hence the count of 1 below.
    EXPECT_FALSE(controller.Init());
    EXPECT_TRUE(links.calls.empty());
    EXPECT_EQ(Memory().GetSubscriptionCount(), 1u);
    controller.Exit();
    EXPECT_EQ(Memory().GetSubscriptionCount(), 0u);
    EXPECT_TRUE(links.sent.empty());
}

TEST_F(ResourceControllerTest, FollowsTheConfiguredName)
{
    Memory().SetValue("resourcecontroller", "name", Configuration::CConfigurationValue(std::string("rc")));
    ASSERT_TRUE(controller.Init());
    // Setting the same name again must cause no link call; the expected list has a single
    // registration of rc.
    Memory().SetValue("resourcecontroller", "name", Configuration::CConfigurationValue(std::string("rc")));
    Memory().SetValue("resourcecontroller", "name", Configuration::CConfigurationValue(std::string("other")));
    Memory().DeleteValue("resourcecontroller", "name");
    Memory().DeleteValue("resourcecontroller", "name"); // no subscriber notices a second time
    // On a change of name the old one is unregistered before the new one is registered.
    const std::vector<std::string> expected
        = {"register rc", "unregister rc 100", "register other", "unregister other 100"};
    EXPECT_EQ(links.calls, expected);
    EXPECT_EQ(controller.GetConnectionName(), "");
}

TEST_F(ResourceControllerTest, AnnouncesItselfToTrustedPeersOnly)
{
    ASSERT_TRUE(controller.Init());
    for (Connections::TLinkHandle link : {5u, 6u, 7u, 8u, 9u}) {
        controller.OnLinkUp(link, "rc", "peer", 4000);
    }
    // Loopback and verified TLS are served; the others are aborted.
    EXPECT_EQ(controller.GetLinkCount(), 3u);
    ASSERT_EQ(links.sent.size(), 3u);
    EXPECT_EQ(links.sent[0].link, 5u);
    EXPECT_EQ(links.sent[2].link, 8u);
    // The start vector of the message test has 59 bytes. App is 3 shorter than Client and PC is 5
    // shorter than Desktop, which leaves 51 and shows that the names set in the fixture reach the
    // wire.
    EXPECT_EQ(links.sent[0].bytes.size(), 51u);
    const std::vector<std::string> expected = {"abort 7", "abort 9"};
    EXPECT_EQ(links.calls, expected);

    // An untrusted link gets no answer to a claim either.
    Receive(7, "00 0001 0a  03 0001 00  09 0005 00000007 01");
    EXPECT_EQ(links.sent.size(), 3u);
}

TEST_F(ResourceControllerTest, AnswersClaimsClosesOnUnknownTypesDropsIncompleteMessages)
{
    ASSERT_TRUE(controller.Init());
    controller.OnLinkUp(5, "rc", "127.0.0.1", 4000);
    // Drops the controller's own start, so that index 0 below is the first answer.
    links.sent.clear();

    Receive(5, kPeerStart);
    EXPECT_TRUE(controller.IsLinkActive(5));
    Receive(5, "00 0001 0a  03 0001 00  09 0005 0a0b0c0d 01");
    ASSERT_EQ(links.sent.size(), 1u);
    // The answer repeats the four reference bytes and inverts the flag after them: a claim ending
    // in 01 is answered with 00, and the next one, ending in 00, with 01.
    EXPECT_EQ(links.sent[0].bytes, Bytes("00 0001 0b  09 0005 0a0b0c0d 00  0a 0001 01"));
    Receive(5, "00 0001 0a  03 0001 00  09 0005 0a0b0c0e 00");
    ASSERT_EQ(links.sent.size(), 2u);
    EXPECT_EQ(links.sent[1].bytes, Bytes("00 0001 0b  09 0005 0a0b0c0e 01  0a 0001 01"));

    Receive(5, "00 0001 0a  03 0001 00"); // no element 9: dropped
    Receive(5, "00 0001 11"); // a release notice changes nothing
    EXPECT_EQ(links.sent.size(), 2u);
    EXPECT_TRUE(links.calls.empty());
    // Type 0d decodes without error but is none the controller handles, so the link is closed
    // rather than the message dropped.
    Receive(5, "00 0001 0d");
    const std::vector<std::string> expected = {"close 5"};
    EXPECT_EQ(links.calls, expected);

    // A stop from the peer ends the active state; the link itself has not been reported down.
    Receive(5, "00 0001 01");
    EXPECT_FALSE(controller.IsLinkActive(5));
}

TEST_F(ResourceControllerTest, ReportsTheLossOfAnActiveLinkOnly)
{
    ASSERT_TRUE(controller.Init());
    controller.OnLinkUp(5, "rc", "127.0.0.1", 4000);
    controller.OnLinkUp(6, "rc", "::1", 4001);
    controller.OnLinkUp(8, "rc", "192.0.2.8", 4002);
    // Only 5 and 6 receive a start, so 8 is up but idle when it goes down, and 42 was never up.
    Receive(5, kPeerStart);
    Receive(6, kPeerStart);
    controller.OnLinkDown(6, "rc");
    controller.OnLinkDown(8, "rc"); // idle
    controller.OnLinkDown(42, "rc");
    const std::vector<std::string> expected = {"3 1778 key 1003=::1 about ::1/30"};
    EXPECT_EQ(status.statuses, expected);
    // Link 5 remains: 6 and 8 are removed, whether or not their loss was reported.
    EXPECT_EQ(controller.GetLinkCount(), 1u);
}

TEST_F(ResourceControllerTest, ExitStopsEveryLinkWithoutStatus)
{
    ASSERT_TRUE(controller.Init());
    for (Connections::TLinkHandle link : {5u, 6u, 8u}) {
        controller.OnLinkUp(link, "rc", "peer", 4000);
        Receive(link, kPeerStart);
    }
    // Clears the starts, so that only what Exit sends is counted.
    links.sent.clear();
    controller.Exit();
    ASSERT_EQ(links.sent.size(), 3u);
    for (const auto& sent : links.sent) {
        EXPECT_EQ(sent.bytes, Bytes("00 0001 01"));
    }
    // Each link is sent a stop and aborted. All three were active, yet no loss is reported,
    // because the controller ends them itself.
    const std::vector<std::string> expected = {"abort 5", "abort 6", "abort 8"};
    EXPECT_EQ(links.calls, expected);
    EXPECT_EQ(controller.GetLinkCount(), 0u);
    EXPECT_TRUE(status.statuses.empty());
    // Exit can be repeated when no link is left.
    controller.Exit();
}

TEST_F(ResourceControllerTest, FailedSendClosesTheLink)
{
    ASSERT_TRUE(controller.Init());
    // Queued before OnLinkUp, because the send that should fail is the start made inside that
    // call.
    links.sendResults.push_back(Connections::ESendResult::eFailed);
    controller.OnLinkUp(5, "rc", "127.0.0.1", 4000);
    const std::vector<std::string> expected = {"close 5"};
    EXPECT_EQ(links.calls, expected);
}

} // namespace
} // namespace Zeq::Ng::ResourceController
