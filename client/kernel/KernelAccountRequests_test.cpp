/*
 * Runs CKernel's account, contact, group and message requests against a fake services object and
 * checks which elements end up in the signaling message. The usual path is a Send call on the
 * kernel, a byte record kept by the fake, and TakeOne, which decodes that record and empties the
 * list for the next send. The profile test differs: it has the kernel fill a message directly and
 * sends nothing. Account store, command line and settings are process-wide, so the fixture sets or
 * resets them around each test, and a test must change them before the send that should see them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "client/kernel/AccountStore.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/KernelTesting.h"
#include "client/kernel/SettingsZeriDarevo.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/TestFolder.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "util/LabelSettings.h"
#include "util/UsageStatistics.h"

namespace Zeq::Ng {
namespace {

using CMessage = CVoipSignalingMessageV2;

// Fixed credentials: "alice" is expected as the user name in message headers and "secret" as the
// password in logon and registration.
class CKernelAccountRequestsAccount : public IAccountStore
{
public:
    std::string GetUserName() const override { return "alice"; }
    std::string GetPassword() const override { return "secret"; }
};

class KernelAccountRequestsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before a test asks for the data folder, so that the picture files written
        // below land in the test's own folder.
        m_folder.UseForXdgFolders();
        SetAccountStore(&m_account);
        // An arbitrary but recognizable value, so a header that carries 0x5678 shows that the
        // session id was taken from the kernel.
        m_kernel.SetSessionId(0x5678);
    }
    void TearDown() override
    {
        // The global store points at a member of this fixture, so it must be cleared before the
        // fixture is destroyed.
        SetAccountStore(nullptr);
        SetCommandLine({});
        // Tests overwrite the command line and the picture setting. Without the reset, the next
        // test in the process would start with them.
        GetSettingsZeriDarevo().SetMyDisplayPicture("");
    }

    // The only record sent since the last call, decoded.
    CMessage TakeOne()
    {
        CMessage message;
        // EXPECT rather than ASSERT, because ASSERT macros can't be used in a function that
        // returns a value. The size check that follows keeps a missing record from being indexed;
        // an empty message is returned instead.
        EXPECT_EQ(m_pServices->records.size(), 1u);
        if (m_pServices->records.size() == 1) {
            const auto& bytes = m_pServices->records[0].bytes;
            EXPECT_TRUE(message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
        }
        // Cleared even when the count was wrong, so one failure doesn't also upset the count of
        // the next call.
        m_pServices->records.clear();
        return message;
    }

    Platform::CTestFolder m_folder;
    CKernelAccountRequestsAccount m_account;
    // Declared before the services and the kernel: members are built in this order and destroyed
    // in reverse, so the list exists for as long as the kernel and the services it owns.
    std::vector<std::string> m_calls;
    // The kernel takes ownership through the unique_ptr below, so this pointer is for observing
    // and switching the fake and must not be deleted. It has to stay declared ahead of m_kernel,
    // whose initializer reads it.
    CFakeKernelServices* m_pServices = new CFakeKernelServices({}, m_calls);
    CKernel m_kernel {std::unique_ptr<IKernelServices>(m_pServices)};
};

TEST_F(KernelAccountRequestsTest, LogonCarriesTheMachinesValuesAndTheStatusOfTheCommandLine)
{
    // The unique id element is built from this session's public key. Without an acquired container
    // the element is left out, as the next test shows.
    ASSERT_TRUE(m_kernel.GetCryptoSession().AcquireContext("account requests test"));
    std::string sKey;
    ASSERT_TRUE(m_kernel.GetCryptoSession().GetPublicKeyHex(sKey, 507));

    // bSilent is the argument given to SendLogon, bSilentSent the flag expected in the message.
    // They differ in the last row, where -logonsilent turns the flag on although the argument is
    // false.
    struct TCase
    {
        std::vector<std::string> commandLine;
        bool bSilent;
        uint16_t uiStatus;
        bool bSilentSent;
    };
    // Status names match without regard to case, so "-status:bUSY" gives 6 just like
    // "-status:Busy". An unknown name such as "dancing" gives 3, the same as no option at all.
    const TCase cases[] = {
        {{}, false, 3, false},
        {{"-status:Busy"}, false, 6, false},
        {{"-status:bUSY"}, true, 6, true},
        {{"-status:away"}, false, 4, false},
        {{"-status:notavailable"}, false, 5, false},
        {{"-status:AppearOffline"}, false, 7, false},
        {{"-status:dancing"}, false, 3, false},
        {{"-logonsilent"}, false, 3, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.commandLine.empty() ? "none" : c.commandLine[0]);
        SetCommandLine(c.commandLine);
        ASSERT_TRUE(m_kernel.SendLogon(c.bSilent));
        const CMessage m = TakeOne();
        EXPECT_EQ(m.Header.uiMessageType, 1u);
        EXPECT_EQ(m.Header.iSessionId, 0x5678);
        ASSERT_TRUE(m.HasPasswordV1);
        EXPECT_EQ(m.PasswordV1.sPassword, "secret");
        ASSERT_TRUE(m.HasUserstatusV2);
        EXPECT_EQ(m.UserstatusV2.uiStatus, c.uiStatus);
        EXPECT_EQ(m.UserstatusV2.bFlag, c.bSilentSent);
    }

    // The last case left -logonsilent on the command line, so it is removed before the remaining
    // elements are checked.
    SetCommandLine({});
    // Must precede the logon: the codec count, order and flags expected below are those for mode
    // 1.
    m_kernel.SetCodecMode(1);
    ASSERT_TRUE(m_kernel.SendLogon(false));
    const CMessage m = TakeOne();
    ASSERT_TRUE(m.HasProductInfoV1);
    // The message fields hold 16 bits, so the expected numbers are narrowed the same way before
    // they are compared.
    EXPECT_EQ(m.ProductInfoV1.uiFirstNumber, static_cast<uint16_t>(GetProductNumber()));
    EXPECT_EQ(m.ProductInfoV1.uiSecondNumber, static_cast<uint16_t>(GetBrandNumber()));
    ASSERT_TRUE(m.HasQevInfoV1);
    EXPECT_EQ(m.QevInfoV1.iNumber, 0);
    EXPECT_EQ(m.QevInfoV1.uiValue, static_cast<uint16_t>(GetQevProductNumber()));
    ASSERT_TRUE(m.HasLogonMediaInfoV1);
    EXPECT_EQ(m.LogonMediaInfoV1.uiCodecCount, 4);
    EXPECT_EQ(m.LogonMediaInfoV1.aCodecs[0], 4);
    EXPECT_EQ(m.LogonMediaInfoV1.aCodecs[1], 10);
    EXPECT_EQ(m.LogonMediaInfoV1.aCodecs[2], 3);
    EXPECT_EQ(m.LogonMediaInfoV1.aCodecs[3], 9);
    EXPECT_EQ(m.LogonMediaInfoV1.aFlags, (std::array<bool, 4> {true, true, true, false}));
    ASSERT_TRUE(m.HasMacAddressV1);
    EXPECT_EQ(m.MacAddressV1.aMac, (std::array<uint8_t, 6> {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    ASSERT_TRUE(m.HasUniqueIdV1);
    // The key text is wrapped, not sent bare: prefix "PK:", the hex key read at the start of the
    // test, then a closing semicolon.
    EXPECT_EQ(m.UniqueIdV1.sUniqueId, "PK:" + sKey + ";");
    ASSERT_TRUE(m.HasPrivateAddressV1);
    EXPECT_EQ(m.PrivateAddressV1.tAddress.uiAddress, CFakeKernelServices::kPrivateAddress);
    EXPECT_EQ(m.PrivateAddressV1.tAddress.iPort, 0);
    ASSERT_TRUE(m.HasProcessVersionV1);
    EXPECT_EQ(m.ProcessVersionV1.uiProcess, 1);
    EXPECT_EQ(m.ProcessVersionV1.aVersion, (std::array<int32_t, 3> {4, 2, 117}));
    // No display picture is set in this test, so the logon goes out without a checksum.
    EXPECT_FALSE(m.HasDisplayPictureChecksumV1);
}

// Contrasts two kinds of missing value. Machine values are optional: their elements are dropped
// and the logon still succeeds without a report. The version is required: its absence makes the
// send fail and produces a report.
TEST_F(KernelAccountRequestsTest, ValuesThatCannotBeFoundStayOutAndAMissingVersionIsReported)
{
    // The sink isn't passed to anything, so it has to exist before the sends whose reports it is
    // to collect.
    CRecordingErrorReportSink sink;
    m_pServices->bHasMachineValues = false;
    ASSERT_TRUE(m_kernel.SendLogon(false));
    const CMessage m = TakeOne();
    EXPECT_FALSE(m.HasMacAddressV1);
    EXPECT_FALSE(m.HasPrivateAddressV1);
    // No key container: no key text.
    EXPECT_FALSE(m.HasUniqueIdV1);
    EXPECT_TRUE(m.HasProductInfoV1);
    EXPECT_TRUE(sink.GetReports().empty());

    // Both requests are reported without the version; their encoding
    // requires it, so neither goes out.
    m_pServices->bHasVersion = false;
    // Registration comes first and logon second, which fixes the order of the two report subjects
    // compared below.
    EXPECT_FALSE(m_kernel.SendRegistration());
    EXPECT_FALSE(m_kernel.SendLogon(false));
    EXPECT_TRUE(m_pServices->records.empty());
    const auto reports = sink.GetReports();
    // ASSERT, because the next lines index both entries and would read past the end if a report
    // were missing.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].sSubject, "Unable to retrieve product version (register)");
    EXPECT_EQ(reports[1].sSubject, "Unable to retrieve product version (logon)");
    for (const auto& report : reports)
        EXPECT_EQ(report.sText, "Product info could not be retrieved from the resource.\r\n[No version block [1813]");
}

TEST_F(KernelAccountRequestsTest, TheOwnPicturesChecksumGoesWithTheLogonWhenTheFileHasContent)
{
    std::string sFolder, sError;
    ASSERT_TRUE(Platform::GetFolder(Platform::EFolder::Data, sFolder, sError));
    ASSERT_TRUE(Platform::CreateFolders(sFolder + "/My Display Pictures", sError));
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the kernel reads the file. The same holds for the empty file below.
    std::ofstream(sFolder + "/My Display Pictures/me.png", std::ios::binary) << "\x01\x02\xFF";
    std::ofstream(sFolder + "/My Display Pictures/empty.png", std::ios::binary);
    struct TCase
    {
        const char* pszPicture;
        bool bPresent;
    };
    // The setting holds the name without its extension: "me" finds me.png. An empty file, a
    // missing file and a name that leads out of the picture folder each give no checksum.
    for (const TCase& c : {TCase {"me", true}, TCase {"empty", false}, TCase {"missing", false},
             TCase {"../me", false}}) {
        SCOPED_TRACE(c.pszPicture);
        GetSettingsZeriDarevo().SetMyDisplayPicture(c.pszPicture);
        // A picture that can't be used costs just the checksum element; the logon itself must
        // still succeed in all four cases.
        ASSERT_TRUE(m_kernel.SendLogon(false));
        const CMessage m = TakeOne();
        EXPECT_EQ(m.HasDisplayPictureChecksumV1, c.bPresent);
        if (c.bPresent) {
            // The value equals the sum of the file's bytes taken as unsigned: 1 + 2 + 255 = 258 =
            // 0x102. With 0xFF read as -1 the sum would be 2, so this byte guards against signed
            // char arithmetic.
            EXPECT_EQ(m.DisplayPictureChecksumV1.iChecksum, 0x102);
        }
    }
}

TEST_F(KernelAccountRequestsTest, RegistrationNumbersTheGivenPhonesFromIndexZero)
{
    struct TCase
    {
        const char* pszFirst;
        const char* pszSecond;
        std::vector<TPhoneNr> expected;
    };
    // Empty phones leave no gap: with the first phone empty, the mobile number moves to index 0
    // but keeps its mobile type. With both given, home is at 0 and mobile at 1.
    const TCase cases[] = {
        {"", "+4915112345", {{Signaling::Enums::pntMobile, "+4915112345"}}},
        {"+4930123", "+4915112345",
            {{Signaling::Enums::pntHome, "+4930123"}, {Signaling::Enums::pntMobile, "+4915112345"}}},
        {"+4930123", "", {{Signaling::Enums::pntHome, "+4930123"}}},
        {"", "", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszFirst) + "/" + c.pszSecond);
        // Built anew for each case, so a phone from the previous row can't remain.
        TRegistrationData data;
        data.sEmail = "alice@example.test";
        data.sFirstName = "Alice";
        data.sMiddleName = "B.";
        data.sLastName = "Carroll";
        data.sFirstPhone = c.pszFirst;
        data.sSecondPhone = c.pszSecond;
        data.sCity = "Oxford";
        data.tBirthDate = {1990, 7, 4};
        data.uiGender = 2;
        data.iCountry = 44;
        // SendRegistration takes no arguments and works from the data stored in the kernel, so
        // that data has to be put there first.
        CKernelTesting::SetRegistration(m_kernel, data);
        ASSERT_TRUE(m_kernel.SendRegistration());
        const CMessage m = TakeOne();
        EXPECT_EQ(m.Header.uiMessageType, 3u);
        EXPECT_EQ(m.Header.iSessionId, 0x5678);
        EXPECT_EQ(m.PasswordV1.sPassword, "secret");
        ASSERT_TRUE(m.HasUserInfoV2);
        const auto& info = m.UserInfoV2;
        EXPECT_EQ(info.sUsername, "alice");
        EXPECT_EQ(info.aMoreTexts[0], "alice@example.test");
        EXPECT_EQ(info.aTexts[1], "Oxford");
        EXPECT_EQ(info.tDate, (TDate {1990, 7, 4}));
        EXPECT_EQ(info.uiGender, 2);
        EXPECT_EQ(info.iValue, 44);
        for (size_t i = 0; i < info.aPhoneNumbers.size(); ++i) {
            // Slots beyond the expected entries must equal a default TPhoneNr, which proves that
            // unused positions are blank as well.
            const TPhoneNr expected = i < c.expected.size() ? c.expected[i] : TPhoneNr {};
            EXPECT_EQ(info.aPhoneNumbers[i], expected) << i;
        }
        EXPECT_EQ(m.FirstNameV1.sText, "Alice");
        EXPECT_EQ(m.MiddleNameV1.sText, "B.");
        EXPECT_EQ(m.LastNameV1.sText, "Carroll");
        // These three have no source in the registration data, yet the elements must be present
        // with empty text. The joined string below is empty only if each part is.
        EXPECT_TRUE(m.HasCompanyV1 && m.HasZipcodeV1 && m.HasAreacodeV1);
        EXPECT_EQ(m.CompanyV1.sText + m.ZipcodeV1.sText + m.AreacodeV1.sText, "");
        EXPECT_TRUE(m.HasLogonMediaInfoV1 && m.HasProductInfoV1 && m.HasQevInfoV1 && m.HasProcessVersionV1);
        // Status belongs to the logon; a registration must not carry it.
        EXPECT_FALSE(m.HasUserstatusV2);
    }
}

// Both password strings are passed as modifiable objects and overwritten by the kernel, whether or
// not the send succeeds. A caller can't reuse them for a second attempt.
TEST_F(KernelAccountRequestsTest, ChangePasswordWipesBothTextsOnceSentAndWhenRefused)
{
    for (const bool bRefused : {false, true}) {
        SCOPED_TRACE(bRefused);
        m_pServices->bSendFails = bRefused;
        std::string sNew = "n3w";
        std::string sOld = "0ld!";
        EXPECT_EQ(m_kernel.SendChangePassword(sNew, sOld), !bRefused);
        // The characters are replaced by zeros and the length stays, so "n3w" becomes three zero
        // characters rather than an empty string.
        EXPECT_EQ(sNew, std::string(3, '\0'));
        EXPECT_EQ(sOld, std::string(4, '\0'));
        // The fake records the bytes even when it refuses the send. The passwords decoded from
        // them are intact, which shows that wiping happens after the message has been encoded.
        const CMessage m = TakeOne();
        EXPECT_EQ(m.Header.uiMessageType, 11u);
        EXPECT_EQ(m.PasswordV1.sPassword, "n3w");
        EXPECT_EQ(m.OldPasswordV1.sOldPassword, "0ld!");
        EXPECT_TRUE(m.HasMacAddressV1 && m.HasPrivateAddressV1);
    }
}

// A table test: each row names a send call, the message type it must produce and a check of the
// decoded elements. The contacts and groups are locals captured by reference, so they must outlive
// the loop at the end.
TEST_F(KernelAccountRequestsTest, ContactGroupAndServiceBuildersCarryExactlyTheirElements)
{
    TContact account;
    account.kind = TContact::kAccount;
    account.userName = "bob";
    account.displayName = "Bobby";
    // Has bits set above the low 32 (bits 32 and 34, besides 0 and 1). If the mask were cut to 32
    // bits anywhere on the way, 3 would arrive instead.
    account.groupMask = 0x500000003ull;
    account.approvalText = "it's me";
    TContact phone;
    phone.kind = TContact::kPhone;
    phone.userName = "Carol";
    phone.numbers[0] = "+44123";
    phone.firstName = "Carol";
    phone.phoneNrInfoNumbers[1] = "+44999";
    // A copy that differs just in its approval text, so the absence of that element can be put
    // down to the empty text.
    TContact withoutText = account;
    withoutText.approvalText.clear();
    TContactGroup group;
    group.number = 5;
    group.parentNumber = 2;
    group.name = "Friends";
    CMessage::IESearchInfoV2 search;
    search.sText1 = "dave";
    CMessage::IESearchInfoV3 searchV3;
    searchV3.sText2 = "eve";
    CMessage::IEAutoModifyContactStatsV1 stats;
    stats.uiValue = 9;
    stats.aFlags = {true, false, true, false};
    CMessage::IEMailRequestV1 mail;
    mail.sFourthText = "hello";

    using TCheck = std::function<void(const CMessage&)>;
    struct TCase
    {
        const char* pszName;
        std::function<bool(CKernel&)> send;
        uint32_t uiType;
        TCheck check;
    };
    // Shared by delete and modify, which take no query id and so must not send one. The parent
    // number goes first and the group's own number second: 2, then 5. A failed ASSERT in a check
    // leaves that check, not the loop.
    const TCheck groupCheck = [](const CMessage& m) {
        ASSERT_TRUE(m.HasContactGroupV1);
        EXPECT_EQ(m.ContactGroupV1.uiFirstNumber, 2);
        EXPECT_EQ(m.ContactGroupV1.uiSecondNumber, 5);
        EXPECT_EQ(m.ContactGroupV1.sName, "Friends");
        EXPECT_FALSE(m.HasQueryIdV1);
    };
    const TCase cases[] = {
        {"add account contact", [&](CKernel& k) { return k.SendAddContact(account, 17); }, 5,
            [](const CMessage& m) {
                EXPECT_EQ(m.UsernameV1.sUsername, "bob");
                ASSERT_TRUE(m.HasApprovalTextV1);
                EXPECT_EQ(m.ApprovalTextV1.sApprovalText, "it's me");
                // An account contact is identified by its user name alone, without the full user
                // info. The phone contact further down is the reverse.
                EXPECT_FALSE(m.HasUserInfoV2);
                ASSERT_TRUE(m.HasContactGroupNrV1);
                EXPECT_EQ(m.ContactGroupNrV1.uiGroupNumber, 0x500000003ull);
                ASSERT_TRUE(m.HasQueryIdV1);
                EXPECT_EQ(m.QueryIdV1.iQueryId, 17);
            }},
        {"add contact, no text, query 0", [&](CKernel& k) { return k.SendAddContact(withoutText, 0); }, 5,
            [](const CMessage& m) {
                EXPECT_FALSE(m.HasApprovalTextV1);
                // Query id 0 means no query id: the element is left out rather than sent with the
                // value 0.
                EXPECT_FALSE(m.HasQueryIdV1);
                EXPECT_TRUE(m.HasContactGroupNrV1);
            }},
        {"add phone contact", [&](CKernel& k) { return k.SendAddContact(phone, 3); }, 5,
            [](const CMessage& m) {
                EXPECT_FALSE(m.HasUsernameV1);
                ASSERT_TRUE(m.HasUserInfoV2);
                EXPECT_EQ(m.UserInfoV2.sUsername, "Carol");
                EXPECT_EQ(m.UserInfoV2.aPhoneNumbers[0].sNumber, "+44123");
                EXPECT_EQ(m.QueryIdV1.iQueryId, 3);
            }},
        {"modify contact", [&](CKernel& k) { return k.SendModifyContact(phone); }, 6,
            [](const CMessage& m) {
                // Unlike adding, modifying a phone contact sends the user name next to the full
                // user info.
                EXPECT_EQ(m.UsernameV1.sUsername, "Carol");
                ASSERT_TRUE(m.HasUserInfoV2);
                EXPECT_EQ(m.UserInfoV2.uiContactKind, 2);
                EXPECT_EQ(m.FirstNameV1.sText, "Carol");
            }},
        {"search", [&](CKernel& k) { return k.SendSearch(search, 40); }, 8,
            [](const CMessage& m) {
                EXPECT_EQ(m.QueryIdV1.iQueryId, 40);
                ASSERT_TRUE(m.HasSearchInfoV2);
                EXPECT_EQ(m.SearchInfoV2.sText1, "dave");
                // Both searches use message type 8, so the element present is what tells them
                // apart.
                EXPECT_FALSE(m.HasSearchInfoV3);
            }},
        {"search v3", [&](CKernel& k) { return k.SendSearchV3(searchV3, 41); }, 8,
            [](const CMessage& m) {
                EXPECT_EQ(m.QueryIdV1.iQueryId, 41);
                ASSERT_TRUE(m.HasSearchInfoV3);
                EXPECT_EQ(m.SearchInfoV3.sText2, "eve");
            }},
        {"contact details", [&](CKernel& k) { return k.SendContactDetails("owner", phone); }, 10,
            [](const CMessage& m) {
                EXPECT_EQ(m.UsernameV1.sUsername, "owner");
                EXPECT_EQ(m.UserInfoV2.sUsername, "Carol");
                EXPECT_EQ(m.ContactGroupNrV1.uiGroupNumber, 1u);
                ASSERT_TRUE(m.HasPhoneNrInfoV1);
                // These numbers come from phoneNrInfoNumbers, not from numbers, and keep their
                // index: the value set at 1 arrives at 1 although 0 is empty.
                EXPECT_EQ(m.PhoneNrInfoV1.aPhoneNumbers[1].sNumber, "+44999");
            }},
        {"client stats", [&](CKernel& k) { return k.SendClientStats(stats); }, 20,
            [&](const CMessage& m) {
                ASSERT_TRUE(m.HasAutoModifyContactStatsV1);
                EXPECT_EQ(m.AutoModifyContactStatsV1, stats);
                EXPECT_TRUE(m.HasQevInfoV1);
                // SendClientInfo also uses type 20 but carries ClientStatsV2, so the two must not
                // be mixed.
                EXPECT_FALSE(m.HasClientStatsV2);
            }},
        {"e-mail request", [&](CKernel& k) { return k.SendType21("a@b.test"); }, 21,
            [](const CMessage& m) {
                EXPECT_EQ(m.EmailAddressV1.sEmailAddress, "a@b.test");
                EXPECT_TRUE(m.HasMacAddressV1 && m.HasPrivateAddressV1);
            }},
        {"mail request", [&](CKernel& k) { return k.SendMailRequestMessage(mail); }, 22,
            [](const CMessage& m) {
                ASSERT_TRUE(m.HasMailRequestV1);
                EXPECT_EQ(m.MailRequestV1.sFourthText, "hello");
            }},
        {"add group", [&](CKernel& k) { return k.SendAddContactGroup(group, 8); }, 24,
            [](const CMessage& m) {
                EXPECT_EQ(m.ContactGroupV1.sName, "Friends");
                EXPECT_EQ(m.QueryIdV1.iQueryId, 8);
            }},
        {"delete group", [&](CKernel& k) { return k.SendDeleteContactGroup(group); }, 25, groupCheck},
        {"modify group", [&](CKernel& k) { return k.SendModifyContactGroup(group); }, 26, groupCheck},
        {"change group", [&](CKernel& k) { return k.SendChangeContactGroup(account); }, 31,
            [](const CMessage& m) {
                EXPECT_EQ(m.UsernameV1.sUsername, "bob");
                EXPECT_EQ(m.ContactTypeV1.eContactType, 1);
                EXPECT_EQ(m.ContactGroupNrV1.uiGroupNumber, 0x500000003ull);
            }},
        {"queued message", [](CKernel& k) { return k.SendQueuedMessage("hi", {{2026, 12, 14}, {9, 30, 0}}, 77); },
            602,
            [](const CMessage& m) {
                ASSERT_TRUE(m.HasQueuedMessageV2);
                EXPECT_EQ(m.QueuedMessageV2.sFirstText, "ZeriDarevo");
                EXPECT_EQ(m.QueuedMessageV2.iValue, 0);
                EXPECT_EQ(m.QueuedMessageV2.tDateTime, (TDateTime {{2026, 12, 14}, {9, 30, 0}}));
                EXPECT_EQ(m.QueuedMessageV2.uiValue, 77);
                EXPECT_EQ(m.QueuedMessageV2.sMessageText, "hi");
                ASSERT_TRUE(m.HasBinaryDataV1);
                // The text travels a second time as raw bytes. The string is built from the given
                // length, so an added terminator would make it three characters long and fail the
                // comparison.
                EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.BinaryDataV1.GetData()), m.BinaryDataV1.GetLength()), "hi");
            }},
        {"queued message ack", [](CKernel& k) { return k.SendQueuedMessageAck(31337); }, 603,
            [](const CMessage& m) {
                // The acknowledged number goes in iValue, the field that holds 0 when a queued
                // message is sent.
                EXPECT_EQ(m.QueuedMessageV2.iValue, 31337);
                ASSERT_TRUE(m.HasResultV1);
                EXPECT_EQ(m.ResultV1.uiResultCode, 1);
            }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        ASSERT_TRUE(c.send(m_kernel));
        ASSERT_EQ(m_pServices->records.size(), 1u);
        // Read before TakeOne, which clears the records and returns only the decoded message.
        EXPECT_TRUE(m_pServices->records[0].bEncrypt);
        const CMessage m = TakeOne();
        EXPECT_EQ(m.Header.uiMessageType, c.uiType);
        EXPECT_EQ(m.Header.sUsername, "alice");
        c.check(m);
    }
}

// An empty text is refused before anything reaches the services, so there is a false result and no
// record.
TEST_F(KernelAccountRequestsTest, AnEmptyQueuedMessageIsNotSent)
{
    EXPECT_FALSE(m_kernel.SendQueuedMessage("", {}, 0));
    EXPECT_TRUE(m_pServices->records.empty());
}

TEST_F(KernelAccountRequestsTest, TheProfileIsSentAsAnAccountWithItsForwarding)
{
    TContact profile;
    // The profile has no kind of its own. The message must say 1, the account kind, while the
    // caller's object stays kNone.
    profile.kind = TContact::kNone;
    profile.userName = "alice";
    profile.forwardMode = 2;
    profile.forwardEnabled = {true, false, true};
    profile.forwardNumbers = {"+1", "+2", "+3"};
    CMessage message;
    m_kernel.FillProfileMessage(profile, message);
    EXPECT_EQ(profile.kind, TContact::kNone);
    EXPECT_EQ(message.Header.uiMessageType, 9u);
    ASSERT_TRUE(message.HasUserInfoV2);
    EXPECT_EQ(message.UserInfoV2.uiContactKind, 1);
    ASSERT_TRUE(message.HasForwardInfoV1);
    EXPECT_EQ(message.ForwardInfoV1.uiValue, 2);
    EXPECT_EQ(message.ForwardInfoV1.aForwards[0], (TForwardNumber {true, "+1"}));
    // A disabled forward still sends its number, and in its own position, so switching it off
    // doesn't lose the number.
    EXPECT_EQ(message.ForwardInfoV1.aForwards[1], (TForwardNumber {false, "+2"}));
    EXPECT_EQ(message.ForwardInfoV1.aForwards[2], (TForwardNumber {true, "+3"}));
}

TEST_F(KernelAccountRequestsTest, ClientInfoSendsTheTimeAndTheTenCountersInTheirOrder)
{
    // The statistics clock is fixed at a different time from tNow below, so the date in the
    // message can be matched to the argument of SendClientInfo.
    CUsageStatistics statistics([] { return int64_t {1765700000}; });
    // Gives the counters different values, 1 for the first up to 10 for the tenth, so that two
    // swapped counters would be noticed.
    for (int32_t iCounter = eUsageStarts; iCounter <= eUsageConnClick2Call; ++iCounter) {
        for (int32_t i = 0; i <= iCounter; ++i)
            statistics.Increment(iCounter);
    }
    const std::time_t tNow = 1765704321;
    ASSERT_TRUE(m_kernel.SendClientInfo(statistics, tNow));
    const CMessage m = TakeOne();
    EXPECT_EQ(m.Header.uiMessageType, 20u);
    ASSERT_TRUE(m.HasClientStatsV2);
    std::tm local {};
    // The message carries local time, so the expected fields are worked out in the machine's own
    // time zone and the test doesn't depend on where it runs. tm_year counts from 1900 and tm_mon
    // from 0, hence the additions.
    localtime_r(&tNow, &local);
    EXPECT_EQ(m.ClientStatsV2.tDate, (TDate {static_cast<uint16_t>(local.tm_year + 1900),
                                         static_cast<uint16_t>(local.tm_mon + 1), static_cast<uint16_t>(local.tm_mday)}));
    EXPECT_EQ(m.ClientStatsV2.tTime, (TTime {static_cast<uint16_t>(local.tm_hour), static_cast<uint16_t>(local.tm_min),
                                         static_cast<uint16_t>(local.tm_sec)}));
    // The element has 22 slots. The ten counters fill the first ones and the remaining twelve must
    // be zero.
    std::array<int32_t, 22> expected {};
    for (int32_t i = 0; i < 10; ++i)
        expected[i] = i + 1;
    EXPECT_EQ(m.ClientStatsV2.aCounters, expected);
    EXPECT_TRUE(m.HasProcessVersionV1 && m.HasQevInfoV1);
}

TEST_F(KernelAccountRequestsTest, UserInfoListsGoOutUnderEachOwnerWithTheStoredContacts)
{
    // Allocated with new and handed to the contact store by Put; the test doesn't delete them.
    auto* pBob = new TContact;
    pBob->kind = TContact::kAccount;
    pBob->userName = "bob";
    pBob->displayName = "Bobby";
    auto* pPhone = new TContact;
    pPhone->kind = TContact::kPhone;
    pPhone->userName = "+4412345";
    ASSERT_TRUE(m_kernel.GetContactStore().Put(pBob));
    ASSERT_TRUE(m_kernel.GetContactStore().Put(pPhone));

    // The names are looked up in the store. The account goes out as user info, the phone contact
    // as a plain user name, and "unknown", which isn't stored, is skipped.
    m_kernel.SendUserInfoList({"owner1", "owner2"}, {"bob", "unknown", "+4412345"});
    // One message per owner makes two records, so TakeOne, which expects exactly one, can't be
    // used here.
    ASSERT_EQ(m_pServices->records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        CMessage m;
        const auto& bytes = m_pServices->records[i].bytes;
        ASSERT_TRUE(m.Decode(bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_EQ(m.Header.uiMessageType, 23u);
        // The header names the owner of the list here, not the logged-in "alice" as in the other
        // requests.
        EXPECT_EQ(m.Header.sUsername, i == 0 ? "owner1" : "owner2");
        // A single entry arrives as the element itself.
        ASSERT_TRUE(m.HasUserInfoV2);
        EXPECT_EQ(m.UserInfoV2.sDisplayName, "Bobby");
        ASSERT_TRUE(m.HasUsernameV1);
        EXPECT_EQ(m.UsernameV1.sUsername, "+4412345");
    }
    m_pServices->records.clear();
    // When no name is found there is nothing to list, and the owner gets no message at all instead
    // of an empty one.
    m_kernel.SendUserInfoList({"owner1"}, {"unknown"});
    EXPECT_TRUE(m_pServices->records.empty());
}

} // namespace
} // namespace Zeq::Ng
