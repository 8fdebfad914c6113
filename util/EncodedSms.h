#pragma once
// How a text travels as SMS: GSM 7-bit default alphabet or UCS-2, its
// encoded size, its split into the parts of a concatenated message and how
// many characters the current parts hold. The SMS composer builds one for
// the edited text after each change. User-interface thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Zeq::Ng {

// UTF-8 to UTF-16 of exactly the bytes of sText.
void Utf8ToWideString(std::string_view sText, std::u16string& sOut);

enum class EGsmEncodeResult {
    Done = 0, // every code unit was written
    NotInAlphabet = 1,
    NoRoom = 2,
};

// Writes sText as unpacked septets into pBuffer from uiPos; uiLength receives
// the position after the last byte written.
EGsmEncodeResult EncodeGsmText(
    std::u16string_view sText, uint8_t* pBuffer, uint32_t uiPos, uint32_t uiCapacity, uint32_t& uiLength);

class CEncodedSms
{
public:
    struct TMessagePart
    {
        const uint8_t* pData = nullptr;
        uint32_t uiLength = 0;
    };

    CEncodedSms() = default;
    CEncodedSms(const CEncodedSms&) = delete;
    CEncodedSms& operator=(const CEncodedSms&) = delete;

    // Encodes the UTF-8 text and rebuilds the parts.
    void SetText(std::string_view sText);

    int GetPartCount() const { return static_cast<int>(m_parts.size()); }
    bool IsMultiPart() const { return m_parts.size() > 1; }
    bool IsUcs2() const { return m_bUcs2; }
    const TMessagePart& GetPart(int iIndex) const { return m_parts.at(static_cast<size_t>(iIndex)); }
    int GetCharacterCount() const;
    int GetMaxCharacters() const;
    int GetRemainingCharacters() const;

    // 0 for a single part; otherwise the concatenation reference, taken from
    // a process-wide counter (1 to 255, then 1 again) on the first request.
    uint8_t GetReference();

    // Replaces the buffer by one of uiSize bytes; with bKeep the old contents
    // are copied over (uiSize must not be below the old capacity).
    void ReserveBuffer(uint32_t uiSize, bool bKeep);

private:
    void SplitIntoParts();

    std::vector<TMessagePart> m_parts;
    uint8_t m_ucReference = 0;
    std::vector<uint8_t> m_buffer;
    uint32_t m_uiEncodedLength = 0;
    std::string m_sText;
    std::u16string m_sWideText;
    bool m_bUcs2 = false;
};

} // namespace Zeq::Ng
