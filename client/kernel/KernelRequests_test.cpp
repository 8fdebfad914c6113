/*
 * Puts a kernel on top of fake services, calls its request builders and decodes the bytes that
 * reach the fake's list of records. The fixture registers an account named alice and a fixed
 * session id, which the table-driven test expects back in the message headers. The other tests
 * follow the sequence numbers: the kernel keeps one count for the server, a key exchange starts it
 * again at zero, and a direct call brings its own. Refused and incomplete messages are checked
 * through the builders' return values and the records left behind.
 */
#include <gtest/gtest.h>

#include <functional>

#include "client/kernel/AccountStore.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelTesting.h"
#include "platform/TestFolder.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Zeq::Ng {
namespace {

class CKernelRequestsAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return "alice"; }
    std::string GetPassword() const override { return "secret"; }
};

// The default values describe a direct call, whose messages go out under the call's own id. A test
// that wants a relayed call changes iCallType and iOtherPartyType before sending.
class CDirectCall : public IServerMessageCall
{
public:
    int32_t GetOtherPartyType() const override { return iOtherPartyType; }
    int32_t GetCallType() const override { return iCallType; }
    int32_t GetCallId() const override { return 7; }
    // Hands out the current number and then moves on: the first call gives 41 and leaves 42. A
    // test can therefore tell from iSequence whether the kernel took a number at all.
    int32_t TakeP2PSequence() override { return iSequence++; }
    int32_t GetSourceValue() const override { return 5; }

    int32_t iOtherPartyType = 1;
    int32_t iCallType = 4;
    int32_t iSequence = 41;
};

class KernelRequestsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetAccountStore(&m_account);
        m_kernel.SetSessionId(0x1234);
    }
    // The account store and the command line outlive a single test. The store points at a member
    // of this fixture, so it is cleared here, before the members are destroyed, and the options of
    // one test do not reach the next.
    void TearDown() override
    {
        SetAccountStore(nullptr);
        SetCommandLine({});
    }

    // The last record, decoded.
    bool Decode(size_t uiIndex, CVoipSignalingMessageV2& message)
    {
        // An index past the recorded sends gives false, so the caller's ASSERT_TRUE stops the test
        // instead of reading beyond the vector.
        if (uiIndex >= m_pServices->records.size())
            return false;
        const auto& bytes = m_pServices->records[uiIndex].bytes;
        return message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    CKernelRequestsAccount m_account;
    std::vector<std::string> m_calls;
    // Owned by m_kernel, which takes it into a unique_ptr on the next line. This pointer is only a
    // way to look into the fake and is valid as long as the kernel lives, so it must be declared
    // before m_kernel and never deleted here.
    CFakeKernelServices* m_pServices = new CFakeKernelServices({}, m_calls);
    CKernel m_kernel {std::unique_ptr<IKernelServices>(m_pServices)};
};

