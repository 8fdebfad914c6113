#pragma once
// A message as Message Queuing takes it: a set of message properties, each an
// identifier and its value bytes. The senders only hand it to the queue run
// time and delete it afterwards.
#include <cstdint>
#include <vector>

namespace Zeq::Ng::Connections::MQ::_Private {

class CMQMessage
{
public:
    struct TProperty
    {
        uint32_t uiId = 0;
        std::vector<uint8_t> value;
    };

    std::vector<TProperty> properties;
};

} // namespace Zeq::Ng::Connections::MQ::_Private
