/*
 * Delivers the framework's status messages to a status server over a TCP link that restores
 * itself. CFcrMessageConnection starts its engine, the sender it inherits and the link, then
 * registers as the status sink; Exit takes this down again. The sending methods build a
 * CStatusMessage and pass it through one SendStatusMessage to the inherited sender, which uses the
 * link as its IStatusLink. Engine callbacks travel the other way, through the link to the sender.
 * In the link, a handle of 0 means neither a connection nor an attempt.
 */
#include "framework/config/FcrMessageConnection.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/FrameworkOptions.h"
#include "framework/core/MemTrace.h"
#include "framework/core/MemTraceConfig.h"

#include <ctime>

namespace Zeq::Ng::Fcr {

void CFcrMessageInterfaceBase::Init(
    CStatusMessageInterface& owner, const std::string& sServerAddress, uint32_t uiServerPort)
{
    Synchronization::CFrameworkLock lock;
    m_pOwner = &owner;
    m_sServerAddress = sServerAddress;
    m_uiServerPort = uiServerPort;
    // The timer is armed before the first attempt, so a server that is not up yet is simply tried
    // again at a later tick.
    Timers::CTimers::GetInstance().SetTimer(*this, GetTimerKey(), kReconnectMs, true);
    Connect();
}

void CFcrMessageInterfaceBase::Connect()
{
    Connections::CAsyncTcp64Error result;
    // Success only means that the attempt has begun; m_bConnected waits for
    // IAsyncTcp64ClientOutboundConnected. Until then the non-zero handle keeps OnTimer from
    // starting a second attempt.
    if (!m_engine.Connect(this, 0, m_sServerAddress.c_str(), m_uiServerPort, m_uiHandle,
            Connections::CAsyncTcp64::eCT_TYPED, false, nullptr, &result)) {
        m_uiHandle = 0;
    }
}

void CFcrMessageInterfaceBase::Disconnect()
{
    Synchronization::CFrameworkLock lock;
    Timers::CTimers::GetInstance().KillTimer(GetTimerKey());
    // The handle is tested rather than m_bConnected, so an attempt still under way is aborted as
    // well.
    if (m_uiHandle != 0) {
        m_engine.AbortConnection(m_uiHandle, nullptr);
    }
    m_bConnected = false;
    m_uiHandle = 0;
}

bool CFcrMessageInterfaceBase::Send(const uint8_t* pData, uint32_t uiLength, uint32_t uiSendId)
{
    if (!m_bConnected) {
        return false;
    }
    Connections::CAsyncTcp64Error result;
    // An id of 0 marks an untracked packet and goes to the engine as a null pointer.
    if (m_engine.Send(m_uiHandle, pData, uiLength, uiSendId != 0 ? &uiSendId : nullptr, &result)) {
        return true;
    }
    // The handle and the flag are left alone here; IAsyncTcp64ClientClosed resets them, and only
    // then does OnTimer connect again.
    m_engine.CloseConnection(m_uiHandle, nullptr);
    return false;
}

void CFcrMessageInterfaceBase::IAsyncTcp64ClientClosed(
    uint32_t, uint32_t, const char*, uint32_t, const Connections::CAsyncTcp64Error&)
{
    m_uiHandle = 0;
    m_bConnected = false;
}

void CFcrMessageInterfaceBase::IAsyncTcp64ClientSendBufferNotification(
    uint32_t, uint32_t, uint32_t uiBytes, uint32_t uiSendId)
{
    // Only tracked packets are of interest to the sender.
    if (uiSendId != 0 && m_pOwner != nullptr) {
        m_pOwner->AsyncSocketCallback(uiSendId, uiBytes);
    }
}

void CFcrMessageInterfaceBase::IAsyncTcp64ClientData(
    uint32_t, uint32_t, const uint8_t* pData, uint32_t uiLength)
{
    if (m_pOwner != nullptr) {
        m_pOwner->HandleDataPacket(pData, uiLength);
    }
}

void CFcrMessageInterfaceBase::IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t uiConnection)
{
    // Both fields are set before the owner is told, so it can already send from within
    // OnConnected.
    m_uiHandle = uiConnection;
    m_bConnected = true;
    if (m_pOwner != nullptr) {
        m_pOwner->OnConnected();
    }
}

void CFcrMessageInterfaceBase::IAsyncTcp64ClientOutboundConnectFailed(
    uint32_t, uint32_t, const char*, uint32_t, const Connections::CAsyncTcp64Error&)
{
    // Clearing the handle is what lets the next tick try again.
    m_uiHandle = 0;
    m_bConnected = false;
}

void CFcrMessageInterfaceBase::OnTimer(uintptr_t uiKey)
{
    if (uiKey == GetTimerKey() && m_uiHandle == 0 && m_pOwner != nullptr) {
        Connect();
    }
}

CFcrMessageConnection& CFcrMessageConnection::GetInstance()
{
    static CFcrMessageConnection connection;
    return connection;
}

// The base is constructed before m_link, so it receives a reference to a member that does not
// exist yet. Its constructor may keep the reference but must not call through it.
CFcrMessageConnection::CFcrMessageConnection(FClock clock)
    : CStatusMessageInterface(m_link, std::move(clock))
{
}

