/*
 * Asks a version server on loopback whether this build may run. Start leads to Resolve, whose job
 * looks up the host on a pool thread and returns through OnResolved; that connects, the connected
 * callback sends the request and the data callback stores the answer and wakes WaitForResponse.
 * Errors along this path end in Fail, which sets the retry timer until a first answer has come.
 * The resolving flag, the connection handle and the timer handle tell which step is under way, so
 * each has to be cleared when its step ends.
 */
#include "framework/services/VersionServer.h"

#include "framework/core/FormatText.h"
#include "framework/core/FrameworkLock.h"
#include "framework/core/LogTrace.h"
#include "platform/TickSource.h"
#include "framework/services/LoopbackAddress.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <netdb.h>

namespace Zeq::Ng::VersionServer {

const char* CResponse::GetName(EResponse eResponse)
{
    switch (eResponse) {
    case eVersionNotConfigured:
        return "Version not configured";
    case eVersionLessThanRequired:
        return "version < required";
    case eVersionBelowCurrent:
        return "version >= required and version < current";
    case eVersionIsCurrent:
        return "version >= required and version = current";
    case eVersionAboveCurrent:
        return "version >= required and version > current";
    }
    // Reached for a number outside the enumerators, which a value read from the wire can be.
    return "unknown";
}

namespace _Private {

using Synchronization::CFrameworkLock;

namespace {

std::string Upper(std::string sText)
{
    // The parameter is unsigned char because toupper is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(sText.begin(), sText.end(), sText.begin(), [](unsigned char c) { return std::toupper(c); });
    return sText;
}

} // namespace

const char* CVersionServerMessage::MessageTypeName(EMessageType eType)
{
    switch (eType) {
    case mtVersionRequest:
        return "mtVersionRequest";
    case mtVersionResponse:
        return "mtVersionResponse";
    }
    return "unknown";
}

CVersionServerMessage::CIEMessageType::CIEMessageType()
{
    eMessageType.SetName("MessageType");
    // Set for the enum type as a whole, not for this one field, so building further messages
    // merely sets the same function again.
    Messaging::CEnumField<EMessageType>::SetNameFunction(&MessageTypeName);
}

CVersionServerMessage::CVersionInfo::CVersionInfo()
{
    // The names are padded to 16 characters, the length of FrameworkVersion; a new field should
    // keep that width.
    sApplicationName.SetName("ApplicationName ");
    sSpecifier.SetName("Specifier       ");
    sHostname.SetName("Hostname        ");
    iMajorVersion.SetName("MajorVersion    ");
    iMinorVersion.SetName("MinorVersion    ");
    iBuildVersion.SetName("BuildVersion    ");
    iFrameworkVersion.SetName("FrameworkVersion");
    sAppLanguage.SetName("AppLanguage     ");
    sOsType.SetName("OsType          ");
    sOsSpecificInfo.SetName("OsSpecificInfo  ");
    sAppSpecificInfo.SetName("AppSpecificInfo ");
}

CVersionServerMessage::CVersionResponse::CVersionResponse()
{
    eResponse.SetName("Response");
    Messaging::CEnumField<CResponse::EResponse>::SetNameFunction(&CResponse::GetName);
}

// The client pointer may be used only while the shared flag is true, and the flag may be read only
// under the framework lock. The flag is shared because the job can outlive the client.
struct CVersionServer::TResolveJob
{
    CVersionServer* pClient;
    std::shared_ptr<bool> pAlive;
    std::string sHost;
};

CVersionServer::CVersionServer(Connections::CAsyncTcp64& engine, TimersV2::Timers& timers,
    IStatusMessageSender& status, CThreadPool& pool, const TApplicationInfo& application,
    TVersionServerSettings settings)
    : m_engine(engine)
    , m_timers(timers)
    , m_status(status)
    , m_pool(pool)
    , m_application(application)
    , m_settings(std::move(settings))
{
}

CVersionServer::~CVersionServer()
{
    // The resolver job tests its flag under this same lock, so it either finishes its callback
    // before the client goes away or finds the flag cleared.
    CFrameworkLock lock;
    Stop();
}

void CVersionServer::ResolveJob(void* pArgument)
{
    // Takes over the job, so it is freed on every way out, including when the client is already
    // gone.
    const std::unique_ptr<TResolveJob> pJob(static_cast<TResolveJob*>(pArgument));
    std::vector<std::string> addresses;
    std::string sError;
    addrinfo hints {};
    // Only IPv4 is requested, which is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pResult = nullptr;
    const int iError = getaddrinfo(pJob->sHost.c_str(), nullptr, &hints, &pResult);
    if (iError != 0) {
        sError = FormatText("DNS query failed (code=%d)(error=%s)", iError, gai_strerror(iError));
    } else {
        for (const addrinfo* p = pResult; p != nullptr; p = p->ai_next) {
            char szAddress[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr, szAddress,
                sizeof(szAddress));
            addresses.emplace_back(szAddress);
        }
        freeaddrinfo(pResult);
    }
    // Taken only now, since the query may block for long. It is held from the test of the flag to
    // the end of the callback, so Stop cannot come in between.
    CFrameworkLock lock;
    if (*pJob->pAlive) {
        pJob->pClient->OnResolved(addresses, sError);
    }
}

void CVersionServer::Resolve()
{
    Configuration::CConfigurationValue value;
    // Read again for each attempt, so a changed host or port takes effect with the next retry. A
    // missing value, one of another type or a port of 0 or less leaves the previous setting in
    // place.
    if (m_settings.pStore != nullptr) {
        if (m_settings.pStore->GetValue("versionserver", "host", value)
            && value.GetType() == Configuration::CConfigurationValue::eString) {
            m_settings.sHost = value.GetString();
        }
        if (m_settings.pStore->GetValue("versionserver", "port", value)
            && value.GetType() == Configuration::CConfigurationValue::eInteger && value.GetInteger() > 0) {
            m_settings.uiPort = static_cast<uint32_t>(value.GetInteger());
        }
    }
    // Each attempt gets its own flag, so a job orphaned by an earlier Stop cannot report into this
    // one.
    m_pResolving = std::make_shared<bool>(true);
    auto* pJob = new TResolveJob {this, m_pResolving, m_settings.sHost};
    if (!m_pool.StartThread(&ResolveJob, pJob, "Versionserver resolve")) {
        // Without a thread nobody else frees the job. The flag is dropped before Fail, so that no
        // resolution seems to be running.
        delete pJob;
        *m_pResolving = false;
        m_pResolving.reset();
        Fail("DNS query failed (code=0)(error=no thread for the query)");
    }
}

void CVersionServer::Start()
{
    // While a query or connection is under way a further Start does nothing. A waiting retry is
    // brought forward instead: 3 s after a failure it resolves at once rather than after another 7
    // s.
    if (m_pResolving || m_uiConnection != 0 || m_retryTimer != 0) {
        if (m_retryTimer != 0) {
            m_timers.KillTimer(m_retryTimer);
            m_retryTimer = 0;
            Resolve();
        }
        return;
    }
    Resolve();
}

void CVersionServer::Stop()
{
    // The query itself is not interrupted. The job finishes, finds the flag false and frees itself
    // without touching the client.
    if (m_pResolving) {
        *m_pResolving = false;
        m_pResolving.reset();
    }
    if (m_uiConnection != 0) {
        m_engine.AbortConnection(m_uiConnection, nullptr);
        m_uiConnection = 0;
    }
    if (m_retryTimer != 0) {
        m_timers.KillTimer(m_retryTimer);
        m_retryTimer = 0;
    }
}

void CVersionServer::SendWaitStatus(int32_t iStatusType)
{
    CStatusMessage message(kWaitStatus, iStatusType);
    message.AddKeyString(1000, m_application.sComputerName);
    m_status.SendStatusMessage(message);
}

uint32_t CVersionServer::WaitForResponse()
{
    {
        // The lock covers only the status message. The answer arrives in a callback that needs the
        // lock, so waiting with it held would keep the answer out until the time runs out.
        CFrameworkLock lock;
        SendWaitStatus(CStatusMessage::eError);
    }
    // The event is manual-reset and stays set, so an answer that came before this call returns at
    // once. After a timeout the error status stands and the retries go on.
    if (!m_answerEvent.Wait(m_settings.uiWaitMs)) {
        return 0;
    }
    CFrameworkLock lock;
    // 3 to 5 are the answers for a version that meets the requirement. For any other value the
    // error status sent above is not followed by an eOk.
    if (m_iAnswer >= 3 && m_iAnswer <= 5) {
        SendWaitStatus(CStatusMessage::eOk);
    }
    return static_cast<uint32_t>(m_iAnswer);
}

void CVersionServer::Fail(const std::string& sText)
{
    LogTrace::CLogTrace::GetInstance().LogText(sText);
    m_failures.push_back(sText);
    // After an answer nothing is retried, and a timer already waiting is kept, so there is at most
    // one.
    if (!m_bAnswered && m_retryTimer == 0) {
        m_timers.SetTimer(kRetryMs, *this, 0, m_retryTimer);
    }
}

void CVersionServer::OnTimer(TimersV2::TimerHandle, uintptr_t)
{
    // Cleared first, because Resolve can end in Fail, which sets a new timer only when the handle
    // is 0.
    m_retryTimer = 0;
    Resolve();
}

void CVersionServer::OnResolved(const std::vector<std::string>& addresses, const std::string& sError)
{
    m_pResolving.reset();
    // Covers a failed query and one that succeeded without an address. It also keeps the modulo
    // below from dividing by zero.
    if (addresses.empty()) {
        Fail(sError.empty() ? std::string("DNS query failed (code=0)(error=no address)") : sError);
        return;
    }
    // The tick count picks one of the addresses: with three of them and a tick of 1000 it is index
    // 1. A later retry may therefore try another.
    const std::string& sAddress = addresses[Platform::GetTickCount() % addresses.size()];
    if (!IsLoopbackAddress(sAddress)) {
        Fail(FormatText("Could not start connection to %s reason [%s]", sAddress.c_str(),
            "only a versionserver on loopback is asked without TLS"));
        return;
    }
    Connections::CAsyncTcp64Error error;
    if (!m_engine.Connect(this, 0, sAddress.c_str(), m_settings.uiPort, m_uiConnection,
            Connections::CAsyncTcp64::eCT_TYPED, false, nullptr, &error)) {
        // Start takes a nonzero handle for a running connection, so it must not stay set after a
        // failure.
        m_uiConnection = 0;
        Fail(FormatText("Could not start connection to %s reason [%s]", sAddress.c_str(), error.GetText().c_str()));
    }
}

void CVersionServer::IAsyncTcp64ClientOutboundConnected(uint32_t, uint32_t uiConnection)
{
    // One message object serves for the request and later for decoding the answer, so what a
    // previous attempt left in it is cleared first.
    m_message.Clear();
    m_message.messageType.SetPresent(true);
    m_message.messageType.eMessageType.Set(CVersionServerMessage::mtVersionRequest);
    CVersionServerMessage::CVersionInfo& info = m_message.versionInfo;
    info.SetPresent(true);
    info.sApplicationName.Set(Upper(m_application.sName));
    info.sSpecifier.Set(Upper(m_application.sInstanceText));
    info.sHostname.Set(Upper(m_application.sComputerName));
    info.iMajorVersion.Set(static_cast<int32_t>(m_settings.uiMajor));
    info.iMinorVersion.Set(static_cast<int32_t>(m_settings.uiMinor));
    info.iBuildVersion.Set(static_cast<int32_t>(m_settings.uiBuild));
    info.iFrameworkVersion.Set(kFrameworkVersion);
    info.sAppLanguage.Set("C++");
    info.sOsType.Set("Win32");
    info.sAppSpecificInfo.Set(m_settings.sAppSpecificInfo);
    m_message.Encode();
    if (!m_engine.Send(uiConnection, m_message.GetEncodedData(), m_message.GetEncodedLength(), nullptr, nullptr)) {
        // The connection is given up and its handle cleared before Fail, so a Start during the
        // retry delay is not taken for a second one.
        m_engine.AbortConnection(uiConnection, nullptr);
        m_uiConnection = 0;
        Fail("Unable to send message to versionserver");
    }
}

void CVersionServer::IAsyncTcp64ClientOutboundConnectFailed(
    uint32_t, uint32_t, const char* pszText, uint32_t uiTextSize, const Connections::CAsyncTcp64Error&)
{
    m_uiConnection = 0;
    // The text comes with a size, so it is copied by length rather than read up to a zero; a null
    // pointer gives an empty text.
    Fail(FormatText("Could not connect to versionserver [%s]",
        std::string(pszText != nullptr ? pszText : "", pszText != nullptr ? uiTextSize : 0).c_str()));
}

void CVersionServer::IAsyncTcp64ClientClosed(
    uint32_t, uint32_t uiConnection, const char*, uint32_t, const Connections::CAsyncTcp64Error&)
{
    // A close for a connection already given up, by Stop or after its data arrived, is no failure
    // and must not set a retry.
    if (uiConnection != m_uiConnection) {
        return;
    }
    m_uiConnection = 0;
    Fail("Connection was closed before a response was received");
}

void CVersionServer::IAsyncTcp64ClientData(uint32_t, uint32_t uiConnection, const uint8_t* pData, uint32_t uiLength)
{
    // The first data callback is taken as the whole answer, and the connection is dropped whether
    // or not it decodes. An unusable answer therefore leads to a new connection after the delay.
    m_engine.AbortConnection(uiConnection, nullptr);
    m_uiConnection = 0;
    if (!m_message.Decode(pData, uiLength)) {
        Fail("Versionserver responded with an invalid message type");
        return;
    }
    // A message can decode and still carry no response, for instance a request.
    if (!m_message.versionResponse.IsPresent()) {
        Fail("Versionserver response misses versionresponse ie");
        return;
    }
    // Stored before the event is set, so a woken waiter finds it. An answer of 2 makes
    // WaitForResponse return 2 without sending eOk.
    m_iAnswer = m_message.versionResponse.eResponse.GetValue();
    if (!m_bAnswered) {
        m_bAnswered = true;
        m_answerEvent.Set();
    }
}

} // namespace _Private
} // namespace Zeq::Ng::VersionServer
