/*
 * Checks the mandatory-element rules through the public calls of the message class:
 * CheckMandatoryIEs directly, then Encode and Decode. Messages are built by setting presence flags
 * alone, mostly without content, since the rules look at little else than flags, result code and
 * header. A second, hand-written table of the general rules drives one exhaustive test, and
 * smaller case tables cover direction, process and the messages a client sends. A change to a rule
 * therefore has to be made both in the rule table and here.
 */
#include <gtest/gtest.h>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Msg = CVoipSignalingMessageV2;
using THas = bool Msg::*;

// A message of one type with the given elements present.
Msg Make(uint32_t uiType, std::initializer_list<THas> present, int iResultCode = -1)
{
    Msg message;
    message.HasHeader = true;
    message.Header.uiMessageType = uiType;
    for (THas has : present) {
        message.*has = true;
    }
    // Only a negative code leaves ResultV1 as the list of flags set it; code 0 would mark it
    // present as well.
    if (iResultCode >= 0) {
        message.HasResultV1 = true;
        message.ResultV1.uiResultCode = static_cast<uint16_t>(iResultCode);
    }
    return message;
}

// A clause is met by any one of its elements; every clause of a row is
// required.
using TClause = std::vector<THas>;

// Here the result code belongs to the whole row, not to one clause. A type with conditional
// clauses thus has two rows: 101 appears with code 2, needing only ResultV1, and with code 1,
// needing four elements.
struct TMandatoryRulesRow
{
    std::vector<uint32_t> aTypes;
    std::vector<TClause> aClauses;
    // With -1 nothing is preset, so in rows such as 105 ResultV1 is an ordinary clause that the
    // test can leave out.
    int iResultCode = -1; // with ResultV1 carrying this code
};