TEST_F(KernelRequestsTest, EachBuilderCarriesExactlyItsElements)
{
    using TCheck = std::function<void(const CVoipSignalingMessageV2&)>;
    // One request: how to send it, the message type expected in the header and a check of its
    // elements. A null check means that the request carries no element of its own.
    struct TCase
    {
        const char* pszName;
        std::function<bool(CKernel&)> send;
        uint32_t uiType;
        TCheck check;
    };
    const TCase cases[] = {
        {"heartbeat 15000", [](CKernel& k) { return k.SendHeartbeat(15000); }, 2,
            [](const CVoipSignalingMessageV2& m) {
                ASSERT_TRUE(m.HasHeartbeatIntervalV1);
                // The builder divides the interval by 1000 and drops the remainder: 15000 travels
                // as 15 under unit 3, and 1999 in the next case as 1. With -1 the element is left
                // out altogether.
                EXPECT_EQ(m.HeartbeatIntervalV1.uiUnit, 3);
                EXPECT_EQ(m.HeartbeatIntervalV1.iValue, 15);
            }},
        {"heartbeat 1999", [](CKernel& k) { return k.SendHeartbeat(1999); }, 2,
            [](const CVoipSignalingMessageV2& m) { EXPECT_EQ(m.HeartbeatIntervalV1.iValue, 1); }},
        {"periodic heartbeat", [](CKernel& k) { return k.SendHeartbeat(-1); }, 2,
            [](const CVoipSignalingMessageV2& m) { EXPECT_FALSE(m.HasHeartbeatIntervalV1); }},
        {"log-off without reason", [](CKernel& k) { return k.SendLogoff(); }, 4,
            [](const CVoipSignalingMessageV2& m) {
                ASSERT_TRUE(m.HasReasonV1);
                // A log-off always carries a reason element; called without arguments, the builder
                // fills in code 0 and a fixed text.
                EXPECT_EQ(m.ReasonV1.uiReasonCode, 0u);
                EXPECT_EQ(m.ReasonV1.sReasonText, "Unknown reason for logoff");
            }},
        {"log-off with reason", [](CKernel& k) { return k.SendLogoff(4, "Missing IE"); }, 4,
            [](const CVoipSignalingMessageV2& m) {
                EXPECT_EQ(m.ReasonV1.uiReasonCode, 4u);
                EXPECT_EQ(m.ReasonV1.sReasonText, "Missing IE");
            }},
        {"missing element", [](CKernel& k) { return k.SendMissingIEError(); }, 201,
            [](const CVoipSignalingMessageV2& m) {
                ASSERT_TRUE(m.HasResultV1);
                EXPECT_EQ(m.ResultV1.uiResultCode, 30);
                EXPECT_EQ(m.ResultV1.uiResultDetail, 0u);
                EXPECT_EQ(m.ResultV1.sResultText, "Missing mandatory IE in received message");
            }},
        {"interval ack", [](CKernel& k) { return k.SendHeartbeatIntervalAck(15000); }, 20,
            [](const CVoipSignalingMessageV2& m) {
                ASSERT_TRUE(m.HasHeartbeatIntervalV1);
                // Unlike the heartbeat, the acknowledgement sends the interval undivided: 15000
                // stays 15000, and unit 2 instead of 3 tells the two scales apart.
                EXPECT_EQ(m.HeartbeatIntervalV1.uiUnit, 2);
                EXPECT_EQ(m.HeartbeatIntervalV1.iValue, 15000);
            }},
        {"status", [](CKernel& k) { return k.SendUserStatus(6); }, 16,
            [](const CVoipSignalingMessageV2& m) {
                ASSERT_TRUE(m.HasUserstatusV2);
                EXPECT_EQ(m.UserstatusV2.uiStatus, 6);
                EXPECT_FALSE(m.UserstatusV2.bFlag);
            }},
        {"delete contact", [](CKernel& k) { return k.SendDeleteContact("bob"); }, 7,
            [](const CVoipSignalingMessageV2& m) {
                ASSERT_TRUE(m.HasUsernameV1);
                EXPECT_EQ(m.UsernameV1.sUsername, "bob");
            }},
        {"rename contact", [](CKernel& k) { return k.SendRenameContact("bob", "Bobby", 2); }, 29,
            [](const CVoipSignalingMessageV2& m) {
                // The user name element says which contact is meant, and the display name element
                // holds its new name.
                EXPECT_EQ(m.UsernameV1.sUsername, "bob");
                ASSERT_TRUE(m.HasDisplayNameV1);
                EXPECT_EQ(m.DisplayNameV1.sDisplayName, "Bobby");
                ASSERT_TRUE(m.HasContactTypeV1);
                EXPECT_EQ(m.ContactTypeV1.eContactType, 2);
            }},
        {"display picture checksum", [](CKernel& k) { return k.SendDisplayPictureChecksum(123456); }, 35,
            [](const CVoipSignalingMessageV2& m) {
                ASSERT_TRUE(m.HasDisplayPictureChecksumV1);
                EXPECT_EQ(m.DisplayPictureChecksumV1.iChecksum, 123456);
            }},
        {"133", [](CKernel& k) { return k.SendType133(); }, 133, nullptr},
        {"803", [](CKernel& k) { return k.SendType803(); }, 803, nullptr},
        {"10000", [](CKernel& k) { return k.SendType10000(); }, 10000, nullptr},
    };
    for (const TCase& c : cases) {
        // The assertions below are shared by all cases, so a failure needs the case's name to be
        // traced back to its row.
        SCOPED_TRACE(c.pszName);
        // Without this, index 0 would still be the first case's record and the count of one would
        // fail from the second case on.
        m_pServices->records.clear();
        ASSERT_TRUE(c.send(m_kernel));
        ASSERT_EQ(m_pServices->records.size(), 1u);
        EXPECT_TRUE(m_pServices->records[0].bEncrypt);
        // -1 means the record belongs to no call but goes to the server as such.
        EXPECT_EQ(m_pServices->records[0].iCallId, -1);
        CVoipSignalingMessageV2 message;
        ASSERT_TRUE(Decode(0, message));
        EXPECT_EQ(message.Header.uiMessageType, c.uiType);
        EXPECT_EQ(message.Header.iSessionId, 0x1234);
        EXPECT_EQ(message.Header.sUsername, "alice");
        EXPECT_FALSE(message.Header.bForCall);
        EXPECT_FALSE(message.HasServiceProcessorV1);
        // An ASSERT that fails inside a check leaves only that lambda, so the loop goes on with
        // the next case; one in the loop body ends the whole test.
        if (c.check)
            c.check(message);
        else
            EXPECT_FALSE(message.HasHeartbeatIntervalV1 || message.HasReasonV1 || message.HasResultV1);
    }
}

