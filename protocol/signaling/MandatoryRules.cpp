// The elements each message type requires, as data: per type a list of
// clauses, each met when at least one of its elements is present. A clause
// may apply only when encoding, or only when ResultV1 carries a given code.
// The process variants of types 3, 301, 302 and 305 are written out below.
#include <algorithm>
#include <utility>
#include <vector>

#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace {

using Msg = CVoipSignalingMessageV2;
using THas = bool Msg::*;

// One requirement of a rule: the elements in its list are alternatives, while all applicable
// clauses of a rule must hold. The shorthands below fill the fields by position, so a new field
// belongs at the end, or the braced initializers shift.
struct TClause
{
    // Pointers to the presence flags, not to the elements themselves. An empty list can never be
    // met, since AnyPresent then finds nothing.
    std::vector<THas> aAnyOf;
    // A clause with a code is skipped, not failed, when ResultV1 is absent, so the table lists
    // ResultV1 as a clause of its own beside it. As 0 means no condition, a clause cannot be tied
    // to result code 0.
    uint16_t uiWithResultCode = 0; // 0: always
    bool bEncodingOnly = false;
};

struct TRule
{
    std::vector<uint16_t> aTypes;
    std::vector<TClause> aClauses;
};

// Shorthands for the table.
TClause Any(std::vector<THas> aAnyOf)
{
    return {std::move(aAnyOf)};
}
TClause WithResult(uint16_t uiCode, std::vector<THas> aAnyOf)
{
    return {std::move(aAnyOf), uiCode};
}
TClause WhenEncoding(std::vector<THas> aAnyOf)
{
    return {std::move(aAnyOf), 0, true};
}