// The general rule of every message type, read with a process that takes no
// variant (the user server) while decoding.
const std::vector<TMandatoryRulesRow>& Rows()
{
    // Shared by several rows. Being static, these are built before kRows, which copies them.
    static const TClause kUserstatus = {&Msg::HasUserstatusV1, &Msg::HasUserstatusV2};
    static const TClause kUsernameOrUserInfo = {&Msg::HasUsernameV1, &Msg::HasUserInfoV2};
    // The elements needed only when encoding are missing on purpose, as these rows are read while
    // decoding: type 9 lists UserInfoV2 but not ForwardInfoV1. Types 301 and 302 do have rows
    // here, because the user server falls to the default branches of their process switches.
    static const std::vector<TMandatoryRulesRow> kRows = {
        {{1}, {{&Msg::HasPasswordV1}, kUserstatus, {&Msg::HasProcessVersionV1}}},
        {{3}, {{&Msg::HasPasswordV1}, {&Msg::HasProductInfoV1}, {&Msg::HasProcessVersionV1}}},
        {{401}, {{&Msg::HasPasswordV1}, kUserstatus, {&Msg::HasProductInfoV1}, {&Msg::HasProcessVersionV1}}},
        {{5, 409}, {kUsernameOrUserInfo}},
        {{6, 111, 403}, {{&Msg::HasUserInfoV2}}},
        {{7, 18, 405, 411, 412}, {{&Msg::HasUsernameV1}}},
        {{8}, {{&Msg::HasSearchInfoV1, &Msg::HasSearchInfoV2, &Msg::HasSearchInfoV3}}},
        {{9}, {{&Msg::HasUserInfoV2}}},
        {{10}, {{&Msg::HasUsernameV1}, {&Msg::HasUserInfoV2}}},
        {{11}, {{&Msg::HasPasswordV1}}},
        {{16, 402, 420}, {kUserstatus}},
        {{21}, {{&Msg::HasEmailAddressV1, &Msg::HasEmailAddressV2}}},
        {{22}, {{&Msg::HasMailRequestV1}}},
        {{23},
            {{&Msg::HasUsernameV1, &Msg::HasUsernameV1List, &Msg::HasUserInfoV2, &Msg::HasUserInfoV2List}}},
        {{24, 25, 26}, {{&Msg::HasContactGroupV1}}},
        {{29}, {{&Msg::HasUsernameV1}, {&Msg::HasDisplayNameV1}}},
        {{30, 32, 37}, {{&Msg::HasPhoneNrInfoV1}}},
        {{31}, {{&Msg::HasUsernameV1}, {&Msg::HasContactGroupNrV1}, {&Msg::HasContactTypeV1}}},
        {{33}, {{&Msg::HasGuidV1}}},
        {{101, 103}, {{&Msg::HasResultV1}}, 2},
        {{101, 103},
            {{&Msg::HasResultV1}, {&Msg::HasQevInfoV1}, {&Msg::HasUserInfoV2}, {&Msg::HasHeartbeatIntervalV1}},
            1},
        {{105, 410}, {{&Msg::HasResultV1}, kUsernameOrUserInfo}},
        {{106, 112}, {{&Msg::HasResultV1}, {&Msg::HasUserInfoV2}}},
        {{107}, {{&Msg::HasUserInfoV2, &Msg::HasUserInfoV2List}}},
        {{108, 122, 201, 504, 506, 508}, {{&Msg::HasResultV1}}},
        {{109, 118, 406}, {{&Msg::HasResultV1}}, 2},
        {{109, 118, 406}, {{&Msg::HasResultV1}, {&Msg::HasUserInfoV2}}, 1},
        {{110}, {{&Msg::HasUsernameV1}, kUserstatus}},
        {{114, 117}, {{&Msg::HasResultV1}}, 2},
        {{114, 117}, {{&Msg::HasResultV1}, {&Msg::HasPasswordV1}}, 1},
        {{115}, {{&Msg::HasBalanceV2, &Msg::HasBalanceV3, &Msg::HasBalanceV4, &Msg::HasResultV1}}},
        {{116}, {{&Msg::HasResultV1}, kUserstatus}},
        {{120}, {{&Msg::HasResultV1}}, 2},
        {{120}, {{&Msg::HasResultV1}, {&Msg::HasEmailAddressV1, &Msg::HasEmailAddressV2}}, 1},
        {{121}, {{&Msg::HasResultV1}}, 2},
        {{121}, {{&Msg::HasResultV1}, {&Msg::HasMailRequestV1}}, 1},
        {{123, 124, 125}, {{&Msg::HasResultV1}, {&Msg::HasContactGroupV1}}},
        {{126}, {{&Msg::HasContactGroupV1, &Msg::HasContactGroupV1List}}},
        {{128}, {{&Msg::HasUsernameV1}, {&Msg::HasDisplayNameV1}, {&Msg::HasResultV1}}},
        {{129, 131, 136}, {{&Msg::HasResultV1}, {&Msg::HasPhoneNrInfoV1}}},
        {{130},
            {{&Msg::HasUsernameV1}, {&Msg::HasResultV1}, {&Msg::HasContactGroupNrV1}, {&Msg::HasContactTypeV1}}},
        {{132}, {{&Msg::HasResultV1}, {&Msg::HasGuidV1}}},
        {{203}, {{&Msg::HasCryptoKeyV1}}},
        {{301}, {{&Msg::HasDestinationV1}, {&Msg::HasSourceV2, &Msg::HasSourceV3}, {&Msg::HasMediaInfoV2}}},
        {{302}, {{&Msg::HasCallIdV1}, {&Msg::HasResultV1}}, 2},
        {{302}, {{&Msg::HasCallIdV1}, {&Msg::HasResultV1}, {&Msg::HasMediaInfoV2}}, 1},
        {{303, 304, 306, 307, 308, 309}, {{&Msg::HasCallIdV1}}},
        {{305}, {{&Msg::HasCallIdV1}, {&Msg::HasEndCauseV1}}},
        {{404}, {{&Msg::HasSessionInfoV1}}},
        {{408, 414, 507}, {{&Msg::HasVoipInPhoneNrV1}}},
        {{502}, {{&Msg::HasResultV1}}, 2},
        {{502},
            {{&Msg::HasResultV1}, {&Msg::HasPasswordV1}, {&Msg::HasProductInfoV1}, {&Msg::HasQevInfoV1},
                {&Msg::HasUserInfoV2}},
            1},
        {{505}, {{&Msg::HasQevInfoV1}}},
        {{602}, {{&Msg::HasQueuedMessageV1, &Msg::HasQueuedMessageV2}}},
        {{603}, {{&Msg::HasResultV1}, {&Msg::HasQueuedMessageV1, &Msg::HasQueuedMessageV2}}},
        {{903}, {{&Msg::HasSubscriptionMutationV1}}},
        {{904}, {{&Msg::HasQevInfoV1}, {&Msg::HasCallDurationV1}, {&Msg::HasSubscriptionIdentifier}}},
    };
    return kRows;
}

