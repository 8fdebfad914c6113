#pragma once
// A message of the resource-controller protocol: a series of elements, each
// one byte of element id, a 16-bit big-endian content length and the content.
// Element 0 (one byte) is the message type. The object keeps a presence flag
// and the content of every element it knows; Clear drops the flags and keeps
// the contents. With the check mode 1 a message that lacks an element its
// type requires is neither encoded nor accepted. No lock: its owner
// serialises the calls.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Zeq::Ng {

class CResourceControllerMessage
{
public:
    enum EResult : uint32_t {
        eSuccess = 0,
        eUnknownMessageType = 2,
        eBadElement = 3, // wrong length, or running past the end
        eMandatoryElementMissing = 4,
    };

    enum EElement : uint8_t {
        eMessageType = 0,
        eProtocol = 1,
        eVersionFlag = 2,
        eTransactionReference = 9,
        eResult = 10,
        eData = 8,
        eSpecifier = 13,
        eInstance = 14,
        eApplicationInfo = 21,
        eHighestElement = 32,
    };

    // Message types above this one are unknown.
    static constexpr uint8_t kHighestMessageType = 19;
    static constexpr const char* kProtocolName = "ResourceController";
    static constexpr uint8_t kProtocolVersion = 1;

    CResourceControllerMessage();

    // 1 switches the mandatory-element check on, 0 off.
    void SetCheckMode(uint32_t uiMode) { uiCheckMode = uiMode; }

    void Clear();
    // Writes the present elements into the output buffer.
    uint32_t Encode();
    // Clears the object, then reads the elements; unknown ids are skipped.
    uint32_t Parse(const uint8_t* pData, uint32_t uiLength);

    const uint8_t* GetEncodedData() const { return output.data(); }
    uint32_t GetEncodedLength() const { return uiOutputLength; }

    bool IsPresent(uint8_t ucElement) const;
    // The raw content of an element, for elements without a typed accessor.
    const std::vector<uint8_t>& GetContent(uint8_t ucElement) const;
    void SetContent(uint8_t ucElement, std::vector<uint8_t> content);

    void SetMessageType(uint8_t ucType) { SetByte(eMessageType, ucType); }
    uint8_t GetMessageType() const { return GetByte(eMessageType); }
    void SetByte(uint8_t ucElement, uint8_t ucValue) { SetContent(ucElement, {ucValue}); }
    uint8_t GetByte(uint8_t ucElement) const;
    void SetTransactionReference(uint32_t uiReference, uint8_t ucInitiatingParty);
    uint32_t GetTransactionReference() const;
    uint8_t GetInitiatingParty() const;
    // Element 14: the text and its terminating zero.
    void SetInstanceText(const std::string& sInstance);
    // Element 21: three texts, each with a 16-bit big-endian length.
    void SetApplicationInfo(
        const std::string& sApplication, const std::string& sInstance, const std::string& sComputer);

private:
    struct TElement
    {
        bool bPresent = false;
        std::vector<uint8_t> content;
    };

    static bool IsKnownElement(uint8_t ucElement);
    static bool HasValidLength(uint8_t ucElement, const std::vector<uint8_t>& content);
    bool HasMandatoryElements() const;
    bool Append(uint8_t ucElement);

    std::array<TElement, eHighestElement + 1> elements;
    std::vector<uint8_t> output;
    uint32_t uiOutputLength = 0;
    uint32_t uiCheckMode = 0;
};

} // namespace Zeq::Ng
