/*
 * Moves data between older and newer versions of the same element. Derive fills an older record
 * from its newer version and reports whether there was a source, leaving the output alone if not.
 * LiftOnRead and LiftAfterCheck go the other way: they fill a newer record that is absent and mark
 * it present, so a newer version that is already there wins. Fields the source version lacks get
 * fixed default values. PrepareForWrite clears entries that must not travel.
 */
#include "protocol/signaling/ElementRules.h"

#include <algorithm>

namespace Signaling {

namespace {

// Marks a 32-bit field for which the source version has no value. Its use is wider than its name:
// the last field of the SMS billing record gets it too.
constexpr uint32_t kNoBalanceValue = 0xFFFFFFFF;

// The fields that every balance version shares.
template<class TTo, class TFrom> void CopyBalance(TTo& tTo, const TFrom& tFrom)
{
    // Nothing else in the target is touched, so callers that fill a BalanceV3 must set its date
    // and value themselves.
    tTo.uiByte = tFrom.uiByte;
    tTo.iAmount = tFrom.iAmount;
    tTo.aValues = tFrom.aValues;
    tTo.sCurrency = tFrom.sCurrency;
}

// Fields 1 to 9, which both media-information versions share.
template<class TTo, class TFrom> void CopyMedia(TTo& tTo, const TFrom& tFrom)
{
    // The flags that exist only in MediaInfoV2 are not set here; LiftOnRead supplies them.
    tTo.uiInternetConnectionType = tFrom.uiInternetConnectionType;
    tTo.tPrivateAddress = tFrom.tPrivateAddress;
    tTo.tPublicAddress = tFrom.tPublicAddress;
    tTo.ePublicPortInfoType = tFrom.ePublicPortInfoType;
    tTo.iNrOfPublicPorts = tFrom.iNrOfPublicPorts;
    tTo.uiPublicPortStep = tFrom.uiPublicPortStep;
    tTo.iStreamId = tFrom.iStreamId;
    tTo.uiNumberOfCodecs = tFrom.uiNumberOfCodecs;
    tTo.aCodecs = tFrom.aCodecs;
    tTo.bEncryptionEnabled = tFrom.bEncryptionEnabled;
}

} // namespace

// With a count of 2, both arrays are cleared from index 2 on. The loop is bounded by the first
// array alone, so the second must be at least as long. Size and write both run this; repeating it
// changes nothing, but leaving it out of one would make the counted and the written bytes differ.
void PrepareForWrite(Msg::IEType153& tValue)
{
    // Entries at or beyond the count travel empty; a count above the array
    // empties nothing.
    for (size_t i = std::min<size_t>(tValue.uiCount, tValue.aFirstTexts.size());
         i < tValue.aFirstTexts.size(); ++i) {
        tValue.aFirstTexts[i].clear();
        tValue.aSecondTexts[i].clear();
    }
}

bool Derive(const Msg& m, Msg::IEEmailAddressV1& tOut)
{
    if (!m.HasEmailAddressV2) {
        return false;
    }
    tOut.sEmailAddress = m.EmailAddressV2.sEmailAddress;
    return true;
}

bool Derive(const Msg& m, Msg::IEUserstatusV1& tOut)
{
    if (!m.HasUserstatusV2) {
        return false;
    }
    // The flag that UserstatusV2 adds has no place in V1 and is dropped.
    tOut.uiStatus = m.UserstatusV2.uiStatus;
    return true;
}

bool Derive(const Msg& m, Msg::IESearchInfoV1& tOut)
{
    if (!m.HasSearchInfoV2) {
        return false;
    }
    // Of all the V2 search fields only the first text survives.
    tOut.sSearchText = m.SearchInfoV2.sText1;
    return true;
}

bool Derive(const Msg& m, Msg::IESourceV2& tOut)
{
    if (!m.HasSourceV3) {
        return false;
    }
    // Filled by position, so the order must follow the members of SourceV2. V3's flag between kind
    // and number has no counterpart and is left out.
    tOut = {m.SourceV3.uiKind, m.SourceV3.sNumber, m.SourceV3.bSecondFlag, m.SourceV3.uiValue};
    return true;
}

bool Derive(const Msg& m, Msg::IESourceV1& tOut)
{
    // Starts from V2 and lets Derive overwrite it with V3 when that is present, so V3 wins over
    // V2. This relies on Derive leaving its output alone when it returns false. The result is
    // false only when neither version is there.
    Msg::IESourceV2 tSource = m.SourceV2;
    if (!Derive(m, tSource) && !m.HasSourceV2) {
        return false;
    }
    tOut = {tSource.uiKind, tSource.sNumber, tSource.bFlag};
    return true;
}

bool Derive(const Msg& m, Msg::IEMediaInfoV1& tOut)
{
    if (!m.HasMediaInfoV2) {
        return false;
    }
    CopyMedia(tOut, m.MediaInfoV2);
    return true;
}

bool Derive(const Msg& m, Msg::IEBonusV1& tOut)
{
    if (!m.HasBonusV2) {
        return false;
    }
    // V1 has room for just two flags; later ones are dropped.
    tOut.aFlags = {m.BonusV2.aFlags[0], m.BonusV2.aFlags[1]};
    return true;
}

bool Derive(const Msg& m, Msg::IEBalanceV3& tOut)
{
    if (!m.HasBalanceV4) {
        return false;
    }
    CopyBalance(tOut, m.BalanceV4);
    // BalanceV4 supplies neither field, so the date becomes the no-date value 0000-00-00 and the
    // number the no-value mark.
    tOut.tDate = {0, 0, 0};
    tOut.uiValue = kNoBalanceValue;
    return true;
}

bool Derive(const Msg& m, Msg::IEBalanceV2& tOut)
{
    // The same fallback as for SourceV1: V4 is preferred, then a V3 that is present. V2 takes only
    // the shared fields, so the default date and number never reach it.
    Msg::IEBalanceV3 tBalance = m.BalanceV3;
    if (!Derive(m, tBalance) && !m.HasBalanceV3) {
        return false;
    }
    CopyBalance(tOut, tBalance);
    return true;
}

bool Derive(const Msg& m, Msg::IEChargeInfoV1& tOut)
{
    if (!m.HasChargeInfoV2) {
        return false;
    }
    tOut = {m.ChargeInfoV2.uiFirst, m.ChargeInfoV2.uiSecond, m.ChargeInfoV2.iThird};
    return true;
}

bool Derive(const Msg& m, Msg::IEClientStatsV1& tOut)
{
    if (!m.HasClientStatsV2) {
        return false;
    }
    tOut.tDate = m.ClientStatsV2.tDate;
    tOut.tTime = m.ClientStatsV2.tTime;
    // The older array sets how many counters are copied. The newer one must hold at least that
    // many; its further counters are dropped.
    std::copy_n(m.ClientStatsV2.aCounters.begin(), tOut.aCounters.size(), tOut.aCounters.begin());
    return true;
}

bool Derive(const Msg& m, Msg::IEQueuedMessageV1& tOut)
{
    if (!m.HasQueuedMessageV2) {
        return false;
    }
    const Msg::IEQueuedMessageV2& tFrom = m.QueuedMessageV2;
    // The leading field of V2 has no place in V1 and is dropped.
    tOut = {tFrom.iValue, tFrom.tDateTime, tFrom.uiValue, tFrom.sMessageText};
    return true;
}

bool Derive(const Msg& m, Msg::IESmsBillingStatisticsInfoV1& tOut)
{
    if (!m.HasSmsBillingStatisticsInfoV2) {
        return false;
    }
    const Msg::IESmsBillingStatisticsInfoV2& tFrom = m.SmsBillingStatisticsInfoV2;
    tOut = {tFrom.uiFirst, tFrom.uiSecond, tFrom.uiThird, tFrom.iFourth};
    return true;
}

bool Derive(const Msg& m, Msg::IEContactAttributesV1& tOut)
{
    if (!m.HasContactAttributesV2) {
        return false;
    }
    const auto& aFrom = m.ContactAttributesV2.aAttributes;
    // The first attribute is kept and the rest are added up: {1, 2, 3, 4, 5, 6} gives {1, 20}. The
    // sum is unsigned because overflow of a signed one would be undefined.
    uint32_t uiSum = 0; // wraps like the 32-bit field it fills
    for (size_t i = 1; i < aFrom.size(); ++i) {
        uiSum += static_cast<uint32_t>(aFrom[i]);
    }
    tOut.aAttributes = {aFrom[0], static_cast<int32_t>(uiSum)};
    return true;
}

bool Derive(const Msg& m, Msg::IEAccountStatusV1& tOut)
{
    if (!m.HasAccountStatusV2) {
        return false;
    }
    tOut.iStatus = m.AccountStatusV2.iStatus;
    return true;
}

bool Derive(const Msg& m, Msg::IEConnectionTypeV1& tOut)
{
    if (!m.HasConnectionTypeV2) {
        return false;
    }
    tOut.uiKind = m.ConnectionTypeV2.uiKind;
    return true;
}

void LiftOnRead(Msg& m, const Msg::IEEmailAddressV1& tValue)
{
    if (!m.HasEmailAddressV2) {
        m.EmailAddressV2.sEmailAddress = tValue.sEmailAddress;
        m.HasEmailAddressV2 = true;
    }
}

void LiftOnRead(Msg& m, const Msg::IEMediaInfoV1& tValue)
{
    if (!m.HasMediaInfoV2) {
        CopyMedia(m.MediaInfoV2, tValue);
        // V1 carries none of these flags, so a lifted record has the first one set and the other
        // three clear.
        m.MediaInfoV2.bZeqCustom1 = true;
        m.MediaInfoV2.bZeqCustom2 = false;
        m.MediaInfoV2.bZeqCustom3 = false;
        m.MediaInfoV2.bRtp = false;
        m.HasMediaInfoV2 = true;
    }
}

void LiftOnRead(Msg& m, const Msg::IEClientStatsV1& tValue)
{
    if (!m.HasClientStatsV2) {
        m.ClientStatsV2.tDate = tValue.tDate;
        m.ClientStatsV2.tTime = tValue.tTime;
        // Zeroes the whole array first, so counters beyond those of V1 do not keep earlier
        // contents.
        m.ClientStatsV2.aCounters = {};
        std::copy(tValue.aCounters.begin(), tValue.aCounters.end(), m.ClientStatsV2.aCounters.begin());
        m.HasClientStatsV2 = true;
    }
}

void LiftOnRead(Msg& m, const Msg::IESmsBillingStatisticsInfoV1& tValue)
{
    if (!m.HasSmsBillingStatisticsInfoV2) {
        m.SmsBillingStatisticsInfoV2
            = {tValue.uiFirst, tValue.uiSecond, tValue.uiThird, tValue.iFourth, kNoBalanceValue};
        m.HasSmsBillingStatisticsInfoV2 = true;
    }
}

void LiftOnRead(Msg& m, const Msg::IEContactAttributesV1& tValue)
{
    if (!m.HasContactAttributesV2) {
        // The second V1 value may already be a sum; it goes into one slot with zeros after it, so
        // deriving V1 again gives the same pair.
        m.ContactAttributesV2.aAttributes = {tValue.aAttributes[0], tValue.aAttributes[1], 0, 0, 0, 0};
        m.HasContactAttributesV2 = true;
    }
}

void LiftOnRead(Msg& m, const Msg::IEAccountStatusV1& tValue)
{
    if (!m.HasAccountStatusV2) {
        m.AccountStatusV2 = {tValue.iStatus, 0};
        m.HasAccountStatusV2 = true;
    }
}

void LiftOnRead(Msg& m, const Msg::IEConnectionTypeV1& tValue)
{
    if (!m.HasConnectionTypeV2) {
        // V1 has only the kind, so the text that V2 adds is looked up from it.
        m.ConnectionTypeV2 = {tValue.uiKind, Msg::GetConnectionTypeText(tValue.uiKind)};
        m.HasConnectionTypeV2 = true;
    }
}

} // namespace Signaling

