/*
 * Keeps one services pointer in a function-local static, shared by getter and setter; it takes no
 * ownership and locks nothing.
 */
#include "desktop/ApplicationServices.h"

namespace Zeq::Ng {
namespace {

IApplicationServices*& Installed()
{
    static IApplicationServices* pServices = nullptr;
    return pServices;
}

} // namespace

IApplicationServices* GetApplicationServices()
{
    return Installed();
}

void SetApplicationServices(IApplicationServices* pServices)
{
    Installed() = pServices;
}

} // namespace Zeq::Ng