CFcrMessageConnection::~CFcrMessageConnection()
{
    // Needed while the link and the engine still exist, since both are destroyed before the base.
    // After an earlier Exit, or without a successful Init, it does nothing.
    Exit();
}

void CFcrMessageConnection::SetServer(const std::string& sAddress, uint32_t uiPort)
{
    // Only stored here; Init hands the values on, so a later change does not move a running link.
    m_sServerAddress = sAddress;
    m_uiServerPort = uiPort;
}

bool CFcrMessageConnection::Init(const TApplicationInfo& application)
{
    // True also covers messages being switched off and a repeated call, so it does not prove that
    // a link was started.
    if (!GetFrameworkOptions().bStatusMessages || m_bOn) {
        return true;
    }
    // No application name maps to a process number of its own here.
    m_iProcess = kDefaultProcess;
    m_iInstance = application.iInstanceNumber;
    // An engine of its own, which reports when each tracked packet has left.
    if (!m_engine.IsInitialised()
        && !m_engine.Init(nullptr, Connections::CAsyncTcp64::kDefaultKeepAliveMs, 1, true, false, nullptr)) {
        return false;
    }
    TStatusSenderSettings settings;
    settings.iProcess = m_iProcess;
    settings.iInstance = m_iInstance;
    settings.sServerAddress = m_sServerAddress;
    settings.uiServerPort = m_uiServerPort;
    settings.sApplicationName = application.sName;
    // On failure the engine is stopped again and m_bOn stays false, so Init can be called once
    // more.
    if (!CStatusMessageInterface::Init(settings)) {
        m_engine.Shutdown();
        return false;
    }
    // The link follows the sender's Init because its callbacks go straight to the sender. The sink
    // is set after that, when reports have a complete path.
    m_link.Init(*this, m_sServerAddress, m_uiServerPort);
    Messaging::SetStatusSink(this);
    m_bOn = true;
    return true;
}

void CFcrMessageConnection::Exit()
{
    if (!m_bOn) {
        return;
    }
    // Going off first turns new messages away, and clearing the sink detaches the reporters. The
    // sender then ends while its link still exists, and the engine stops last because Disconnect
    // aborts through it.
    m_bOn = false;
    Messaging::SetStatusSink(nullptr);
    CStatusMessageInterface::Exit();
    m_link.Disconnect();
    m_engine.Shutdown();
}

int32_t CFcrMessageConnection::SendStatusMessage(CStatusMessage& message,
    const char* pszConcerningComputerName, int32_t iConcerningProcess, int32_t iConcerningInstance,
    bool bForce, bool bLog)
{
    if (!m_bOn) {
        return 1;
    }
    // The trace that led to the message goes to disk with it.
    if (LogTrace::MemTrace::Private::CConfig::GetInstance().IsDumpOnStatusMessage()) {
        MemTraceDump();
    }
    // m_iInstance names the sending side, while the concerning values name whom the message is
    // about. The time is taken here, in whole seconds.
    return CStatusMessageInterface::SendStatusMessage(message, m_iInstance, pszConcerningComputerName,
               iConcerningProcess, iConcerningInstance, bForce, bLog,
               static_cast<int64_t>(std::time(nullptr)))
        ? 1
        : 0;
}

void CFcrMessageConnection::SendStatus(EStatusType eType, uint32_t uiStatusCode, const std::string& sText)
{
    CStatusMessage message(static_cast<int32_t>(uiStatusCode), eType);
    message.AddString(1043, sText);
    SendStatusMessage(message, nullptr, 0, -1, false, true);
}

void CFcrMessageConnection::SendKeyStatus(EStatusType eType, uint32_t uiStatusCode, uint32_t uiKeyField,
    const std::string& sKeyText, const std::string& sConcerningComputer, int32_t iConcerningProcess)
{
    CStatusMessage message(static_cast<int32_t>(uiStatusCode), eType);
    message.AddKeyString(static_cast<int32_t>(uiKeyField), sKeyText);
    SendStatusMessage(message, sConcerningComputer.c_str(), iConcerningProcess, -1, false, true);
}

void CFcrMessageConnection::SendStatusMessage(const Messaging::TStatusReport& report)
{
    CStatusMessage message(report.iStatusNumber, report.iStatusType);
    // Fields are added in the order of the report, and bKey alone decides which kind each becomes.
    for (const Messaging::TStatusField& field : report.fields) {
        if (field.bKey) {
            message.AddKeyString(static_cast<int32_t>(field.uiCode), field.sText);
        } else {
            message.AddString(static_cast<int32_t>(field.uiCode), field.sText);
        }
    }
    // An empty name is passed as null, the same as SendStatus does when no computer is concerned.
    SendStatusMessage(message, report.sConcerningName.empty() ? nullptr : report.sConcerningName.c_str(),
        report.iConcerningProcess, report.iConcerningInstance, false, true);
}

const char* VersionResponseName(uint32_t uiValue)
{
    // The results are string literals, so callers may keep the pointer and must not free it. 0 and
    // values above 5 give "unknown".
    switch (uiValue) {
    case 1:
        return "Version not configured";
    case 2:
        return "version < required";
    case 3:
        return "version >= required and version < current";
    case 4:
        return "version >= required and version = current";
    case 5:
        return "version >= required and version > current";
    default:
        return "unknown";
    }
}

} // namespace Zeq::Ng::Fcr
