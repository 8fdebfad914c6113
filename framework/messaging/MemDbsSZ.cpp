/*
 * Folds the case of UTF-8 text one byte at a time and orders texts by the folded bytes.
 * FoldedTextByte looks at the whole two-byte character around a byte before folding it. The
 * comparison and the cursor both read through it, so they agree on every letter.
 */
#include "framework/messaging/MemDbsSZ.h"

namespace Zeq::Ng {
namespace {

// Small letter of a code point of U+0080 to U+07FF that folds; else the code point.
uint32_t FoldTwoByteCodePoint(uint32_t uiCodePoint)
{
    if (uiCodePoint >= 0xC0 && uiCodePoint <= 0xDE && uiCodePoint != 0xD7) {
        return uiCodePoint + 0x20;
    }
    switch (uiCodePoint) {
    case 0x152: // Œ
    case 0x160: // Š
    case 0x17D: // Ž
        return uiCodePoint + 1;
    // The one fold that changes the lead byte too: C5 B8 becomes C3 BF.
    case 0x178: // Ÿ
        return 0xFF;
    default:
        return uiCodePoint;
    }
}

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Every letter that folds is encoded as C3 xx or C5 xx, and so is its small letter.
bool IsFoldingLead(unsigned char c)
{
    return c == 0xC3 || c == 0xC5;
}

} // namespace

uint32_t FoldedTextByte(const char* pszText, uint32_t uiPos)
{
    const auto* p = reinterpret_cast<const unsigned char*>(pszText);
    const unsigned char c = p[uiPos];
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z' ? c + 32u : c;
    }
    unsigned char lead;
    unsigned char trail;
    if (IsContinuation(c)) {
        if (uiPos == 0 || !IsFoldingLead(p[uiPos - 1])) {
            return c;
        }
        lead = p[uiPos - 1];
        trail = c;
    } else {
        // The next byte is readable, being at worst the terminator, which is no continuation byte.
        if (!IsFoldingLead(c) || !IsContinuation(p[uiPos + 1])) {
            return c;
        }
        lead = c;
        trail = p[uiPos + 1];
    }
    // É (C3 89) gives U+00C9, folds to U+00E9 and yields C3 or A9, depending on which byte was
    // asked for.
    const uint32_t uiFolded = FoldTwoByteCodePoint((uint32_t {lead} & 0x1F) << 6 | (trail & 0x3F));
    return c == lead ? 0xC0 | (uiFolded >> 6) : 0x80 | (uiFolded & 0x3F);
}

int32_t CompareMemDbsSZ(const char* pszStored, const char* pszKey)
{
    if (pszStored == nullptr || pszKey == nullptr) {
        // A null text ranks as an empty one.
        return CompareValues(pszStored != nullptr && *pszStored != 0, pszKey != nullptr && *pszKey != 0);
    }
    for (uint32_t uiPos = 0;; ++uiPos) {
        const bool bStoredEnds = pszStored[uiPos] == 0;
        const bool bKeyEnds = pszKey[uiPos] == 0;
        if (bStoredEnds || bKeyEnds) {
            return bStoredEnds && bKeyEnds ? 0 : (bStoredEnds ? -1 : 1);
        }
        const uint32_t a = FoldedTextByte(pszStored, uiPos);
        const uint32_t b = FoldedTextByte(pszKey, uiPos);
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
}

uint32_t CMemDbsSZCursor::ByteAt(const char* pszText, uint32_t uiPos)
{
    // Only the address is compared, so new text at the same address needs a Reset first.
    if (pszText != m_pszText) {
        m_pszText = pszText;
        m_uiChecked = 0;
        m_bEnded = pszText == nullptr;
    }
    while (!m_bEnded && m_uiChecked <= uiPos) {
        if (pszText[m_uiChecked] == 0) {
            m_bEnded = true;
        } else {
            ++m_uiChecked;
        }
    }
    // Positions from the terminator on give 0.
    return uiPos < m_uiChecked ? FoldedTextByte(pszText, uiPos) : 0;
}

} // namespace Zeq::Ng
