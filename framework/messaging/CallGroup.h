#pragma once
// What the call-group list needs of a call group; the calls subsystem's
// CCallGroup implements it. A group is created on the heap by its creator
// and destroyed by the list's Remove.
#include <cstdint>

namespace Zeq::Ng {

class ICallGroup
{
public:
    virtual ~ICallGroup() = default;

    virtual uint32_t GetGroupId() const = 0;
    // Written once, by CCallGroupList::Add.
    virtual void SetGroupId(uint32_t uiGroupId) = 0;
};

} // namespace Zeq::Ng
