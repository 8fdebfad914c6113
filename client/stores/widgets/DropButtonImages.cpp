/*
 * Hands out the embedded PNG arrays with their sizes; the arrays are static, so callers need not
 * free or copy them.
 */
#include "client/stores/widgets/DropButtonImages.h"

namespace Zeq::Ng {
namespace {
#include "client/stores/widgets/DropButtonImages.inc"
} // namespace

TPngBytes GetDropArrowPng()
{
    return {kArrowPng, sizeof kArrowPng};
}

TPngBytes GetHistoryHoverPng()
{
    return {kHistoryHoverPng, sizeof kHistoryHoverPng};
}

TPngBytes GetCountryHoverPng()
{
    return {kCountryHoverPng, sizeof kCountryHoverPng};
}

} // namespace Zeq::Ng
