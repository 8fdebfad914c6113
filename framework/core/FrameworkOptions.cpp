/*
 * Keeps the one options object, built with its defaults on first use.
 */
#include "framework/core/FrameworkOptions.h"

namespace Zeq::Ng {

TFrameworkOptions& GetFrameworkOptions()
{
    static TFrameworkOptions options;
    return options;
}

} // namespace Zeq::Ng