TEST_F(KernelRequestsTest, KeyExchangeGoesInClearWithSequenceZeroAndTheNextMessageIsOne)
{
    Platform::CTestFolder folder;
    // Comes before AcquireContext, so that files kept under the XDG folders land in the test
    // folder and not in the user's own.
    folder.UseForXdgFolders();
    ASSERT_TRUE(m_kernel.GetCryptoSession().AcquireContext("kernel requests test"));
    uint8_t blob[100];
    uint32_t uiLength = 0;
    ASSERT_TRUE(m_kernel.GetCryptoSession().GetPublicKey(blob, sizeof(blob), uiLength));

    // Two heartbeats use up the numbers 0 and 1. Without a restart the key exchange would carry 2,
    // so its 0 below shows that the count was set back, and the 1 after it shows that counting
    // goes on from there.
    m_kernel.SendHeartbeat(-1);
    m_kernel.SendHeartbeat(-1);
    ASSERT_TRUE(m_kernel.SendKeyExchange());
    ASSERT_TRUE(m_kernel.SendHeartbeat(-1));
    ASSERT_EQ(m_pServices->records.size(), 4u);

    CVoipSignalingMessageV2 exchange, next;
    ASSERT_TRUE(Decode(2, exchange));
    EXPECT_EQ(exchange.Header.uiMessageType, 203u);
    EXPECT_EQ(exchange.Header.iSequenceNumber, 0);
    EXPECT_FALSE(m_pServices->records[2].bEncrypt);
    // The first byte shows the difference on the wire as well: it is 0 for the record in clear,
    // while the encrypted one that follows has its lowest bit set.
    EXPECT_EQ(m_pServices->records[2].bytes[0], 0x00);
    EXPECT_TRUE(exchange.HasTickCountV1);
    ASSERT_TRUE(exchange.HasCryptoKeyV1);
    // Only the first uiLength bytes of the buffer are the exported key; the rest of the 100 is
    // unused room.
    EXPECT_EQ(exchange.CryptoKeyV1.tKey.aBytes, std::vector<uint8_t>(blob, blob + uiLength));

    ASSERT_TRUE(Decode(3, next));
    EXPECT_EQ(next.Header.iSequenceNumber, 1);
    EXPECT_TRUE(m_pServices->records[3].bEncrypt);
    EXPECT_EQ(m_pServices->records[3].bytes[0] & 0x01, 0x01);
}

// No context has been acquired here, so there is no public key to export. The request must then
// fail before anything is recorded, not go out with an empty key.
TEST_F(KernelRequestsTest, NoKeyNoKeyExchange)
{
    EXPECT_FALSE(m_kernel.SendKeyExchange());
    EXPECT_TRUE(m_pServices->records.empty());
}