// Built on the first call and constant from then on, which FindRule relies on because it keeps
// pointers to the rows. Types 301 and 302 have no row, as Meets handles them before the lookup.
// Conditional clauses add to the plain ones: type 101 with code 2 needs only ResultV1, while with
// code 1 it also needs QevInfoV1, UserInfoV2 and HeartbeatIntervalV1.
const std::vector<TRule>& Rules()
{
    // clang-format off
    static const std::vector<TRule> kRules = {
        {{1}, {Any({&Msg::HasPasswordV1}), Any({&Msg::HasUserstatusV1, &Msg::HasUserstatusV2}),
            Any({&Msg::HasProcessVersionV1}), WhenEncoding({&Msg::HasLogonMediaInfoV1})}},
        {{3}, {Any({&Msg::HasPasswordV1}), Any({&Msg::HasProductInfoV1}), Any({&Msg::HasProcessVersionV1}),
            WhenEncoding({&Msg::HasLogonMediaInfoV1})}},
        {{401}, {Any({&Msg::HasPasswordV1}), Any({&Msg::HasUserstatusV1, &Msg::HasUserstatusV2}),
            Any({&Msg::HasProductInfoV1}), Any({&Msg::HasProcessVersionV1})}},
        {{5, 409}, {Any({&Msg::HasUsernameV1, &Msg::HasUserInfoV2})}},
        {{6, 111, 403}, {Any({&Msg::HasUserInfoV2})}},
        {{7, 18, 405, 411, 412}, {Any({&Msg::HasUsernameV1})}},
        {{8}, {Any({&Msg::HasSearchInfoV1, &Msg::HasSearchInfoV2, &Msg::HasSearchInfoV3})}},
        {{9}, {Any({&Msg::HasUserInfoV2}), WhenEncoding({&Msg::HasForwardInfoV1})}},
        {{10}, {Any({&Msg::HasUsernameV1}), Any({&Msg::HasUserInfoV2})}},
        {{11}, {Any({&Msg::HasPasswordV1})}},
        {{16, 402, 420}, {Any({&Msg::HasUserstatusV1, &Msg::HasUserstatusV2})}},
        {{21}, {Any({&Msg::HasEmailAddressV1, &Msg::HasEmailAddressV2})}},
        {{22}, {Any({&Msg::HasMailRequestV1})}},
        {{23}, {Any({&Msg::HasUsernameV1, &Msg::HasUsernameV1List, &Msg::HasUserInfoV2,
            &Msg::HasUserInfoV2List})}},
        {{24, 25, 26}, {Any({&Msg::HasContactGroupV1})}},
        {{29}, {Any({&Msg::HasUsernameV1}), Any({&Msg::HasDisplayNameV1})}},
        {{30, 32, 37}, {Any({&Msg::HasPhoneNrInfoV1})}},
        {{31}, {Any({&Msg::HasUsernameV1}), Any({&Msg::HasContactGroupNrV1}), Any({&Msg::HasContactTypeV1})}},
        {{33}, {Any({&Msg::HasGuidV1})}},
        {{101, 103}, {Any({&Msg::HasResultV1}), WithResult(1, {&Msg::HasQevInfoV1}),
            WithResult(1, {&Msg::HasUserInfoV2}), WithResult(1, {&Msg::HasHeartbeatIntervalV1})}},
        {{105, 410}, {Any({&Msg::HasResultV1}), Any({&Msg::HasUsernameV1, &Msg::HasUserInfoV2})}},
        {{106, 112}, {Any({&Msg::HasResultV1}), Any({&Msg::HasUserInfoV2})}},
        {{107}, {Any({&Msg::HasUserInfoV2, &Msg::HasUserInfoV2List})}},
        {{108, 122, 201, 504, 506, 508}, {Any({&Msg::HasResultV1})}},
        {{109, 118, 406}, {Any({&Msg::HasResultV1}), WithResult(1, {&Msg::HasUserInfoV2})}},
        {{110}, {Any({&Msg::HasUsernameV1}), Any({&Msg::HasUserstatusV1, &Msg::HasUserstatusV2})}},
        {{114, 117}, {Any({&Msg::HasResultV1}), WithResult(1, {&Msg::HasPasswordV1})}},
        {{115}, {Any({&Msg::HasBalanceV2, &Msg::HasBalanceV3, &Msg::HasBalanceV4, &Msg::HasResultV1})}},
        {{116}, {Any({&Msg::HasResultV1}), Any({&Msg::HasUserstatusV1, &Msg::HasUserstatusV2})}},
        {{120}, {Any({&Msg::HasResultV1}), WithResult(1, {&Msg::HasEmailAddressV1, &Msg::HasEmailAddressV2})}},
        {{121}, {Any({&Msg::HasResultV1}), WithResult(1, {&Msg::HasMailRequestV1})}},
        {{123, 124, 125}, {Any({&Msg::HasResultV1}), Any({&Msg::HasContactGroupV1})}},
        {{126}, {Any({&Msg::HasContactGroupV1, &Msg::HasContactGroupV1List})}},
        {{128}, {Any({&Msg::HasUsernameV1}), Any({&Msg::HasDisplayNameV1}), Any({&Msg::HasResultV1})}},
        {{129, 131, 136}, {Any({&Msg::HasResultV1}), Any({&Msg::HasPhoneNrInfoV1})}},
        {{130}, {Any({&Msg::HasUsernameV1}), Any({&Msg::HasResultV1}), Any({&Msg::HasContactGroupNrV1}),
            Any({&Msg::HasContactTypeV1})}},
        {{132}, {Any({&Msg::HasResultV1}), Any({&Msg::HasGuidV1})}},
        {{203}, {Any({&Msg::HasCryptoKeyV1})}},
        {{303, 304, 306, 307, 308, 309}, {Any({&Msg::HasCallIdV1})}},
        {{305}, {Any({&Msg::HasCallIdV1}), Any({&Msg::HasEndCauseV1})}},
        {{404}, {Any({&Msg::HasSessionInfoV1})}},
        {{408, 414, 507}, {Any({&Msg::HasVoipInPhoneNrV1})}},
        {{502}, {Any({&Msg::HasResultV1}), WithResult(1, {&Msg::HasPasswordV1}),
            WithResult(1, {&Msg::HasProductInfoV1}), WithResult(1, {&Msg::HasQevInfoV1}),
            WithResult(1, {&Msg::HasUserInfoV2})}},
        {{505}, {Any({&Msg::HasQevInfoV1})}},
        {{602}, {Any({&Msg::HasQueuedMessageV1, &Msg::HasQueuedMessageV2})}},
        {{603}, {Any({&Msg::HasResultV1}), Any({&Msg::HasQueuedMessageV1, &Msg::HasQueuedMessageV2})}},
        {{903}, {Any({&Msg::HasSubscriptionMutationV1})}},
        {{904}, {Any({&Msg::HasQevInfoV1}), Any({&Msg::HasCallDurationV1}), Any({&Msg::HasSubscriptionIdentifier})}},
    };
    // clang-format on
    return kRules;
}

const TRule* FindRule(uint32_t uiMessageType)
{
    // Sorted by type: a few comparisons per message, no hashing.
    using TEntry = std::pair<uint32_t, const TRule*>;
    // Flattens the table once into one entry per type; the row for 5 and 409 gives two entries
    // with the same rule pointer. The loop must take each rule by reference, since the address of
    // a copy would dangle as soon as the loop moved on.
    static const std::vector<TEntry> kByType = [] {
        std::vector<TEntry> byType;
        for (const TRule& rule : Rules()) {
            for (uint16_t uiType : rule.aTypes) {
                byType.emplace_back(uiType, &rule);
            }
        }
        // The first rule listed for a type holds.
        std::stable_sort(
            byType.begin(), byType.end(), [](const TEntry& a, const TEntry& b) { return a.first < b.first; });
        return byType;
    }();
    // Finds the first entry whose type is not below the one sought, so a hit still has to be
    // confirmed: type 12 lands on the entry for 16 and gives null, and type 1000 lies beyond the
    // last entry, 904, and gives the end.
    const auto found = std::lower_bound(kByType.begin(), kByType.end(), uiMessageType,
        [](const TEntry& entry, uint32_t uiType) { return entry.first < uiType; });
    // The end test comes first because the end iterator must not be dereferenced.
    return found == kByType.end() || found->first != uiMessageType ? nullptr : found->second;
}

