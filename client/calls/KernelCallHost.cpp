/*
 * Passes what a call asks for on to the kernel, the P2P engine or the RTP transport, mostly as one
 * forwarded call, and turns a missing result into a plain value such as nullptr, -1, 0 or an empty
 * string. Signaling goes to m_requests, which is built over this same object and reaches the
 * kernel through methods such as SendToServer. Media leaves either by call id through the engine
 * or by a channel that StartRtpSession opened. The id gained from an allocation, offer or accept
 * is what the later engine calls are keyed by.
 */
#include "client/calls/KernelCallHost.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>

#include "client/calls/Call.h"
#include "client/calls/CallGroup.h"
#include "client/calls/p2p/P2PEngine.h"
#include "client/kernel/CommandLine.h"
#include "client/kernel/Kernel.h"
#include "client/kernel/PhoneInfoList.h"
#include "client/kernel/web/WebConfig.h"
#include "framework/core/ZeqBase.h"
#include "platform/Folders.h"
#include "platform/net/AdapterList.h"
#include "util/AdapterAddress.h"
#include "util/FileVersion.h"
#include "util/SystemInformation.h"
#include "util/UsageStatistics.h"
#include "vtp/Vtp.h"

namespace Zeq::Ng {

// The kernel and the engine are held by reference and must outlive the host. The transport alone
// may be null, so each method that uses it tests it first.
CKernelCallHost::CKernelCallHost(CKernel& kernel, P2PEngine& engine, Zav::CVtp* pTransport)
    : m_kernel(kernel)
    , m_engine(engine)
    , m_pTransport(pTransport)
{
}

const CWaveSound* CKernelCallHost::GetSoundResource(uint32_t uiResourceId)
{
    const auto* pEnd = std::end(kBuiltInSoundIds);
    const auto* pFound = std::find(std::begin(kBuiltInSoundIds), pEnd, uiResourceId);
    // The kernel numbers its sounds from 1, so the position in the table is raised by one:
    // resource 185 stands first and gives sound 1, 183 stands fifth and gives sound 5. An id that
    // is not in the table, such as 186, gives nullptr. Reordering the table would therefore change
    // which sound is played.
    return pFound == pEnd ? nullptr
                          : m_kernel.GetSound(static_cast<uint32_t>(pFound - std::begin(kBuiltInSoundIds)) + 1);
}

void CKernelCallHost::ReleaseCallLink(int32_t iCallId)
{
    m_engine.ReleaseLink(iCallId, false);
}

void CKernelCallHost::SendCallStatistics(const CCall& call)
{
    m_requests.SendCallStatistics(call);
}

void CKernelCallHost::IncrementUsage(int32_t iCounter)
{
    // The counters live in the registry; each start reads them afresh.
    CUsageStatistics statistics;
    statistics.Load();
    statistics.Increment(iCounter);
}

// An id without a call gives -1, so a caller can ask about a call that is already gone without
// looking it up first.
int32_t CKernelCallHost::GetCallState(int32_t iCallId)
{
    const CCall* pCall = m_kernel.GetCall(iCallId);
    return pCall != nullptr ? pCall->GetState() : -1;
}

// Only success or failure is passed on; the error text of the platform call is dropped here.
bool CKernelCallHost::GetAppDataFolder(std::string& sFolder)
{
    std::string sError;
    return Platform::GetFolder(Platform::EFolder::Data, sFolder, sError);
}

uint32_t CKernelCallHost::GetConnectionMethod()
{
    return m_engine.GetConnectionMethod();
}

// Media sent by call id goes through the engine and needs no RTP channel, unlike SendRtpData.
void CKernelCallHost::SendMedia(int32_t iCallId, uint16_t uiSequence, uint32_t uiTimestamp, uint8_t* pFrame,
    uint32_t uiLength)
{
    m_engine.SendMedia(iCallId, uiSequence, uiTimestamp, pFrame, uiLength);
}

bool CKernelCallHost::GetPeerAddress(int32_t iCallId, std::string& sAddress, uint16_t& uiPort)
{
    TP2PAddress address;
    // On failure both outputs keep the values the caller gave them, so they mean something only
    // after true.
    if (!m_engine.GetPeerAddress(iCallId, address))
        return false;
    in_addr host {address.uiAddressNet};
    char szText[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &host, szText, sizeof szText);
    sAddress = szText;
    uiPort = PortOf(address);
    return true;
}

bool CKernelCallHost::StartRtpSession(const std::string& sAddress, uint16_t uiPort, uint8_t uiPayloadType,
    int32_t iFrameSize, int32_t iPayloadSize, Zav::Rtp::IRtp& receiver, uintptr_t& uiChannel, std::string& sError)
{
    // Having no transport is reported as an ordinary failure with a text, so the call can end its
    // media set-up instead of using a null pointer.
    if (m_pTransport == nullptr) {
        sError = "Transport not up";
        return false;
    }
    void* pChannel = nullptr;
    if (!m_pTransport->StartRtpSession(
            nullptr, sAddress, uiPort, uiPayloadType, iFrameSize, iPayloadSize, &receiver, &pChannel, sError))
        return false;
    // The transport's channel pointer travels through the call as a plain integer, and SendRtpData
    // and StopRtpSession cast it back. It is written only on success and must be handed back
    // unchanged.
    uiChannel = reinterpret_cast<uintptr_t>(pChannel);
    return true;
}

void CKernelCallHost::SendRtpData(uintptr_t uiChannel, const uint8_t* pPayload, uint32_t)
{
    // The channel was opened for one payload size; the call sends that.
    if (m_pTransport != nullptr)
        m_pTransport->SendRtpData(reinterpret_cast<void*>(uiChannel), pPayload);
}

void CKernelCallHost::StopRtpSession(uintptr_t uiChannel)
{
    if (m_pTransport != nullptr)
        m_pTransport->StopRtpSession(reinterpret_cast<void*>(uiChannel));
}

bool CKernelCallHost::IsLoggedOn()
{
    return m_kernel.IsLoggedOn();
}

int32_t CKernelCallHost::GetCodecMode()
{
    return m_kernel.GetCodecMode();
}

int32_t CKernelCallHost::GetProcessorMHz()
{
    return CSystemInfo::GetProcessorMHz();
}

// As long as there is no web configuration, the answer is false.
bool CKernelCallHost::IsDtmfSignaling()
{
    const CWebConfig* pConfig = GetWebConfig();
    return pConfig != nullptr && pConfig->GetUseDtmfSignaling();
}

// Before the kernel holds a session key the blob is empty and the import is not tried. An incoming
// relayed call then fails, since it cannot set up its cipher.
bool CKernelCallHost::ImportKernelSessionKey(CCryptoSession& session)
{
    const std::vector<uint8_t>& blob = m_kernel.GetSessionKeyBlob();
    return !blob.empty() && session.ImportSessionKey(blob.data(), static_cast<uint32_t>(blob.size()));
}

bool CKernelCallHost::SendDtmf(CCall& call, const std::string& sDigits)
{
    return m_requests.SendDtmf(call, sDigits);
}

bool CKernelCallHost::SendCallSetupResponse(CCall& call, const MediaInfo* pMedia, int32_t iEndCause)
{
    return m_requests.SendCallSetupResponse(call, pMedia, iEndCause);
}

bool CKernelCallHost::AllocateServerCallId(CCall& call, int32_t& iCallId, MediaInfo& offer)
{
    return m_engine.AllocateServerCallId(&call, iCallId, offer);
}

bool CKernelCallHost::AllocateServerLineCallId(CCall& call, uint32_t uiLine, int32_t& iCallId, MediaInfo& offer)
{
    return m_engine.AllocateServerLineCallId(&call, uiLine, iCallId, offer);
}

bool CKernelCallHost::SetRelayMedia(int32_t iCallId, const MediaInfo& peerMedia, const TP2PAddress* pRelay,
    uint32_t uiCipherKind, CCryptoSession* pMediaCipher, CSrtpSession* pSrtpSession)
{
    return m_engine.SetRelayMedia(iCallId, peerMedia, pRelay, uiCipherKind, pMediaCipher, pSrtpSession);
}

// Unlike SetRelayMedia this takes no relay address; it hands over only the peer's media and the
// ciphers.
bool CKernelCallHost::UpdateRelayMedia(int32_t iCallId, const MediaInfo& peerMedia, uint32_t uiCipherKind,
    CCryptoSession* pMediaCipher, CSrtpSession* pSrtpSession)
{
    return m_engine.UpdateRelayMedia(iCallId, peerMedia, uiCipherKind, pMediaCipher, pSrtpSession);
}

bool CKernelCallHost::GetMediaMasterKey(uint8_t aKey[16])
{
    constexpr size_t kKeyBytes = 16;
    const std::vector<uint8_t>& key = m_kernel.GetMediaKey();
    // A longer key is cut to its first 16 bytes, so of a 24-byte key the last 8 are ignored. A
    // 15-byte key is refused and aKey stays untouched, because copying it would read past its end.
    if (key.size() < kKeyBytes)
        return false;
    std::copy_n(key.begin(), kKeyBytes, aKey);
    return true;
}

int32_t CKernelCallHost::FindConnectedCall()
{
    return m_kernel.FindConnectedCall();
}

void CKernelCallHost::Trace(const std::string& sText)
{
    // The text goes in as an argument, not as the format, so a percent sign in it is printed and
    // not taken as a conversion.
    CZeqBase::GetInstance().Trace("%s", sText.c_str());
}

// The engine's number is returned as it is, not reduced to true or false; the new call's id comes
// back separately in iCallId.
int32_t CKernelCallHost::OfferP2PCall(
    CCall& call, int32_t& iCallId, MediaInfo& offer, uint32_t uiProbeArgument, int32_t iGiveUpMs)
{
    return m_engine.OfferP2PCall(&call, iCallId, offer, uiProbeArgument, iGiveUpMs);
}

int32_t CKernelCallHost::AcceptP2PCall(CCall& call, const MediaInfo& peerMedia, const uint32_t* puiPeerIdentity,
    int32_t iPeerCallId, int32_t& iCallId, MediaInfo& ownMedia, uint32_t uiPeerKind, const uint32_t* puiProxyId,
    uint32_t uiProbeArgument, int32_t iGiveUpMs)
{
    return m_engine.AcceptP2PCall(&call, peerMedia, puiPeerIdentity, iPeerCallId, iCallId, ownMedia, uiPeerKind,
        puiProxyId, uiProbeArgument, iGiveUpMs);
}

bool CKernelCallHost::SetPeerMedia(int32_t iCallId, const MediaInfo& peerMedia, CCryptoSession* pMediaCipher,
    uint32_t uiPeerKind, const uint32_t* puiProxyId)
{
    return m_engine.SetPeerMedia(iCallId, peerMedia, pMediaCipher, uiPeerKind, puiProxyId);
}

bool CKernelCallHost::SetMediaCipher(int32_t iCallId, CCryptoSession* pMediaCipher)
{
    return m_engine.SetMediaCipher(iCallId, pMediaCipher);
}

bool CKernelCallHost::SwitchToRelay(int32_t iCallId, MediaInfo& media)
{
    return m_engine.SwitchToRelay(iCallId, media);
}

bool CKernelCallHost::SetCodec(int32_t iCallId, uint32_t uiCodec)
{
    return m_engine.SetCodec(iCallId, uiCodec);
}

void CKernelCallHost::StartKeepAlive(int32_t iCallId)
{
    m_engine.StartKeepAlive(iCallId);
}

// This release goes to the kernel, whereas ReleaseCallLink goes straight to the engine, so the two
// are not interchangeable.
void CKernelCallHost::ReleaseCallId(int32_t iCallId)
{
    m_kernel.ReleaseCallId(iCallId);
}

CCall* CKernelCallHost::GetCall(int32_t iCallId)
{
    return m_kernel.GetCall(iCallId);
}

void CKernelCallHost::EndCall(int32_t iCallId, const std::string& sText, uint32_t uiReason, uint32_t uiCleanupMs)
{
    m_kernel.EndCall(iCallId, sText, uiReason, uiCleanupMs);
}

// Ownership leaves the unique_ptr without a delete; if it still held the call here, the call would
// be destroyed on return.
void CKernelCallHost::AdoptCall(std::unique_ptr<CCall> pCall)
{
    // The call holds its id in the engine's table, where DeleteCall finds it.
    (void)pCall.release();
}

// The list gives the group its id as it takes it in, so read the id only afterwards.
void CKernelCallHost::AddCallGroup(CCallGroup* pGroup)
{
    m_kernel.GetCallGroupList().Add(pGroup);
}

bool CKernelCallHost::SendToServer(CVoipSignalingMessageV2& message, uint32_t uiPath, IServerMessageCall* pCall)
{
    return m_kernel.SendToServer(message, uiPath, pCall);
}

void CKernelCallHost::AddMachineValues(CVoipSignalingMessageV2& message)
{
    m_kernel.AddMachineValues(message);
}

std::string CKernelCallHost::GetUserName()
{
    return m_kernel.GetLoggedOnUserName();
}

uint32_t CKernelCallHost::GetNatType()
{
    return m_engine.GetNatType();
}

std::string CKernelCallHost::GetPublicAddressText()
{
    std::string sAddress;
    uint16_t uiPort = 0;
    return m_engine.GetPublicAddress(sAddress, uiPort) ? sAddress : std::string();
}

// Zero stands for no known port.
uint16_t CKernelCallHost::GetUdpPort()
{
    uint16_t uiPort = 0;
    return m_engine.GetUdpPort(uiPort) ? uiPort : 0;
}

uint32_t CKernelCallHost::GetLocalAddress()
{
    std::string sAddress;
    in_addr address {};
    if (!P2PEngine::GetLocalAddress(Platform::Net::CAdapterList::GetInstance().Read(), sAddress)
        || inet_pton(AF_INET, sAddress.c_str(), &address) != 1)
        return 0;
    return address.s_addr;
}

int32_t CKernelCallHost::GetPreferredWan()
{
    return m_kernel.GetPreferredWan();
}

bool CKernelCallHost::IsPresentationRestricted(const std::string& sCallerId)
{
    return CPhoneInfoList::IsPresentationRestricted(sCallerId);
}

std::string CKernelCallHost::GetAdapterAddressText()
{
    return CMacAddress::GetInstance().Format('-');
}

std::string CKernelCallHost::GetProductVersionText()
{
    std::string sText;
    return CFileVersionST::GetInstance().GetProductVersionText(sText) ? sText : std::string();
}

bool CKernelCallHost::GetCommandLineNumber(const std::string& sName, uint32_t& uiNumber)
{
    return Ng::GetCommandLineOptionUInt(sName, uiNumber);
}

int32_t CKernelCallHost::AllocateClick2CallId(CP2PReference& owner)
{
    int32_t iCallId = -1;
    // The engine's success flag decides, not the id, so a failed allocation gives -1 whatever was
    // written to iCallId.
    return m_engine.AllocateClick2CallId(&owner, iCallId) ? iCallId : -1;
}

// The host is built on the first call and binds the kernel, engine and transport for the rest of
// the process.
CKernelCallHost& GetKernelCallHost()
{
    static CKernelCallHost host(GetKernel(), P2PEngine::GetInstance(), &Zav::CVtp::GetInstance());
    return host;
}

} // namespace Zeq::Ng
