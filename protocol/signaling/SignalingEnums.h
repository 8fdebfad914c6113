#pragma once
// Enumerations that element values carry. Each is a 32-bit number in the
// records; on the wire it takes the width of its element's field
// (TEnumWire), read back zero-extended. Values without a name are legal and
// stay as they came.
#include <cstdint>

// EPlatform and ELanguage are among the types shared with the service's
// messages; the messages' code names them from the global namespace too.
#include "countries/VoipCommonTypes.h"

using CVoipCommonTypes = Zeq::Ng::CVoipCommonTypes;

// Brought into CVoipSignalingMessageV2, where callers name them.
namespace Signaling::Enums {

enum EContactType : int32_t {
    ectAccount = 1,
    ectPhone = 2,
    ectOutlook = 3,
    ectMobile = 4,
};

enum EPhoneNrType : int32_t {
    pntUnspecified = 0,
    pntHome = 1,
    pntOffice = 2,
    pntMobile = 3,
    pntVoip = 4,
    pntFax = 5,
};

enum EConnectionMethod : int32_t {
    cmUdp = 1,
    cmTcp = 2,
    cmSip = 3,
    cmH323 = 4,
    cmZav = 5,
    cmSsl = 6,
};

// These have no named values.
enum EUserStatus : int32_t {};
enum EVerifyType : int32_t {};
enum EForwardCondition : int32_t {};
enum EPublicPortInfoType : int32_t {};
enum ECodec : int32_t {};

} // namespace Signaling::Enums

// The wire type of each enumeration that an element field carries.
template<class E> struct TEnumWire;
template<> struct TEnumWire<Zeq::Ng::CVoipCommonTypes::EPlatform>
{
    using type = int16_t;
};
template<> struct TEnumWire<Signaling::Enums::EContactType>
{
    using type = uint16_t;
};
template<> struct TEnumWire<Signaling::Enums::EPhoneNrType>
{
    using type = uint16_t;
};
template<> struct TEnumWire<Signaling::Enums::EConnectionMethod>
{
    using type = int16_t;
};
template<> struct TEnumWire<Signaling::Enums::EUserStatus>
{
    using type = uint16_t;
};
template<> struct TEnumWire<Signaling::Enums::EVerifyType>
{
    using type = uint16_t;
};
template<> struct TEnumWire<Signaling::Enums::EPublicPortInfoType>
{
    using type = uint16_t;
};
template<> struct TEnumWire<Signaling::Enums::ECodec>
{
    using type = uint16_t;
};
