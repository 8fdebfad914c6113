#pragma once
#include <cstddef>

namespace Zeq::Ng::Messaging {

// Interface of every information element (IE) and every array element.
class IUserIE
{
public:
    virtual ~IUserIE() = default;
    // The wire name; its MD5 identifier names the IE on the wire.
    virtual const char* GetName() const = 0;
    // sizeof the whole object: members inside [this, this + size) belong to it.
    virtual size_t GetSize() const = 0;
};

} // namespace Zeq::Ng::Messaging
