/*
 * Checks the texts of a call against literal English strings, mostly by tables of rows that put a
 * call into a state and compare what its getters return. The fixture installs the English string
 * table and a fixed time zone, so the expected texts do not depend on the machine. CCallTesting
 * sets the fields directly or feeds a setup answer, after which the public getters are called.
 * Getters that may return false get a string holding "untouched", which shows whether they wrote
 * to it. The charge tests also set the account currency, which lives outside the call, and clear
 * it at their end.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "client/calls/Call.h"
#include "client/calls/CallTesting.h"
#include "client/kernel/MoneyAmount.h"
#include "client/kernel/TranslatedStrings.h"

namespace Zeq::Ng::Testing {
namespace {

using T = CCallTesting;

class CallTextsTest : public CCallFixture
{
protected:
    // Has to happen before a test asks for a text, as the texts are looked up by id in the
    // installed table.
    CallTextsTest() { InstallStringTable(GetEnglishStringTable()); }
    // Builds a time from calendar fields as people write them: tm wants years since 1900 and
    // months from 0. timegm reads the fields as UTC and ignores the local zone.
    static std::time_t Utc(int iYear, int iMonth, int iDay, int iHour, int iMinute, int iSecond)
    {
        std::tm t {};
        t.tm_year = iYear - 1900;
        t.tm_mon = iMonth - 1;
        t.tm_mday = iDay;
        t.tm_hour = iHour;
        t.tm_min = iMinute;
        t.tm_sec = iSecond;
        return timegm(&t);
    }

    // The code under test uses localtime_r. With UTC0 it gives back the very fields that went into
    // Utc, so 9:05:03 in a row is 09:05:03 in the text.
    CScopedTimeZone m_zone {"UTC0"};
};

TEST_F(CallTextsTest, StatusByState)
{
    // stNull comes first and expects an empty text, the default branch of GetStatusText. The three
    // starting states share one text.
    const std::pair<int32_t, const char*> rows[] = {{CCall::stNull, ""},
        {CCall::stFinal, "Call ended (You ended the call)"}, {CCall::stLocalStarting, "Connecting..."},
        {CCall::stRemoteStarting, "Connecting..."}, {CCall::stLocalAccepted, "Connecting..."},
        {CCall::stRemoteAccepted, "Dialing..."}, {CCall::stLocalRinging, "Incoming call..."},
        {CCall::stRemoteRinging, "Ringing..."}, {CCall::stConnected, "Connected"}, {CCall::stLocalHeld, "On hold"},
        {CCall::stRemoteHeld, "Other party held the call"},
        {CCall::stLocalAndRemoteHeld, "Call on hold by both parties"}, {CCall::stLocalEnding, "Disconnecting..."}};
    CCall call;
    // Cause 1 at location 4 gives the words in brackets of the stFinal row; the other states
    // ignore the end cause.
    call.SetEndCause(1, 4, "");
    for (const auto& [iState, pszText] : rows) {
        T::ForceState(call, iState);
        EXPECT_EQ(call.GetStatusText(), pszText) << iState;
    }
    // The last row leaves the call in stLocalEnding; it goes out of scope in stNull instead.
    T::ForceState(call, CCall::stNull);
}

TEST_F(CallTextsTest, EndCauseByCauseLocationAndDirection)
{
    // iType decides the direction and so picks between the two texts of a cause; iSip is -1 when
    // there is no SIP code.
    struct TCase
    {
        int32_t iCause;
        int32_t iLocation;
        int32_t iType;
        int32_t iOtherParty;
        int32_t iSip;
        const char* pszText;
    };
    // The rows follow the lookup in GetEndCauseText: causes by location first, then cause 32 with
    // its own split of locations 5 and 2, then causes by direction. Causes 33, 0 and 99 have no
    // text of their own and reach the general ones. There the SIP code shows only with party type
    // 3 and an end at the other party: cause 99 at location 4 has code 486 and still does not name
    // it.
    const TCase cases[] = {
        {1, 4, 2, 2, -1, "You ended the call"},
        {1, 2, 2, 2, -1, "The other party ended the call"},
        {1, 5, 2, 2, -1, "The other party ended the call"},
        {1, 0, 2, 2, -1, "The call was ended"},
        {4, 0, 2, 2, -1, "Sorry, a network problem ended this call"},
        {22, 4, 2, 2, -1, "The call was ended because you logged off"},
        {27, 2, 2, 2, -1, "Sorry, the other party was unable to receive data"},
        {32, 4, 4, 1, -1, "Sorry, you are not able to make computer-to-computer calls"},
        {32, 5, 4, 1, -1, "Sorry, the other party is not able to receive computer-to-computer calls"},
        {32, 2, 4, 1, -1, "Sorry, computer-to-computer calls are impossible"},
        {2, 2, 1, 2, -1, "You were busy with another call"},
        {2, 2, 2, 2, -1, "The other party was busy"},
        {3, 2, 3, 1, -1, "You missed this call"},
        {24, 2, 4, 1, -1, "The other party rejected the call"},
        {13, 2, 2, 2, -1, "Sorry, a network problem ended this call"},
        {35, 2, 2, 2, -1, "This phone number cannot be called. (35)"},
        {86, 2, 2, 2, -1, "You missed this call"},
        {33, 5, 4, 3, 486, "The other party ended the call with SIP error 486"},
        {0, 5, 4, 3, -1, "The other party ended the call due to an unknown error"},
        {99, 4, 4, 3, 486, "Due to an unknown error this client ended the call"},
        {99, 0, 4, 3, 486, "Due to an unknown error the call was ended"},
    };
    for (const TCase& c : cases) {
        // A new call for each row, so no cause or SIP code is left over from the row before.
        CCall call;
        T::SetType(call, c.iType);
        T::SetOtherPartyType(call, c.iOtherParty);
        T::SetEndCauseSip(call, c.iSip);
        call.SetEndCause(c.iCause, c.iLocation, "");
        EXPECT_EQ(call.GetEndCauseText(), c.pszText) << c.iCause << " at " << c.iLocation;
    }
}

TEST_F(CallTextsTest, DurationStartTimeAndDisplayName)
{
    // 360000 seconds are 100 hours, which shows that the two digits are a minimum width. A
    // duration of 0 on a call that is not running returns false and must leave the text alone.
    for (const auto& [uiSeconds, pszText] : {std::pair<uint32_t, const char*> {3725, "01:02:05"},
             {360000, "100:00:00"}, {0, "untouched"}}) {
        CCall call;
        T::SetRecordTimes(call, 0, 0, 0, uiSeconds);
        std::string sText = "untouched";
        EXPECT_EQ(call.GetDurationText(sText), uiSeconds != 0);
        EXPECT_EQ(sText, pszText);
    }
    auto pCall = MakeCall(CCall::ctOutboundRelayed);
    T::ForceState(*pCall, CCall::stRemoteRinging);
    pCall->SetState(CCall::stConnected);
    // 61500 ms are 61 full seconds, so the half second is cut and not rounded up.
    clock.Advance(61500);
    std::string sRunning;
    EXPECT_TRUE(pCall->GetDurationText(sRunning));
    EXPECT_EQ(sRunning, "00:01:01");
    End(pCall);

    struct TCase
    {
        std::time_t tStart;
        const char* pszText;
    };
    // The weekday fixes the expected names: 2 December, twelve days earlier, is a Wednesday.
    const std::time_t tNow = Utc(2026, 12, 14, 18, 0, 0); // a Monday
    // One row per way through FormatStartTimeText: same day, the day before, another day of the
    // month, another month, and the same day and month a year earlier, which must not count as
    // today.
    const TCase cases[] = {
        {Utc(2026, 12, 14, 9, 5, 3), "Today, 14-12-2026 09:05:03"},
        {Utc(2026, 12, 13, 23, 0, 0), "Yesterday, 13-12-2026 23:00:00"},
        {Utc(2026, 12, 2, 7, 0, 0), "Wednesday, 02-12-2026 07:00:00"},
        {Utc(2026, 11, 30, 7, 0, 0), "Monday, 30-11-2026 07:00:00"},
        {Utc(2025, 12, 14, 7, 0, 0), "Sunday, 14-12-2025 07:00:00"},
        // Years of other lengths as strftime writes them: not padded.
        {Utc(999, 12, 14, 7, 0, 0), "Saturday, 14-12-999 07:00:00"},
        {Utc(12026, 12, 14, 7, 0, 0), "Monday, 14-12-12026 07:00:00"},
    };
    for (const TCase& c : cases) {
        CCall call;
        T::SetRecordTimes(call, c.tStart, 0, 0, 0);
        EXPECT_EQ(call.GetStartTimeText(false, tNow), c.pszText);
    }
    CCall timeOnly;
    T::SetRecordTimes(timeOnly, Utc(2020, 1, 1, 8, 9, 10), 0, 0, 0);
    // The date part and tNow play no role here: only the clock time of the start is written.
    EXPECT_EQ(timeOnly.GetStartTimeText(true, tNow), "08:09:10");
    // After the first of a month, the last day of the previous month is not "Yesterday".
    CCall lastOfMonth;
    T::SetRecordTimes(lastOfMonth, Utc(2026, 11, 30, 7, 0, 0), 0, 0, 0);
    // The months differ, so the comparison by day of the month is never reached.
    EXPECT_EQ(lastOfMonth.GetStartTimeText(false, Utc(2026, 12, 1, 9, 0, 0)), "Monday, 30-11-2026 07:00:00");

    CCall named;
    T::Name(named) = "Alice";
    T::Number(named) = "+4420";
    EXPECT_EQ(named.GetDisplayName(), "Alice");
    // Hiding affects both getters, but differently: GetDisplayName falls back to the number,
    // GetName returns an empty string.
    T::HideName(named);
    EXPECT_EQ(named.GetDisplayName(), "+4420");
    EXPECT_EQ(named.GetName(), "");
    CCall nothing;
    // With neither name nor number the id is all that is left to show.
    nothing.SetCallId(7);
    EXPECT_EQ(nothing.GetDisplayName(), "Callid 7");
    nothing.SetCallId(-1);
}

// Amounts as the money format writes them (its own test pins the format).
std::string Money(int64_t iAmount)
{
    // The rows build their amounts with the same function as the code under test, so they check
    // the words and the order around an amount, not its format.
    return FormatMoneyAmount(iAmount);
}

// Feeds the charges in through a setup answer, as the call stores them, then forces the state and
// compares both the result and the text.
TEST_F(CallTextsTest, ChargeByStateAndCharges)
{
    // An EXPECT that fails does not leave the function, so the reset at the end still runs.
    SetAccountCurrencyCode("USD");
    struct TCase
    {
        // Shown by SCOPED_TRACE when a row fails, since several rows expect the same text.
        const char* pszName;
        int32_t iState;
        int32_t iType;
        bool bChargeInfo;
        uint64_t uiFee;
        uint64_t uiRate;
        bool bOverrule;
        bool bFairUse;
        bool bResult;
        std::string sText;
    };
    const std::string sFree = "This call is FREE!";
    const std::string sFairUse = " (fair use policy exceeded)";
    // The same rate of 20000 appears in shown and in hidden states, so the state alone decides
    // there. The rows without charge information show that a direct call is free even while it
    // starts, and that a relayed one returns false.
    const TCase cases[] = {
        {"fee and rate 0", CCall::stConnected, CCall::ctOutboundRelayed, true, 0, 0, false, false, true, sFree},
        {"moved to the service", CCall::stConnected, CCall::ctOutboundRelayed, true, 100000, 20000, true, false, true,
            sFree},
        {"rate only", CCall::stConnected, CCall::ctOutboundRelayed, true, 0, 20000, false, false, true,
            Money(20000) + " / Minute"},
        {"fee only", CCall::stRemoteRinging, CCall::ctOutboundRelayed, true, 100000, 0, false, false, true,
            Money(100000) + " per call"},
        {"both", CCall::stFinal, CCall::ctOutboundRelayed, true, 100000, 20000, false, false, true,
            Money(20000) + " / Minute (connection fee: " + Money(100000) + ")"},
        {"both, fair use exceeded", CCall::stLocalEnding, CCall::ctOutboundRelayed, true, 100000, 20000, false,
            true, true, Money(20000) + " / Minute (connection fee: " + Money(100000) + ")" + sFairUse},
        {"remote accepted", CCall::stRemoteAccepted, CCall::ctOutboundRelayed, true, 0, 20000, false, false, true,
            Money(20000) + " / Minute"},
        {"known but still starting", CCall::stLocalStarting, CCall::ctOutboundRelayed, true, 0, 20000, false, false,
            false, "untouched"},
        {"known but on hold", CCall::stLocalHeld, CCall::ctOutboundRelayed, true, 0, 20000, false, false, false,
            "untouched"},
        {"direct call without information", CCall::stLocalStarting, CCall::ctOutboundP2P, false, 0, 0, false,
            false, true, sFree},
        {"incoming direct call, fair use exceeded", CCall::stConnected, CCall::ctInboundP2P, false, 0, 0, false,
            true, true, sFree + sFairUse},
        {"relayed call without information", CCall::stConnected, CCall::ctOutboundRelayed, false, 0, 0, false, false,
            false, "untouched"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CCall call;
        T::SetType(call, c.iType);
        CVoipSignalingMessageV2 answer;
        answer.HasChargeInfoV2 = c.bChargeInfo;
        answer.ChargeInfoV2.uiFirst = c.uiFee;
        answer.ChargeInfoV2.uiSecond = c.uiRate;
        answer.HasFairUsePolicyExceededV1 = c.bFairUse;
        T::TakeSetupAnswer(call, answer);
        // Set after the answer is taken, on top of the amounts 100000 and 20000: the free text has
        // to win over them.
        T::OverruleForwarding(call) = c.bOverrule;
        T::ForceState(call, c.iState);
        std::string sText = "untouched";
        EXPECT_EQ(call.GetChargeText(sText), c.bResult);
        EXPECT_EQ(sText, c.sText);
        T::ForceState(call, CCall::stNull);
    }
    SetAccountCurrencyCode("");
}

TEST_F(CallTextsTest, AlternativeChargeNamesTheOtherProvider)
{
    SetAccountCurrencyCode("EUR");
    struct TCase
    {
        // False stands for an answer that carries amounts without announcing them; they must then
        // not be shown.
        bool bOffered;
        uint64_t uiFee;
        uint64_t uiRate;
        bool bResult;
        std::string sText;
    };
    // The second row is offered with both amounts 0, which formats to an empty charge and returns
    // false. The row with a fee alone has its label in front of the amount, the reverse of the "
    // per call" in the ordinary charge text.
    const TCase cases[] = {
        {false, 100000, 50000, false, "untouched"},
        {true, 0, 0, false, "untouched"},
        {true, 0, 50000, true, "OtherTel would have charged " + Money(50000) + " / Minute"},
        {true, 100000, 0, true, "OtherTel would have charged connection fee: " + Money(100000)},
        {true, 100000, 50000, true,
            "OtherTel would have charged " + Money(50000) + " / Minute (connection fee: " + Money(100000) + ")"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.sText);
        CCall call;
        CVoipSignalingMessageV2 answer;
        answer.HasAlternativeChargeInfoV2 = c.bOffered;
        // The provider's name travels in the answer and comes out at the start of the text.
        answer.AlternativeChargeInfoV2.sText = "OtherTel";
        answer.AlternativeChargeInfoV2.uiFirst = c.uiFee;
        answer.AlternativeChargeInfoV2.uiSecond = c.uiRate;
        T::TakeSetupAnswer(call, answer);
        std::string sText = "untouched";
        EXPECT_EQ(call.GetAlternativeChargeText(sText), c.bResult);
        EXPECT_EQ(sText, c.sText);
    }
    SetAccountCurrencyCode("");
}

} // namespace
} // namespace Zeq::Ng::Testing
