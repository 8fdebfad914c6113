#pragma once
// The small pictures of the drop-down buttons beside a number field, held
// in the program as PNG bytes: the arrow (9 x 5) and the hover frames of
// the history button (13 x 16) and the country button (31 x 16).
#include <cstddef>

namespace Zeq::Ng {

struct TPngBytes
{
    const unsigned char* pBytes;
    size_t uiSize;
};

TPngBytes GetDropArrowPng();
TPngBytes GetHistoryHoverPng();
TPngBytes GetCountryHoverPng();

} // namespace Zeq::Ng