TEST_F(KernelRequestsTest, ADirectCallsMessageTravelsUnderTheCallsIdAndCounter)
{
    CDirectCall call;
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 133;
    uint32_t uiMode = 1;
    // The mode is passed by reference and may come back changed, so it needs a variable of its
    // own.
    ASSERT_TRUE(m_kernel.SendToServer(message, uiMode, &call, -1));
    ASSERT_TRUE(m_kernel.SendHeartbeat(-1));
    ASSERT_EQ(m_pServices->records.size(), 2u);
    EXPECT_EQ(m_pServices->records[0].iCallId, 7);
    CVoipSignalingMessageV2 sent, heartbeat;
    ASSERT_TRUE(Decode(0, sent));
    EXPECT_TRUE(sent.Header.bForCall);
    // The number comes from TakeP2PSequence, which gives 41 and leaves 42, and not from the
    // kernel's count, which still stands at 0 for the heartbeat below.
    EXPECT_EQ(sent.Header.iSequenceNumber, 41);
    EXPECT_EQ(call.iSequence, 42);
    ASSERT_TRUE(sent.HasSourceV3);
    EXPECT_EQ(sent.SourceV3.uiKind, 1);
    EXPECT_EQ(sent.SourceV3.sNumber, "alice");
    EXPECT_FALSE(sent.SourceV3.bSecondFlag);
    EXPECT_EQ(sent.SourceV3.uiValue, 5);
    // The server's own count is untouched by the call's message.
    ASSERT_TRUE(Decode(1, heartbeat));
    EXPECT_EQ(heartbeat.Header.iSequenceNumber, 0);
}

TEST_F(KernelRequestsTest, RelayedCallsAndOtherPartiesThroughTheServer)
{
    CDirectCall call;
    call.iCallType = 2;
    call.iOtherPartyType = 3;
    CVoipSignalingMessageV2 message;
    message.Header.uiMessageType = 133;
    uint32_t uiMode = 1;
    ASSERT_TRUE(m_kernel.SendToServer(message, uiMode, &call, -1));
    ASSERT_EQ(m_pServices->records.size(), 1u);
    // Asked for with mode 1 but sent with mode 2: for this call the kernel replaces the caller's
    // choice.
    EXPECT_EQ(m_pServices->records[0].uiMode, 2u);
    EXPECT_EQ(m_pServices->records[0].iCallId, -1);
    CVoipSignalingMessageV2 sent;
    ASSERT_TRUE(Decode(0, sent));
    EXPECT_FALSE(sent.Header.bForCall);
    EXPECT_FALSE(sent.HasSourceV3);
    // Still at its starting value, so the message took its number from the kernel's count and not
    // from the call.
    EXPECT_EQ(call.iSequence, 41);
}

TEST_F(KernelRequestsTest, CommandLineOptionsAddTheirElementsAndARefusedSendFails)
{
    // The second value holds a space and is quoted; the quotes are not part of what is sent, as
    // the check for rm 2 below shows.
    SetCommandLine({"-ServiceProcessor:sp1", "-ResellerModule:\"rm 2\""});
    ASSERT_TRUE(m_kernel.SendType133());
    CVoipSignalingMessageV2 sent;
    ASSERT_TRUE(Decode(0, sent));
    ASSERT_TRUE(sent.HasServiceProcessorV1);
    EXPECT_EQ(sent.ServiceProcessorV1.sText, "sp1");
    ASSERT_TRUE(sent.HasResellerModuleV1);
    EXPECT_EQ(sent.ResellerModuleV1.sText, "rm 2");

    // The message itself is complete, so a false result can only come from the services refusing
    // the record.
    m_pServices->bSendFails = true;
    EXPECT_FALSE(m_kernel.SendType803());

    // A call message without its mandatory elements does not encode and is not sent.
    m_pServices->bSendFails = false;
    // Removes what the earlier sends left, so that an empty list afterwards speaks for the
    // incomplete message alone.
    m_pServices->records.clear();
    CVoipSignalingMessageV2 incomplete;
    incomplete.Header.uiMessageType = 305;
    uint32_t uiMode = 1;
    EXPECT_FALSE(m_kernel.SendToServer(incomplete, uiMode));
    EXPECT_TRUE(m_pServices->records.empty());
}

} // namespace
} // namespace Zeq::Ng