// Each alternative of each clause, with the first alternative of every other
// clause, passes; without any element of a clause the message fails.
TEST(MandatoryRules, EveryAlternativeOfEveryClausePassesAndEveryClauseIsRequired)
{
    // Builds a message that meets every clause but the chosen one by its first alternative, so the
    // outcome hangs on the chosen clause alone. A null alternative leaves that clause unmet.
    const auto build = [](uint32_t uiType, const TMandatoryRulesRow& row, size_t uiClause, THas alternative) {
        Msg message = Make(uiType, {}, row.iResultCode);
        for (size_t i = 0; i < row.aClauses.size(); ++i) {
            if (i != uiClause) {
                // front() needs a clause with at least one element, so an empty clause must not be
                // put in the table.
                message.*row.aClauses[i].front() = true;
            } else if (alternative != nullptr) {
                message.*alternative = true;
            }
        }
        return message;
    };
    for (const TMandatoryRulesRow& row : Rows()) {
        for (uint32_t uiType : row.aTypes) {
            // Type 8 has one clause with three alternatives, so it gives three messages that must
            // pass, one for each SearchInfo flag, and then one with none of them that must fail.
            for (size_t uiClause = 0; uiClause < row.aClauses.size(); ++uiClause) {
                SCOPED_TRACE(testing::Message()
                    << "type " << uiType << " result " << row.iResultCode << " clause " << uiClause);
                for (THas alternative : row.aClauses[uiClause]) {
                    // A fresh message for each alternative keeps the flags of the previous one
                    // from meeting the clause.
                    Msg message = build(uiType, row, uiClause, alternative);
                    EXPECT_TRUE(message.CheckMandatoryIEs(false, Msg::ptUserServer));
                    // Holds because the message is new: the check does not reset an error, it just
                    // leaves it alone when it passes.
                    EXPECT_EQ(message.GetLastError(), 0u);
                }
                // ResultV1 carries the code of the row, so a clause of it
                // alone cannot be left out.
                if (row.aClauses[uiClause].front() == &Msg::HasResultV1 && row.iResultCode >= 0) {
                    // Make has already set the flag from the code, so the row for 101 and 103 with
                    // code 2 gets the passing check only.
                    continue;
                }
                Msg without = build(uiType, row, uiClause, nullptr);
                EXPECT_FALSE(without.CheckMandatoryIEs(false, Msg::ptUserServer));
                // The literal pins the number behind seMandatoryMissing, so renumbering that
                // enumerator fails here.
                EXPECT_EQ(without.GetLastError(), 5u);
            }
        }
    }
}

TEST(MandatoryRules, HeaderIsAlwaysRequiredAndSomeProcessesSkipTheRest)
{
    // Type 1 with no elements breaks its rule, as the ptClient check below confirms, so the passes
    // in the loop can come only from the process being exempt.
    Msg message = Make(1, {});
    for (uint32_t uiProcess : {Msg::ptUnspecified, Msg::ptServiceProcessor, Msg::ptNgClientUnspecified}) {
        EXPECT_TRUE(message.CheckMandatoryIEs(true, uiProcess)) << uiProcess;
    }
    EXPECT_FALSE(message.CheckMandatoryIEs(false, Msg::ptClient));
    // With the header gone even an exempt process is refused.
    message.HasHeader = false;
    EXPECT_FALSE(message.CheckMandatoryIEs(false, Msg::ptUnspecified));
    // Types without a rule, chosen around the edges of the sorted lookup: 0 lies before the first
    // entry, 2 falls in a gap between 1 and 3, and the last two lie beyond 904.
    for (uint32_t uiType : {0u, 2u, 1000u, 65535u}) {
        EXPECT_TRUE(Make(uiType, {}).CheckMandatoryIEs(true, Msg::ptClient)) << uiType;
    }
}

