#pragma once
// What a call to a number costs, as the contacts pane's tooltip shows it:
// the service's answer gives a per-minute amount and a connection fee in
// millionths of the account currency (the second form of the answer as the
// sum of two parts each) and an optional notice. Any thread.
#include <cstdint>
#include <string>

class CVoipSignalingMessageV2;

namespace Zeq::Ng {

struct TChargeInfo
{
    uint64_t uiPerMinute = 0;
    uint64_t uiConnectionFee = 0;
    // 1 free days expired, 2 fair use exceeded, else none.
    int32_t iNotice = 0;
};

// The two parts of one amount; false when the sum does not fit in 64 bits.
bool SumChargeParts(uint64_t uiFirst, uint64_t uiSecond, uint64_t& uiSum);

// "This call is FREE!", the rate "/ Minute", the fee "per call", or both
// with "connection fee:", and the notice. An amount beyond the signed
// 64-bit range is no figure: the text says the rate is not available.
std::string BuildChargeText(const TChargeInfo& info);

// The amounts of a charge answer: the click-to-call form (both sides' fees
// and rates added), else the plain form (fee, rate); the notice from the
// extended charge element. False when the answer carries neither form or
// a sum does not fit.
bool ReadChargeAnswer(const CVoipSignalingMessageV2& answer, TChargeInfo& info);

// The text of a phone-to-phone call's price: empty when the answer names
// none.
std::string PhoneToPhoneChargeText(const CVoipSignalingMessageV2& answer);

} // namespace Zeq::Ng
