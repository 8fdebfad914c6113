/*
 * Hands the kernel this object as its account store from Plug until Unplug, which the destructor
 * also calls, so no pointer outlives the object.
 */
#include "testing/peer/PeerKernelLinks.h"

#include <utility>

namespace Zeq::Testing {

CPeerKernelLinks::CPeerKernelLinks(std::string sUserName, std::string sPassword)
    : m_sUserName(std::move(sUserName))
    , m_sPassword(std::move(sPassword))
{
}

CPeerKernelLinks::~CPeerKernelLinks()
{
    Unplug();
}

void CPeerKernelLinks::Plug()
{
    Ng::SetAccountStore(this);
}

void CPeerKernelLinks::Unplug()
{
    Ng::SetAccountStore(nullptr);
}

} // namespace Zeq::Testing
