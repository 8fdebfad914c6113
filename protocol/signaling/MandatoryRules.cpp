#include "protocol/signaling/VoipSignalingMessageV2.h"

bool CVoipSignalingMessageV2::CheckMandatoryIEs(bool, uint32_t)
{
    if (!HasHeader) {
        m_uiLastError = seMandatoryMissing;
        return false;
    }
    return true;
}
