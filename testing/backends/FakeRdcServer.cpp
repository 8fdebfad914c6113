/*
 * Logs each decoded client message in received and keeps the ids of queries in queryIds as well,
 * so that a test can pass one to Answer later. In the eAtOnce mode the handler calls Answer
 * itself, with the query's text behind "re: ". Request and answer share m_message, and the answer
 * is queued on the links rather than handed to the client directly.
 */
#include "testing/backends/FakeRdcServer.h"

namespace Zeq::Ng::Testing {

using TRdcMsg = Rdc::CRdcNgMessage;

void CFakeRdcServer::OnClientMessage(
    CLoopbackLinks& links, Connections::TLinkHandle link, const std::vector<uint8_t>& bytes)
{
    if (!m_message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        received.push_back("undecodable");
        return;
    }
    switch (m_message.messageType.eMessageType.GetValue()) {
    case TRdcMsg::mtSetup:
        received.push_back("setup " + m_message.processName.sProcessName.Get());
        break;
    case TRdcMsg::mtQuery: {
        const uint32_t uiId = m_message.messageId.uiMessageId.Get();
        const auto& field = m_message.endPointMessage.cEndPointMessage;
        const std::string sText(field.GetData(), field.GetData() + field.GetLength());
        received.push_back("query " + std::to_string(uiId) + " " + sText);
        queryIds.push_back(uiId);
        if (m_eMode == EMode::eAtOnce) {
            // Answer clears m_message, which field refers into, so only the copies uiId and sText
            // are used from here on. A query "abc" with id 7 is logged as "query 7 abc" and
            // answered with "re: abc".
            Answer(links, link, uiId, "re: " + sText);
        }
        break;
    }
    default:
        received.push_back("type " + std::to_string(m_message.messageType.eMessageType.GetValue()));
        break;
    }
}

void CFakeRdcServer::Answer(
    CLoopbackLinks& links, Connections::TLinkHandle link, uint32_t uiMessageId, const std::string& sText)
{
    m_message.Clear();
    m_message.messageType.SetPresent(true);
    m_message.messageType.eMessageType.Set(TRdcMsg::mtResponse);
    m_message.messageId.SetPresent(true);
    m_message.messageId.uiMessageId.Set(uiMessageId);
    m_message.endPointMessage.SetPresent(true);
    m_message.endPointMessage.cEndPointMessage.SetData(
        reinterpret_cast<const uint8_t*>(sText.data()), static_cast<uint32_t>(sText.size()), true);
    m_message.Encode();
    links.Reply(link, std::vector<uint8_t>(m_message.GetEncodedData(), m_message.GetEncodedData() + m_message.GetEncodedLength()));
}

} // namespace Zeq::Ng::Testing
