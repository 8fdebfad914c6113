#pragma once
// What the kernel's send path needs of a call that a message is about. The
// call object implements it; the kernel never sees the call class itself.
// Called under the framework lock.
#include <cstdint>

namespace Zeq::Ng {

class IServerMessageCall
{
public:
    // Other-party type 3: the message must go through the server.
    virtual int32_t GetOtherPartyType() const = 0;
    // 3 and 4 are direct calls.
    virtual int32_t GetCallType() const = 0;
    virtual int32_t GetCallId() const = 0;
    // The call's own sequence number for messages to its peer; each call
    // takes the next one.
    virtual int32_t TakeP2PSequence() = 0;
    virtual int32_t GetSourceValue() const = 0;

protected:
    ~IServerMessageCall() = default;
};

} // namespace Zeq::Ng
