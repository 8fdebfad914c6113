/*
 * Registers every IE as it is constructed, before its derived part exists.
 */
#include "framework/messaging/IEMessageMethods.h"

#include "framework/messaging/IEConstructionStack.h"

namespace Zeq::Ng::Messaging {

CIEMessageMethods::CIEMessageMethods()
{
    CIEConstructionStack::Get().RegisterIE(this);
}

} // namespace Zeq::Ng::Messaging
