#pragma once
// An item operator stand-in on loopback links: it answers a log-on with the
// distribution number it serves, records every request it receives and
// answers gets and subscriptions when the test says so. Used with the
// framework lock held.
#include "framework/services/ItemOperations.h"
#include "testing/backends/LoopbackLinks.h"

#include <optional>
#include <string>
#include <vector>

namespace Zeq::Ng::Testing {

class CFakeItemOperator final : public ILoopbackStandIn
{
public:
    explicit CFakeItemOperator(uint32_t uiDistributionNr)
        : m_uiDistributionNr(uiDistributionNr)
    {
    }

    void OnClientMessage(CLoopbackLinks& links, Connections::TLinkHandle link, const std::vector<uint8_t>& bytes) override;

    void AnswerGet(CLoopbackLinks& links, Connections::TLinkHandle link, uint32_t uiQueryId,
        std::optional<uint32_t> data);
    void AnswerSubscription(CLoopbackLinks& links, Connections::TLinkHandle link, uint32_t uiQueryId,
        const std::string& sItemId, uint32_t uiData);

    // "logon <process>", "subscribe <item> <query id>", "unsubscribe <item>", other operations by number.
    std::vector<std::string> received;

private:
    void Send(CLoopbackLinks& links, Connections::TLinkHandle link);

    uint32_t m_uiDistributionNr;
    ItemOperations::CItemOperatorMessage m_message;
};

} // namespace Zeq::Ng::Testing
