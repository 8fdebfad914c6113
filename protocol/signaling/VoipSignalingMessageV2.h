#pragma once
// The V2 signaling message between the client and the connection server: a
// plain record with one value record and one presence flag Has<Element> per
// element of the catalogue (SignalingElements.def), four element lists, the
// typed elements, the elements of unknown type that arrived with it, and the
// buffer of its encoded form.
//
// A sender assigns an element's record and sets its flag; Encode writes
// exactly the flagged elements, older versions beside newer ones. Decode
// fills the records and flags of what arrived, lifting older versions into
// newer ones; a reader tests the flag first. Failures are a false result
// with the code (ESignalingError) in GetLastError.
//
// A message object serves one thread at a time; the client works on a
// message under the process-wide lock or on a message of its own.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "protocol/signaling/DateTime.h"
#include "protocol/signaling/ElementKinds.h"
#include "protocol/signaling/ValueCodec.h"

class CVoipSignalingMessageV2
{
public:
    enum EProcess : uint32_t {
        ptUnspecified = 0,
        ptClient = 1,
        ptConnectionServer = 2,
        ptUserServer = 3,
        ptQueryServer = 4,
        ptRuleServer = 5,
        ptSIPClient = 6,
        ptWebDialTool = 7,
        ptSIPRegistration = 8,
        ptH323Client = 9,
        ptBulkSmsServer = 10,
        ptVICWebClient = 11,
        ptClientCall = 12,
        ptUserServerPortal = 13,
        ptVerificationServer = 14,
        ptServiceProcessor = 15,
        ptNgClientUnspecified = 16,
        ptVtpWindowsClient = 17,
        ptVtpiPhoneClient = 18,
        ptTcpiPhoneClient = 19,
        ptVtpAndroidClient = 20,
        ptTcpAndroidClient = 21,
        ptVtpSymbianClient = 22,
        ptTcpSymbianClient = 23,
        ptMobileRegistrationServer = 24,
        ptVtpBlackBerryClient = 25,
        ptTcpBlackBerryClient = 26,
        ptVtpWindowsPhone7Client = 27,
        ptTcpWindowsPhone7Client = 28,
        ptMobileClient = 29,
    };

    using EContactType = Signaling::Enums::EContactType;
    using EPhoneNrType = Signaling::Enums::EPhoneNrType;
    using EConnectionMethod = Signaling::Enums::EConnectionMethod;
    using EUserStatus = Signaling::Enums::EUserStatus;
    using EVerifyType = Signaling::Enums::EVerifyType;
    using EForwardCondition = Signaling::Enums::EForwardCondition;
    using EPublicPortInfoType = Signaling::Enums::EPublicPortInfoType;
    using ECodec = Signaling::Enums::ECodec;
    using enum Signaling::Enums::EContactType;
    using enum Signaling::Enums::EPhoneNrType;
    using enum Signaling::Enums::EConnectionMethod;

    // The header, written as HeaderV2 and HeaderV1 and read from either.
    struct IEHeader
    {
        uint16_t uiVersion = 1;
        int32_t iSessionId = 0;
        int32_t iSequenceNumber = 0;
        uint32_t uiMessageType = 0; // 16 bits on the wire
        std::string sUsername; // at most 39 characters, trimmed
        bool bForCall = false; // HeaderV2 only
        bool operator==(const IEHeader&) const = default;
    };

    // A byte blob: its length is the size of the one buffer that holds it.
    // Storing a longer value than the current one replaces the buffer by one
    // of exactly the new length; a shorter one reuses it.
    struct IEBinaryDataV1
    {
        IEBinaryDataV1() = default;
        IEBinaryDataV1(const IEBinaryDataV1& other) { *this = other; }
        IEBinaryDataV1& operator=(const IEBinaryDataV1& other);
        bool operator==(const IEBinaryDataV1& other) const { return m_aBytes == other.m_aBytes; }

        void SetData(const uint8_t* pData, uint16_t uiSize);
        const uint8_t* GetData() const { return m_aBytes.data(); }
        uint16_t GetLength() const { return static_cast<uint16_t>(m_aBytes.size()); }
        size_t GetBufferSize() const { return m_aBytes.capacity(); }

    private:
        std::vector<uint8_t> m_aBytes;
    };

    // An element of a type this message does not know, kept to be sent on.
    // Its length is the number of bytes it holds.
    struct IEUnknown
    {
        uint16_t uiType = 0;
        std::vector<uint8_t> aBytes;
        uint32_t GetLength() const { return static_cast<uint32_t>(aBytes.size()); }
        bool operator==(const IEUnknown&) const = default;
    };

    // Typed elements carry their own type number.
    struct IETypedText
    {
        uint32_t uiType = 0;
        std::string sText;
        bool operator==(const IETypedText&) const = default;
    };
    struct IETypedInt
    {
        uint32_t uiType = 0;
        int32_t iValue = 0;
        bool operator==(const IETypedInt&) const = default;
    };

