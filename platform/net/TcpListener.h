#pragma once
// A listening IPv4 socket of a completion port. Each Accept is one
// outstanding accept into a stream of the same port; Close ends the
// outstanding ones with ERROR_OPERATION_ABORTED. The owner serialises calls.
#include <cstdint>
#include <memory>

#include "platform/net/CompletionPort.h"
#include "platform/net/TcpStream.h"

namespace Zeq::Platform::Net {

class CTcpListener
{
public:
    explicit CTcpListener(CCompletionPort& port);
    ~CTcpListener();
    CTcpListener(const CTcpListener&) = delete;
    CTcpListener& operator=(const CTcpListener&) = delete;

    // Opens, binds (address 0: any; port 0: the system chooses) and listens.
    // Failures name the step: 9 open, 10 bind, 11 listen (the socket
    // engine's codes), with the system error in uiError.
    enum class EStep { None, Open, Bind, Listen };
    bool Open(
        uint32_t uiBindAddressNet, uint16_t uiPort, int iBacklog, EStep& eFailedStep, uint32_t& uiError);
    uint16_t GetPort() const;
    void Accept(CTcpStream& target, void* pContext);
    void Close();
    bool IsOpen() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_pImpl;
};

} // namespace Zeq::Platform::Net
