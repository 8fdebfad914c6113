#pragma once
// The client's one session to the connection server, through which the
// kernel exchanges its signaling: opened by the well-known name
// "ConnectionServer" or by an explicit address, written with framework
// messages (the service envelope), and reported to one listener.
//
// Every operation runs under the framework lock; listener calls are made
// with it held.
#include "framework/messaging/Message.h"
#include "vtp/VtpTcpServerSession.h"

#include <string>

namespace Zav::ConnectionServerSession {

class IConnectionServerSession
{
public:
    virtual ~IConnectionServerSession() = default;
    // The bytes of one received "EndPointData".
    virtual void OnData(void* pCookie, const uint8_t* pData, unsigned uiLength) = 0;
    virtual void OnClosed(void* pCookie, int iCode, const std::string& sReason) = 0;
    virtual void OnOpenFailed(void* pCookie, int iCode, const std::string& sReason) = 0;
    virtual void OnServerGoingDown(void* pCookie) = 0;
    virtual void OnTrace(const char*) { }
};

class CConnectionServerSession : private VtpTcpServerSession::IVtpTcpServerSession
{
public:
    bool Open(void* pCookie, IConnectionServerSession* pListener, std::string& sError);
    // Closes a session that exists first.
    bool OpenAddress(void* pCookie, IConnectionServerSession* pListener, const std::string& sAddress, int iPort,
        std::string& sError);
    void Write(Zeq::Ng::Messaging::CMessage& message);
    void Close();
    bool HasSession() const { return m_pSession != nullptr; }

private:
    void OnData(VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie, const uint8_t* pData,
        unsigned uiLength) override;
    void OnClosed(VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie, int iCode,
        const std::string& sReason) override;
    void OnOpenFailed(VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie, int iCode,
        const std::string& sReason) override;
    void OnServerGoingDown(VtpTcpServerSession::TServerSessionSlot* pSession, void* pCookie) override;

    VtpTcpServerSession::TServerSessionSlot* m_pSession = nullptr;
    IConnectionServerSession* m_pListener = nullptr;
};

} // namespace Zav::ConnectionServerSession
