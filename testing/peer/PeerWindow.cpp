/*
 * Turns the messages a window receives into printed lines and passes them on to a handler.
 * WindowProc asks Describe for the line, prints it if there is one, then calls the handler.
 * Describe picks the form by message number and builds it from the two parameters, the payload's
 * contents and a name in brackets. The helpers return either an empty string or text that starts
 * with a space, so the parts can be joined without separators.
 */
#include "testing/peer/PeerWindow.h"

#include <utility>

#include "client/calls/Call.h"
#include "client/calls/ClickToCall.h"
#include "client/calls/P2PSession.h"
#include "client/kernel/ConnectionState.h"
#include "client/kernel/KernelNotifications.h"
#include "client/kernel/TranslatedStrings.h"
#include "protocol/signaling/VoipSignalingMessageV2.h"
#include "testing/peer/PeerCalls.h"

namespace Zeq::Testing {

namespace {

using namespace Zeq::Ng;

// " message <type>" and what else of it the tests look for.
std::string DescribeMessage(const CVoipSignalingMessageV2& message)
{
    // The fields come in a fixed order, and each is read only if its Has flag is set. A message of
    // type 310 that carries the user ann gives " message 310 user ann".
    std::string sText = " message " + std::to_string(message.Header.uiMessageType);
    if (message.HasResultV1)
        sText += " result " + std::to_string(message.ResultV1.uiResultCode);
    if (message.HasEndCauseV1)
        sText += " cause " + std::to_string(message.EndCauseV1.uiEndCause);
    if (message.HasFilenameV1)
        sText += " file " + message.FilenameV1.sText;
    if (message.HasChatTextV1)
        sText += " text " + message.ChatTextV1.sChatText;
    if (message.HasChatInfoV1)
        sText += " info " + std::to_string(message.ChatInfoV1.uiValue) + " flag " + (message.ChatInfoV1.bFlag ? "1" : "0");
    // A contact sent over a session of kind 2.
    if (message.HasUserInfoV2)
        sText += " user " + message.UserInfoV2.sUsername;
    return sText;
}

// Finds the payload's real type by trying one cast after another, and the first match decides. A
// payload type that derives from another in this list must therefore be tested before its base. An
// unknown type adds nothing, and the line still shows its numbers.
std::string DescribePayload(const Platform::TPayload* pPayload)
{
    if (pPayload == nullptr)
        return "";
    // The payload may hold no message; the bare word then shows that the payload itself was there.
    if (auto* p = dynamic_cast<const TKernelMessagePayload*>(pPayload))
        return p->pMessage ? DescribeMessage(*p->pMessage) : " message";
    // For example " call 3 kind 2 message 310 user ann"; without a message the text ends after the
    // kind.
    if (auto* p = dynamic_cast<const CP2PSession::TNotification*>(pPayload))
        return " call " + std::to_string(p->iCallId) + " kind " + std::to_string(p->uiSessionKind)
            + (p->pMessage ? DescribeMessage(*p->pMessage) : "");
    if (auto* p = dynamic_cast<const TKernelTextAndValuePayload*>(pPayload))
        return " " + p->sText + " " + std::to_string(p->iValue);
    if (auto* p = dynamic_cast<const TKernelTextPayload*>(pPayload))
        return " " + p->sText;
    if (auto* p = dynamic_cast<const TKernelIntPayload*>(pPayload))
        return " " + std::to_string(p->iValue);
    if (auto* p = dynamic_cast<const TKernelContactPayload*>(pPayload))
        return " contact " + p->contact.userName;
    if (auto* p = dynamic_cast<const TKernelGroupPayload*>(pPayload))
        return " group " + std::to_string(p->group.number) + " " + p->group.name;
    if (auto* p = dynamic_cast<const TKernelStatusPayload*>(pPayload))
        return " status " + p->sUserName + " " + std::to_string(p->iPreviousStatus) + " "
            + std::to_string(p->iNewStatus);
    if (auto* p = dynamic_cast<const TKernelProfileChangePayload*>(pPayload))
        return " profile " + p->sUserName;
    if (auto* p = dynamic_cast<const CCall::TTextPayload*>(pPayload))
        return " " + p->sText;
    if (auto* p = dynamic_cast<const CClick2Call::TTextPayload*>(pPayload))
        return " " + p->sText;
    return "";
}

// The log-off reason "Connection failure, no internet connection available".
constexpr Platform::LPARAM kNoConnectionReason = 323;

// " (NAME[: why])" after a kernel notification's numbers: a log-off's
// reason and a refusal's result text say why.
std::string NameKernelNotification(
    Platform::WPARAM wParam, Platform::LPARAM lParam, const Platform::TPayload* pPayload)
{
    std::string sText = GetNotificationName(static_cast<uint32_t>(wParam));
    // For a log-off, lParam is the number of a translated string. Zero and negative values name
    // none, and a number without a text adds nothing.
    if (wParam == msgLOGGED_OFF && lParam > 0) {
        if (const std::string sReason = LoadTranslatedString(static_cast<uint32_t>(lParam)); !sReason.empty())
            sText += ": " + sReason;
        // Here it only means that nothing answered on the loopback addresses.
        if (lParam == kNoConnectionReason)
            sText += "; the loopback service did not answer (is fake_service running on the -server and -dns"
                     " addresses?)";
    }
    // The pointer and the flag are checked before the text is read, since a message payload can
    // come without either.
    if (const auto* p = dynamic_cast<const TKernelMessagePayload*>(pPayload);
        p && p->pMessage && p->pMessage->HasResultV1 && !p->pMessage->ResultV1.sResultText.empty())
        sText += ": " + p->pMessage->ResultV1.sResultText;
    return " (" + sText + ")";
}

// " (msgName)" of a call's or a click-to-call's message; nothing for others.
std::string NameAppMessage(Platform::UINT uiMsg, Platform::WPARAM wParam)
{
    std::string sName;
    if (uiMsg == CPeerCalls::kCallMsg)
        sName = CCall::GetUiMessageName(static_cast<uint32_t>(wParam));
    else if (uiMsg == CPeerCalls::kClick2CallMsg)
        sName = CClick2Call::GetUiMessageName(static_cast<uint32_t>(wParam));
    // A name that ends in a comma would print it inside the brackets, so "NAME," becomes "
    // (NAME)".
    if (!sName.empty() && sName.back() == ',')
        sName.pop_back();
    // Without a name the brackets are left out too.
    return sName.empty() ? "" : " (" + sName + ")";
}

} // namespace

// The two message numbers are handed in because they are registered at run time. There is no
// window until Create is called.
CPeerWindow::CPeerWindow(Platform::UINT uiKernelMsg, Platform::UINT uiStateMsg, TPrint print)
    : m_uiKernelMsg(uiKernelMsg)
    , m_uiStateMsg(uiStateMsg)
    , m_print(std::move(print))
{
}

// The handle is still kNoWindow if Create was not called or failed.
CPeerWindow::~CPeerWindow()
{
    if (m_hWnd != Platform::kNoWindow)
        Platform::DestroyWindowHandle(m_hWnd);
}

// The window keeps calling this object, so the object must stay in place while the handle exists.
bool CPeerWindow::Create()
{
    m_hWnd = Platform::CreateWindowHandle(*this);
    return m_hWnd != Platform::kNoWindow;
}

// The line is printed before the handler runs, so whatever the handler prints about an event
// follows the event itself. The handler also gets messages that have no line. It receives a plain
// pointer and the payload stays with pPayload, so it must not keep that pointer after it returns.
void CPeerWindow::WindowProc(Platform::HWND, Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam,
    Platform::TPayloadPtr& pPayload)
{
    const std::string sLine = Describe(uiMsg, wParam, lParam, pPayload.get());
    if (!sLine.empty())
        m_print(sLine);
    // No handler is set while the kernel starts; messages that arrive then are just printed.
    if (m_handler)
        m_handler(uiMsg, wParam, lParam, pPayload.get());
}

std::string CPeerWindow::Describe(
    Platform::UINT uiMsg, Platform::WPARAM wParam, Platform::LPARAM lParam, const Platform::TPayload* pPayload) const
{
    if (uiMsg == m_uiStateMsg)
        return "state " + std::to_string(wParam) + " (" + GetConnectionStateName(static_cast<int32_t>(wParam)) + ")";
    if (uiMsg == m_uiKernelMsg)
        return "kernel " + std::to_string(wParam) + " " + std::to_string(lParam) + DescribePayload(pPayload)
            + NameKernelNotification(wParam, lParam, pPayload);
    // Registered messages start at kFirstRegisteredMessage, so the upper bound keeps them out.
    // Message WM_APP + 7 with code 2 and value 0 starts "WM_APP+7 2 0".
    if (uiMsg >= Platform::WM_APP && uiMsg < Platform::kFirstRegisteredMessage)
        return "WM_APP+" + std::to_string(uiMsg - Platform::WM_APP) + " " + std::to_string(wParam) + " "
            + std::to_string(lParam) + DescribePayload(pPayload) + NameAppMessage(uiMsg, wParam);
    return "";
}

} // namespace Zeq::Testing
