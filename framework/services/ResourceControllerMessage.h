#pragma once
// A message of the resource controllers' peer protocol: a series of fields,
// each one tag byte, a 16-bit big-endian value length and the value; tag 0
// (one byte) is the message type, and a type 0 message carries the protocol
// identifier "ResourceController" with its version byte. The object keeps one
// slot per tag with a presence flag; its owner reads and writes the slots
// directly, Encode writes the fields the type asks for into a growing buffer
// and Decode fills the slots from a received byte string. With validation on
// (levels 1 and 3) a message that lacks a field its type requires is neither
// encoded nor accepted. No lock: its owner serialises the calls.
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

// One entry of the entry list; the older form (tag 15) has no third number.
struct TResourceControllerEntry
{
    std::string sText;
    uint32_t uiFirst = 0;
    uint32_t uiSecond = 0;
    uint32_t uiThird = 0;
};

class CResourceControllerMessage
{
public:
    enum EResult : uint32_t {
        eSuccess = 0,
        eNotEncodable = 2,
        eBadField = 3, // runs past the end, a fixed size not met, or too large
        eValidationFailed = 4,
        eTextNotTerminated = 5,
        eWrongProtocol = 6,
        eWrongVersion = 7,
    };

    static constexpr const char* kProtocolName = "ResourceController";
    static constexpr uint8_t kProtocolVersion = 1;
    static constexpr uint32_t kInitialBufferSize = 2048;
    // Texts of tags 18 and 21 keep this many characters when received.
    static constexpr size_t kMaxPeerText = 49;
    // A received message carries at most this many list entries.
    static constexpr size_t kMaxEntries = 1024;

    template<typename T>
    struct TSlot
    {
        bool bPresent = false;
        T value {};
        void Set(T newValue)
        {
            value = std::move(newValue);
            bPresent = true;
        }
    };
    // Tag 9: a transaction number and the byte of the party that began it.
    struct TReference
    {
        uint32_t uiNumber = 0;
        uint8_t ucParty = 0;
    };
    // Tag 18.
    struct TTextPair
    {
        uint8_t ucByte = 0;
        std::string sFirst;
        std::string sSecond;
    };
    // Tag 21: application name, instance text and computer name.
    struct TApplicationInfo
    {
        std::string sApplication;
        std::string sInstance;
        std::string sComputer;
    };
    // Tags 13 and 8. The bytes are not owned: after Decode they point into
    // the received byte string.
    struct TDataBlock
    {
        bool bPresent = false;
        uint8_t ucKind = 0;
        uint32_t uiLength = 0;
        const uint8_t* pData = nullptr;
    };

    CResourceControllerMessage();

    // Clears every presence flag, the resource name, the entry list and the
    // data block; buffer and validation stay.
    void Reset();
    // Levels 1 and 3 check the required fields; others check nothing.
    void EnableValidation(uint32_t uiLevel)
    {
        bValidation = true;
        uiValidationLevel = uiLevel;
    }

    uint32_t Encode();
    uint32_t Decode(uint32_t uiSize, const uint8_t* pData);

    const uint8_t* GetEncodedData() const { return buffer.data(); }
    uint32_t GetEncodedLength() const { return uiEncodedLength; }
    uint32_t GetCapacity() const { return static_cast<uint32_t>(buffer.size()); }

    // The slots, by tag.
    TSlot<uint32_t> type; // 0; its low byte is sent
    bool bProtocolPassed = false; // 1, received and valid
    TSlot<uint8_t> versionFlag; // 2
    TSlot<uint8_t> tag3;
    TSlot<uint8_t> tag4;
    TSlot<std::string> resourceName; // 5
    TSlot<uint32_t> tag6;
    TSlot<TReference> reference; // 9
    TSlot<uint8_t> result; // 10
    TSlot<uint32_t> tag11;
    TSlot<uint32_t> tag12;
    TSlot<std::string> instance; // 14
    TSlot<uint8_t> tag16;
    TSlot<uint8_t> tag17;
    TSlot<TTextPair> tag18;
    TSlot<uint64_t> resourceHandle; // 19
    TSlot<uint8_t> tag20;
    TSlot<TApplicationInfo> applicationInfo; // 21
    bool bTag22 = false;
    TSlot<uint32_t> tag23;
    TSlot<uint32_t> tag24;
    TSlot<uint32_t> reportTime; // 32
    TDataBlock dataBlock; // 13 and 8
    std::vector<TResourceControllerEntry> entries; // 25 and 15

private:
    bool HasRequiredFields() const;
    void Reserve(uint32_t uiMore);
    bool BeginField(uint8_t ucTag, size_t uiLength);
    void PutByte(uint8_t ucValue);
    void PutNumber(uint64_t uiValue, int iBytes);
    void PutBytes(const void* pData, size_t uiLength);
    void PutByteField(uint8_t ucTag, uint8_t ucValue);
    void PutNumberField(uint8_t ucTag, uint32_t uiValue);
    bool PutTextField(uint8_t ucTag, const std::string& sText);
    void PutReference();
    bool PutOptionalFields();
    uint32_t DecodeField(uint8_t ucTag, const uint8_t* pValue, uint32_t uiLength, bool& bNewEntriesSeen);

    std::vector<uint8_t> buffer;
    uint32_t uiWritten = 0;
    uint32_t uiEncodedLength = 0;
    bool bValidation = false;
    uint32_t uiValidationLevel = 0;
};

} // namespace Zeq::Ng
