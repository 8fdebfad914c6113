#pragma once
// An RDC server stand-in on loopback links: it records the set-up and the
// queries it receives and answers a query by its message id at once, later
// (when the test says so) or never. Used with the framework lock held.
#include "framework/services/Rdc.h"
#include "testing/backends/LoopbackLinks.h"

#include <string>
#include <vector>

namespace Zeq::Ng::Testing {

class CFakeRdcServer final : public ILoopbackStandIn
{
public:
    enum class EMode { eAtOnce, eOnCue };

    void SetMode(EMode eMode) { m_eMode = eMode; }
    void OnClientMessage(CLoopbackLinks& links, Connections::TLinkHandle link, const std::vector<uint8_t>& bytes) override;
    // An mtResponse for the message id, with the text as its end point message.
    void Answer(CLoopbackLinks& links, Connections::TLinkHandle link, uint32_t uiMessageId, const std::string& sText);

    // "setup <process>", "query <message id> <end point text>".
    std::vector<std::string> received;
    std::vector<uint32_t> queryIds;

private:
    EMode m_eMode = EMode::eAtOnce;
    Rdc::CRdcNgMessage m_message;
};

} // namespace Zeq::Ng::Testing