// Covers types 1, 3 and 9, the ones whose rules have a clause that applies only when encoding.
// Each message holds just what decoding needs, so one flag separates failure from success.
TEST(MandatoryRules, DirectionVariants)
{
    struct TCase
    {
        uint32_t uiType;
        // The list only refers to its elements, whose storage lasts as long as the cases array it
        // is braced into. A copy of a case must not outlive that array.
        std::initializer_list<THas> present;
        THas encodingOnly;
    };
    const TCase cases[] = {
        {1, {&Msg::HasPasswordV1, &Msg::HasUserstatusV2, &Msg::HasProcessVersionV1},
            &Msg::HasLogonMediaInfoV1},
        {3, {&Msg::HasPasswordV1, &Msg::HasProductInfoV1, &Msg::HasProcessVersionV1},
            &Msg::HasLogonMediaInfoV1},
        {9, {&Msg::HasUserInfoV2}, &Msg::HasForwardInfoV1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiType);
        Msg message = Make(c.uiType, c.present);
        // The same message passes when decoded and fails when encoded. Neither process has a
        // variant for these types, so the direction is what makes the difference.
        EXPECT_TRUE(message.CheckMandatoryIEs(false, Msg::ptConnectionServer));
        EXPECT_FALSE(message.CheckMandatoryIEs(true, Msg::ptClient));
        // Adding the one missing flag turns the failure just seen into a pass, which shows that
        // nothing else was lacking.
        message.*c.encodingOnly = true;
        EXPECT_TRUE(message.CheckMandatoryIEs(true, Msg::ptClient));
    }
}

