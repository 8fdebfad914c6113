#pragma once
// The callback interfaces of the framework's TCP engine. Every call runs with
// the framework lock held, on an engine thread; text and result live for the
// call only. The engine keeps a pointer to the object and never owns it.
#include <cstdint>

#include "framework/net/AsyncTcp64Error.h"

namespace Zeq::Ng::Connections {

class CAsyncTcp64InterfaceBase
{
public:
    // Written by the engine: 1 server, 2 client, 3 outbound client.
    uint32_t uiInterfaceKind = 0;

protected:
    ~CAsyncTcp64InterfaceBase() = default;
};

class IAsyncTcp64Server : public CAsyncTcp64InterfaceBase
{
public:
    // Must bind the new connection with AttachClient or end it with
    // AbortConnection; a connection left unbound is refused.
    virtual void IAsyncTcp64ServerAccepted(uint32_t uiUser, uint32_t uiListening, uint32_t uiConnection) = 0;

protected:
    ~IAsyncTcp64Server() = default;
};

class IAsyncTcp64Client : public CAsyncTcp64InterfaceBase
{
public:
    // The last callback of a connection; the handle is free afterwards.
    virtual void IAsyncTcp64ClientClosed(uint32_t uiUser, uint32_t uiConnection, const char* pszText,
        uint32_t uiTextSize, const CAsyncTcp64Error& result)
        = 0;
    virtual void IAsyncTcp64ClientSendBufferNotification(
        uint32_t uiUser, uint32_t uiConnection, uint32_t uiBytes, uint32_t uiSendId)
        = 0;
    virtual void IAsyncTcp64ClientData(
        uint32_t uiUser, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength)
        = 0;

protected:
    ~IAsyncTcp64Client() = default;
};

class IAsyncTcp64ClientOutbound : public IAsyncTcp64Client
{
public:
    virtual void IAsyncTcp64ClientOutboundConnected(uint32_t uiUser, uint32_t uiConnection) = 0;
    // The end of a connection that never stood; the handle is free afterwards.
    virtual void IAsyncTcp64ClientOutboundConnectFailed(uint32_t uiUser, uint32_t uiConnection,
        const char* pszText, uint32_t uiTextSize, const CAsyncTcp64Error& result)
        = 0;

protected:
    ~IAsyncTcp64ClientOutbound() = default;
};

} // namespace Zeq::Ng::Connections
