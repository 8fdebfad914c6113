#pragma once
// Sessions to the service's servers behind the proxy: each session is a
// TCP-like channel that the proxy connects to a server, opened by address
// and port or by a well-known server name (resolved through the stored
// lists, moving on to the next address when one fails). Bytes written
// before the server connection is up wait in the session and go out in
// order once it is. A session handle is a slot of the manager; events of a
// channel the slot no longer holds (one left open by a Close while no
// proxy was operational) are dropped.
//
// Every operation runs under the framework lock; listener calls are made
// with it held.
#include "framework/messaging/Message.h"
#include "vtp/OsInterfaces.h"
#include "vtp/VtpClientProtocolInterfaces.h"
#include "vtp/WellKnownServerCache.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zav {

class CVtpSslTransport;

namespace VtpTcpServerSession {

class IVtpTcpServerSession;

struct TServerSessionSlot
{
    struct TPendingWrite
    {
        std::vector<uint8_t> bytes;
        bool bEncryptionRequired = false;
    };

    bool bFree = true;
    bool bConnected = false;
    TVtpChannel* pChannel = nullptr;
    IVtpTcpServerSession* pListener = nullptr;
    void* pCookie = nullptr;
    std::vector<TPendingWrite> pendingWrites;
    std::string sWellKnownName;
    std::string sAddress;
    int iPort = 0;
};

class IVtpTcpServerSession
{
public:
    virtual ~IVtpTcpServerSession() = default;
    virtual void OnData(TServerSessionSlot* pSession, void* pCookie, const uint8_t* pData, unsigned uiLength) = 0;
    // The session ended; the handle is no longer valid.
    virtual void OnClosed(TServerSessionSlot* pSession, void* pCookie, int iCode, const std::string& sReason) = 0;
    // The server connection could not be made; the handle is no longer valid.
    virtual void OnOpenFailed(TServerSessionSlot* pSession, void* pCookie, int iCode, const std::string& sReason)
        = 0;
    // The proxy asks to stop; the session stays open.
    virtual void OnServerGoingDown(TServerSessionSlot* pSession, void* pCookie) = 0;
};

namespace Private {

class CVtpTcpServerSessionPriv : public IVtpClientProtocolRxVtp
{
public:
    static constexpr unsigned kSlots = 256;

    // The transport front and the configuration; null until the facade's Init.
    void SetLinks(CVtpSslTransport* pTransport, IOs_Configuration* pConfiguration);

    bool Open(void* pCookie, const std::string& sAddress, int iPort, IVtpTcpServerSession* pListener,
        TServerSessionSlot** ppSession, std::string& sError);
    bool OpenWellKnown(void* pCookie, const std::string& sName, IVtpTcpServerSession* pListener,
        TServerSessionSlot** ppSession, std::string& sError);
    void Write(TServerSessionSlot* pSession, const uint8_t* pData, unsigned uiLength, bool bEncryptionRequired);
    void Write(TServerSessionSlot* pSession, Zeq::Ng::Messaging::CMessage& message);
    void Close(TServerSessionSlot* pSession);
    size_t GetUnsentBytes(const TServerSessionSlot* pSession);

    CWellKnownServerCache& GetCache() { return m_cache; }

    void OnSessionEnded(TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason) override;
    void OnData(TVtpChannel* pChannel, void* pContext, const uint8_t* pData, unsigned uiLength) override;
    void OnConnected(TVtpChannel* pChannel, void* pContext) override;
    void OnConnectFailed(TVtpChannel* pChannel, void* pContext, int iCode, const std::string& sReason) override;
    void OnRefused(TVtpChannel* pChannel, void* pContext) override;
    void OnStopRequest(TVtpChannel* pChannel, void* pContext) override;

private:
    TServerSessionSlot* FindFreeSlot(std::string& sError);
    bool OpenChannel(TServerSessionSlot& slot, const std::string& sAddress, int iPort, std::string& sError);
    void Release(TServerSessionSlot& slot);
    // The slot of an event, when it still holds that channel.
    TServerSessionSlot* SlotOf(TVtpChannel* pChannel, void* pContext);
    // The server connection failed: an address session ends, a well-known
    // one moves on to the name's next address.
    void Fail(TServerSessionSlot& slot, int iCode, const std::string& sReason);
    void Retry(TServerSessionSlot& slot, int iCode, const std::string& sReason);
    void Send(TServerSessionSlot& slot, const uint8_t* pData, unsigned uiLength, bool bEncryptionRequired);

    std::array<TServerSessionSlot, kSlots> m_slots;
    CWellKnownServerCache m_cache;
    CVtpSslTransport* m_pTransport = nullptr;
    IOs_Configuration* m_pConfiguration = nullptr;
    unsigned m_uiAllocationIndex = 0;
};

CVtpTcpServerSessionPriv& GetManager();

} // namespace Private

// The process-wide manager's operations.
bool Open(void* pCookie, const std::string& sAddress, int iPort, IVtpTcpServerSession* pListener,
    TServerSessionSlot** ppSession, std::string& sError);
bool OpenWellKnown(void* pCookie, const std::string& sName, IVtpTcpServerSession* pListener,
    TServerSessionSlot** ppSession, std::string& sError);
void Write(TServerSessionSlot* pSession, const uint8_t* pData, unsigned uiLength, bool bEncryptionRequired);
void Write(TServerSessionSlot* pSession, Zeq::Ng::Messaging::CMessage& message);
void Close(TServerSessionSlot* pSession);
// Bytes written on the session that still wait in the client: in the
// session until its server connection is up, then in the transport's queue
// to the proxy (which every session shares).
size_t GetUnsentBytes(const TServerSessionSlot* pSession);

} // namespace VtpTcpServerSession
} // namespace Zav
