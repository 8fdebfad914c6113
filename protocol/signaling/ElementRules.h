#pragma once
// The hand-written behaviours of single elements that the element table
// names by its kinds: preparing a record before it is sized and written,
// filling an older version from its newer one for the encoder, and lifting
// an older version into its newer one when the decoder reads it. Elements
// without a rule of their own take the templates, which do nothing.
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Signaling {

using Msg = CVoipSignalingMessageV2;

// Brings a record into the form that is sized and written.
template<class TRecord> void PrepareForWrite(TRecord&)
{
}
void PrepareForWrite(Msg::IEType153& tValue);

// Fills an older version from the newer one present in the message; false
// when no newer version is present.
template<class TRecord> bool Derive(const Msg&, TRecord&)
{
    return false;
}
bool Derive(const Msg& m, Msg::IEEmailAddressV1& tOut);
bool Derive(const Msg& m, Msg::IEUserstatusV1& tOut);
bool Derive(const Msg& m, Msg::IESearchInfoV1& tOut);
bool Derive(const Msg& m, Msg::IESourceV2& tOut);
bool Derive(const Msg& m, Msg::IESourceV1& tOut);
bool Derive(const Msg& m, Msg::IEMediaInfoV1& tOut);
bool Derive(const Msg& m, Msg::IEBonusV1& tOut);
bool Derive(const Msg& m, Msg::IEBalanceV3& tOut);
bool Derive(const Msg& m, Msg::IEBalanceV2& tOut);
bool Derive(const Msg& m, Msg::IEChargeInfoV1& tOut);
bool Derive(const Msg& m, Msg::IEClientStatsV1& tOut);
bool Derive(const Msg& m, Msg::IEQueuedMessageV1& tOut);
bool Derive(const Msg& m, Msg::IESmsBillingStatisticsInfoV1& tOut);
bool Derive(const Msg& m, Msg::IEContactAttributesV1& tOut);
bool Derive(const Msg& m, Msg::IEAccountStatusV1& tOut);
bool Derive(const Msg& m, Msg::IEConnectionTypeV1& tOut);

// Lifts an older version just read into its newer version when that is not
// present yet.
template<class TRecord> void LiftOnRead(Msg&, const TRecord&)
{
}
void LiftOnRead(Msg& m, const Msg::IEEmailAddressV1& tValue);
void LiftOnRead(Msg& m, const Msg::IEMediaInfoV1& tValue);
void LiftOnRead(Msg& m, const Msg::IEClientStatsV1& tValue);
void LiftOnRead(Msg& m, const Msg::IESmsBillingStatisticsInfoV1& tValue);
void LiftOnRead(Msg& m, const Msg::IEContactAttributesV1& tValue);
void LiftOnRead(Msg& m, const Msg::IEAccountStatusV1& tValue);
void LiftOnRead(Msg& m, const Msg::IEConnectionTypeV1& tValue);

} // namespace Signaling
