/*
 * Decodes each client message into the single m_message member, logs it as text in received, and
 * builds every answer in that same object. Inside the handler only a log-on is answered; gets and
 * subscriptions wait for AnswerGet or AnswerSubscription, called with the query id to be matched.
 * Answers leave through Send, which puts them on the links' queue, so the client sees them when
 * that queue is pumped.
 */
#include "testing/backends/FakeItemOperator.h"

namespace Zeq::Ng::Testing {

using TMsg = ItemOperations::CItemOperatorMessage;

void CFakeItemOperator::Send(CLoopbackLinks& links, Connections::TLinkHandle link)
{
    m_message.Encode();
    // The reply gets its own copy of the encoded bytes, because m_message is overwritten by the
    // next request or answer while the reply may still be queued.
    links.Reply(link, std::vector<uint8_t>(m_message.GetEncodedData(), m_message.GetEncodedData() + m_message.GetEncodedLength()));
}

void CFakeItemOperator::OnClientMessage(
    CLoopbackLinks& links, Connections::TLinkHandle link, const std::vector<uint8_t>& bytes)
{
    if (!m_message.Decode(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        received.push_back("undecodable");
        return;
    }
    switch (m_message.operation.eOperation.GetValue()) {
    case TMsg::oLogon:
        // The process name is read before Clear, since request and answer share m_message.
        received.push_back("logon " + m_message.processName.sProcessName.Get());
        m_message.Clear();
        m_message.operation.SetPresent(true);
        m_message.operation.eOperation.Set(TMsg::oLogonResponse);
        m_message.distributionNr.SetPresent(true);
        m_message.distributionNr.uiDistributionNr.Set(m_uiDistributionNr);
        Send(links, link);
        break;
    case TMsg::oSubscribe:
        received.push_back("subscribe " + m_message.itemId.sItemId.Get() + " "
            + std::to_string(m_message.queryId.uiQueryId.Get()));
        break;
    case TMsg::oUnSubscribe:
        received.push_back("unsubscribe " + m_message.itemId.sItemId.Get());
        break;
    default:
        received.push_back("operation " + std::to_string(m_message.operation.eOperation.GetValue()));
        break;
    }
}

void CFakeItemOperator::AnswerGet(
    CLoopbackLinks& links, Connections::TLinkHandle link, uint32_t uiQueryId, std::optional<uint32_t> data)
{
    m_message.Clear();
    m_message.operation.SetPresent(true);
    m_message.operation.eOperation.Set(TMsg::oGetResponse);
    m_message.queryId.SetPresent(true);
    m_message.queryId.uiQueryId.Set(uiQueryId);
    // Without a value the response carries no itemData at all, which keeps "no data" distinct from
    // a value of 0.
    if (data) {
        m_message.itemData.SetPresent(true);
        m_message.itemData.uiItemData.Set(*data);
    }
    Send(links, link);
}

void CFakeItemOperator::AnswerSubscription(CLoopbackLinks& links, Connections::TLinkHandle link, uint32_t uiQueryId,
    const std::string& sItemId, uint32_t uiData)
{
    m_message.Clear();
    m_message.operation.SetPresent(true);
    m_message.operation.eOperation.Set(TMsg::oSubscribeResponse);
    m_message.queryId.SetPresent(true);
    m_message.queryId.uiQueryId.Set(uiQueryId);
    m_message.itemId.SetPresent(true);
    m_message.itemId.sItemId.Set(sItemId);
    m_message.itemData.SetPresent(true);
    m_message.itemData.uiItemData.Set(uiData);
    Send(links, link);
}

} // namespace Zeq::Ng::Testing
