/*
 * Turns the service's balance figures into what the main window shows or requests. Amounts are
 * negative for credit, so both the text and the low-balance rule work on the negated amount and
 * treat the smallest 64-bit value, which cannot be negated, separately. The banner functions join
 * the values that are present into an escaped query and put it behind the client's web host.
 */
#include "ui/app/AccountFigures.h"

#include <limits>

#include "platform/web/WebRequest.h"
#include "ui/app/base/LocaleCurrency.h"
#include "util/LabelSettings.h"

namespace Zeq::Ng {

bool FormatCreditText(const CVoipSignalingMessageV2::IEBalanceV4& balance, std::string& sText)
{
    // The smallest amount has no negation.
    if (balance.iAmount == std::numeric_limits<int64_t>::min()) {
        sText.clear();
        return false;
    }
    return FormatBalanceCurrency(balance.sCurrency, -balance.iAmount, sText);
}

ELowBalance CheckLowBalance(int64_t i64Amount, int iThresholdCents)
{
    if (i64Amount >= 0)
        return ELowBalance::Nothing;
    // A credit beyond the threshold's range is above it.
    if (i64Amount == std::numeric_limits<int64_t>::min())
        return ELowBalance::ClearMarker;
    const int64_t i64Credit = -i64Amount;
    // Widened before the multiplication, which could overflow an int. 25 cents give 25000: a
    // credit of 24000 is low, one of exactly 25000 is not.
    const int64_t i64Threshold = int64_t(iThresholdCents) * 1000;
    return i64Credit < i64Threshold ? ELowBalance::ShowUnlessMarked : ELowBalance::ClearMarker;
}

std::string BuildBannerQuery(const TBannerValues& values)
{
    std::string sQuery;
    const auto add = [&sQuery](const std::string& sPart) {
        if (!sQuery.empty())
            sQuery += '&';
        sQuery += sPart;
    };
    // An empty text counts as not given, while a number is sent even when it is 0.
    if (values.sUserName && !values.sUserName->empty())
        add("username=" + Platform::UrlEncode(*values.sUserName));
    if (values.iLanguageId)
        add("language=" + std::to_string(*values.iLanguageId));
    if (values.sCurrency && !values.sCurrency->empty())
        add("curcy=" + Platform::UrlEncode(*values.sCurrency));
    if (values.i64Amount)
        add("balance=" + std::to_string(static_cast<int32_t>(static_cast<uint32_t>(*values.i64Amount))));
    if (values.cCondition)
        add("condition=" + Platform::UrlEncode(std::string(1, *values.cCondition)));
    if (values.sPstnNumber && !values.sPstnNumber->empty())
        add("pstnnumber=" + Platform::UrlEncode(*values.sPstnNumber));
    return sQuery;
}

std::string BuildBannerAddress(const TBannerValues& values)
{
    return GetClientUrl() + "/banner/banner.aspx?" + BuildBannerQuery(values);
}

} // namespace Zeq::Ng
