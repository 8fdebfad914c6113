/*
 * Turns a layout description into tables that give, for each level, the word, mask and shift of
 * its digit and the number of digit values. A description holds the level count and then, per
 * word, its index, its width in bits and the bits of each level from the top down.
 * SetDefaultLayout builds such a description, while SetJoinedLayout fills in fan-outs only.
 */
#include "framework/messaging/MemDbsKey.h"

#include <vector>

namespace Zeq::Ng {

CMemDbsKey::~CMemDbsKey() = default;

int32_t CMemDbsKey::SetLayout(const int32_t* piDescription)
{
    const int32_t iLevels = piDescription[0];
    m_puiMask = std::make_unique<uint32_t[]>(iLevels);
    m_piShift = std::make_unique<int32_t[]>(iLevels);
    m_piWord = std::make_unique<int32_t[]>(iLevels);
    m_piFanOut = std::make_unique<int32_t[]>(iLevels);
    m_iLevelCount = iLevels;
    int32_t iRead = 1;
    int32_t iLevel = 0;
    while (iLevel < iLevels) {
        const int32_t iWord = piDescription[iRead++];
        int32_t iRemaining = piDescription[iRead++];
        while (iRemaining > 0 && iLevel < iLevels) {
            const int32_t iBits = piDescription[iRead++];
            // Reduced first, so that it is the number of bits below this digit. A 2-bit digit at
            // the top of a 32-bit word gets shift 30, mask 0xC0000000 and fan-out 4.
            iRemaining -= iBits;
            const uint32_t uiLow = iBits >= 32 ? ~0u : (1u << iBits) - 1;
            m_puiMask[iLevel] = uiLow << iRemaining;
            m_piShift[iLevel] = iRemaining;
            m_piWord[iLevel] = iWord;
            m_piFanOut[iLevel] = 1 << iBits;
            ++iLevel;
        }
    }
    return iRead;
}

void CMemDbsKey::SetDefaultLayout(int32_t iWords, int32_t iBitsPerWord)
{
    // Each level takes two bits, so a 32-bit word gives 16 levels.
    const int32_t iLevelsPerWord = iBitsPerWord / 2;
    std::vector<int32_t> description;
    description.reserve(1 + iWords * (2 + iLevelsPerWord));
    description.push_back(iWords * iLevelsPerWord);
    for (int32_t iWord = 0; iWord < iWords; ++iWord) {
        description.push_back(iWord);
        description.push_back(iBitsPerWord);
        description.insert(description.end(), iLevelsPerWord, 2);
    }
    SetLayout(description.data());
}

void CMemDbsKey::SetJoinedLayout(const CMemDbsKey& first, const CMemDbsKey& second)
{
    const int32_t iFirst = first.GetLevelCount();
    const int32_t iSecond = second.GetLevelCount();
    m_iLevelCount = iFirst + iSecond;
    m_piFanOut = std::make_unique<int32_t[]>(m_iLevelCount);
    for (int32_t i = 0; i < iFirst; ++i) {
        m_piFanOut[i] = first.GetFanOut(i);
    }
    for (int32_t i = 0; i < iSecond; ++i) {
        m_piFanOut[iFirst + i] = second.GetFanOut(i);
    }
}

} // namespace Zeq::Ng
