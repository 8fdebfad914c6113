#pragma once
// Size, write and read functions of every element value, generated from the
// element table. Size<Element> gives the value bytes that Write<Element>
// produces and cuts the record's texts in place to what the writer keeps, so
// the two always agree. The writer and reader carry the message's position
// and last error code (ValueCodec.h).
#include "protocol/signaling/VoipSignalingMessageV2.h"

namespace Signaling {

using Msg = CVoipSignalingMessageV2;

// The header: HeaderV2 with the for-call flag, HeaderV1 without it. The user
// name is cut to 39 characters and trimmed of white space when sized and
// written; HeaderV2 trims it when read, HeaderV1 keeps it as received.
uint32_t SizeHeaderV2(Msg::IEHeader& tHeader);
bool WriteHeaderV2(Msg::IEHeader& tHeader, CValueWriter& writer);
bool ReadHeaderV2(Msg::IEHeader& tHeader, CValueReader& reader);
uint32_t SizeHeaderV1(Msg::IEHeader& tHeader);
bool WriteHeaderV1(Msg::IEHeader& tHeader, CValueWriter& writer);
// Fills the header's fields but the for-call flag.
bool ReadHeaderV1(Msg::IEHeader& tHeader, CValueReader& reader);

// Blobs: a 16-bit count and the bytes.
uint32_t SizeBlob(Msg::IEBinaryDataV1& tBlob);
bool WriteBlob(Msg::IEBinaryDataV1& tBlob, CValueWriter& writer);
bool ReadBlob(Msg::IEBinaryDataV1& tBlob, CValueReader& reader);

// Typed elements: a text without limit (trimmed when read) or an i32.
uint32_t SizeTypedText(Msg::IETypedText& tText);
bool WriteTypedText(Msg::IETypedText& tText, CValueWriter& writer);
bool ReadTypedText(Msg::IETypedText& tText, CValueReader& reader);
uint32_t SizeTypedInt(Msg::IETypedInt& tValue);
bool WriteTypedInt(Msg::IETypedInt& tValue, CValueWriter& writer);
bool ReadTypedInt(Msg::IETypedInt& tValue, CValueReader& reader);

#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    uint32_t Size##Name(Msg::IE##Name& tValue);                                                              \
    bool Write##Name(Msg::IE##Name& tValue, CValueWriter& writer);                                           \
    bool Read##Name(Msg::IE##Name& tValue, CValueReader& reader);
#include "protocol/signaling/SignalingElements.def"

} // namespace Signaling
