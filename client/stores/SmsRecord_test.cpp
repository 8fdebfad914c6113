/*
 * Runs TSmsRecord through its state machine, its requests, its status texts and its history lines
 * without a network. A fake context takes the kernel's place: it keeps a copy of each request
 * handed to it and gives fixed values for account, version, adapter, GUID and clock. Helpers build
 * service answers, list the elements a message carries and pass a message through encoding and
 * decoding, so both what the record sets and what goes on the wire can be compared. Many tests
 * write the state straight into the record, which skips the steps that normally lead there.
 */
#include "client/stores/SmsRecord.h"

#include "client/stores/TranslatedTexts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace Zeq::Ng {
namespace {

using CMessage = CVoipSignalingMessageV2;

// Everything succeeds by default, and each switch makes one call fail on its own, so a test can
// tie an outcome to a single cause.
class CFakeSmsContext : public ISmsContext
{
public:
    bool SendToServer(CMessage& message) override
    {
        // The copy is taken before the verdict, so a refused request still counts in sent.
        sent.emplace_back(message);
        return bAccept;
    }
    std::string GetUserName() const override { return "anna"; }
    bool GetProductVersion(int& iMajor, int& iMinor, int& iBuild) const override
    {
        iMajor = 5;
        iMinor = 1;
        iBuild = 23;
        // The numbers are filled in even when the result is false. A record that ignored the
        // result would put them into its request, and the bare request below would then carry an
        // element too many.
        return bHasVersion;
    }
    bool GetMacAddress(std::array<uint8_t, 6>& mac) const override
    {
        mac = {1, 2, 3, 4, 5, 6};
        return bHasMac;
    }
    bool CreateGuid(std::string& sGuid) const override
    {
        // The caller's string stays untouched on failure.
        if (!bHasGuid)
            return false;
        sGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
        return true;
    }
    int64_t GetCurrentTime() const override { return iNow; }

