/*
 * Checks that a delivery report reaches the SMS with its GUID, and that incomplete or unmatched
 * reports leave that SMS alone. Report builds the incoming message, COneSmsHistory stands in for
 * the history and records each lookup, and the tests then compare the GUID given out, the lookups
 * and the state of the SMS.
 */
#include "desktop/shell/SmsDeliveryReport.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "client/stores/SmsRecord.h"
#include "desktop/shell/ShellServices.h"

namespace Zeq::Ng {
namespace {

class CNoSendContext : public CSystemSmsContext
{
public:
    bool SendToServer(CVoipSignalingMessageV2&) override { return false; }
    std::string GetUserName() const override { return "anna"; }
};

// A history of one SMS, waiting for its delivery.
class COneSmsHistory : public IHistoryAccess
{
public:
    COneSmsHistory()
    {
        m_sms.guid = "0f8fad5b-d9cb-469f-a165-70867728950e";
        m_sms.state = TSmsRecord::kSending;
    }
    void MarkQueuedMessageRead(uint32_t) override { }
    TSmsRecord* FindSmsByGuid(const std::string& sGuid) override
    {
        // Recorded before the comparison, so a lookup that finds nothing counts as well.
        m_lookups.push_back(sGuid);
        return sGuid == m_sms.guid ? &m_sms : nullptr;
    }
    ISmsContext& GetSmsContext() override { return m_context; }

    TSmsRecord m_sms;
    CNoSendContext m_context;
    std::vector<std::string> m_lookups;
};

// Applying this text moves the SMS from kSending to kSent with the end cause kEndCauseDelivered,
// as the first test checks.
const std::string kDelivered = "<smsdc-notify><notification><Status>8</Status></notification></smsdc-notify>";

// Flags and values are set independently, so a message can carry a good GUID or report that its
// flag declares absent.
CVoipSignalingMessageV2 Report(bool bGuid, const std::string& sGuid, bool bReport, const std::string& sReport)
{
    CVoipSignalingMessageV2 message;
    message.HasGuidV1 = bGuid;
    message.GuidV1.sGuid = sGuid;
    message.HasBinaryDataV1 = bReport;
    // The length is passed as 16 bits, so a report text here must stay within 65535 bytes.
    message.BinaryDataV1.SetData(reinterpret_cast<const uint8_t*>(sReport.data()),
        static_cast<uint16_t>(sReport.size()));
    return message;
}

TEST(SmsDeliveryReportTest, AReportForAKnownGuidReachesItsSmsAsTextUpToItsFirstNul)
{
    COneSmsHistory history;
    // The starting value differs from the GUID, which proves that the call wrote it.
    std::string sGuid = "before";
    // What follows the NUL would spoil the document.
    ApplySmsDeliveryReport(history, Report(true, history.m_sms.guid, true, kDelivered + std::string(1, '\0') + "<x"),
        &sGuid);
    EXPECT_EQ(sGuid, history.m_sms.guid);
    EXPECT_EQ(history.m_sms.state, TSmsRecord::kSent);
    EXPECT_EQ(history.m_sms.endCause, TSmsRecord::kEndCauseDelivered);
}

TEST(SmsDeliveryReportTest, AMissingFieldAnEmptyOrUnknownGuidChangeNothing)
{
    struct Case
    {
        const char* pszName;
        CVoipSignalingMessageV2 message;
        const char* pszGuidOut;
        size_t uiLookups;
    };
    // The expected values follow the order of the checks: a missing flag returns before the GUID
    // is written, an empty GUID is written but not looked up, and an unknown one is written and
    // looked up once.
    const Case cases[] = {
        {"no GUID", Report(false, "0f8fad5b-d9cb-469f-a165-70867728950e", true, kDelivered), "unchanged", 0},
        {"no report", Report(true, "0f8fad5b-d9cb-469f-a165-70867728950e", false, kDelivered), "unchanged", 0},
        {"empty GUID", Report(true, "", true, kDelivered), "", 0},
        {"unknown GUID", Report(true, "1f8fad5b-d9cb-469f-a165-70867728950e", true, kDelivered),
            "1f8fad5b-d9cb-469f-a165-70867728950e", 1},
    };
    for (const Case& c : cases) {
        // A new history for each case starts the lookup count at zero and the SMS at kSending.
        COneSmsHistory history;
        std::string sGuid = "unchanged";
        ApplySmsDeliveryReport(history, c.message, &sGuid);
        EXPECT_EQ(sGuid, c.pszGuidOut) << c.pszName;
        EXPECT_EQ(history.m_lookups.size(), c.uiLookups) << c.pszName;
        EXPECT_EQ(history.m_sms.state, TSmsRecord::kSending) << c.pszName;
        // Without a place for the GUID it acts the same.
        ApplySmsDeliveryReport(history, c.message, nullptr);
        EXPECT_EQ(history.m_sms.state, TSmsRecord::kSending) << c.pszName;
    }
}

} // namespace
} // namespace Zeq::Ng
