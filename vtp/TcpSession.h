#pragma once
// Ordinary TCP connections opened on the client's behalf by the service's
// TCP proxy ("VtpTcpProxy"): each connection is a session to the TCP proxy
// on which commands go out and notifications come back as
// CVtpTcpProxyMessage messages. Commands written before the session is up
// wait in the session. The local HTTP proxy of the embedded browser is the
// user.
//
// Every operation runs under the framework lock; listener calls are made
// with it held.
#include "vtp/VtpTcpProxyMessage.h"
#include "vtp/VtpTcpServerSession.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zav::TcpSession {

class ITcpSession;

// One connection; a pointer to it is the handle.
struct TTcpProxyConnection
{
    void* pCookie = nullptr;
    ITcpSession* pListener = nullptr;
    VtpTcpServerSession::TServerSessionSlot* pSession = nullptr;
};

class ITcpSession
{
public:
    virtual void OnConnected(TTcpProxyConnection* pConnection, void* pCookie) = 0;
    // The connection ended; the handle is no longer valid.
    virtual void OnClosed(TTcpProxyConnection* pConnection, void* pCookie, int iCode, const std::string& sReason) = 0;
    virtual void OnData(TTcpProxyConnection* pConnection, void* pCookie, const uint8_t* pData, unsigned uiLength) = 0;
    virtual void OnDataWritten(TTcpProxyConnection*, void*, unsigned) { }
    virtual ~ITcpSession() = default;
};

// Opening, writing and closing connections: what a user of the sessions
// needs (tests put a stand-in in its place).
class ITcpConnector
{
public:
    virtual bool Connect(const std::string& sHost, int iPort, void* pCookie, ITcpSession* pListener,
        TTcpProxyConnection** ppConnection, std::string& sError) = 0;
    virtual void Write(TTcpProxyConnection* pConnection, const uint8_t* pData, unsigned uiLength) = 0;
    virtual void Close(TTcpProxyConnection* pConnection) = 0;
    // Bytes written on the connection that still wait in the client to go
    // to the service (the service confirms no write, so this is the
    // backlog that can be seen).
    virtual size_t GetUnsentBytes(TTcpProxyConnection* pConnection) = 0;

protected:
    ~ITcpConnector() = default;
};

class CTcpSession : public ITcpConnector, private VtpTcpServerSession::IVtpTcpServerSession
{
public:
    // Through the well-known TCP proxy.
    bool Connect(const std::string& sHost, int iPort, void* pCookie, ITcpSession* pListener,
        TTcpProxyConnection** ppConnection, std::string& sError) override;
    // Through a TCP proxy at an explicit address and port.
    bool ConnectVia(const std::string& sHost, int iPort, void* pCookie, ITcpSession* pListener,
        TTcpProxyConnection** ppConnection, std::string& sError, const std::string& sProxyAddress, int iProxyPort);
    void Write(TTcpProxyConnection* pConnection, const uint8_t* pData, unsigned uiLength) override;
    // Asks the proxy to close; the end comes with its notification.
    void Close(TTcpProxyConnection* pConnection) override;
    size_t GetUnsentBytes(TTcpProxyConnection* pConnection) override;

private:
    bool Open(const std::string& sHost, int iPort, void* pCookie, ITcpSession* pListener,
        TTcpProxyConnection** ppConnection, std::string& sError, const std::string* psProxyAddress, int iProxyPort);
    // Ends a connection: the listener hears it, the record is freed.
    void End(TTcpProxyConnection* pConnection, int iCode, const std::string& sReason, bool bCloseSession);

    void OnData(VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie, const uint8_t* pData,
        unsigned uiLength) override;
    void OnClosed(VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie, int iCode,
        const std::string& sReason) override;
    void OnOpenFailed(VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie, int iCode,
        const std::string& sReason) override;
    void OnServerGoingDown(VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie) override;

    CVtpTcpProxyMessage m_received;
    CVtpTcpProxyMessage m_sent;
};

// The process-wide instance.
CTcpSession& GetTcpSession();

} // namespace Zav::TcpSession
