/*
 * Turns a text into SMS payload bytes and lays message parts over them. SetText converts to UTF-16
 * and tries the 7-bit alphabet through EncodeGsmText, one septet per byte; a single character
 * outside it switches the whole text to two bytes per unit. The parts are pointers into m_buffer
 * and own nothing, so they last only until the buffer is replaced. The counting methods work from
 * the encoded length and the part count that SetText leaves behind.
 */
#include "util/EncodedSms.h"

#include "platform/TextCodec.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Zeq::Ng {

namespace {

constexpr uint8_t kEscape = 0x1B;
constexpr int kNotMapped = -1;
// The flag lies above the 7-bit range, so table and value fit in one int: the euro sign gives
// 0x165.
constexpr int kExtensionFlag = 0x100;

// Septet of a UTF-16 code unit in the default alphabet, kExtensionFlag|value
// for the extension table, kNotMapped otherwise.
int MapToGsmAlphabet(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return c;
    switch (c) {
    case u'@':
        // 0 is a valid septet, so callers must compare with kNotMapped and not test for zero.
        return 0x00;
    case u'\u00A3':
        return 0x01;
    case u'$':
        return 0x02;
    case u'\u00A5':
        return 0x03;
    case u'\u00E8':
        return 0x04;
    case u'\u00E9':
        return 0x05;
    case u'\u00F9':
        return 0x06;
    case u'\u00EC':
        return 0x07;
    case u'\u00F2':
        return 0x08;
    case u'\u00C7':
        return 0x09;
    case u'\n':
        return 0x0A;
    case u'\u00D8':
        return 0x0B;
    case u'\u00F8':
        return 0x0C;
    case u'\r':
        return 0x0D;
    case u'\u00C5':
        return 0x0E;
    case u'\u00E5':
        return 0x0F;
    case u'\u0394':
        return 0x10;
    case u'_':
        return 0x11;
    case u'\u03A6':
        return 0x12;
    case u'\u0393':
        return 0x13;
    case u'\u039B':
        return 0x14;
    case u'\u03A9':
        return 0x15;
    case u'\u03A0':
        return 0x16;
    case u'\u03A8':
        return 0x17;
    case u'\u03A3':
        return 0x18;
    case u'\u0398':
        return 0x19;
    case u'\u039E':
        return 0x1A;
    case u'\u001B':
        return 0x1B;
    case u'\u00C6':
        return 0x1C;
    case u'\u00E6':
        return 0x1D;
    case u'\u00DF':
        return 0x1E;
    case u'\u00C9':
        return 0x1F;
    case u' ':
        return 0x20;
    case u'!':
        return 0x21;
    case u'"':
        return 0x22;
    case u'#':
        return 0x23;
    case u'\u00A4':
        return 0x24;
    case u'%':
        return 0x25;
    case u'&':
        return 0x26;
    case u'\'':
        return 0x27;
    case u'(':
        return 0x28;
    case u')':
        return 0x29;
    case u'*':
        return 0x2A;
    case u'+':
        return 0x2B;
    case u',':
        return 0x2C;
    case u'-':
        return 0x2D;
    case u'.':
        return 0x2E;
    case u'/':
        return 0x2F;
    case u':':
        return 0x3A;
    case u';':
        return 0x3B;
    case u'<':
        return 0x3C;
    case u'=':
        return 0x3D;
    case u'>':
        return 0x3E;
    case u'?':
        return 0x3F;
    case u'\u00A1':
        return 0x40;
    case u'\u00C4':
        return 0x5B;
    case u'\u00D6':
        return 0x5C;
    case u'\u00D1':
        return 0x5D;
    case u'\u00DC':
        return 0x5E;
    case u'\u00A7':
        return 0x5F;
    case u'\u00BF':
        return 0x60;
    case u'\u00E4':
        return 0x7B;
    case u'\u00F6':
        return 0x7C;
    case u'\u00F1':
        return 0x7D;
    case u'\u00FC':
        return 0x7E;
    case u'\u00E0':
        return 0x7F;
    case u'^':
        return kExtensionFlag | 0x14;
    case u'{':
        return kExtensionFlag | 0x28;
    case u'}':
        return kExtensionFlag | 0x29;
    case u'\\':
        return kExtensionFlag | 0x2F;
    case u'[':
        return kExtensionFlag | 0x3C;
    case u'~':
        return kExtensionFlag | 0x3D;
    case u']':
        return kExtensionFlag | 0x3E;
    case u'|':
        return kExtensionFlag | 0x40;
    case u'\u20AC':
        return kExtensionFlag | 0x65;
    default:
        return kNotMapped;
    }
}

// 1 to 255, then 1 again; atomic, as messages may be built on several threads
// and two long messages must not share a reference.
uint8_t NextReference()
{
    static std::atomic<uint8_t> s_ucLast {0};
    uint8_t ucLast = s_ucLast.load(std::memory_order_relaxed);
    uint8_t ucNext = 0;
    do {
        // 0 is skipped because m_ucReference uses it for "none drawn yet". If another thread was
        // faster, the failed exchange reloads ucLast and the loop counts on from there.
        ucNext = ucLast == 255 ? 1 : static_cast<uint8_t>(ucLast + 1);
    } while (!s_ucLast.compare_exchange_weak(ucLast, ucNext, std::memory_order_relaxed));
    return ucNext;
}

// Splits uiLength bytes into parts of uiPartSize unless they fit uiSingle.
void Split(const uint8_t* pData, uint32_t uiLength, uint32_t uiSingle, uint32_t uiPartSize,
    std::vector<CEncodedSms::TMessagePart>& parts)
{
    // Empty text also ends here and yields one part of length 0.
    if (uiLength <= uiSingle) {
        parts.push_back({pData, uiLength});
        return;
    }
    // uiPartSize must not be 0, or the loop would not advance. The last part takes the rest: 161
    // bytes in parts of 153 give 153 and 8.
    for (uint32_t uiPos = 0; uiPos < uiLength; uiPos += uiPartSize)
        parts.push_back({pData + uiPos, std::min(uiPartSize, uiLength - uiPos)});
}

} // namespace