void CVoipSignalingMessageV2::LiftAfterCheck()
{
    // V2 is tried before V1 because it also carries uiValue, which is set to 0 when only V1 came.
    // Just V3 is filled; an absent V2 stays absent.
    if (!HasSourceV3 && HasSourceV2) {
        SourceV3 = {SourceV2.uiKind, false, SourceV2.sNumber, SourceV2.bFlag, SourceV2.uiValue};
        HasSourceV3 = true;
    } else if (!HasSourceV3 && HasSourceV1) {
        SourceV3 = {SourceV1.uiKind, false, SourceV1.sNumber, SourceV1.bFlag, 0};
        HasSourceV3 = true;
    }
    if (!HasUserstatusV2 && HasUserstatusV1) {
        UserstatusV2 = {UserstatusV1.uiStatus, false};
        HasUserstatusV2 = true;
    }
    // Must come before the V4 step, which takes V3 as its source. A message with only BalanceV2
    // thus ends up with V3 and V4 both present; in the reverse order V4 would be missing.
    if (!HasBalanceV3 && HasBalanceV2) {
        Signaling::CopyBalance(BalanceV3, BalanceV2);
        BalanceV3.tDate = {0, 0, 0};
        BalanceV3.uiValue = Signaling::kNoBalanceValue;
        HasBalanceV3 = true;
    }
    if (!HasBalanceV4 && HasBalanceV3) {
        Signaling::CopyBalance(BalanceV4, BalanceV3);
        HasBalanceV4 = true;
    }
    if (!HasSearchInfoV2 && HasSearchInfoV1) {
        // Only the search text is known. The other texts are left empty and the numbers are 0,
        // except the last, which is -1.
        SearchInfoV2 = {SearchInfoV1.sSearchText, 0, {}, {}, 0, 0, 0, -1};
        HasSearchInfoV2 = true;
    }
    if (!HasQueuedMessageV2 && HasQueuedMessageV1) {
        // The empty braces fill the leading field that V1 does not have; the others move one place
        // along.
        QueuedMessageV2 = {{}, QueuedMessageV1.iValue, QueuedMessageV1.tDateTime, QueuedMessageV1.uiValue,
            QueuedMessageV1.sMessageText};
        HasQueuedMessageV2 = true;
    }
}
