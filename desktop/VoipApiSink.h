#pragma once
// Where the command service's language hands its texts: the transport
// implements it. Texts are wire bytes: the system code page, UTF-8.
#include <cstdint>
#include <functional>
#include <string>

namespace Zeq::Ng::VoipApi {

using ClientId = std::uint64_t;

class IVoipApiSink
{
public:
    virtual ~IVoipApiSink() = default;
    // One reply to the commanding client with the command's dwData.
    virtual void SendTo(ClientId client, std::uint64_t dwData, std::string bytes) = 0;
    // One notification, dwData 0, formatted for each attached client with
    // that client's own protocol number. The format may be kept and called
    // later, on another thread: it owns what it reads.
    virtual void SendToAll(const std::function<std::string(int nProtocol)>& format) = 0;
    // PROTOCOL sets the number of the commanding client only.
    virtual void SetProtocol(ClientId client, int nProtocol) = 0;
    // The client's number, 6 until its PROTOCOL command.
    virtual int GetProtocol(ClientId client) = 0;
};

} // namespace Zeq::Ng::VoipApi