// Each variant passes with its required elements and fails without any one
// of them.
TEST(MandatoryRules, ProcessVariants)
{
    // One variant with its complete set of needed elements. The set has to be minimal, since the
    // loop below expects a failure for each element taken away; an optional element in it would
    // break the test.
    struct TCase
    {
        const char* pName;
        uint32_t uiType;
        uint32_t uiProcess;
        // ResultV1 is left out of this list, as it comes with the result code and is removed in a
        // separate step.
        std::vector<THas> required;
        int iResultCode = -1;
        // Copied into the header after Make, which has no parameter for it.
        bool bForCall = false;
    };
    // The part of a call set-up that every process needs, with SourceV3 standing for the source
    // clause. Listing SourceV2 as well would spoil the removal check, as either one meets the
    // clause.
    const std::vector<THas> kCallSetUp = {&Msg::HasDestinationV1, &Msg::HasSourceV3, &Msg::HasMediaInfoV2};
    // Takes the base by value, so kCallSetUp stays as it is for the next case.
    const auto with = [](std::vector<THas> base, std::initializer_list<THas> extra) {
        base.insert(base.end(), extra);
        return base;
    };
    // Several cases come in pairs that differ in process or flag: type 305 needs CallIdV1 from the
    // client but not from the web dial tool, and a client's 301 swaps DateTimeV1 for UsernameV1
    // and CryptoKeyV1 when it is for a call. The two cases for code 31 that need a user status use
    // V1 in one and V2 in the other.
    const TCase cases[] = {
        {"registration, bulk SMS server", 3, Msg::ptBulkSmsServer, {&Msg::HasPasswordV1, &Msg::HasProductInfoV1}},
        {"registration, client", 3, Msg::ptClient,
            {&Msg::HasPasswordV1, &Msg::HasProductInfoV1, &Msg::HasProcessVersionV1}},
        {"end of call, web dial tool", 305, Msg::ptWebDialTool, {&Msg::HasEndCauseV1}},
        {"end of call, client", 305, Msg::ptClient, {&Msg::HasEndCauseV1, &Msg::HasCallIdV1}},
        {"call set-up, other process", 301, Msg::ptQueryServer, kCallSetUp},
        {"call set-up, client", 301, Msg::ptClient, with(kCallSetUp, {&Msg::HasCallIdV1, &Msg::HasDateTimeV1})},
        {"call set-up for a call, client", 301, Msg::ptClient,
            with(kCallSetUp, {&Msg::HasCallIdV1, &Msg::HasUsernameV1, &Msg::HasCryptoKeyV1}), -1, true},
        {"call set-up for a call, other process", 301, Msg::ptQueryServer,
            with(kCallSetUp, {&Msg::HasUsernameV1, &Msg::HasCryptoKeyV1}), -1, true},
        {"call set-up, connection server", 301, Msg::ptConnectionServer, with(kCallSetUp, {&Msg::HasCallIdV1})},
        {"call set-up, SIP client", 301, Msg::ptSIPClient,
            with(kCallSetUp,
                {&Msg::HasCallIdV1, &Msg::HasDateTimeV1, &Msg::HasProductInfoV1, &Msg::HasQevInfoV1,
                    &Msg::HasPublicAddressV1})},
        {"answer 1", 302, Msg::ptQueryServer, {&Msg::HasCallIdV1, &Msg::HasMediaInfoV2}, 1},
        {"answer 31, client", 302, Msg::ptClient, {&Msg::HasCallIdV1}, 31},
        {"answer 31, connection server", 302, Msg::ptConnectionServer,
            {&Msg::HasCallIdV1, &Msg::HasStartForwardInfoV1}, 31},
        {"answer 31, web dial tool", 302, Msg::ptWebDialTool, {&Msg::HasCallIdV1, &Msg::HasStartForwardInfoV1},
            31},
        {"answer 31, query server", 302, Msg::ptQueryServer,
            {&Msg::HasCallIdV1, &Msg::HasForwardInfoV1, &Msg::HasUserstatusV1}, 31},
        {"answer 31, SIP client", 302, Msg::ptSIPClient,
            {&Msg::HasCallIdV1, &Msg::HasForwardInfoV1, &Msg::HasUserstatusV2}, 31},
        {"answer 5", 302, Msg::ptQueryServer, {&Msg::HasCallIdV1}, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.pName);
        Msg message = Make(c.uiType, {}, c.iResultCode);
        message.Header.bForCall = c.bForCall;
        for (THas has : c.required) {
            message.*has = true;
        }
        EXPECT_TRUE(message.CheckMandatoryIEs(false, c.uiProcess));
        // Each round clears one flag in a new copy of the passing message, so removals do not add
        // up. The plain client set-up has five needed elements and so gives five messages that
        // must fail.
        for (THas has : c.required) {
            Msg without = message;
            without.*has = false;
            EXPECT_FALSE(without.CheckMandatoryIEs(false, c.uiProcess));
            EXPECT_EQ(without.GetLastError(), 5u);
        }
        // ResultV1 itself is needed too. Clearing the flag leaves the code in the structure, so
        // this also shows that the code does not count without the flag.
        if (c.iResultCode >= 0) {
            Msg without = message;
            without.HasResultV1 = false;
            EXPECT_FALSE(without.CheckMandatoryIEs(false, c.uiProcess));
        }
    }
    // A received SourceV1 never meets the source clause.
    Msg sourceV1 = Make(301, {&Msg::HasDestinationV1, &Msg::HasSourceV1, &Msg::HasMediaInfoV2});
    EXPECT_FALSE(sourceV1.CheckMandatoryIEs(false, Msg::ptQueryServer));
}

