/*
 * Runs the process's side of the resource-controller protocol on links that arrive through
 * callbacks. Init reads the connection name, registers it and then subscribes to changes, which
 * OnPushValue turns into a new registration. OnLinkUp checks the peer, records the link and sends
 * a connection start; OnLinkData moves the link between idle and active and answers claims;
 * OnLinkDown drops the record. Outgoing messages share one object, so each is reset, filled and
 * sent before the next is begun.
 */
#include "framework/services/ResourceController.h"

#include "framework/core/FrameworkLock.h"
#include "framework/core/LogTrace.h"
#include "framework/services/LoopbackAddress.h"

#include <algorithm>

namespace Zeq::Ng::ResourceController {

CResourceController::CResourceController(IConfigurationService& configurationIn,
    Connections::IConfiguredLinks& linksIn, IStatusMessageService& statusIn,
    const TApplicationInfo& applicationIn)
    : configuration(configurationIn)
    , configuredLinks(linksIn)
    , status(statusIn)
    , application(applicationIn)
{
    // Level 1 applies in both directions, so the handlers can rely on required fields: a claim
    // that reaches OnLinkData has its reference.
    sendMessage.EnableValidation(1);
    receiveMessage.EnableValidation(1);
}

void CResourceController::BuildConnectionStart(CResourceControllerMessage& message,
    const std::string& sApplication, const std::string& sInstance, const std::string& sComputer)
{
    message.Reset();
    message.type.Set(eConnectionStart);
    message.versionFlag.Set(1);
    // The instance travels twice, as a field of its own and inside the application info; either
    // one satisfies validation of a connection start.
    message.instance.Set(sInstance);
    message.applicationInfo.Set({sApplication, sInstance, sComputer});
}

void CResourceController::RegisterName()
{
    if (!sConnectionName.empty()) {
        configuredLinks.Register(sConnectionName, *this);
    }
}

void CResourceController::UnregisterName()
{
    // The client leaves every link of the name; no connection is aborted.
    configuredLinks.Unregister(sConnectionName, true, false, false);
}

bool CResourceController::Init()
{
    if (bStarted) {
        return false;
    }
    bStarted = true;
    Configuration::CConfigurationValue value;
    if (configuration.GetStore().GetValue(kKey, kValueName, value)
        && value.GetType() == Configuration::CConfigurationValue::eString) {
        // A missing value or one of another type leaves the name alone, and RegisterName does
        // nothing while it is empty.
        sConnectionName = value.GetString();
    }
    RegisterName();
    configuration.GetPushService().RegisterValue(kKey, kValueName, *this, 0);
    return true;
}

void CResourceController::Exit()
{
    Synchronization::CFrameworkLock lock;
    if (!bStarted) {
        return;
    }
    // Cleared before the links are aborted, so that OnLinkDown reports no lost link during a
    // deliberate stop.
    bStarted = false;
    configuration.GetPushService().UnregisterValue(kKey, kValueName, *this);
    while (!links.empty()) {
        // The handle is copied because RemoveLink destroys the record it comes from. That removal
        // also makes the loop end, whether or not the stop message could be sent.
        const Connections::TLinkHandle link = links.front()->link;
        sendMessage.Reset();
        sendMessage.type.Set(eConnectionStop);
        SendToLink(link);
        configuredLinks.AbortConnection(link);
        RemoveLink(link);
    }
}

void CResourceController::OnPushValue(
    std::string_view, std::string_view, const Configuration::CConfigurationValue& value, bool bDeleted)
{
    if (bDeleted) {
        UnregisterName();
        sConnectionName.clear();
        return;
    }
    // A value that is not a string counts as an empty name, which leaves the old connection and
    // joins none.
    const std::string sNewName
        = value.GetType() == Configuration::CConfigurationValue::eString ? value.GetString() : std::string();
    if (sNewName == sConnectionName) {
        return;
    }
    if (!sConnectionName.empty()) {
        // UnregisterName reads sConnectionName, so it must run before the assignment: going from
        // "a" to "b" leaves "a", stores "b", then registers "b".
        UnregisterName();
    }
    sConnectionName = sNewName;
    RegisterName();
}

bool CResourceController::IsTrustedPeer(Connections::TLinkHandle link)
{
    Connections::TLinkPeer peer;
    if (!configuredLinks.GetLinkPeer(link, peer)) {
        return false;
    }
    // TLS alone is not enough, the peer must also be verified; a loopback address passes without
    // TLS. A link whose peer cannot be looked up is refused.
    return (peer.bTls && peer.bPeerVerified) || IsLoopbackAddress(peer.sPeerAddress);
}

// The pointer survives growth of the vector, since the records are held by unique_ptr, but not
// RemoveLink for the same link.
CResourceController::TLink* CResourceController::FindLink(Connections::TLinkHandle link)
{
    const auto it = std::find_if(links.begin(), links.end(),
        [link](const std::unique_ptr<TLink>& pLink) { return pLink->link == link; });
    return it == links.end() ? nullptr : it->get();
}

bool CResourceController::IsLinkActive(Connections::TLinkHandle link) const
{
    for (const std::unique_ptr<TLink>& pLink : links) {
        if (pLink->link == link) {
            return pLink->iState == 1;
        }
    }
    return false;
}

void CResourceController::RemoveLink(Connections::TLinkHandle link)
{
    const auto it = std::find_if(links.begin(), links.end(),
        [link](const std::unique_ptr<TLink>& pLink) { return pLink->link == link; });
    if (it != links.end()) {
        links.erase(it);
    }
}

bool CResourceController::SendToLink(Connections::TLinkHandle link)
{
    uiLastCodecResult = sendMessage.Encode();
    // An encoding failure leaves the link open, while a failed send closes it.
    if (uiLastCodecResult != CResourceControllerMessage::eSuccess) {
        return false;
    }
    if (configuredLinks.Send(link, sendMessage.GetEncodedData(), sendMessage.GetEncodedLength())
        != Connections::ESendResult::eSent) {
        configuredLinks.CloseConnection(link);
        return false;
    }
    return true;
}

void CResourceController::OnLinkUp(
    Connections::TLinkHandle link, const std::string& sLinkName, const std::string& sAddress, uint32_t uiPort)
{
    if (!IsTrustedPeer(link)) {
        LogTrace::CLogTrace::GetInstance().Log(
            "Resource controller: link %u to %s:%u refused: neither loopback nor verified TLS", link,
            sAddress.c_str(), uiPort);
        // The refused link never enters the list, so a later OnLinkDown for it finds no record and
        // reports nothing.
        configuredLinks.AbortConnection(link);
        return;
    }
    auto pLink = std::make_unique<TLink>();
    pLink->upSince = time(nullptr);
    pLink->link = link;
    pLink->sConnectionName = sLinkName;
    pLink->sAddress = sAddress;
    pLink->uiPort = uiPort;
    links.push_back(std::move(pLink));
    BuildConnectionStart(
        sendMessage, application.sName, application.sInstanceText, application.sComputerName);
    // The record stays idle after this send; only the peer's own connection start makes it active.
    SendToLink(link);
}

void CResourceController::OnLinkDown(Connections::TLinkHandle link, const std::string&)
{
    TLink* pLink = FindLink(link);
    if (pLink == nullptr) {
        return;
    }
    // Only a link whose peer had started, and not yet stopped, is reported.
    if (pLink->iState == 1 && bStarted) {
        status.SendKeyStatus(IStatusMessageService::eUnattended, kLinkLostStatus, kLinkLostAddressField,
            pLink->sAddress, pLink->sAddress, kLinkLostProcess);
    }
    RemoveLink(link);
}

void CResourceController::OnLinkData(Connections::TLinkHandle link, const uint8_t* pData, uint32_t uiLength)
{
    TLink* pLink = FindLink(link);
    // A link without a record is still heard if its peer passes the check: its claims are
    // answered, but its start and stop change no state.
    if (pLink == nullptr && !IsTrustedPeer(link)) {
        return;
    }
    uiLastCodecResult = receiveMessage.Decode(uiLength, pData);
    if (uiLastCodecResult != CResourceControllerMessage::eSuccess || !receiveMessage.type.bPresent) {
        return;
    }
    switch (receiveMessage.type.value) {
    case eConnectionStart:
        if (pLink != nullptr) {
            pLink->iState = 1;
        }
        break;
    case eConnectionStop:
        if (pLink != nullptr) {
            pLink->iState = 0;
        }
        break;
    case eClaim:
        sendMessage.Reset();
        sendMessage.type.Set(eClaimResult);
        // The answer keeps the claim's number and flips the party byte: 0 becomes 1, anything else
        // becomes 0.
        sendMessage.reference.Set({receiveMessage.reference.value.uiNumber,
            static_cast<uint8_t>(receiveMessage.reference.value.ucParty == 0 ? 1 : 0)});
        sendMessage.result.Set(1);
        SendToLink(link);
        break;
    case eClaimResult:
    case eRelease:
    case eClaimNotice:
    case eReleaseNotice:
        // They could only concern claims of this process, which holds none.
        break;
    default:
        // Reached only by a message that decoded, for example type 9 with a reference; one that
        // fails to decode is ignored and the link stays open.
        configuredLinks.CloseConnection(link);
        break;
    }
}

} // namespace Zeq::Ng::ResourceController
