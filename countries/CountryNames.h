#pragma once
#include "util/StringHelpers.h"

namespace Zeq::Ng {

// The English country names for the helpers of util, which come before this
// folder (the names of flat-rate plans). Stateless; usable from any thread.
class CCountryNames : public ICountryNames
{
public:
    // Empty for a value that names no country or category.
    std::string GetCountryName(int iCountry) const override;
};

} // namespace Zeq::Ng
