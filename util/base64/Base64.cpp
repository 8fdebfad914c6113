/*
 * Turns bytes into Base64 text and back. The encoder packs three bytes into a 24-bit group and
 * sends its four characters through one helper that also breaks the lines. The decoder looks each
 * character up in a table built at compile time and collects six bits at a time until a byte is
 * full; one template serves both the vector and the string output. The only shared data are
 * constants.
 */
#include "util/base64/Base64.h"

#include <array>

namespace Zeq::Ng {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 76;
// Both marks are negative, so they cannot be mistaken for a character's value of 0 to 63.
constexpr int8_t kSkip = -2;
constexpr int8_t kInvalid = -1;

// Marks everything invalid first, then enters the alphabet and the blanks. "=" stays invalid, so
// Decode has to test for it before the lookup.
constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> table {};
    for (auto& value : table)
        value = kInvalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    table['\r'] = table['\n'] = table[' '] = table['\t'] = kSkip;
    return table;
}

constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

// Example: "Zg" gives the values 25 and 32, together 12 bits; the upper eight are 102, the letter
// "f", and the four left over are dropped.
template<typename Out> bool Decode(std::string_view sText, Out& out)
{
    out.clear();
    out.reserve(sText.size() / 4 * 3 + 3);
    uint32_t uiBits = 0;
    int iBitCount = 0;
    for (char c : sText) {
        if (c == '=')
            break;
        // The cast is needed where char is signed: a byte above 0x7F would otherwise be a negative
        // index.
        int8_t iValue = kDecode[static_cast<unsigned char>(c)];
        if (iValue == kSkip)
            continue;
        if (iValue == kInvalid) {
            out.clear();
            return false;
        }
        // Old bits fall off the top unnoticed; only the lowest iBitCount bits, fewer than eight
        // after each round, are still needed.
        uiBits = (uiBits << 6) | static_cast<uint32_t>(iValue);
        iBitCount += 6;
        if (iBitCount >= 8) {
            iBitCount -= 8;
            out.push_back(static_cast<typename Out::value_type>((uiBits >> iBitCount) & 0xFF));
        }
    }
    // One lone character carries only six bits: not a whole byte.
    if (iBitCount >= 6) {
        // Whole bytes may already have been stored, as with "Zm9vY", so the output is emptied here
        // too.
        out.clear();
        return false;
    }
    return true;
}

} // namespace

void Base64EncodeToString(const uint8_t* pData, size_t uiLength, std::string& sOut, bool bRemoveLineBreaks)
{
    sOut.clear();
    // Room for the characters and the CR LF pairs: 58 bytes reserve 86 and need 82.
    sOut.reserve((uiLength + 2) / 3 * 4 * (kLineLength + 2) / kLineLength + 4);
    size_t uiLineUsed = 0;
    auto put = [&](char c) {
        // The break goes before the 77th character, not after the 76th, so a text that just fills
        // its line does not end in CR LF.
        if (!bRemoveLineBreaks && uiLineUsed == kLineLength) {
            sOut += "\r\n";
            uiLineUsed = 0;
        }
        sOut += c;
        ++uiLineUsed;
    };
    size_t i = 0;
    for (; i + 3 <= uiLength; i += 3) {
        uint32_t uiGroup = (uint32_t(pData[i]) << 16) | (uint32_t(pData[i + 1]) << 8) | pData[i + 2];
        put(kAlphabet[(uiGroup >> 18) & 63]);
        put(kAlphabet[(uiGroup >> 12) & 63]);
        put(kAlphabet[(uiGroup >> 6) & 63]);
        put(kAlphabet[uiGroup & 63]);
    }
    size_t uiRest = uiLength - i;
    if (uiRest > 0) {
        // One or two bytes are left; the missing ones count as zero. A single "f" gives "Zg" and
        // two "=", two bytes give three characters and one "=".
        uint32_t uiGroup = uint32_t(pData[i]) << 16;
        if (uiRest == 2)
            uiGroup |= uint32_t(pData[i + 1]) << 8;
        put(kAlphabet[(uiGroup >> 18) & 63]);
        put(kAlphabet[(uiGroup >> 12) & 63]);
        put(uiRest == 2 ? kAlphabet[(uiGroup >> 6) & 63] : '=');
        put('=');
    }
}

bool Base64DecodeString(std::string_view sText, std::vector<uint8_t>& out)
{
    return Decode(sText, out);
}

std::string Base64Encode(std::string_view sBytes)
{
    std::string sOut;
    Base64EncodeToString(reinterpret_cast<const uint8_t*>(sBytes.data()), sBytes.size(), sOut, true);
    return sOut;
}

bool Base64Decode(std::string_view sText, std::string& sBytes)
{
    return Decode(sText, sBytes);
}

} // namespace Zeq::Ng
