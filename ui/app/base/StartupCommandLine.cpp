#include "ui/app/base/StartupCommandLine.h"

#include <atomic>

namespace Zeq::Ng {

namespace {

std::atomic<bool>& Handled()
{
    static std::atomic<bool> bHandled {false};
    return bHandled;
}

} // namespace

void MarkStartupCommandLineHandled()
{
    Handled().store(true);
}

bool IsStartupCommandLineHandled()
{
    return Handled().load();
}

} // namespace Zeq::Ng
