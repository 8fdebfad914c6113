/*
 * Encodes one charge record and compares its bytes, where the leg is identified by the leading
 * name hash alone.
 */
#include "protocol/service/Phone2PhoneMessage.h"

#include "framework/messaging/TestBytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Zeq::Ng::Messaging::Testing::DecodeHex;
using Zeq::Ng::Messaging::Testing::EncodedHex;
using Zeq::Ng::Messaging::Testing::HexOf;

TEST(Phone2PhoneMessage, LegsAreToldApartByWireNameAlone)
{
    CPhone2PhoneMessage message;
    message.m_cChargeInfoA.SetPresent(true);
    message.m_cChargeInfoA.ui64SetupCharge.Set(1);
    message.m_cChargeInfoA.ui64Tariff.Set(2);
    // Travels as 0x3c in 4 bytes; with the presence byte and two 8-byte amounts the length is 1 +
    // 8 + 8 + 4 = 21, or 0x15.
    message.m_cChargeInfoA.uiTariffInterval.Set(60);
    // MD5("ChargeInfoA").
    EXPECT_EQ(EncodedHex(message),
        HexOf("63ed4a3c22177fc5 00000015 01 0000000000000001 0000000000000002 0000003c"));
}

} // namespace
