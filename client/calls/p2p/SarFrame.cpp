/*
 * Turns close reasons and flag bytes into trace text, and widens a received 16-bit group
 * acknowledgement to the 64-bit ids of the outstanding range.
 */
#include "client/calls/p2p/SarFrame.h"

namespace Zeq::Ng {

const char* SarCloseReasonText(uint32_t uiReason)
{
    switch (uiReason) {
    case sarTooManyRetransmissions:
        return "TooManyRetransmissions";
    case sarMaxOutstandingMessages:
        return "MaxOutstandingMessages";
    case sarNotInitialized:
        return "NotInitialized";
    case sarNormalClose:
        return "Normal close";
    case sarEnforcedClose:
        return "Enforced close";
    default:
        return "Unknown";
    }
}

std::string SarFlagsText(uint8_t uiFlags, bool bReceived)
{
    static constexpr struct
    {
        uint8_t uiFlag;
        const char* pszName;
    } kNames[] = {{sarFragment, "Fragment "}, {sarCompleteData, "CompleteData "}, {sarDataAck, "DataAck "},
        {sarGroupAck, "GroupAck "}, {sarReset, "Reset "}, {sarResetAck, "ResetAck "}};
    std::string sText;
    for (const auto& name : kNames) {
        if ((uiFlags & name.uiFlag) != 0)
            sText += name.pszName;
    }
    // V2 stays out of the table because its trailing space depends on the direction.
    if ((uiFlags & sarV2) != 0)
        sText += bReceived ? "(V2)" : "(V2) ";
    return sText;
}

// The range must span fewer than 65536 ids, or the 16-bit comparisons become ambiguous. uiWidened
// is written on success only.
bool WidenSarGroupAck(uint64_t uiLowest, uint64_t uiHighest, uint16_t uiAck, uint64_t& uiWidened)
{
    const auto uiLow16 = static_cast<uint16_t>(uiLowest);
    const auto uiHigh16 = static_cast<uint16_t>(uiHighest);
    if (uiLow16 <= uiHigh16) {
        if (uiAck < uiLow16 || uiAck > uiHigh16)
            return false;
        uiWidened = WidenSarId(uiHighest, uiAck);
        return true;
    }
    // The 16-bit ids wrapped between the lowest and the highest.
    if (uiAck >= uiLow16) {
        // For 65531 to 65545 the low halves are 65531 and 9: ack 65533 takes the high bits of the
        // lowest and stays 65533, ack 3 takes those of the highest and becomes 65539, and 10 falls
        // in the gap.
        uiWidened = WidenSarId(uiLowest, uiAck);
        return true;
    }
    if (uiAck <= uiHigh16) {
        uiWidened = WidenSarId(uiHighest, uiAck);
        return true;
    }
    return false;
}

} // namespace Zeq::Ng