    std::vector<CMessage> sent;
    bool bAccept = true;
    bool bHasVersion = true;
    bool bHasMac = true;
    bool bHasGuid = true;
    // The clock stands still unless a test moves it, so time stamps can be compared exactly.
    int64_t iNow = 1'700'000'000;
};

// Collects the names of all elements whose flag is set. The element catalogue is included with
// macros that turn each entry into such a check, so an entry added to the catalogue is covered
// without a change here, and comparing whole sets catches an unexpected element as well as a
// missing one.
std::set<std::string> PresentElements(const CMessage& message)
{
    std::set<std::string> names;
    if (message.HasHeader)
        names.insert("Header");
// For GuidV1 this becomes a test of message.HasGuidV1 that inserts "GuidV1".
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    if (message.Has##Name)                                                                                   \
        names.insert(#Name);
// A list element has two flags, one for the single form and one for the list, and each gets its
// own name in the set.
#define ZD_LIST_BEGIN(Name, Type, Kind)                                                                      \
    ZD_IE_BEGIN(Name, Type, Kind)                                                                            \
    if (message.Has##Name##List)                                                                             \
        names.insert(#Name "List");
#define ZD_TYPED_TEXT(Name, Type, Kind) ZD_IE_BEGIN(Name, Type, Kind)
#define ZD_TYPED_INT(Name, Type, Kind) ZD_IE_BEGIN(Name, Type, Kind)
// The kind is dropped by the expansion, so kSingle only fills the parameter and needs no
// declaration here.
#define ZD_BLOB(Name, Type) ZD_IE_BEGIN(Name, Type, kSingle)
#include "protocol/signaling/SignalingElements.def"
    return names;
}

// The message cannot be const because encoding stores the bytes in it; they are fetched only after
// Encode has run. A failed step is reported without ending the test, and the caller then compares
// whatever was decoded.
CMessage Decoded(CMessage& message)
{
    EXPECT_TRUE(message.Encode());
    CMessage decoded;
    EXPECT_TRUE(decoded.Decode(message.GetEncodedData(), message.GetEncodedLength()));
    return decoded;
}

// Builds an answer of the service. A result of 0 leaves the result element out altogether, and a
// negative end cause leaves out the end cause, so 0 would still be a real end cause. Answer(3, "",
// 40) carries result 3 with detail 30 and end cause 40; Answer(0) is a bare header.
CMessage Answer(uint16_t uiResult, const char* pszText = "", int iEndCause = -1)
{
    CMessage answer;
    answer.HasHeader = true;
    answer.Header.uiMessageType = TSmsRecord::kMessageTypeAnswer;
    if (uiResult != 0) {
        answer.HasResultV1 = true;
        answer.ResultV1.uiResultCode = uiResult;
        // The detail is the same in every answer, so a fail code of 30 in a record shows that it
        // was taken over from here.
        answer.ResultV1.uiResultDetail = 30;
        answer.ResultV1.sResultText = pszText;
    }
    if (iEndCause >= 0) {
        answer.HasEndCauseV1 = true;
        answer.EndCauseV1.uiEndCause = static_cast<uint16_t>(iEndCause);
    }
    return answer;
}

// A new SMS with number, text and country but no GUID or time, which Send would add. The text
// holds a character outside ASCII so that its conversion to UTF-8 is exercised too.
TSmsRecord MakeSms()
{
    TSmsRecord sms;
    sms.SetOtherPartyNumber("+491711234567");
    sms.SetTextW(u"Hallo \u00fc");
    sms.SetSenderCountry(276);
    return sms;
}

// Covers all 32 pairs of eight states and four events, each with a fresh record. A row gives the
// state, the event, the next state and the number of requests sent. Only two rows send: {0, 0, 1,
// 1} sends a new SMS and {5, 3, 6, 1} cancels a scheduled one. States 2, 3 and 7 do not move on
// any event.
TEST(SmsRecordTest, FollowsTheStateTableForEveryStateAndEvent)
{
    struct Case
    {
        uint32_t uiState;
        int iEvent;
        uint32_t uiNext;
        size_t uiSent;
    };
    // Events 1 and 2 carry a success answer and the status "delivered".
    const Case cases[] = {
        {0, 0, 1, 1}, {0, 1, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 0},
        {1, 0, 1, 0}, {1, 1, 4, 0}, {1, 2, 4, 0}, {1, 3, 1, 0},
        {2, 0, 2, 0}, {2, 1, 2, 0}, {2, 2, 2, 0}, {2, 3, 2, 0},
        {3, 0, 3, 0}, {3, 1, 3, 0}, {3, 2, 3, 0}, {3, 3, 3, 0},
        {4, 0, 4, 0}, {4, 1, 4, 0}, {4, 2, 4, 0}, {4, 3, 4, 0},
        {5, 0, 5, 0}, {5, 1, 4, 0}, {5, 2, 4, 0}, {5, 3, 6, 1},
        {6, 0, 6, 0}, {6, 1, 7, 0}, {6, 2, 6, 0}, {6, 3, 6, 0},
        {7, 0, 7, 0}, {7, 1, 7, 0}, {7, 2, 7, 0}, {7, 3, 7, 0},
    };
    const CMessage answer = Answer(1);
    for (const Case& c : cases) {
        CFakeSmsContext context;
        TSmsRecord sms = MakeSms();
        sms.state = c.uiState;
        // Events other than 1 come with a null answer, so the state machine must not touch the
        // answer for them. The status 8 is passed every time but belongs to event 2.
        sms.HandleEvent(c.iEvent, context, c.iEvent == 1 ? &answer : nullptr, 8);
        EXPECT_EQ(sms.state, c.uiNext) << "state " << c.uiState << " event " << c.iEvent;
        EXPECT_EQ(context.sent.size(), c.uiSent) << "state " << c.uiState << " event " << c.iEvent;
    }
}

// Fills every optional field first, then none, and compares the complete element sets, before and
// after encoding.
TEST(SmsRecordTest, TheSendRequestCarriesExactlyItsElements)
{
    CFakeSmsContext context;
    TSmsRecord sms = MakeSms();
    sms.SetCallerId("+4930123");
    sms.SetDestinationIsContact(true);
    CMessage::IESmsVcardV1 card;
    card.aTexts[0] = "Anna";
    sms.SetVcard(card);
    TDateTime when;
    when.tDate = {2030, 1, 2};
    when.tTime = {3, 4, 5};
    sms.SetSchedule(when);
    // Send has to stamp the GUID before the request is built, since the request carries it. The
    // record then stays in the sending state until an answer or a notice arrives.
    ASSERT_TRUE(sms.Send(context));
    EXPECT_EQ(sms.state, TSmsRecord::kSending);
    EXPECT_EQ(sms.direction, 2u);
    EXPECT_EQ(sms.time, context.iNow);
    EXPECT_EQ(sms.guid, "0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_EQ(context.sent.size(), 1u);

    const std::set<std::string> listed {"Header", "SmsRequestTypeV1", "ProcessVersionV1", "MacAddressV1",
        "GuidV1", "DestinationV1", "SourceV3", "DestinationIsContactV1", "CallerIdV2", "GenericTextV1",
        "SmsVcardV1", "DateTimeV1", "ClientDateTimeV1"};
    EXPECT_EQ(PresentElements(context.sent[0]), listed);
    // On the wire the catalogue also writes the older versions of SourceV3.
    const CMessage request = Decoded(context.sent[0]);
    std::set<std::string> onTheWire = listed;
    onTheWire.insert({"SourceV1", "SourceV2"});
    EXPECT_EQ(PresentElements(request), onTheWire);
    EXPECT_EQ(request.Header.uiMessageType, 27u);
    EXPECT_EQ(request.SmsRequestTypeV1.uiRequestType, 1);
    EXPECT_EQ(request.ProcessVersionV1.uiProcess, 1);
    EXPECT_EQ(request.ProcessVersionV1.aVersion, (std::array<int32_t, 3> {5, 1, 23}));
    EXPECT_EQ(request.MacAddressV1.aMac, (std::array<uint8_t, 6> {1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(request.GuidV1.sGuid, sms.guid);
    EXPECT_EQ(request.DestinationV1.uiKind, 2);
    EXPECT_EQ(request.DestinationV1.sNumber, "+491711234567");
    EXPECT_EQ(request.SourceV3.uiKind, 1);
    // The source is the account's user name; the caller id the user chose travels separately in
    // CallerIdV2.
    EXPECT_EQ(request.SourceV3.sNumber, "anna");
    EXPECT_FALSE(request.SourceV3.bSecondFlag);
    // The sender's country goes out in this field of the source element.
    EXPECT_EQ(request.SourceV3.uiValue, 276);
    EXPECT_FALSE(request.CallerIdV2.bFlag);
    EXPECT_EQ(request.CallerIdV2.sCallerId, "+4930123");
    // The text is held as UTF-16 and sent as UTF-8: the single unit 00FC becomes the two bytes C3
    // BC.
    EXPECT_EQ(request.GenericTextV1.sText, "Hallo \xC3\xBC");
    EXPECT_EQ(request.SmsVcardV1.aTexts[0], "Anna");
    // The schedule goes out just as it was set. ClientDateTimeV1 is checked for its presence only.
    EXPECT_EQ(request.DateTimeV1.tDateTime, when);

    // Without version, address, caller id, card, schedule or text, those
    // elements stay out.
    CFakeSmsContext bare;
    bare.bHasVersion = false;
    bare.bHasMac = false;
    TSmsRecord plain;
    plain.SetOtherPartyNumber("+4930");
    ASSERT_TRUE(plain.Send(bare));
    // DestinationIsContactV1 is absent too, with the flag at its default of false, while SourceV3
    // is sent even though no country was set.
    EXPECT_EQ(PresentElements(bare.sent[0]),
        (std::set<std::string> {"Header", "SmsRequestTypeV1", "GuidV1", "DestinationV1", "SourceV3"}));
}

TEST(SmsRecordTest, TheCancelRequestCarriesExactlyItsElements)
{
    CFakeSmsContext context;
    TSmsRecord sms = MakeSms();
    // Send is skipped here, so the GUID it would have made is set by hand.
    sms.guid = "g";
    sms.state = TSmsRecord::kScheduled;
    sms.Cancel(context);
    EXPECT_EQ(sms.state, TSmsRecord::kCancelling);
    ASSERT_EQ(context.sent.size(), 1u);
    const CMessage request = Decoded(context.sent[0]);
    // The record has a text and a country, yet neither is sent: a cancel request names the SMS by
    // its GUID and destination.
    EXPECT_EQ(PresentElements(request), (std::set<std::string> {"Header", "SmsRequestTypeV1", "ProcessVersionV1",
                                            "MacAddressV1", "GuidV1", "DestinationV1"}));
    EXPECT_EQ(request.SmsRequestTypeV1.uiRequestType, 7);

    // A cancel answer other than success leaves the SMS scheduled.
    sms.OnServerMessage(Answer(2), context);
    EXPECT_EQ(sms.state, TSmsRecord::kScheduled);

    // An SMS that is not scheduled cannot be cancelled.
    CFakeSmsContext other;
    TSmsRecord sending = MakeSms();
    sending.state = TSmsRecord::kSending;
    sending.Cancel(other);
    EXPECT_EQ(sending.state, TSmsRecord::kSending);
    EXPECT_TRUE(other.sent.empty());
}

// The two failures leave different states. Without a GUID the SMS stays new and can be sent again;
// a refusal by the kernel makes it failed, with the technical end cause.
TEST(SmsRecordTest, ASendThatCannotLeaveFails)
{
    CFakeSmsContext noGuid;
    noGuid.bHasGuid = false;
    TSmsRecord sms = MakeSms();
    EXPECT_FALSE(sms.Send(noGuid));
    EXPECT_EQ(sms.state, TSmsRecord::kNew);
    EXPECT_TRUE(noGuid.sent.empty());

    CFakeSmsContext refusing;
    refusing.bAccept = false;
    // The same record is used again, which works only because the first attempt left it new: a
    // send event does nothing in any other state.
    EXPECT_FALSE(sms.Send(refusing));
    EXPECT_EQ(sms.state, TSmsRecord::kFailed);
    EXPECT_EQ(sms.endCause, TSmsRecord::kEndCauseTechnical);
}

// Scheduled (5) and cancelling (6) SMS: what each failing answer or notice
// leaves, from an end cause of 0 and a fail code of 9.
TEST(SmsRecordTest, ScheduledAndCancellingSmsOnFailures)
{
    struct Case
    {
        const char* pszWhat;
        uint32_t uiState;
        int iEvent;
        CMessage answer;
        int iStatus;
        uint32_t uiNext;
        int32_t iEndCause;
    };
    // For a scheduled SMS an end cause in the answer wins over the no-route text, so the second
    // row ends with 40 where the first gives 41; with neither, the cause is 4. A refused cancel
    // goes back to scheduled and keeps the old end cause. An answer without a result changes
    // nothing in these two states, even with an end cause of 40, whereas it fails an SMS that is
    // still being sent.
    const Case cases[] = {
        {"refused, no route", 5, 1, Answer(3, "No route found for this destination"), 0, 3, 41},
        {"refused with an end cause", 5, 1, Answer(3, "No route found for this destination", 40), 0, 3, 40},
        {"refused otherwise", 5, 1, Answer(3, "busy"), 0, 3, 4},
        {"no result", 5, 1, Answer(0, "", 40), 0, 5, 0},
        {"not delivered", 5, 2, Answer(0), 7, 3, 4},
        {"cancel refused", 6, 1, Answer(3, "", 40), 0, 5, 0},
        {"cancel without result", 6, 1, Answer(0, "", 40), 0, 6, 0},
    };
    for (const Case& c : cases) {
        CFakeSmsContext context;
        TSmsRecord sms = MakeSms();
        sms.state = c.uiState;
        // A value no answer here carries, so it shows that the detail of 30 is not taken over in
        // these states.
        sms.failCode = 9;
        sms.HandleEvent(c.iEvent, context, c.iEvent == 1 ? &c.answer : nullptr, c.iStatus);
        EXPECT_EQ(sms.state, c.uiNext) << c.pszWhat;
        EXPECT_EQ(sms.endCause, c.iEndCause) << c.pszWhat;
        EXPECT_EQ(sms.failCode, 9) << c.pszWhat;
        // The flag is separate from the scheduled state: setting the state by hand leaves it
        // false, and no failure may turn it on.
        EXPECT_FALSE(sms.scheduled) << c.pszWhat;
        EXPECT_TRUE(context.sent.empty()) << c.pszWhat;
    }
}

TEST(SmsRecordTest, AppliesAnswersAndNotifications)
{
    CFakeSmsContext context;
    TSmsRecord sms = MakeSms();
    ASSERT_TRUE(sms.Send(context));
    // Result 46 takes a sending SMS to scheduled, where result 1 takes it to sent.
    CMessage scheduled = Answer(46);
    // A destination in the answer replaces the number the user entered.
    scheduled.HasDestinationV1 = true;
    scheduled.DestinationV1.sNumber = "+491719999999";
    sms.OnServerMessage(scheduled, context);
    EXPECT_EQ(sms.state, TSmsRecord::kScheduled);
    EXPECT_EQ(sms.otherPartyNumber, "+491719999999");

    // One hour passes between sending and the notice, so the check of timeToSend can tell the time
    // of the notice, 1,700,003,600, from the time of sending.
    context.iNow += 3600;
    sms.OnDeliveryNotification("<smsdc-notify><notification><Status>8</Status></notification></smsdc-notify>",
        context);
    EXPECT_EQ(sms.state, TSmsRecord::kSent);
    EXPECT_EQ(sms.endCause, 1);
    EXPECT_TRUE(sms.scheduled);
    TDateTime expected;
    // The expected value is converted from the same clock reading, which keeps the machine's time
    // zone out of the test.
    expected.SetTime(static_cast<std::time_t>(context.iNow));
    EXPECT_EQ(sms.timeToSend, expected);

    struct Case
    {
        CMessage answer;
        int32_t iEndCause;
        int32_t iFailCode;
    };
    // The no-route text must match exactly: the blank at the end of the second row turns 41 into
    // 4. The detail of 30 becomes the fail code in the third row, which has an end cause, while
    // the first two rows carry the same detail and keep 0.
    const Case failures[] = {
        {Answer(3, "No route found for this destination"), 41, 0},
        {Answer(3, "No route found for this destination "), 4, 0},
        {Answer(3, "", 40), 40, 30},
        {Answer(0, "", 5), 5, 0}, // no result: the detail is the message default
    };
    for (const Case& c : failures) {
        TSmsRecord failing = MakeSms();
        failing.state = TSmsRecord::kSending;
        failing.OnServerMessage(c.answer, context);
        EXPECT_EQ(failing.state, TSmsRecord::kFailed);
        EXPECT_EQ(failing.endCause, c.iEndCause);
        EXPECT_EQ(failing.failCode, c.iFailCode);
    }

    TSmsRecord noRoute = MakeSms();
    noRoute.state = TSmsRecord::kSending;
    noRoute.OnServerMessage(Answer(3, "No route found for this destination"), context);
    // End cause 41 has a text of its own instead of the general one with the number in brackets.
    EXPECT_EQ(noRoute.GetStatusText(true, GetUntranslatedTexts()), "Sending SMS to this region is not possible yet.");

    TSmsRecord undelivered = MakeSms();
    undelivered.state = TSmsRecord::kSending;
    // The blank before the 7 must not spoil the reading. Status 7 fails the SMS with the technical
    // end cause.
    undelivered.OnDeliveryNotification(
        "<smsdc-notify><notification><Status> 7</Status></notification></smsdc-notify>", context);
    EXPECT_EQ(undelivered.state, TSmsRecord::kFailed);
    EXPECT_EQ(undelivered.endCause, 4);

    // Other message types and answers without result or end cause change nothing.
    TSmsRecord waiting = MakeSms();
    waiting.state = TSmsRecord::kSending;
    CMessage other = Answer(1);
    // Apart from its type this is a success answer, so only the check of the type keeps the SMS
    // from becoming sent.
    other.Header.uiMessageType = 27;
    waiting.OnServerMessage(other, context);
    waiting.OnServerMessage(Answer(0), context);
    EXPECT_EQ(waiting.state, TSmsRecord::kSending);
}

// The sent state is reached in two ways, by the service's success answer and by a delivery notice.
// After the answer alone it is not final, and a notice of status 7 still turns it into failed;
// once a notice has confirmed the delivery with end cause 1, it is.
TEST(SmsRecordTest, ADeliveryNoticeAfterTheServiceTookTheSmsDecidesItsOutcome)
{
    struct Case
    {
        const char* pszStatus;
        uint32_t uiState;
        int32_t iEndCause;
        const char* pszText;
    };
    const Case cases[] = {
        {"8", TSmsRecord::kSent, 1, "The SMS was successfully sent."},
        {"7", TSmsRecord::kFailed, 4, "A technical problem prevented this message from being delivered (4)"},
    };
    for (const Case& c : cases) {
        CFakeSmsContext context;
        TSmsRecord sms = MakeSms();
        ASSERT_TRUE(sms.Send(context));
        sms.OnServerMessage(Answer(1), context);
        // Stops the test unless the answer was applied first; otherwise the notice would only be
        // tried on an SMS still being sent.
        ASSERT_EQ(sms.state, TSmsRecord::kSent);
        sms.OnDeliveryNotification(std::string("<smsdc-notify><notification><Status>") + c.pszStatus
                + "</Status></notification></smsdc-notify>",
            context);
        EXPECT_EQ(sms.state, c.uiState) << c.pszStatus;
        EXPECT_EQ(sms.endCause, c.iEndCause) << c.pszStatus;
        EXPECT_EQ(sms.GetStatusText(true, GetUntranslatedTexts()), c.pszText) << c.pszStatus;
    }

    // A delivery once confirmed stays; a later notice does not undo it.
    CFakeSmsContext context;
    TSmsRecord delivered = MakeSms();
    delivered.state = TSmsRecord::kSending;
    delivered.OnDeliveryNotification(
        "<smsdc-notify><notification><Status>8</Status></notification></smsdc-notify>", context);
    delivered.OnDeliveryNotification(
        "<smsdc-notify><notification><Status>7</Status></notification></smsdc-notify>", context);
    EXPECT_EQ(delivered.state, TSmsRecord::kSent);
    EXPECT_EQ(delivered.endCause, 1);
}

// Covers the documents that give a status and those that must be refused with the caller's value
// unchanged.
TEST(SmsRecordTest, ReadsTheDeliveryStatus)
{
    // A value none of the documents holds, so a status written by mistake shows up.
    int32_t iStatus = -1;
    EXPECT_TRUE(ParseSmsDeliveryNotification(
        "<?xml version=\"1.0\"?>\n<smsdc-notify>\n  <notification id=\"1\">\n    <Status>8</Status>\n"
        "  </notification>\n</smsdc-notify>\n",
        iStatus));
    EXPECT_EQ(iStatus, 8);
    // The notification may lie at any depth, here below another root, and the number ends at the
    // first character that is not a digit, so "12abc" gives 12.
    EXPECT_TRUE(ParseSmsDeliveryNotification(
        "<outer><smsdc-notify><notification><Status>12abc</Status></notification></smsdc-notify></outer>", iStatus));
    EXPECT_EQ(iStatus, 12);

    std::string sBomb = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    // Nine levels of entities, each naming the one before it ten times. Expanded, &lol9; would
    // give 10 to the power of 9 copies of "lol", about 3 GB, so the document has to be refused
    // before anything is expanded.
    for (int i = 1; i < 10; ++i) {
        sBomb += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j)
            sBomb += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        sBomb += "\">";
    }
    sBomb += "]><smsdc-notify><notification><Status>&lol9;</Status></notification></smsdc-notify>";
    // In order: nothing at all, an unclosed root, no Status, an empty Status (which does not count
    // as 0), a DOCTYPE with an outside source, the nested entities, and a good document that
    // 70,000 blanks push over the limit of 65,536 bytes.
    const std::string refused[] = {
        "",
        "<smsdc-notify><notification><Status>8</Status></notification>",
        "<smsdc-notify><notification><Other>8</Other></notification></smsdc-notify>",
        "<smsdc-notify><notification><Status></Status></notification></smsdc-notify>",
        "<!DOCTYPE x SYSTEM \"file:///etc/passwd\"><smsdc-notify><notification><Status>8</Status>"
        "</notification></smsdc-notify>",
        sBomb,
        "<smsdc-notify><notification><Status>8</Status></notification></smsdc-notify>" + std::string(70000, ' '),
    };
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& sXml : refused) {
        iStatus = -1;
        EXPECT_FALSE(ParseSmsDeliveryNotification(sXml, iStatus)) << sXml.substr(0, 80);
        EXPECT_EQ(iStatus, -1);
    }
    // A wide limit that a slow machine still meets but an expansion of the entities would not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// One record is changed step by step, so fields set earlier still count later: the scheduled flag,
// for one, stays on from the moment it is set.
TEST(SmsRecordTest, GivesStatusAndOtherPartyTexts)
{
    const ITranslatedTexts& texts = GetUntranslatedTexts();
    TSmsRecord sms;
    EXPECT_EQ(sms.GetStatusText(true, texts), "");
    sms.state = TSmsRecord::kSending;
    EXPECT_EQ(sms.GetStatusText(false, texts), "Sending...");
    EXPECT_EQ(sms.GetStatusText(true, texts), "The SMS was successfully sent....");
    // With this flag the short text of the sending state changes from "Sending..." to
    // "Requesting......".
    sms.scheduled = true;
    EXPECT_EQ(sms.GetStatusText(false, texts), "Requesting......");
    sms.state = TSmsRecord::kFailed;
    // An end cause without a text of its own appears as a number in the general text.
    sms.endCause = 12;
    EXPECT_EQ(sms.GetStatusText(true, texts), "A technical problem prevented this message from being delivered (12)");
    // For end cause 40 the fail code supplies the number of days in the text.
    sms.endCause = 40;
    sms.failCode = 7;
    EXPECT_EQ(sms.GetStatusText(true, texts), "Sorry, you can not schedule an sms more than 7 days in the future.");
    sms.state = TSmsRecord::kCancelled;
    EXPECT_EQ(sms.GetStatusText(true, texts), "This scheduled sms has been cancelled.");
    sms.state = TSmsRecord::kCancelling;
    EXPECT_EQ(sms.GetStatusText(true, texts), "Pending");
    sms.state = TSmsRecord::kScheduled;
    sms.timeToSend.tDate = {2030, 1, 2};
    sms.timeToSend.tTime = {3, 4, 5};
    // The weekday is worked out from the date and the seconds are dropped, so 3:04:05 shows as
    // 03:04.
    EXPECT_EQ(sms.GetStatusText(true, texts),
        "The SMS has been scheduled for delivery on Wednesday, 02 January 2030 at 03:04.");

    sms.otherPartyNumber = "491711234567";
    EXPECT_EQ(sms.GetOtherPartyText(), "+491711234567");
    sms.otherPartyName = "Anna";
    EXPECT_EQ(sms.GetOtherPartyText(), "Anna (+491711234567)");
    sms.otherPartyName.clear();
    // A number that starts with 0 is shown as it is, where the one above got its "+".
    sms.otherPartyNumber = "00491711234567";
    EXPECT_EQ(sms.GetOtherPartyText(), "00491711234567");

    // CR LF counts as one break and gives one blank, not two.
    sms.text = "a\r\nb\nc\rd";
    EXPECT_EQ(sms.GetText(true), "a b c d");
    EXPECT_EQ(sms.GetText(false), "a\r\nb\nc\rd");
    sms.textW = u"x\r\ny";
    EXPECT_EQ(sms.GetTextW(true), u"x y");
}

std::string Written(const IHistoryRecord& record)
{
    CHistoryWriter writer;
    record.Write(writer);
    return writer.GetContent();
}

TEST(SmsRecordTest, WritesAndReadsItsHistoryLines)
{
    TSmsRecord sms;
    // The time is set through the history parser, so the expected TIME line does not depend on the
    // machine's time zone.
    ASSERT_TRUE(ParseHistoryTime("2024-3-5 14:7:9", sms.time));
    sms.guid = "G";
    sms.otherPartyNumber = "+4930";
    sms.otherPartyName = "Anna";
    sms.textW = u"a\r\nb\u00fc\nc\rd";
    sms.state = TSmsRecord::kScheduled;
    sms.direction = 2;
    sms.endCause = -3;
    sms.failCode = 9;
    sms.scheduled = true;
    sms.timeToSend.tDate = {2030, 1, 2};
    sms.timeToSend.tTime = {3, 4, 5};
    const std::string sLines = Written(sms);
    // Numbers are written without leading zeros, each kind of line break in the text becomes <BR>,
    // and a line of dashes ends the record.
    EXPECT_EQ(sLines,
        "TIME=2024-3-5 14:7:9\r\nOTHERPARTYNUMBER=+4930\r\nOTHERPARTYNAME=Anna\r\nGUID=G\r\n"
        "MESSAGEW=a<BR>b\xC3\xBC<BR>c<BR>d\r\nSTATE=5\r\nDIRECTION=2\r\nENDCAUSE=-3\r\nFAILCODE=9\r\n"
        "SCHEDULED=1\r\nTIMETOSEND=2030-1-2 3:4:5\r\n----------\r\n");
    CHistoryReader reader(sLines);
    TSmsRecord read;
    EXPECT_TRUE(read.Read(reader));
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(read.time, sms.time);
    // Every <BR> is read back as LF, so the original kind of break is lost. Writing the record
    // again still gives the same lines, because all breaks are written alike.
    EXPECT_EQ(read.textW, u"a\nb\u00fc\nc\nd");
    EXPECT_TRUE(read.text.empty());
    EXPECT_EQ(Written(read), sLines);

    TSmsRecord narrow;
    // With only the narrow text set, the line is MESSAGE instead of MESSAGEW, and it is read back
    // into the narrow text.
    narrow.text = "plain";
    const std::string sNarrow = Written(narrow);
    EXPECT_NE(sNarrow.find("\r\nMESSAGE=plain\r\n"), std::string::npos);
    EXPECT_EQ(sNarrow.find("TIMETOSEND="), std::string::npos);
    CHistoryReader narrowReader(sNarrow);
    TSmsRecord narrowRead;
    narrowRead.Read(narrowReader);
    EXPECT_EQ(narrowRead.text, "plain");
    EXPECT_TRUE(narrowRead.textW.empty());
}

// Lines may end in LF alone, OTHERPARTY is taken as the number, and unknown keys are skipped.
TEST(SmsRecordTest, ReadsOlderAndOddLines)
{
    CHistoryReader reader(
        "OTHERPARTY=+4931\nSTATE=6\nDIRECTION=3\nSCHEDULED=0\nTIMETOSEND=2031-2-3 4:5:6\nTIME=2024-13-1 0:0:0\n"
        "UNKNOWN=x\nTYPE=CALL\nSTATE=6x\n----------\nNUMBER=after\n");
    TSmsRecord sms;
    EXPECT_TRUE(sms.Read(reader));
    EXPECT_EQ(sms.otherPartyNumber, "+4931");
    // A cancel that was under way is read back as scheduled, so a stored 6 becomes 5.
    EXPECT_EQ(sms.state, TSmsRecord::kScheduled);
    // A direction of 3 becomes sent, and so does the 0 further down.
    EXPECT_EQ(sms.direction, 2u);
    EXPECT_FALSE(sms.scheduled);
    // The time is read even though SCHEDULED is 0.
    EXPECT_EQ(sms.timeToSend.tDate.uiYear, 2031);
    EXPECT_EQ(sms.time, 0); // a month of 13 names no time
    std::string sNext;
    // Reading stops right after the dashes, which leaves the next record's first line for the next
    // reader.
    ASSERT_TRUE(reader.ReadLine(sNext));
    EXPECT_EQ(sNext, "NUMBER=after");

    CHistoryReader zero("DIRECTION=0\n");
    TSmsRecord other;
    other.Read(zero);
    EXPECT_EQ(other.direction, 2u);
}

// No sign is accepted, so "-3" and "+2" both give 0, as does an empty value, while "7x" gives 7.
TEST(SmsRecordTest, ReadsTheStateUpToTheFirstNonDigit)
{
    const struct {
        const char* pszLine;
        uint32_t uiState;
    } cases[] = {
        {"STATE=-3", 0},
        {"STATE=7x", 7},
        {"STATE=", 0},
        {"STATE=+2", 0},
        {"STATE=6", TSmsRecord::kScheduled},
    };
    for (const auto& c : cases) {
        CHistoryReader reader(std::string(c.pszLine) + "\n----------\n");
        TSmsRecord sms;
        // Starting from 3 shows that a 0 comes from reading the line and is not just the default.
        sms.state = 3;
        sms.Read(reader);
        EXPECT_EQ(sms.state, c.uiState) << c.pszLine;
    }
}

} // namespace
} // namespace Zeq::Ng