// A list has a presence flag of its own, apart from that of the single element. Type 5 accepts
// UsernameV1 or UserInfoV2 but no list, while type 23 names the lists among its alternatives, so
// the same flag fails one and passes the other.
TEST(MandatoryRules, RepeatedElementsInTheListDoNotMeetASingleMemberRule)
{
    EXPECT_FALSE(Make(5, {&Msg::HasUsernameV1List}).CheckMandatoryIEs(false, Msg::ptClient));
    EXPECT_TRUE(Make(23, {&Msg::HasUsernameV1List}).CheckMandatoryIEs(false, Msg::ptClient));
}

// Runs the rules through Encode and Decode instead of calling the check. A complete message goes
// through both; an incomplete one is refused by Encode and, once encoded by another route, by
// Decode as well.
TEST(MandatoryRules, DecodingRunsTheRulesOfTheSender)
{
    Msg message = Make(16, {&Msg::HasUserstatusV2});
    ASSERT_TRUE(message.Encode(Msg::ptClient, 0, false));
    Msg received;
    EXPECT_TRUE(
        received.Decode(Msg::ptConnectionServer, message.GetEncodedData(), message.GetEncodedLength(), true));

    Msg empty = Make(16, {});
    // A refused Encode must leave no output behind, hence the length of 0 beside the error.
    EXPECT_FALSE(empty.Encode(Msg::ptClient, 0, false));
    EXPECT_EQ(empty.GetLastError(), 5u);
    EXPECT_EQ(empty.GetEncodedLength(), 0u);
    // Encode without arguments accepts the same incomplete message. That gives Decode bytes
    // lacking the user status, so its own check can be tested.
    ASSERT_TRUE(empty.Encode());
    // received still comes from the successful Decode above. A user status surviving from that run
    // would meet the rule for type 16, so this also depends on Decode starting afresh.
    EXPECT_FALSE(
        received.Decode(Msg::ptConnectionServer, empty.GetEncodedData(), empty.GetEncodedLength(), true));
    EXPECT_EQ(received.GetLastError(), 5u);
}

