/*
 * Fills the service table with two function-static objects, so every returned table shares them
 * and its pointers outlive the call.
 */
#include "framework/core/SwitchedOffServices.h"

namespace Zeq::Ng {

TFrameworkServices MakeSwitchedOffServices()
{
    static CSwitchedOffConfiguration configuration;
    static CSwitchedOffService service;
    return {&configuration, &service, &service, &service, &service, &service, &service, &service, &service,
        &service, &service, &service, &service, &service, &service, &service, &service};
}

} // namespace Zeq::Ng