void Utf8ToWideString(std::string_view sText, std::u16string& sOut)
{
    sOut = Zeq::Platform::Utf8ToUtf16(sText);
}

EGsmEncodeResult EncodeGsmText(
    std::u16string_view sText, uint8_t* pBuffer, uint32_t uiPos, uint32_t uiCapacity, uint32_t& uiLength)
{
    for (char16_t c : sText) {
        if (c == 0)
            break;
        int iSeptet = MapToGsmAlphabet(c);
        // Must come before the flag test: -1 has all bits set and would pass for an extension
        // character.
        if (iSeptet == kNotMapped) {
            uiLength = uiPos;
            return EGsmEncodeResult::NotInAlphabet;
        }
        if (iSeptet & kExtensionFlag) {
            // Escape and value are written together or not at all. Testing uiPos > uiCapacity
            // first keeps the unsigned subtraction from wrapping.
            if (uiPos > uiCapacity || uiCapacity - uiPos < 2) {
                uiLength = uiPos;
                return EGsmEncodeResult::NoRoom;
            }
            pBuffer[uiPos++] = kEscape;
            pBuffer[uiPos++] = static_cast<uint8_t>(iSeptet & 0x7F);
        } else {
            if (uiPos >= uiCapacity) {
                uiLength = uiPos;
                return EGsmEncodeResult::NoRoom;
            }
            pBuffer[uiPos++] = static_cast<uint8_t>(iSeptet);
        }
    }
    uiLength = uiPos;
    return EGsmEncodeResult::Done;
}

void CEncodedSms::ReserveBuffer(uint32_t uiSize, bool bKeep)
{
    // The new buffer starts zeroed. After this call the part count is 0 until the text is split
    // again.
    std::vector<uint8_t> buffer(uiSize);
    if (bKeep)
        std::copy_n(m_buffer.begin(), std::min<size_t>(m_buffer.size(), uiSize), buffer.begin());
    m_buffer.swap(buffer);
    m_parts.clear(); // they pointed into the old buffer
}

void CEncodedSms::SetText(std::string_view sText)
{
    m_sText = sText;
    Utf8ToWideString(sText, m_sWideText);
    uint32_t uiUnits = static_cast<uint32_t>(m_sWideText.size());
    ReserveBuffer(2 * uiUnits + 2, false);
    m_uiEncodedLength = 0;
    // Two bytes per unit always hold the 7-bit form, so NoRoom cannot happen.
    EGsmEncodeResult eResult = EncodeGsmText(
        m_sWideText, m_buffer.data(), 0, static_cast<uint32_t>(m_buffer.size()), m_uiEncodedLength);
    m_bUcs2 = eResult != EGsmEncodeResult::Done;
    if (m_bUcs2) {
        // Starts again at byte 0, over any septets written before the failure. The low byte goes
        // first: U+20AC is stored as AC 20.
        for (uint32_t i = 0; i < uiUnits; ++i) {
            m_buffer[2 * i] = static_cast<uint8_t>(m_sWideText[i] & 0xFF);
            m_buffer[2 * i + 1] = static_cast<uint8_t>(m_sWideText[i] >> 8);
        }
        m_uiEncodedLength = 2 * uiUnits;
    }
    SplitIntoParts();
}

void CEncodedSms::SplitIntoParts()
{
    m_parts.clear();
    // A message carries 140 bytes, or 160 packed septets (160 * 7 / 8 = 140). In a concatenated
    // message a 6-byte header leaves 134 bytes, room for 153 septets. The 7-bit limits apply to
    // buffer bytes here because each septet still fills its own byte.
    if (m_bUcs2)
        Split(m_buffer.data(), m_uiEncodedLength, 140, 134, m_parts);
    else
        Split(m_buffer.data(), m_uiEncodedLength, 160, 153, m_parts);
}

int CEncodedSms::GetCharacterCount() const
{
    // Counts encoded units, not visible characters: the euro sign counts as 2 in the 7-bit form,
    // for escape and value.
    return static_cast<int>(m_bUcs2 ? m_uiEncodedLength / 2 : m_uiEncodedLength);
}

int CEncodedSms::GetMaxCharacters() const
{
    // Capacity of the current parts, so it grows with the text: the 161st septet raises it from
    // 160 to 306, the 71st UCS-2 unit from 70 to 134.
    int iParts = GetPartCount();
    if (m_bUcs2)
        return iParts <= 1 ? 70 : iParts * 134 / 2;
    return iParts <= 1 ? 160 : iParts * 153;
}

int CEncodedSms::GetRemainingCharacters() const
{
    // Matches maximum minus count: 161 septets leave 306 - 161 = 145, and 71 UCS-2 units leave
    // (268 - 142) / 2 = 63.
    int iParts = GetPartCount();
    int iLength = static_cast<int>(m_uiEncodedLength);
    if (m_bUcs2)
        return iParts <= 1 ? (140 - iLength) / 2 : (iParts * 134 - iLength) / 2;
    return iParts <= 1 ? 160 - iLength : iParts * 153 - iLength;
}

uint8_t CEncodedSms::GetReference()
{
    if (m_parts.size() == 1)
        return 0;
    // Drawn once and then kept: SetText does not reset it, so the object has the same reference
    // after its text is edited.
    if (m_ucReference == 0)
        m_ucReference = NextReference();
    return m_ucReference;
}

} // namespace Zeq::Ng