// What the client sends: each type with the elements it marks present
// encodes with the client's rules.
TEST(MandatoryRules, ClientMessagesEncode)
{
    // Unlike the process variants, these cases list optional elements too, so none of them are
    // taken away one by one; each case just has to encode.
    struct TCase
    {
        uint32_t uiType;
        std::initializer_list<THas> present;
        int iResultCode = -1;
        bool bForCall = false;
    };
    // Types without a rule, such as 2, 4 and 10000, are included and only have to encode. Types 1,
    // 3 and 9 carry the elements that are needed on encoding alone, and 201 gets its one needed
    // element, ResultV1, from the code.
    const TCase cases[] = {
        {1,
            {&Msg::HasPasswordV1, &Msg::HasUserstatusV2, &Msg::HasProductInfoV1, &Msg::HasQevInfoV1,
                &Msg::HasLogonMediaInfoV1, &Msg::HasMacAddressV1, &Msg::HasUniqueIdV1,
                &Msg::HasPrivateAddressV1, &Msg::HasProcessVersionV1}},
        {2, {}},
        {3,
            {&Msg::HasPasswordV1, &Msg::HasProductInfoV1, &Msg::HasQevInfoV1, &Msg::HasMacAddressV1,
                &Msg::HasUniqueIdV1, &Msg::HasPrivateAddressV1, &Msg::HasUserInfoV2, &Msg::HasFirstNameV1,
                &Msg::HasLogonMediaInfoV1, &Msg::HasProcessVersionV1}},
        {4, {&Msg::HasReasonV1}},
        {5, {&Msg::HasUsernameV1, &Msg::HasApprovalTextV1, &Msg::HasContactGroupNrV1, &Msg::HasQueryIdV1}},
        {6, {&Msg::HasUsernameV1, &Msg::HasUserInfoV2}},
        {7, {&Msg::HasUsernameV1}},
        {8, {&Msg::HasQueryIdV1, &Msg::HasSearchInfoV2}},
        {9, {&Msg::HasUserInfoV2, &Msg::HasForwardInfoV1}},
        {10, {&Msg::HasUsernameV1, &Msg::HasUserInfoV2, &Msg::HasContactGroupNrV1, &Msg::HasPhoneNrInfoV1}},
        {11, {&Msg::HasPasswordV1, &Msg::HasOldPasswordV1, &Msg::HasMacAddressV1}},
        {16, {&Msg::HasUserstatusV2}},
        {20, {&Msg::HasCallStatsV3}},
        {21, {&Msg::HasEmailAddressV1, &Msg::HasMacAddressV1}},
        {22, {&Msg::HasMailRequestV1}},
        {23, {&Msg::HasUsernameV1List, &Msg::HasUserInfoV2List}},
        {24, {&Msg::HasContactGroupV1, &Msg::HasQueryIdV1}},
        {25, {&Msg::HasContactGroupV1}},
        {26, {&Msg::HasContactGroupV1}},
        {27, {&Msg::HasSmsRequestTypeV1, &Msg::HasDestinationV1, &Msg::HasGuidV1, &Msg::HasSourceV3}},
        {29, {&Msg::HasUsernameV1, &Msg::HasDisplayNameV1, &Msg::HasContactTypeV1}},
        {31, {&Msg::HasUsernameV1, &Msg::HasContactTypeV1, &Msg::HasContactGroupNrV1}},
        {33, {&Msg::HasGuidV1}},
        {34, {&Msg::HasProcessVersionV1, &Msg::HasSessionTypeV1, &Msg::HasSourceV3, &Msg::HasDestinationV1}},
        {35, {&Msg::HasDisplayPictureChecksumV1}},
        {201, {}, 30},
        {203, {&Msg::HasCryptoKeyV1, &Msg::HasTickCountV1}},
        {301,
            {&Msg::HasCallIdV1, &Msg::HasSessionTypeV1, &Msg::HasSourceV3, &Msg::HasDestinationV1,
                &Msg::HasMediaInfoV2, &Msg::HasDateTimeV1}},
        {301,
            {&Msg::HasCallIdV1, &Msg::HasSourceV3, &Msg::HasDestinationV1, &Msg::HasMediaInfoV2,
                &Msg::HasUsernameV1, &Msg::HasCryptoKeyV1},
            -1, true},
        {302, {&Msg::HasCallIdV1, &Msg::HasMediaInfoV2, &Msg::HasProcessVersionV1}, 1},
        {302, {&Msg::HasCallIdV1, &Msg::HasEndCauseV1}, 4},
        {303, {&Msg::HasCallIdV1}},
        {305, {&Msg::HasEndCauseV1, &Msg::HasCallIdV1, &Msg::HasPSTNCallEndStatsV1}},
        {309, {&Msg::HasCallIdV1, &Msg::HasMediaInfoV2}},
        {318, {&Msg::HasCallIdV1, &Msg::HasDtmfInfoV1}},
        {319, {&Msg::HasFilenameV1, &Msg::HasFileSizeV1}},
        {320, {&Msg::HasEndCauseV1}, 2},
        {322, {&Msg::HasBinaryDataV1}},
        {501, {&Msg::HasUsernameV1, &Msg::HasWindowMsgV1}},
        {602, {&Msg::HasQueuedMessageV2, &Msg::HasBinaryDataV1}},
        {603, {&Msg::HasQueuedMessageV2}, 1},
        {1000, {&Msg::HasQueryIdV1, &Msg::HasBinaryDataV1}},
        {10000, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.uiType);
        Msg message = Make(c.uiType, c.present, c.iResultCode);
        message.Header.bForCall = c.bForCall;
        // Make sets just the flag of the list, so type 23 is given one name to encode here.
        if (message.HasUsernameV1List) {
            message.AddUsernameV1("contact");
        }
        // The for-call set-up is encoded as ptClientCall, the rest as ptClient. Its case carries
        // CallIdV1 besides UsernameV1 and CryptoKeyV1, enough for the strictest client rule for a
        // call. Type 203 alone passes false as the last argument.
        EXPECT_TRUE(message.Encode(c.bForCall ? Msg::ptClientCall : Msg::ptClient, 18, c.uiType != 203))
            << message.GetLastError();
    }
}

} // namespace