    // One record type per element of the table.
#define ZD_IE_BEGIN(Name, Type, Kind)                                                                        \
    struct IE##Name                                                                                          \
    {                                                                                                        \
        static constexpr uint16_t kType = Type;
#define ZD_IE_END(Name)                                                                                      \
    void Reset()                                                                                             \
    {                                                                                                        \
        *this = IE##Name();                                                                                  \
    }                                                                                                        \
    bool operator==(const IE##Name&) const = default;                                                        \
    }                                                                                                        \
    ;
#define ZD_FIELD(T, m) T m {};
#define ZD_FIELD_INIT(T, m, v) T m = v;
#define ZD_ARRAY(T, m, n) std::array<T, n> m {};
#define ZD_LIST5(T, c, m)                                                                                    \
    uint8_t c = 0;                                                                                           \
    std::array<T, kListOf5> m {};
#define ZD_TEXT(m, N) std::string m;
#define ZD_TEXT_CUT(m, N) std::string m;
#define ZD_TEXT_ANY(m) std::string m;
#define ZD_TEXTS(m, n, N) std::array<std::string, n> m;
#define ZD_TEXTS_ANY(m, n) std::array<std::string, n> m;
#include "protocol/signaling/SignalingElements.def"

    explicit CVoipSignalingMessageV2(uint32_t uiInitialBufferSize = 0);
    CVoipSignalingMessageV2(const CVoipSignalingMessageV2& other);
    CVoipSignalingMessageV2& operator=(const CVoipSignalingMessageV2&) = delete;
    ~CVoipSignalingMessageV2();

    // Every flag false, the lists and unknown elements emptied, the header
    // numbers reset; other records keep their contents, not present.
    void Clear();

    // Writes the flag byte and the present elements behind uiReserve free
    // bytes. The user name, when given, replaces the header's.
    bool Encode(uint32_t uiProcess, const std::string& sUsername, uint32_t uiReserve, bool bEncrypted);
    bool Encode(uint32_t uiProcess, uint32_t uiReserve, bool bEncrypted);
    bool Encode();

    // Reads a message from its flag byte on (already decrypted).
    bool Decode(uint32_t uiProcess, const uint8_t* pBuffer, uint32_t uiLength, bool bCheckLengths);
    bool Decode(const uint8_t* pBuffer, uint32_t uiLength);

    // Decides whether the message carries what its type requires; sets code 5
    // when not.
    bool CheckMandatoryIEs(bool bEncoding, uint32_t uiProcess);

    // The encoded size of the message as it stands, the reserve not counted.
    // Cuts texts of single elements to what Encode writes.
    uint32_t GetEncodedSize();

    // Whether the bytes after this flag byte are encrypted.
    static bool IsEncrypted(uint8_t uiFlagByte)
    {
        return (uiFlagByte & 0x01) != 0;
    }

    // Makes this message an independent copy of another one.
    void CopyFrom(const CVoipSignalingMessageV2& other);

    // List appends; the single member is left alone.
    bool AddUsernameV1(const std::string& sUsername);
    bool AddUserInfoV2(const IEUserInfoV2& tUserInfo);
    bool AddContactGroupV1(const IEContactGroupV1& tContactGroup);
    bool AddSmsCarrierExcludeV1(const IESmsCarrierExcludeV1& tCarrier);

    // Operations on the plain bytes of an encoded message, from its flag
    // byte on; they use the position and last error as scratch.
    bool PeekHeader(const uint8_t* pBuffer, uint32_t uiLength, IEHeader& tHeader);
    bool PeekResult(const uint8_t* pBuffer, uint32_t uiLength, IEResultV1& tResult);
    bool PeekUsernameAndClientIdentifier(const uint8_t* pBuffer, uint32_t uiLength, bool& bUsernameFound,
        std::string& sUsername, bool& bClientIdentifierFound, IEClientIdentifierV1& tClientIdentifier);
    bool PatchSequenceNumber(uint8_t* pBuffer, uint32_t uiLength, int32_t iSequenceNumber);
    bool PatchClientIdentifier(
        uint8_t* pBuffer, uint32_t uiLength, const IEClientIdentifierV1& tClientIdentifier);

    const uint8_t* GetEncodedData() const
    {
        return m_aBuffer.get();
    }
    uint32_t GetEncodedLength() const
    {
        return m_uiEncodedLength;
    }
    uint32_t GetBufferSize() const
    {
        return m_uiBufferSize;
    }
    uint32_t GetLastError() const
    {
        return m_uiLastError;
    }

