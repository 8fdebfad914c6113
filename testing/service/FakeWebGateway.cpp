/*
 * Answers web gateway requests for tests, as a session server of the fake proxy. Each decoded
 * request is recorded and looked up by URL, and the scripted answer is turned into encoded
 * messages plus an optional end of session. The callback from AsSessionServer refers to this
 * object, which therefore has to outlive its use. One lock guards answers and requests, so a test
 * can script and inspect while the proxy serves.
 */
#include "testing/service/FakeWebGateway.h"

#include "client/kernel/web/WebGatewayMsg.h"

namespace Zeq::Testing {

using Zeq::Ng::CWebGatewayMsg;
using TType = CWebGatewayMsg::CIEMessageType;

namespace {

std::vector<uint8_t> Encoded(CWebGatewayMsg& message)
{
    message.Encode();
    // The encoded bytes sit at the end of the buffer: with a total of 100 and 30 encoded, they
    // start at offset 70.
    const uint8_t* pEncoded = message.GetEncodedData() + message.GetTotalLength() - message.GetEncodedLength();
    return std::vector<uint8_t>(pEncoded, pEncoded + message.GetEncodedLength());
}

} // namespace

void CFakeWebGateway::SetAnswer(const std::string& sUrl, TAnswer answer)
{
    std::lock_guard lock(m_lock);
    // A second answer for the same URL replaces the first.
    m_answers[sUrl] = std::move(answer);
}

std::vector<CFakeWebGateway::TRequest> CFakeWebGateway::GetRequests()
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

CFakeVtpProxy::TSessionServer CFakeWebGateway::AsSessionServer()
{
    return [this](uint64_t, const std::string&, const uint8_t* pData, size_t uiLength) { return Serve(pData, uiLength); };
}

CFakeVtpProxy::TSessionReply CFakeWebGateway::Serve(const uint8_t* pData, size_t uiLength)
{
    CFakeVtpProxy::TSessionReply reply;
    CWebGatewayMsg request;
    // Such a message ends the session with 400 and is not recorded.
    if (!request.Decode(pData, static_cast<uint32_t>(uiLength)) || !request.messageType.IsPresent()) {
        reply.bEnd = true;
        reply.iCode = 400;
        reply.sReason = "Bad Request";
        return reply;
    }
    TRequest seen;
    seen.iType = request.messageType.eValue.Get();
    seen.sUrl = request.url.sValue.Get();
    seen.bUsernamePresent = request.username.IsPresent();
    seen.sUsername = request.username.sValue.Get();
    seen.bLabelPresent = request.label.IsPresent();
    seen.sLabel = request.label.sValue.Get();
    seen.bVersionPresent = request.version.IsPresent();
    seen.sVersion = request.version.sValue.Get();

    std::lock_guard lock(m_lock);
    // Recorded before the lookup, so requests that end in 404 are listed too.
    m_requests.push_back(seen);
    // The full URL wins over the bare one: "/a?x=1" is tried before "/a".
    auto found = m_answers.find(seen.sUrl);
    // An answer for the bare address serves it with any query.
    if (found == m_answers.end())
        found = m_answers.find(seen.sUrl.substr(0, seen.sUrl.find('?')));
    if (found == m_answers.end()) {
        reply.bEnd = true;
        reply.iCode = 404;
        reply.sReason = "Not Found";
        return reply;
    }
    // A reference into the map, valid because the lock is held until return.
    const TAnswer& answer = found->second;
    // The reply messages carry the type of the request.
    const auto eType = static_cast<TType::EMessageType>(seen.iType);
    for (const std::string& sLine : answer.lines) {
        CWebGatewayMsg message;
        message.messageType.SetPresent(true);
        message.messageType.eValue.Set(eType);
        message.textLine.SetPresent(true);
        message.textLine.sLine.Set(sLine);
        reply.messages.push_back(Encoded(message));
    }
    for (const std::string& sPiece : answer.pieces) {
        CWebGatewayMsg message;
        message.messageType.SetPresent(true);
        message.messageType.eValue.Set(eType);
        message.binaryData.SetPresent(true);
        message.binaryData.value.SetData(reinterpret_cast<const uint8_t*>(sPiece.data()),
            static_cast<uint32_t>(sPiece.size()), true);
        reply.messages.push_back(Encoded(message));
    }
    // Tests whether a size was set, so a set size of 0 is sent as well.
    if (answer.size) {
        CWebGatewayMsg message;
        message.messageType.SetPresent(true);
        message.messageType.eValue.Set(eType);
        message.size.SetPresent(true);
        message.size.uiValue.Set(*answer.size);
        reply.messages.push_back(Encoded(message));
    }
    // These go out last and as they are, without encoding.
    reply.messages.insert(reply.messages.end(), answer.rawMessages.begin(), answer.rawMessages.end());
    // A silent answer leaves the session open after its messages.
    reply.bEnd = !answer.bSilent;
    reply.iCode = answer.iErrorCode;
    reply.sReason = answer.sErrorReason;
    return reply;
}

} // namespace Zeq::Testing
