#pragma once
// What a TLS layer instance asks of the link it serves. Called on the
// thread that fed the instance or sent through it, under the framework lock.
#include <cstdint>

#include "framework/net/AsyncTcp64Error.h"

namespace Zeq::Ng::Connections::_Private::Ssl {

class ISsl
{
public:
    // Decrypted data, or one whole message on a framed link.
    virtual void OnData(uint32_t uiLayer, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength) = 0;
    // Put these bytes on the TCP connection unchanged.
    virtual bool OnTransmit(uint32_t uiLayer, uint32_t uiConnection, CAsyncTcp64Error* pError,
        const uint8_t* pData, uint32_t uiLength)
        = 0;
    // TLS cannot go on; the link closes the connection.
    virtual void OnFailed(uint32_t uiLayer, uint32_t uiConnection) = 0;
    virtual void OnEstablished(uint32_t uiLayer, uint32_t uiConnection) = 0;

protected:
    ~ISsl() = default;
};

} // namespace Zeq::Ng::Connections::_Private::Ssl
