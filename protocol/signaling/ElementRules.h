#pragma once
// The hand-written behaviours of single elements that the element table
// names by its kinds: preparing a record before it is sized and written,
// filling an older version from its newer one for the encoder, and lifting
// an older version into its newer one when the decoder reads it. Elements
// without a rule of their own take the templates, which do nothing.
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Signaling {

// Brings a record into the form that is sized and written.
template<class TRecord> void PrepareForWrite(TRecord&)
{
}

// Fills an older version from the newer one present in the message; false
// when no newer version is present.
template<class TRecord> bool Derive(const CVoipSignalingMessageV2&, TRecord&)
{
    return false;
}

// Lifts an older version just read into its newer version when that is not
// present yet.
template<class TRecord> void LiftOnRead(CVoipSignalingMessageV2&, const TRecord&)
{
}

} // namespace Signaling