bool AnyPresent(const Msg& m, const std::vector<THas>& aAnyOf)
{
    for (THas has : aAnyOf) {
        if (m.*has) {
            return true;
        }
    }
    return false;
}

bool ResultIs(const Msg& m, uint16_t uiCode)
{
    // The flag is tested first, so a code held in ResultV1 while the element is not marked present
    // does not count.
    return m.HasResultV1 && m.ResultV1.uiResultCode == uiCode;
}

bool MeetsRule(const Msg& m, const TRule& rule, bool bEncoding)
{
    for (const TClause& clause : rule.aClauses) {
        // When type 1 is decoded, its LogonMediaInfoV1 clause is passed over here and the other
        // three still decide. A clause carrying both conditions would apply only when both hold.
        if ((clause.bEncodingOnly && !bEncoding)
            || (clause.uiWithResultCode != 0 && !ResultIs(m, clause.uiWithResultCode))) {
            continue;
        }
        if (!AnyPresent(m, clause.aAnyOf)) {
            return false;
        }
    }
    return true;
}

// Call set-up: by the for-call flag and the process.
bool MeetsCallSetUp(const Msg& m, uint32_t uiProcess)
{
    // Needed whatever the process. SourceV1 is not an accepted source, so a message with no other
    // source fails here.
    if (!m.HasDestinationV1 || !(m.HasSourceV2 || m.HasSourceV3) || !m.HasMediaInfoV2) {
        return false;
    }
    const bool bForCall = m.Header.bForCall;
    if (bForCall && !(m.HasUsernameV1 && m.HasCryptoKeyV1)) {
        return false;
    }
    switch (uiProcess) {
    case Msg::ptClient:
        // Without the for-call flag a client must send DateTimeV1; with it, the UsernameV1 and
        // CryptoKeyV1 demanded above take its place.
        return m.HasCallIdV1 && (bForCall || m.HasDateTimeV1);
    case Msg::ptConnectionServer:
        return m.HasCallIdV1;
    case Msg::ptSIPClient:
        // Unlike for the client, the for-call flag does not waive DateTimeV1 here.
        return m.HasCallIdV1 && m.HasDateTimeV1 && m.HasProductInfoV1 && m.HasQevInfoV1
            && m.HasPublicAddressV1;
    default:
        return true;
    }
}

// Answer to a call set-up: by the result code and the process.
bool MeetsCallAnswer(const Msg& m, uint32_t uiProcess)
{
    if (!m.HasCallIdV1 || !m.HasResultV1) {
        return false;
    }
    if (ResultIs(m, 1)) {
        return m.HasMediaInfoV2;
    }
    if (ResultIs(m, 31)) {
        switch (uiProcess) {
        case Msg::ptConnectionServer:
        case Msg::ptWebDialTool:
            return m.HasStartForwardInfoV1;
        case Msg::ptQueryServer:
        case Msg::ptSIPClient:
            return m.HasForwardInfoV1 && (m.HasUserstatusV1 || m.HasUserstatusV2);
        default:
            return true;
        }
    }
    // Any other code, such as 4, asks for nothing beyond CallIdV1 and ResultV1.
    return true;
}

bool Meets(const Msg& m, bool bEncoding, uint32_t uiProcess)
{
    const uint32_t uiType = m.Header.uiMessageType;
    // The variants must come before the lookup: types 3 and 305 also have rows in the table, which
    // would demand ProcessVersionV1 here and CallIdV1 for the web dial tool below.
    if (uiType == 3 && uiProcess == Msg::ptBulkSmsServer) {
        return m.HasPasswordV1 && m.HasProductInfoV1;
    }
    if (uiType == 305 && uiProcess == Msg::ptWebDialTool) {
        return m.HasEndCauseV1;
    }
    if (uiType == 301) {
        return MeetsCallSetUp(m, uiProcess);
    }
    if (uiType == 302) {
        return MeetsCallAnswer(m, uiProcess);
    }
    const TRule* pRule = FindRule(uiType);
    // A type without a rule passes, so a new type goes unchecked until it gets a row.
    return pRule == nullptr || MeetsRule(m, *pRule, bEncoding);
}

} // namespace

bool CVoipSignalingMessageV2::CheckMandatoryIEs(bool bEncoding, uint32_t uiProcess)
{
    // HasHeader is tested first because Meets picks the rule from the type in the header. The
    // three processes listed skip the element rules but not the header.
    const bool bPasses = HasHeader
        && (uiProcess == ptUnspecified || uiProcess == ptServiceProcessor
            || uiProcess == ptNgClientUnspecified || Meets(*this, bEncoding, uiProcess));
    // The error is written only on failure; a pass leaves an earlier error in place.
    if (!bPasses) {
        m_uiLastError = seMandatoryMissing;
    }
    return bPasses;
}