    // The elements.
    IEHeader Header;
#define ZD_IE_BEGIN(Name, Type, Kind) IE##Name Name;
#define ZD_LIST_BEGIN(Name, Type, Kind)                                                                      \
    IE##Name Name;                                                                                           \
    std::vector<IE##Name> Name##List;
#define ZD_TYPED_TEXT(Name, Type, Kind) IETypedText Name {Type, {}};
#define ZD_TYPED_INT(Name, Type, Kind) IETypedInt Name {Type, 0};
#define ZD_BLOB(Name, Type) IEBinaryDataV1 Name;
#include "protocol/signaling/SignalingElements.def"

    // Their presence flags lie together, so that clearing them before
    // every decode is a short run of stores.
    bool HasHeader = false;
#define ZD_IE_BEGIN(Name, Type, Kind) bool Has##Name = false;
#define ZD_LIST_BEGIN(Name, Type, Kind)                                                                      \
    bool Has##Name = false;                                                                                  \
    bool Has##Name##List = false;
#define ZD_TYPED_TEXT(Name, Type, Kind) bool Has##Name = false;
#define ZD_TYPED_INT(Name, Type, Kind) bool Has##Name = false;
#define ZD_BLOB(Name, Type) bool Has##Name = false;
#include "protocol/signaling/SignalingElements.def"

    std::vector<IEUnknown> UnknownIEs;

    enum EGender : int32_t { gUnspecified = 0, gMale = 1, gFemale = 2 };
    enum EAccountStatus : int32_t { asDisabled = 0, asEnabled = 1 };
    enum EAccountDisableReason : int32_t {
        adrUnknown = 0,
        adrCustomer = 1,
        adrSnatcher = 2,
        adrInactiveTool = 3,
        adrHacked = 4,
    };
    enum EConnectionType : int32_t {
        ctDontCare = 0,
        ctWiFi = 1,
        ct3G = 2,
        ctBlackBerryBis = 3,
        ctBlackBerryMds = 4,
    };
    enum ETimeUnit : int32_t {
        tuUnspecified = 0,
        tuNanoSeconds = 1,
        tuMilliseconds = 2,
        tuSeconds = 3,
        tuMinutes = 4,
        tuHours = 5,
    };

    // Texts of values; "Unknown" for a value without a text of its own.
    static std::string GetProcessText(uint32_t uiProcess);
    static std::string GetGenderText(int32_t iGender);
    static std::string GetAccountStatusText(int32_t iAccountStatus);
    static std::string GetAccountDisableReasonText(int32_t iReason);
    static std::string GetPlatformText(int32_t ePlatform);
    static std::string GetConnectionTypeText(int32_t iConnectionType);
    static std::string GetTimeUnitText(int32_t iTimeUnit);
    // These enumerations have no texts: every value gives "Unknown".
    static std::string GetForwardConditionText(int32_t iCondition);
    static std::string GetVerifyTypeText(int32_t iVerifyType);
    static std::string GetUserStatusText(int32_t iUserStatus);
    static std::string GetPublicPortInfoTypeText(int32_t iType);
    static std::string GetCodecText(int32_t iCodec);

    // "90 Seconds (3)", or "90" alone.
    static std::string GetIntervalText(int32_t iTimeUnit, int32_t iValue, bool bValueOnly);
    // The balance as the user reads it ("12.34" for a stored -1234567: the
    // element counts 1/100000 of the currency with the sign reversed); the
    // empty text unless asked as an amount.
    static std::string GetBalanceText(const IEBalanceV4& tBalance, bool bAsAmount);
    // Eight groups of four hexadecimal digits, without zero compression.
    static std::string GetIPv6AddressText(const std::array<uint8_t, 16>& aAddress);
    // Media addresses have no text.
    static std::string GetAddressText(const TIPv4Endpoint& tAddress);
    // Element values render as the empty text, so a dump shows only which
    // elements a message holds and never their contents.
    template<class TValue> static std::string GetValueText(const TValue&, uint32_t uiNestingLevel = 0)
    {
        (void)uiNestingLevel;
        return {};
    }
    static std::string GetValueText(const IEBalanceV4& tBalance, uint32_t uiNestingLevel = 0)
    {
        (void)uiNestingLevel;
        return GetBalanceText(tBalance, false);
    }
    // The element's name, "unknown" for a type without one.
    static std::string GetIEName(uint16_t uiType);

    // One line per present element and per unknown element, for the trace.
    std::string Dump() const;

private:
    // Fills newer versions from older ones that arrived alone.
    void LiftAfterCheck();
    bool EncodeMessage(uint32_t uiProcess, const std::string* pUsername, uint32_t uiReserve, bool bEncrypted);

    std::unique_ptr<uint8_t[]> m_aBuffer;
    uint32_t m_uiBufferSize = 0;
    uint32_t m_uiEncodedLength = 0;
    uint32_t m_uiLastError = seNone;
    uint32_t m_uiPosition = 0;
};
